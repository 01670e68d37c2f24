#pragma once

// The timed chain of player mode, without widgets.
//
//   play()  → count-in: "5" … "1", one step a second on the count-in timer
//           → at its end: Play to the music when the sound is on; the lead-in
//             timer waits the first delay (at once for a first delay of 0;
//             2 ms in one-by-one mode)
//           → nextLine(): a chord line is read, decoded and drawn; the chord
//             timer holds it → nextLine() … → end of the file: the end
//             message, rewind, header skipped.
//
// Times. A run starts at the end of its count-in. Chord k of the run is due
// firstDelay + the hold times of the chords before it after that moment.
//  - On the timers (no sound, or a media player that does not answer) each
//    timer armed by another timer's event counts from the moment that event
//    was due, so lateness never adds up; a timer that runs keeps its phase.
//  - Following the music (sound on and the media player reports where its
//    music stands) the same offsets are counted on the music's position,
//    from where the music stood when it was started: a late start, a pause
//    or a seek in the media player's own window moves the chords with it.
//
// A box opened while a chord is drawn (a chord the library lacks) may stay
// open for a while. Afterwards the chord due now is shown for the rest of its
// time; the chords whose time passed meanwhile are skipped, and the end
// message comes at its own time. No chord is shown for 0 ms.
//
// Errors in a chord line throw (SequenceLineError, AppError) out of the call
// that read it; the chord timer is then left off, so playback stops there.

#include "sequence.h"
#include "soundcompanion.h"

#include <QString>
#include <limits>
#include <memory>
#include <optional>

class Timer;
class TimerFactory;

// What the player shows; the window draws it.
class PlayerView {
public:
    virtual ~PlayerView() = default;
    // Takes the fields of a decoded chord line into the chord state (also
    // those decoded before a field that failed).
    virtual void applyChordLine(const DecodedChordLine &line) = 0;
    // Draws the chord state taken last; may open a box ("Такого аккорда пока нет!").
    virtual void drawChord() = 0;
    // The caption of the start button: "5" … "1" or "Пуск!".
    virtual void setCaption(const QString &caption) = 0;
    // A plain message box.
    virtual void message(const QString &text) = 0;
    // Empties the board.
    virtual void clear() = 0;
};

class SequencePlayer {
public:
    static constexpr int CountInSteps = 5;
    static constexpr int CountInStepMs = 1000;
    static constexpr int OneByOneLeadInMs = 2;

    SequencePlayer(TimerFactory &timers, PlayerView &view, SoundCompanion &sound, SequenceReader &reader,
                   PlyLine &line);
    ~SequencePlayer();
    SequencePlayer(const SequencePlayer &) = delete;
    SequencePlayer &operator=(const SequencePlayer &) = delete;

    // The values the chain works with; the window sets them from the header
    // and the interval field.
    PlayMode mode = PlayMode::Sequential;
    int interval = 0;   // ms per beat, taken at the moment a line is decoded
    int firstDelay = 0; // ms from the end of the count-in to the first chord
    bool soundOn = false; // "Подключить звук" is ticked; see setSoundOn

    // The buttons.
    void play(); // "Пуск!"
    void stop(); // "Стоп": the chords and the music halt; a count-in or lead-in is cancelled
    void rewind(); // "Сначала", before the header is read again: the chords halt, the music goes back to its start
    // "Подключить звук" ticked or unticked; off, a run that follows the music
    // goes on on the timers from where the music stands.
    void setSoundOn(bool on);

    // Timer events (the window runs them under its error guard).
    void countInTimer();
    void leadInTimer();
    void chordTimer();

    // The media player's report of its music (see SoundCompanion::MusicState),
    // or that it stopped answering (positionMs unset, answering false).
    void musicChanged(const MusicState &state);

    // The count-in counter: 5 … 1 during the count-in, 0 otherwise.
    [[nodiscard]] int countdown() const { return m_countdown; }
    // Whether the chords follow the music's position now.
    [[nodiscard]] bool followingMusic() const;

    Timer &countInTimerObject() { return *m_countIn; }
    Timer &leadInTimerObject() { return *m_leadIn; }
    Timer &chordTimerObject() { return *m_chord; }

private:
    static constexpr long long Never = std::numeric_limits<long long>::max() / 4;
    enum class Phase { Idle, CountIn, LeadIn, Playing };

    void countdownStep();
    void startRun();
    void leadInReached();
    void advance();
    void finish();
    void armChord(bool rescheduled);
    void armLeadIn();
    void cancelCountIn();
    void enableFromEvent(Timer &t);
    void leaveMusic();
    void seekBack();
    [[nodiscard]] long long offsetNow() const;
    [[nodiscard]] double musicPositionNow() const;
    [[nodiscard]] long long musicOffsetNow() const;
    [[nodiscard]] long long clockForOffset(long long offset) const;

    TimerFactory &m_clock;
    PlayerView &m_view;
    SoundCompanion &m_sound;
    SequenceReader &m_reader;
    PlyLine &m_line;
    std::unique_ptr<Timer> m_countIn;
    std::unique_ptr<Timer> m_leadIn;
    std::unique_ptr<Timer> m_chord;

    int m_countdown = 0;
    Phase m_phase = Phase::Idle;
    // The clock time the timer event being handled was due; unset while a
    // button press or a report of the music is handled.
    std::optional<long long> m_eventDue;

    // The run: clock time of its start (the end of the count-in), the offset
    // of the chord shown and of the next chord (or the end); Never after a
    // chord held for 0 ms, which stays until a button is pressed.
    long long m_runStart = 0;
    long long m_shownOffset = 0;
    long long m_nextOffset = 0;
    int m_runFirstLine = 0; // the line number the run's first chord was read from
    bool m_endedWithSound = false;

    // The music, as the media player last reported it.
    MusicState m_music;
    long long m_musicAt = 0; // clock time of the last report
    bool m_followRun = false; // this run was started against the music
    double m_musicStartMs = 0; // where the music stood when the run started
    bool m_musicMoving = false; // the music's position moves now
    bool m_musicMovedInRun = false; // it has moved since the run started
    bool m_stoppedMusic = false; // a Stop was sent and its position not yet reported
};
