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
      m_leadIn(timers.create()), m_chord(timers.create()), m_beat(timers.create())
{
    m_leadIn->setInterval(LeadInAtStartMs);
    m_countIn->onTimer = [this] { handleTimerEvent(&SequencePlayer::countInStep); };
    m_leadIn->onTimer = [this] { handleTimerEvent(&SequencePlayer::leadInEnded); };
    m_chord->onTimer = [this] { handleTimerEvent(&SequencePlayer::chordEnded); };
    m_beat->onTimer = [this] { handleTimerEvent(&SequencePlayer::beatEnded); };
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
    m_shownChord = 0;
    m_runLead = m_firstDelay;
    m_musicSeek.reset();
    if (m_mode == PlayMode::Sequential) {
        m_countIn->setInterval(CountInStepMs);
        m_countdown = CountInSteps;
        if (looping()) {
            // From the loop's start: its first chord at the count-in's end
            // (after the first delay only when that is the file's first chord).
            const std::vector<long long> times = chordTimes();
            const int chords = static_cast<int>(times.size()) - 1;
            const int first = std::min(loopFirst(), std::max(chords, 1));
            seekToChord(first);
            if (first > 1)
                m_runLead = 0;
            if (m_soundOn && chords > 0) {
                m_musicSeek = static_cast<double>(times[static_cast<size_t>(first - 1)] - m_runLead);
                m_sound.seek(*m_musicSeek);
                sendMusicLoop();
            }
        } else if (m_endedWithSound && m_soundOn) {
            // The music played out at the last end: back to its start, so
            // that it starts again with the first chord.
            m_sound.rewind();
            m_stoppedMusic = true;
        }
        m_leadIn->setInterval(m_runLead);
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
    m_beat->setEnabled(false);
    cancelCountIn();
    m_phase = Phase::Idle; // a report of the music finds nothing to follow
    for (std::size_t i = 0; i < m_listeners.size(); ++i)
        m_listeners[i]->halted();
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
    m_shownChord = 0;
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
    if (!on)
        return;
    // The media player plays at the tempo and repeats the loop.
    if (m_tempoPercent != NormalTempoPercent)
        m_sound.setSpeed(tempoFactor());
    if (looping())
        sendMusicLoop();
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
    m_anchorClock = m_eventDue.value_or(m_clock.now());
    m_anchorOffset = 0;
    m_tempoChangedInRun = false;
    m_musicWrap.reset();
    if (m_soundOn)
        m_sound.play();
    m_followRun = m_soundOn && m_music.answering && m_music.loaded;
    if (m_musicSeek)
        m_musicStartMs = *m_musicSeek;
    else
        m_musicStartMs = m_stoppedMusic ? 0.0 : m_music.positionMs.value_or(0.0);
    m_musicSeek.reset();
    m_stoppedMusic = false;
    m_musicMoving = false;
    m_musicMovedInRun = false;
    m_nextOffset = m_runLead;
    m_runFirstLine = m_reader.isOpen() ? m_reader.lineNumber() + 1 : 0;
    m_phase = Phase::LeadIn;
    if (m_runLead == 0) {
        // The chords start with the music: the first one comes now.
        leadInReached();
        return;
    }
    armLeadIn();
}

void SequencePlayer::armLeadIn()
{
    if (!followingMusic()) {
        if (!scaledRun()) {
            enableFromEvent(*m_leadIn);
            return;
        }
        m_leadIn->setInterval(std::max(m_runLead, 1));
        m_leadIn->armAt(clockAtOffset(m_runLead));
        return;
    }
    if (m_music.paused || !m_musicMoving) {
        m_leadIn->setEnabled(false); // the music has not started yet: wait for it
        return;
    }
    m_leadIn->setInterval(std::max(m_runLead, 1));
    m_leadIn->armAt(clockForOffset(m_runLead));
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
        m_nextOffset = m_runLead;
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
    if (!followingMusic() && m_eventDue && !scaledRun())
        m_nextOffset = std::llround(offsetAtClock(*m_eventDue));
    advance();
}

long long SequencePlayer::offsetNow() const
{
    if (followingMusic())
        return musicOffsetNow();
    return std::llround(offsetAtClock(m_clock.now()));
}

void SequencePlayer::advance()
{
    m_phase = Phase::Idle; // until a chord stands: an error in a line stops here
    const bool sequential = m_mode == PlayMode::Sequential;
    bool skipped = false;
    for (;;) {
        if (shouldWrap())
            (void)wrapToLoopStart(); // when it does not, the chords follow the music on past the loop
        if (m_reader.atEnd()) {
            finish();
            return;
        }
        const long long now = offsetNow();
        const long long offset = m_nextOffset;
        m_reader.readLine(m_line);
        const int lineNumber = m_reader.lineNumber();
        m_shownChord = lineNumber - 3;
        prepareChordLine(m_line, lineNumber);
        const DecodedChordLine d = decodeChordLine(m_line, lineNumber);
        ChordLine chord = ChordLine::of(d);
        if (m_adjust && d.ok())
            m_adjust(chord, m_shownChord);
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
        m_shownBeats = *d.beats;
        m_shownInterval = m_interval;
        break;
    }
    m_phase = Phase::Playing;
    armChord(skipped);
    m_beat->setEnabled(false);
    if (!sequential)
        return;
    // Its beats, the ones already past (after a box, or following the music) left out.
    m_beatsPassed = 0;
    if (m_shownInterval > 0)
        m_beatsPassed = static_cast<int>(
            std::clamp<long long>((offsetNow() - m_shownOffset) / m_shownInterval, 0, std::max(m_shownBeats - 1, 0)));
    for (std::size_t i = 0; i < m_listeners.size(); ++i)
        m_listeners[i]->beat(m_shownBeats - m_beatsPassed);
    armBeat();
}

void SequencePlayer::armBeat()
{
    if (m_phase != Phase::Playing || m_mode != PlayMode::Sequential || m_shownInterval <= 0
        || m_beatsPassed + 1 >= m_shownBeats) {
        m_beat->setEnabled(false);
        return;
    }
    const long long due = m_shownOffset + static_cast<long long>(m_beatsPassed + 1) * m_shownInterval;
    m_beat->setInterval(m_shownInterval);
    if (followingMusic()) {
        if (m_music.paused || !m_musicMoving) {
            m_beat->setEnabled(false); // the music waits: so do the beats
            return;
        }
        m_beat->armAt(clockForOffset(due));
        return;
    }
    m_beat->armAt(clockAtOffset(due));
}

void SequencePlayer::beatEnded()
{
    const EventDue due(m_eventDue, dueOfEventInDelivery(*m_beat));
    m_beat->setEnabled(false);
    if (m_phase != Phase::Playing)
        return;
    ++m_beatsPassed;
    for (std::size_t i = 0; i < m_listeners.size(); ++i)
        m_listeners[i]->beat(m_shownBeats - m_beatsPassed);
    armBeat();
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
    if (rescheduled || scaledRun())
        m_chord->armAt(clockAtOffset(m_nextOffset));
    else
        enableFromEvent(*m_chord);
}

void SequencePlayer::finish()
{
    m_chord->setEnabled(false);
    m_beat->setEnabled(false);
    m_phase = Phase::Idle;
    m_shownChord = 0;
    for (std::size_t i = 0; i < m_listeners.size(); ++i)
        m_listeners[i]->halted();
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
        pos += static_cast<double>(m_clock.now() - m_musicAt) * tempoFactor();
    return unwrapMusic(pos);
}

long long SequencePlayer::musicOffsetNow() const
{
    return std::llround(musicPositionNow() - m_musicStartMs);
}

long long SequencePlayer::clockForOffset(long long offset) const
{
    double target = m_musicStartMs + static_cast<double>(offset);
    if (m_musicWrap && target + m_musicWrap->byMs >= m_musicWrap->fromMs - SeekBackSlackMs)
        target += m_musicWrap->byMs; // the music is still before its jump back
    const double pos = m_music.positionMs.value_or(0.0);
    return m_musicAt + std::llround((target - pos) / tempoFactor());
}

void SequencePlayer::leaveMusic()
{
    if (!followingMusic())
        return;
    // On the timers from here, from where the music stands now.
    const long long offset = musicOffsetNow();
    m_followRun = false;
    m_musicWrap.reset();
    m_anchorClock = m_clock.now();
    m_anchorOffset = static_cast<double>(offset);
    if (m_phase == Phase::Playing && m_nextOffset != Never && m_chord->interval() > 0)
        m_chord->armAt(clockAtOffset(m_nextOffset));
    else if (m_phase == Phase::LeadIn && m_mode == PlayMode::Sequential) {
        m_leadIn->setInterval(std::max(m_runLead, 1));
        m_leadIn->armAt(clockAtOffset(m_runLead));
    }
    armBeat();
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
    // Where the music would stand now had it gone on (no jump back counted).
    double expected = before.value_or(0.0);
    if (!m_music.paused && m_musicMoving)
        expected += static_cast<double>(m_clock.now() - m_musicAt) * tempoFactor();
    const bool jumpedBack = before && state.positionMs && *state.positionMs < expected - SeekBackSlackMs;
    bool awaitedJump = false;
    m_music = state;
    m_musicAt = m_clock.now();
    if (m_musicWrap && state.positionMs
        && *state.positionMs < m_musicWrap->fromMs - std::max(SeekBackSlackMs, m_musicWrap->byMs / 2)) {
        m_musicWrap.reset(); // the music has gone back to the loop's start, as the chords did
        awaitedJump = true;
    }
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
            if (!m_music.paused && m_musicMoving && musicOffsetNow() >= m_runLead) {
                m_leadIn->setEnabled(false);
                leadInReached();
            } else {
                armLeadIn();
            }
        }
        break;
    case Phase::Playing:
        // Back before the chord shown, or round the loop before the chords
        // went round (a loop of one chord has no chord before the one shown).
        if (static_cast<double>(musicOffsetNow()) < static_cast<double>(m_shownOffset) - SeekBackSlackMs
            || (jumpedBack && !awaitedJump && looping() && m_mode == PlayMode::Sequential))
            seekBack();
        else {
            armChord(true);
            armBeat();
        }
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
    m_musicWrap.reset();
    if (looping() && m_mode == PlayMode::Sequential) {
        // Within the loop (one set behind the run's start included): from the loop's start.
        const std::vector<long long> times = chordTimes();
        const int chords = static_cast<int>(times.size()) - 1;
        if (chords > 0) {
            const int first = std::min(loopFirst(), chords);
            const long long start = times[static_cast<size_t>(first - 1)] + runShift(times);
            if (musicOffsetNow() >= start) {
                seekToChord(first);
                m_nextOffset = start;
                advance();
                return;
            }
        }
    }
    skipHeader(m_reader, m_line);
    while (m_reader.lineNumber() < m_runFirstLine - 1 && !m_reader.atEnd())
        m_reader.readLine(m_line);
    m_nextOffset = m_runLead;
    if (musicOffsetNow() >= m_runLead) {
        advance();
        return;
    }
    m_view.clear();
    m_shownChord = 0;
    m_phase = Phase::LeadIn;
    armLeadIn();
}

