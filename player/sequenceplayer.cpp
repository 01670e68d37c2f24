#include "sequenceplayer.h"

#include "timer.h"

#include <algorithm>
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

ChordLine ChordLine::of(const DecodedChordLine &line)
{
    return {line.shift1, line.shift2, line.chordN, line.locchordN};
}

SequencePlayer::SequencePlayer(TimerFactory &timers, PlayerView &view, SoundCompanion &sound, ErrorSink onError)
    : m_clock(timers), m_view(view), m_sound(sound), m_onError(std::move(onError)), m_countIn(timers.create()),
      m_leadIn(timers.create()), m_chord(timers.create())
{
    m_leadIn->setInterval(LeadInAtStartMs);
    m_countIn->onTimer = [this] { handleTimerEvent(&SequencePlayer::countInStep); };
    m_leadIn->onTimer = [this] { handleTimerEvent(&SequencePlayer::leadInEnded); };
    m_chord->onTimer = [this] { handleTimerEvent(&SequencePlayer::chordEnded); };
}

SequencePlayer::~SequencePlayer() = default;

void SequencePlayer::handleTimerEvent(void (SequencePlayer::*event)())
{
    // A timer's event comes from the event loop: nothing may be thrown back into it.
    try {
        (this->*event)();
    } catch (...) {
        if (m_onError)
            m_onError(std::current_exception());
    }
}

bool SequencePlayer::followingMusic() const
{
    return m_followRun && m_soundOn && m_music.answering;
}

// ------------------------------------------------------------------ the header

void SequencePlayer::readHeaderTimes(PlayMode mode)
{
    m_mode = mode;
    ::readHeaderTimes(m_reader, m_line, mode, m_interval, m_firstDelay);
}

int SequencePlayer::readHeaderCapo()
{
    return ::readHeaderCapo(m_reader, m_line);
}

// ------------------------------------------------------------------ buttons

void SequencePlayer::play()
{
    const EventDue pressed(m_eventDue, std::nullopt);
    m_view.clear();
    if (m_mode == PlayMode::Sequential) {
        m_countIn->setInterval(CountInStepMs);
        m_countdown = CountInSteps;
        m_leadIn->setInterval(m_firstDelay);
        // The music played out at the last end: back to its start, so that
        // it starts again with the first chord.
        if (m_endedWithSound && m_soundOn) {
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

void SequencePlayer::halt()
{
    m_chord->setEnabled(false);
    cancelCountIn();
    m_phase = Phase::Idle; // a report of the music finds nothing to follow
}

void SequencePlayer::stop()
{
    const EventDue pressed(m_eventDue, std::nullopt);
    halt();
    m_sound.pause();
}

void SequencePlayer::rewind()
{
    const EventDue pressed(m_eventDue, std::nullopt);
    halt();
    m_sound.rewind();
    m_stoppedMusic = true;
    m_endedWithSound = false;
}

void SequencePlayer::setSoundOn(bool on)
{
    if (on == m_soundOn)
        return;
    if (!on)
        leaveMusic();
    m_soundOn = on;
}

void SequencePlayer::addListener(PlayerListener *listener)
{
    if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void SequencePlayer::removeListener(PlayerListener *listener)
{
    std::erase(m_listeners, listener);
}

// ------------------------------------------------------------------ the chain

void SequencePlayer::countdownStep()
{
    if (m_countdown >= 1) {
        m_phase = Phase::CountIn;
        m_view.setCaption(QString::number(m_countdown));
        for (std::size_t i = 0; i < m_listeners.size(); ++i)
            m_listeners[i]->countInStep(m_countdown);
        enableFromEvent(*m_countIn);
        return;
    }
    m_view.setCaption(kStart);
    if (m_mode == PlayMode::OneByOne) {
        m_phase = Phase::LeadIn;
        enableFromEvent(*m_leadIn);
        return;
    }
    startRun();
}

void SequencePlayer::startRun()
{
    m_runStart = m_eventDue.value_or(m_clock.now());
    if (m_soundOn)
        m_sound.play();
    m_followRun = m_soundOn && m_music.answering && m_music.loaded;
    m_musicStartMs = m_stoppedMusic ? 0.0 : m_music.positionMs.value_or(0.0);
    m_stoppedMusic = false;
    m_musicMoving = false;
    m_musicMovedInRun = false;
    m_nextOffset = m_firstDelay;
    m_phase = Phase::LeadIn;
    if (m_firstDelay == 0) {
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
    m_leadIn->setInterval(std::max(m_firstDelay, 1));
    m_leadIn->armAt(clockForOffset(m_firstDelay));
}

void SequencePlayer::countInStep()
{
    const EventDue due(m_eventDue, dueOfEventInDelivery(*m_countIn));
    m_countIn->setEnabled(false);
    m_countdown = m_countdown - 1;
    countdownStep();
}

void SequencePlayer::leadInEnded()
{
    const EventDue due(m_eventDue, dueOfEventInDelivery(*m_leadIn));
    m_leadIn->setEnabled(false);
    leadInReached();
}

void SequencePlayer::leadInReached()
{
    if (m_mode == PlayMode::Sequential) {
        m_nextOffset = m_firstDelay;
        m_runFirstLine = m_reader.isOpen() ? m_reader.lineNumber() + 1 : 0;
    }
    advance();
}

void SequencePlayer::chordEnded()
{
    const EventDue due(m_eventDue, dueOfEventInDelivery(*m_chord));
    m_chord->setEnabled(false);
    if (m_mode != PlayMode::Sequential)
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
    const bool sequential = m_mode == PlayMode::Sequential;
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
        ChordLine chord = ChordLine::of(d);
        int hold = 0;
        try {
            if (d.error)
                throw SequenceLineError(*d.error, lineNumber);
            hold = holdTime(m_mode, m_interval, *d.beats, *d.extraTime, lineNumber);
        } catch (const SequenceLineError &) {
            chord.draw = false; // the fields decoded before the fault are taken
            m_view.showChord(chord);
            throw;
        }
        m_shownOffset = offset;
        m_nextOffset = sequential && hold > 0 ? offset + hold : Never;
        m_chord->setInterval(hold);
        chord.draw = !(sequential && m_nextOffset <= now); // else its whole time has passed
        m_view.showChord(chord);
        if (chord.draw) {
            for (std::size_t i = 0; i < m_listeners.size(); ++i)
                m_listeners[i]->chordShown(chord);
        }
        if (!chord.draw) {
            skipped = true;
            continue;
        }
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
    if (m_mode != PlayMode::Sequential || m_nextOffset == Never) {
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
    if (m_mode == PlayMode::Sequential && m_soundOn)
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
    else if (m_phase == Phase::LeadIn && m_mode == PlayMode::Sequential) {
        m_leadIn->setInterval(std::max(m_firstDelay, 1));
        m_leadIn->armAt(m_runStart + m_firstDelay);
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
        if (m_mode == PlayMode::Sequential && m_countdown == 0) {
            if (!m_music.paused && m_musicMoving && musicOffsetNow() >= m_firstDelay) {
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
    m_nextOffset = m_firstDelay;
    if (musicOffsetNow() >= m_firstDelay) {
        advance();
        return;
    }
    m_view.clear();
    m_phase = Phase::LeadIn;
    armLeadIn();
}
