#pragma once

// The timed chain of player mode, without widgets.
//
//   play()  → count-in: "5" … "1", one step a second on the count-in timer
//           → at its end: Play to the music when the sound is on; the lead-in
//             timer waits the first delay (at once for a first delay of 0;
//             2 ms in one-by-one mode)
//           → a chord line is read, decoded and shown; the chord timer holds
//             it → the next line … → end of the file: the end message,
//             rewind, header skipped.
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
// The player makes its three timers (count-in, lead-in, chord) through the
// TimerFactory it is given and handles their events itself. An error in a
// timer's event (a chord line that cannot be read, a file gone) ends that
// event and goes to the error sink the owner gave; the chord timer is then
// left off, so playback stops there. Errors in the calls below (the buttons,
// the header) are thrown to the caller.
//
// A chord line goes to the view as one value, ChordLine: the view takes it
// into the chord state and draws it.
//
// Practice: a loop and a tempo.
//  - Chords are counted from 1, the first chord line. A loop is in force once
//    either of its marks is set; an unset start is chord 1, an unset end the
//    last chord; a start after the end swaps the two. "Пуск!" then plays
//    from the loop's start: the count-in, then its first chord at once (the
//    first delay only when the loop starts at chord 1). Once the chord ending
//    the loop has had its time (or a chord after the loop would come), the
//    chords go back to the loop's start with no count-in; in one-by-one mode
//    the presses go round the same way.
//  - The tempo (50 … 150 %) scales the time of the file: a chord holds
//    (interval × beats + extra ms) / tempo, the first delay likewise. A change
//    counts from the moment it is made: the rest of the chord shown takes the
//    new tempo, and nothing jumps.
//  - Following the music, the media player is asked to play at the tempo
//    (its position then moves tempo ms per ms) and to repeat the loop's
//    stretch of music; the chords go round when the music's position does
//    (the music times of a chord: the run's music start plus its offset, or
//    the file's own times when no run follows the music: music 0 = file 0).
//    While the jump back is awaited, positions past the loop's end count as
//    the loop's start, so that the chord timer neither waits nor races.

#include "sequence.h"
#include "soundcompanion.h"

#include <QString>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class Timer;
class TimerFactory;

// The chord of one sequence line, as the board takes it. A field left unset
// (no note letter at position 1; a field after one that failed to decode)
// keeps the value the chord state had.
struct ChordLine {
    std::optional<int> note;        // semitone of the natural note above C, 0..11
    std::optional<int> accidental;  // −2 (down a tone) .. +2 (up a tone)
    std::optional<int> firstRecord; // shape-file record of the chord type's variant 1: 8·n − 7 for type n
    std::optional<int> variant;     // variant slot 1..8
    // false: the chord state takes the fields and the board stays as it is.
    // So goes a line that failed to decode, and a line whose whole time passed
    // before it could be shown (a box was open meanwhile).
    bool draw = true;

    // The chord fields of a decoded line.
    static ChordLine of(const DecodedChordLine &line);
};

// What the player shows; the window draws it.
class PlayerView {
public:
    virtual ~PlayerView() = default;
    // Takes the chord of a line into the chord state and, unless chord.draw is
    // false, draws it; drawing may open a box ("Такого аккорда пока нет!").
    virtual void showChord(const ChordLine &chord) = 0;
    // The caption of the start button: "5" … "1" or "Пуск!".
    virtual void setCaption(const QString &caption) = 0;
    // A plain message box.
    virtual void message(const QString &text) = 0;
    // Empties the board.
    virtual void clear() = 0;
};

// What the player does, for those who follow it (the count-in clicks, the
// strums): told after the view has shown it.
class PlayerListener {
public:
    virtual ~PlayerListener() = default;
    // A step of the count-in: stepsLeft is CountInSteps … 1, as the start
    // button shows it.
    virtual void countInStep(int stepsLeft) { (void)stepsLeft; }
    // A chord line's chord was drawn on the board (chord.draw is true).
    virtual void chordShown(const ChordLine &chord) { (void)chord; }
    // The beats left of the chord shown in sequential play: its beat count
    // when it is shown (after chordShown), then one less at each of its
    // beats, down to 1; a chord of 0 beats says 0 once. The beats come on
    // the player's own beat timer, at the tempo, following the music as the
    // chords do.
    virtual void beat(int beatsLeft) { (void)beatsLeft; }
    // The chords stopped: "Стоп", "Сначала", the end of the sequence.
    virtual void halted() {}
};

class SequencePlayer {
public:
    static constexpr int CountInSteps = 5;
    static constexpr int CountInStepMs = 1000;
    static constexpr int OneByOneLeadInMs = 2;
    static constexpr int LeadInAtStartMs = 1000; // the lead-in timer's interval before the first start

