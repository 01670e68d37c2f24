#include "sequenceplayer.h"

#include "timer.h"

#include <cmath>

namespace {

const QString kStart = QStringLiteral("Пуск!");
const QString kEnd = QStringLiteral("Последовательность закончена!");

// How far the music may stand before the chord shown before it counts as a
// seek back: more than the jitter of the media player's reports.
constexpr double SeekBackSlackMs = 100.0;

// Inside the delivery of a timer's event its next event is already due one
// interval on, so the event itself was due one interval earlier.
std::optional<long long> dueOfEventInDelivery(const Timer &t)
{
    if (!t.enabled() || t.interval() <= 0)
        return std::nullopt;
    return t.dueTime() - t.interval();
}

class EventDue {
public:
    EventDue(std::optional<long long> &slot, std::optional<long long> due) : m_slot(slot), m_previous(slot)
    {
        m_slot = due;
    }
    ~EventDue() { m_slot = m_previous; }
    EventDue(const EventDue &) = delete;
    EventDue &operator=(const EventDue &) = delete;

private:
    std::optional<long long> &m_slot;
    std::optional<long long> m_previous;
};

} // namespace

SequencePlayer::SequencePlayer(TimerFactory &timers, PlayerView &view, SoundCompanion &sound,
                               SequenceReader &reader, PlyLine &line)
    : m_clock(timers), m_view(view), m_sound(sound), m_reader(reader), m_line(line),
      m_countIn(timers.create()), m_leadIn(timers.create()), m_chord(timers.create())
{
    m_leadIn->setInterval(1000);
}

SequencePlayer::~SequencePlayer() = default;

bool SequencePlayer::followingMusic() const
{
    return m_followRun && soundOn && m_music.answering;
}

// ------------------------------------------------------------------ buttons

void SequencePlayer::play()
{
    const EventDue pressed(m_eventDue, std::nullopt);
    m_view.clear();
    if (mode == PlayMode::Sequential) {
        m_countIn->setInterval(CountInStepMs);
        m_countdown = CountInSteps;
        m_leadIn->setInterval(firstDelay);
        // The music played out at the last end: back to its start, so that
        // it starts again with the first chord.
        if (m_endedWithSound && soundOn) {
            m_sound.rewind();
            m_stoppedMusic = true;
        }
        m_endedWithSound = false;
    } else {
        m_countdown = 0;
        m_leadIn->setInterval(OneByOneLeadInMs);
    }
    countdownStep();
}

void SequencePlayer::cancelCountIn()
{
    if (!m_countIn->enabled() && !m_leadIn->enabled() && m_phase != Phase::LeadIn)
        return;
    const bool counting = m_countdown > 0;
    m_countIn->setEnabled(false);
    m_leadIn->setEnabled(false);
    m_countdown = 0;
    m_phase = Phase::Idle;
    if (counting)
        m_view.setCaption(kStart);
}

void SequencePlayer::stop()
{
    const EventDue pressed(m_eventDue, std::nullopt);
    m_chord->setEnabled(false);
    if (m_phase == Phase::Playing)
        m_phase = Phase::Idle;
    cancelCountIn();
    m_sound.pause();
}

void SequencePlayer::rewind()
{
    const EventDue pressed(m_eventDue, std::nullopt);
    m_chord->setEnabled(false);
    if (m_phase == Phase::Playing)
        m_phase = Phase::Idle;
    m_sound.rewind();
    m_stoppedMusic = true;
    m_endedWithSound = false;
}

void SequencePlayer::setSoundOn(bool on)
{
    if (on == soundOn)
        return;
    if (!on)
        leaveMusic();
    soundOn = on;
}

// ------------------------------------------------------------------ the chain

void SequencePlayer::countdownStep()
{
    if (m_countdown >= 1) {
        m_phase = Phase::CountIn;
        m_view.setCaption(QString::number(m_countdown));
        enableFromEvent(*m_countIn);
        return;
    }
    m_view.setCaption(kStart);
    if (mode == PlayMode::OneByOne) {
        m_phase = Phase::LeadIn;
        enableFromEvent(*m_leadIn);
        return;
    }
    startRun();
}