// ------------------------------------------------------------------ practice

double SequencePlayer::offsetAtClock(long long clockMs) const
{
    return m_anchorOffset + static_cast<double>(clockMs - m_anchorClock) * tempoFactor();
}

long long SequencePlayer::clockAtOffset(long long offset) const
{
    return m_anchorClock + std::llround((static_cast<double>(offset) - m_anchorOffset) / tempoFactor());
}

double SequencePlayer::unwrapMusic(double rawMs) const
{
    if (m_musicWrap && rawMs >= m_musicWrap->fromMs - SeekBackSlackMs)
        return rawMs - m_musicWrap->byMs;
    return rawMs;
}

void SequencePlayer::setTempoPercent(int percent)
{
    percent = std::clamp(percent, MinTempoPercent, MaxTempoPercent);
    if (percent == m_tempoPercent)
        return;
    const EventDue pressed(m_eventDue, std::nullopt);
    const long long now = m_clock.now();
    // Where the run and the music stand now, counted at the old tempo; from
    // here on both count at the new one.
    m_anchorOffset = offsetAtClock(now);
    m_anchorClock = now;
    if (m_music.positionMs && !m_music.paused && m_musicMoving)
        m_music.positionMs = *m_music.positionMs + static_cast<double>(now - m_musicAt) * tempoFactor();
    m_musicAt = now;
    m_tempoPercent = percent;
    m_tempoChangedInRun = true;
    if (m_soundOn)
        m_sound.setSpeed(tempoFactor());
    if (m_mode != PlayMode::Sequential)
        return;
    if (m_phase == Phase::Playing && m_nextOffset != Never && m_chord->interval() > 0) {
        armChord(true);
        armBeat();
    } else if (m_phase == Phase::LeadIn && m_countdown == 0) {
        armLeadIn();
    }
}