    // Receives an error thrown inside a timer's event; the window passes it
    // on to its general error handler.
    using ErrorSink = std::function<void(std::exception_ptr)>;

    SequencePlayer(TimerFactory &timers, PlayerView &view, SoundCompanion &sound, ErrorSink onError);
    ~SequencePlayer();
    SequencePlayer(const SequencePlayer &) = delete;
    SequencePlayer &operator=(const SequencePlayer &) = delete;

    // ---- the sequence file
    // Binds the file to read; the one read so far is closed.
    void setSequence(const QString &path) { m_reader.bind(path); }
    // The reader: where it stands, whether it is open (tests bind bytes to it).
    [[nodiscard]] SequenceReader &reader() { return m_reader; }
    [[nodiscard]] const SequenceReader &reader() const { return m_reader; }
    // Header lines 1 and 2, the file rewound first; the play mode is taken
    // first. In sequential mode they give the interval and the first delay;
    // in one-by-one mode they are read and not parsed. Throws at the first
    // line that cannot be read or parsed; what was parsed before it is kept.
    void readHeaderTimes(PlayMode mode);
    // Header line 3: the capo position. Throws like readHeaderTimes.
    [[nodiscard]] int readHeaderCapo();

    // ---- the values the chain works with
    // ms per beat, taken at the moment a line is decoded: a change holds from
    // the next chord on.
    [[nodiscard]] int interval() const { return m_interval; }
    void setInterval(int ms) { m_interval = ms; }
    // ms from the end of the count-in to the first chord.
    [[nodiscard]] int firstDelay() const { return m_firstDelay; }

    // ---- the buttons
    void play(); // "Пуск!"
    void stop(); // "Стоп": halt(), and the music pauses
    void rewind(); // "Сначала", before the header is read again: halt(), and the music goes back to its start
    // Everything stands still: no timer runs, a count-in or lead-in is
    // cancelled ("Пуск!" on the button again), and no report of the music
    // brings a chord until the next play(). The music is left alone. The
    // reader keeps its place.
    void halt();
    // "Подключить звук" ticked or unticked; off, a run that follows the music
    // goes on on the timers from where the music stands.
    void setSoundOn(bool on);

    // The media player's report of its music (see SoundCompanion::MusicState),
    // or that it stopped answering (positionMs unset, answering false).
    void musicChanged(const MusicState &state);

    // ---- who follows the player: told of each count-in step and each chord drawn
    void addListener(PlayerListener *listener);
    void removeListener(PlayerListener *listener);

    // ---- what is shown of a chord line: the owner may change the chord of
    // each line that decoded (another root, type or variant slot) before the
    // view and the listeners get it; chord is its number, from 1. The file
    // and the times stay as they are.
    using ChordAdjust = std::function<void(ChordLine &line, int chord)>;
    void setChordAdjust(ChordAdjust adjust) { m_adjust = std::move(adjust); }

    // Whether the chords follow the music's position now.
    [[nodiscard]] bool followingMusic() const;

    // ---- practice: the loop and the tempo (see the top)
    struct LoopMarks {
        std::optional<int> first; // chord number, from 1
        std::optional<int> last;
    };
    // "[": the chord shown (chord 1 when none is) starts the loop.
    void markLoopStart();
    // "]": the chord shown (chord 1 when none is) ends the loop.
    void markLoopEnd();
    // Both marks at once; numbers below 1 count as 1; reversed marks are swapped.
    void setLoop(std::optional<int> first, std::optional<int> last);
    void clearLoop();
    [[nodiscard]] const LoopMarks &loop() const { return m_loop; }
    [[nodiscard]] bool looping() const { return m_loop.first.has_value() || m_loop.last.has_value(); }
    // The number of the chord shown (read last), 0 when none is.
    [[nodiscard]] int shownChord() const { return m_shownChord; }
    // The music times (ms) where the loop starts and ends, as the media
    // player is told them; nothing without a loop or without chords. Reads
    // the file through (the reader is put back where it stood).
    [[nodiscard]] std::optional<std::pair<double, double>> loopMusicTimes();
    // The time of each chord in the file at the interval in force: element
    // k − 1 is when chord k is due (ms from the end of the count-in, the
    // first delay included), the last element the end of the last chord.
    // Lines that cannot be read count 0 ms. The reader is put back.
    [[nodiscard]] std::vector<long long> chordTimes();

    static constexpr int MinTempoPercent = 50;
    static constexpr int MaxTempoPercent = 150;
    static constexpr int NormalTempoPercent = 100;
    // Clamped to 50 … 150; takes effect at once (see the top).
    void setTempoPercent(int percent);
    [[nodiscard]] int tempoPercent() const { return m_tempoPercent; }