void SequencePlayer::startRun()
{
    m_runStart = m_eventDue.value_or(m_clock.now());
    if (soundOn)
        m_sound.play();
    m_followRun = soundOn && m_music.answering && m_music.loaded;
    m_musicStartMs = m_stoppedMusic ? 0.0 : m_music.positionMs.value_or(0.0);
    m_stoppedMusic = false;
    m_musicMoving = false;
    m_musicMovedInRun = false;
    m_nextOffset = firstDelay;
    m_phase = Phase::LeadIn;
    if (firstDelay == 0) {
        // The chords start with the music: the first one comes now.
        leadInReached();
        return;
    }
    armLeadIn();
}

void SequencePlayer::armLeadIn()
{
    if (!followingMusic()) {
        enableFromEvent(*m_leadIn);
        return;
    }
    if (m_music.paused || !m_musicMoving) {
        m_leadIn->setEnabled(false); // the music has not started yet: wait for it
        return;
    }
    m_leadIn->setInterval(std::max(firstDelay, 1));
    m_leadIn->armAt(clockForOffset(firstDelay));
}

void SequencePlayer::countInTimer()
{
    const EventDue due(m_eventDue, dueOfEventInDelivery(*m_countIn));
    m_countIn->setEnabled(false);
    m_countdown = m_countdown - 1;
    countdownStep();
}

void SequencePlayer::leadInTimer()
{
    const EventDue due(m_eventDue, dueOfEventInDelivery(*m_leadIn));
    m_leadIn->setEnabled(false);
    leadInReached();
}

void SequencePlayer::leadInReached()
{
    if (mode == PlayMode::Sequential) {
        m_nextOffset = firstDelay;
        m_runFirstLine = m_reader.isOpen() ? m_reader.lineNumber() + 1 : 0;
    }
    advance();
}

void SequencePlayer::chordTimer()
{
    const EventDue due(m_eventDue, dueOfEventInDelivery(*m_chord));
    m_chord->setEnabled(false);
    if (mode != PlayMode::Sequential)
        return;
    if (!followingMusic() && m_eventDue)
        m_nextOffset = *m_eventDue - m_runStart;
    advance();
}

long long SequencePlayer::offsetNow() const
{
    if (followingMusic())
        return musicOffsetNow();
    return m_clock.now() - m_runStart;
}

void SequencePlayer::advance()
{
    m_phase = Phase::Idle; // until a chord stands: an error in a line stops here
    const bool sequential = mode == PlayMode::Sequential;
    bool skipped = false;
    for (;;) {
        if (m_reader.atEnd()) {
            finish();
            return;
        }
        const long long now = offsetNow();
        const long long offset = m_nextOffset;
        m_reader.readLine(m_line);
        const int lineNumber = m_reader.lineNumber();
        prepareChordLine(m_line, lineNumber);
        const DecodedChordLine d = decodeChordLine(m_line, lineNumber);
        m_view.applyChordLine(d);
        if (d.error)
            throw SequenceLineError(*d.error, lineNumber);
        const int hold = holdTime(mode, interval, *d.beats, *d.extraTime, lineNumber);
        m_shownOffset = offset;
        m_nextOffset = sequential && hold > 0 ? offset + hold : Never;
        m_chord->setInterval(hold);
        if (sequential && m_nextOffset <= now) {
            skipped = true; // its whole time has passed: not drawn
            continue;
        }
        m_view.drawChord();
        if (sequential && m_nextOffset <= offsetNow()) {
            skipped = true; // its time passed while a box was open
            continue;
        }
        break;
    }
    m_phase = Phase::Playing;
    armChord(skipped);
}

void SequencePlayer::armChord(bool rescheduled)
{
    if (mode != PlayMode::Sequential || m_nextOffset == Never) {
        enableFromEvent(*m_chord);
        return;
    }
    if (followingMusic()) {
        if (m_music.paused || !m_musicMoving) {
            m_chord->setEnabled(false); // the music waits: so do the chords
            return;
        }
        m_chord->armAt(clockForOffset(m_nextOffset));
        return;
    }
    if (rescheduled)
        m_chord->armAt(m_runStart + m_nextOffset);
    else
        enableFromEvent(*m_chord);
}