void SequencePlayer::markLoopStart()
{
    setLoop(std::max(m_shownChord, 1), m_loop.last);
}

void SequencePlayer::markLoopEnd()
{
    setLoop(m_loop.first, std::max(m_shownChord, 1));
}

void SequencePlayer::setLoop(std::optional<int> first, std::optional<int> last)
{
    if (first)
        first = std::max(*first, 1);
    if (last)
        last = std::max(*last, 1);
    if (first && last && *last < *first)
        std::swap(first, last);
    m_loop = {first, last};
    if (m_soundOn)
        sendMusicLoop();
}

void SequencePlayer::clearLoop()
{
    m_loop = {};
    // The music goes on past where the loop ended: the chords follow it.
    m_musicWrap.reset();
    if (m_soundOn)
        sendMusicLoop();
}

void SequencePlayer::sendMusicLoop()
{
    const std::optional<std::pair<double, double>> times = loopMusicTimes();
    if (times)
        m_sound.setLoop(times->first, times->second);
    else
        m_sound.setLoop(std::nullopt, std::nullopt);
}

std::vector<long long> SequencePlayer::chordTimes()
{
    const bool wasOpen = m_reader.isOpen();
    const int line = m_reader.lineNumber();
    std::vector<long long> times;
    skipHeader(m_reader, m_line);
    long long t = m_firstDelay;
    while (!m_reader.atEnd()) {
        times.push_back(t);
        try {
            m_reader.readLine(m_line);
            const int lineNumber = m_reader.lineNumber();
            prepareChordLine(m_line, lineNumber);
            const DecodedChordLine d = decodeChordLine(m_line, lineNumber);
            if (d.ok())
                t += holdTime(m_mode, m_interval, *d.beats, *d.extraTime, lineNumber);
        } catch (const SequenceLineError &) {
            // Its time is 0 here; playing it says what is wrong.
        }
    }
    times.push_back(t);
    if (!wasOpen) {
        m_reader.close();
        return times;
    }
    m_reader.rewind();
    while (m_reader.lineNumber() < line && !m_reader.atEnd())
        m_reader.readLine(m_line);
    return times;
}