    // The timers, for tests and benches that watch them.
    [[nodiscard]] Timer &countInTimer() { return *m_countIn; }
    [[nodiscard]] Timer &leadInTimer() { return *m_leadIn; }
    [[nodiscard]] Timer &chordTimer() { return *m_chord; }
    [[nodiscard]] Timer &beatTimer() { return *m_beat; }

private:
    static constexpr long long Never = std::numeric_limits<long long>::max() / 4;
    enum class Phase { Idle, CountIn, LeadIn, Playing };

    // The timers' events, each run through handleTimerEvent, which hands
    // an error to the error sink.
    void countInStep();
    void leadInEnded();
    void chordEnded();
    void beatEnded();
    void armBeat();
    void handleTimerEvent(void (SequencePlayer::*event)());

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
    // Practice.
    [[nodiscard]] double tempoFactor() const { return m_tempoPercent / 100.0; }
    [[nodiscard]] bool scaledRun() const { return m_tempoPercent != NormalTempoPercent || m_tempoChangedInRun; }
    [[nodiscard]] double offsetAtClock(long long clockMs) const;
    [[nodiscard]] long long clockAtOffset(long long offset) const;
    [[nodiscard]] double unwrapMusic(double rawMs) const;
    [[nodiscard]] int loopFirst() const { return m_loop.first.value_or(1); }
    [[nodiscard]] int loopLast() const { return m_loop.last.value_or(std::numeric_limits<int>::max()); }
    [[nodiscard]] bool shouldWrap();
    bool wrapToLoopStart();
    void seekToChord(int chord);
    void sendMusicLoop();
    [[nodiscard]] long long runShift(const std::vector<long long> &times) const;

    TimerFactory &m_clock;
    PlayerView &m_view;
    SoundCompanion &m_sound;
    ErrorSink m_onError;
    std::vector<PlayerListener *> m_listeners;
    SequenceReader m_reader;
    PlyLine m_line; // the one buffer every header and chord line passes through
    std::unique_ptr<Timer> m_countIn;
    std::unique_ptr<Timer> m_leadIn;
    std::unique_ptr<Timer> m_chord;
    std::unique_ptr<Timer> m_beat;
    ChordAdjust m_adjust;

    PlayMode m_mode = PlayMode::Sequential;
    int m_interval = 0;
    int m_firstDelay = 0;
    bool m_soundOn = false; // "Подключить звук" is ticked

    int m_countdown = 0; // 5 … 1 during the count-in, 0 otherwise
    Phase m_phase = Phase::Idle;
    // The clock time the timer event being handled was due; unset while a
    // button press or a report of the music is handled.
    std::optional<long long> m_eventDue;

    // The run: the offset of the chord shown and of the next chord (or the
    // end); Never after a chord held for 0 ms, which stays until a button is
    // pressed. On the timers offset o is due at clock time
    // m_anchorClock + (o − m_anchorOffset) / tempo; the anchor is the end of
    // the count-in (offset 0) and moves with each change of tempo.
    long long m_anchorClock = 0;
    double m_anchorOffset = 0;
    long long m_shownOffset = 0;
    long long m_nextOffset = 0;
    int m_runFirstLine = 0; // the line number the run's first chord was read from
    int m_runLead = 0; // offset of the run's first chord: the first delay, or 0 from a loop's start
    bool m_endedWithSound = false;
    // The beats of the chord shown: how many it has, how many have passed,
    // and the interval it was decoded at.
    int m_shownBeats = 0;
    int m_beatsPassed = 0;
    int m_shownInterval = 0;

    // The music, as the media player last reported it.
    MusicState m_music;
    long long m_musicAt = 0; // clock time of the last report
    bool m_followRun = false; // this run was started against the music
    double m_musicStartMs = 0; // where the music stood when the run started
    bool m_musicMoving = false; // the music's position moves now
    bool m_musicMovedInRun = false; // it has moved since the run started
    bool m_stoppedMusic = false; // a Stop was sent and its position not yet reported

    // Practice.
    LoopMarks m_loop;
    int m_shownChord = 0;
    int m_tempoPercent = NormalTempoPercent;
    bool m_tempoChangedInRun = false;
    std::optional<double> m_musicSeek; // where play() sent the music, for the run to start from
    // The chords went back to the loop's start; the music is yet to jump
    // back from fromMs (its loop end) by byMs.
    struct MusicWrap {
        double fromMs = 0;
        double byMs = 0;
    };
    std::optional<MusicWrap> m_musicWrap;
};
