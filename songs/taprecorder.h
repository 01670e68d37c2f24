#pragma once

// Timing a sequence by presses along its music.
//
// The recorder notes the moment the music starts and the moment of each
// press, on the clock of a TimerFactory (the real steady clock in the program,
// a virtual clock in the tests). Press k (from 0) shows chord k; the press
// after the last chord, or the stop, ends the last chord.
//
// From those times tapTiming() works out a sequence's header and lines:
//  - the interval is the median, over the chords, of the chord's time divided
//    by its beats in the sequence being timed (each chord at least one beat),
//    then lowered where needed so that no chord that took about b beats gets
//    fewer than b;
//  - each chord's beat count is its time in intervals, rounded down, since the
//    extra time cannot be negative; the remainder goes into the extra time;
//  - the first delay is the time from the start of the music to the first
//    press, to the millisecond.
// The extra time has steps of 10 ms. Each chord's hold is worked out from
// where the replay stands at its start, so rounding never adds up along the
// song: every chord replays within 5 ms of its press. Among intervals up to
// 9 ms below the one found, the one whose remainders fall best on the 10 ms
// steps is taken; when presses allow it, every chord replays within 1 ms.
// A chord longer than nine beats and 9990 ms takes several lines of the same
// chord; a chord shorter than 10 ms is held 10 ms.

#include "plywriter.h"

#include <vector>

class TimerFactory;

class TapRecorder {
public:
    explicit TapRecorder(const TimerFactory &clock) : m_clock(clock) {}

    // The music starts now; earlier presses are forgotten.
    void start();
    // A chord change now.
    void press();
    [[nodiscard]] bool running() const { return m_running; }
    [[nodiscard]] int presses() const { return static_cast<int>(m_presses.size()); }
    // Press times in ms after the start.
    [[nodiscard]] const std::vector<long long> &pressTimes() const { return m_presses; }
    // The end of the recording (stop or the press after the last chord), ms after the start.
    void stop();
    [[nodiscard]] long long stopTime() const { return m_stop; }
    // Moves each press to a beat of the recording within a third of a beat
    // (beatsnap.h); beats in ms after the start of the music.
    void snapPresses(const std::vector<long long> &beats, long long period);

private:
    const TimerFactory &m_clock;
    long long m_start = 0;
    long long m_stop = 0;
    bool m_running = false;
    std::vector<long long> m_presses;
};

struct TapTiming {
    int interval = 0;
    int firstDelay = 0;
    // For each chord, its lines: beats and extra time (the chord's other
    // fields are the caller's).
    struct Line {
        int beats = 0;
        int extraTime = 0;
        friend bool operator==(const Line &, const Line &) = default;
    };
    std::vector<std::vector<Line>> chords;
    // The largest distance between a press and the replayed chord change, ms.
    int maxErrorMs = 0;
};

// starts[k]: ms from the start of the music to the change to chord k, rising;
// end: the end of the last chord. beats[k]: the chord's beats in the sequence
// being timed, a guide for the interval (0 counts as 1). Throws AppError when
// there is no chord or the times do not rise.
TapTiming tapTiming(const std::vector<long long> &starts, long long end, const std::vector<int> &beats);

// The sequence with the timing applied: chord k of `untimed` (its note, type
// and variant) on the lines of timing.chords[k]. Chords the recording did not
// reach (it was stopped early) keep their beats and extra time, now counted
// in the new interval. The capo is kept.
PlySequence timedSequence(const PlySequence &untimed, const TapTiming &timing);