long long SequencePlayer::runShift(const std::vector<long long> &times) const
{
    // Offset of chord k in this run = times[k − 1] + shift.
    const int chords = static_cast<int>(times.size()) - 1;
    const int first = std::clamp(m_runFirstLine - 3, 1, chords + 1);
    return m_runLead - times[static_cast<size_t>(first - 1)];
}

std::optional<std::pair<double, double>> SequencePlayer::loopMusicTimes()
{
    if (!looping())
        return std::nullopt;
    const std::vector<long long> times = chordTimes();
    const int chords = static_cast<int>(times.size()) - 1;
    if (chords == 0)
        return std::nullopt;
    const int first = std::min(loopFirst(), chords);
    const int last = std::min(loopLast(), chords);
    // Music 0 is file time 0, unless a run follows the music from elsewhere.
    double shift = 0;
    if (followingMusic() && m_runFirstLine > 3)
        shift = m_musicStartMs + static_cast<double>(runShift(times));
    return std::pair{static_cast<double>(times[static_cast<size_t>(first - 1)]) + shift,
                     static_cast<double>(times[static_cast<size_t>(last)]) + shift};
}

void SequencePlayer::seekToChord(int chord)
{
    skipHeader(m_reader, m_line);
    for (int k = 1; k < chord && !m_reader.atEnd(); ++k)
        m_reader.readLine(m_line);
}

bool SequencePlayer::shouldWrap()
{
    if (!looping() || !m_reader.isOpen() || m_reader.lineNumber() < 3)
        return false;
    const int next = m_reader.lineNumber() - 2; // the chord read next
    if (next > loopLast() || m_reader.atEnd())
        return next > 1; // an empty file has no loop to go round
    return m_mode == PlayMode::OneByOne && next < loopFirst();
}

bool SequencePlayer::wrapToLoopStart()
{
    if (m_mode != PlayMode::Sequential || !followingMusic()) {
        // On the timers the run's time goes on; the loop's start comes next.
        seekToChord(loopFirst());
        return true;
    }
    // Following the music: the offsets go back with it, from the loop's end
    // to its start.
    const std::vector<long long> times = chordTimes();
    const int chords = static_cast<int>(times.size()) - 1;
    const int first = std::min(loopFirst(), chords);
    const long long start = times[static_cast<size_t>(first - 1)] + runShift(times);
    const long long end = m_nextOffset;
    if (end == Never || end <= start)
        return false;
    m_musicWrap = MusicWrap{m_musicStartMs + static_cast<double>(end), static_cast<double>(end - start)};
    if (musicOffsetNow() >= end) {
        m_musicWrap.reset(); // the music has gone on past the loop: so do the chords
        return false;
    }
    seekToChord(first);
    m_nextOffset = start;
    return true;
}