void SequencePlayer::finish()
{
    m_chord->setEnabled(false);
    m_phase = Phase::Idle;
    m_view.message(kEnd);
    // The music plays out; the next start takes it back to its beginning.
    if (mode == PlayMode::Sequential && soundOn)
        m_endedWithSound = true;
    m_reader.rewind();
    m_view.clear();
    for (int i = 0; i < 3; ++i)
        m_reader.readLine(m_line);
}

void SequencePlayer::enableFromEvent(Timer &t)
{
    if (t.enabled())
        return;
    if (m_eventDue)
        t.armAt(*m_eventDue + t.interval());
    else
        t.setEnabled(true);
}

// ------------------------------------------------------------------ the music

double SequencePlayer::musicPositionNow() const
{
    double pos = m_music.positionMs.value_or(0.0);
    if (!m_music.paused && m_musicMoving)
        pos += static_cast<double>(m_clock.now() - m_musicAt);
    return pos;
}

long long SequencePlayer::musicOffsetNow() const
{
    return std::llround(musicPositionNow() - m_musicStartMs);
}

long long SequencePlayer::clockForOffset(long long offset) const
{
    const double pos = m_music.positionMs.value_or(0.0);
    return m_musicAt + std::llround(m_musicStartMs + static_cast<double>(offset) - pos);
}

void SequencePlayer::leaveMusic()
{
    if (!followingMusic())
        return;
    // On the timers from here, from where the music stands now.
    const long long offset = musicOffsetNow();
    m_followRun = false;
    m_runStart = m_clock.now() - offset;
    if (m_phase == Phase::Playing && m_nextOffset != Never && m_chord->interval() > 0)
        m_chord->armAt(m_runStart + m_nextOffset);
    else if (m_phase == Phase::LeadIn && mode == PlayMode::Sequential) {
        m_leadIn->setInterval(std::max(firstDelay, 1));
        m_leadIn->armAt(m_runStart + firstDelay);
    }
}

void SequencePlayer::musicChanged(const MusicState &state)
{
    const EventDue reported(m_eventDue, std::nullopt);
    if (!state.answering) {
        leaveMusic();
        m_music = state;
        m_musicAt = m_clock.now();
        return;
    }
    const std::optional<double> before = m_music.positionMs;
    const bool wasPaused = m_music.paused;
    m_music = state;
    m_musicAt = m_clock.now();
    if (state.paused || !state.positionMs) {
        m_musicMoving = false;
    } else if (before && *before != *state.positionMs) {
        m_musicMoving = true;
        m_musicMovedInRun = true;
    } else if (wasPaused && m_musicMovedInRun) {
        // Resumed after a pause in the run: the music goes on at once (only
        // the first start keeps the chords until the music is heard to move).
        m_musicMoving = true;
    }
    if (!followingMusic())
        return;

    switch (m_phase) {
    case Phase::LeadIn:
        if (mode == PlayMode::Sequential && m_countdown == 0) {
            if (!m_music.paused && m_musicMoving && musicOffsetNow() >= firstDelay) {
                m_leadIn->setEnabled(false);
                leadInReached();
            } else {
                armLeadIn();
            }
        }
        break;
    case Phase::Playing:
        if (static_cast<double>(musicOffsetNow()) < static_cast<double>(m_shownOffset) - SeekBackSlackMs)
            seekBack();
        else
            armChord(true);
        break;
    default:
        break;
    }
}

void SequencePlayer::seekBack()
{
    // The music went back before the chord shown: read the run again from
    // its first chord up to the chord at the music's position.
    m_chord->setEnabled(false);
    skipHeader(m_reader, m_line);
    while (m_reader.lineNumber() < m_runFirstLine - 1 && !m_reader.atEnd())
        m_reader.readLine(m_line);
    m_nextOffset = firstDelay;
    if (musicOffsetNow() >= firstDelay) {
        advance();
        return;
    }
    m_view.clear();
    m_phase = Phase::LeadIn;
    armLeadIn();
}
