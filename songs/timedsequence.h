#pragma once

// A sequence timed to a recording, from the beat period and the time of each
// chord change in the recording.
//
//  - The interval is the beat period, to the millisecond.
//  - The first delay is the time of the first chord in the recording: the
//    player starts the music at the end of its count-in.
//  - Each chord gets its whole beats in the interval, and the rest of its time
//    (to the next change, in steps of 10 ms) as extra time, so the drift of a
//    recording's tempo and the rounding of the interval are taken up chord by
//    chord. Each chord's hold is worked out from where the replay stands at
//    its start, so rounding never adds up: every change replays within 5 ms.
//  - A chord longer than nine beats becomes several lines of the same chord:
//    whole bars of beatsPerBar beats (as many as fit in nine beats), the last
//    line with the rest.
//  - A chord shorter than 10 ms is held 10 ms.

#include "plywriter.h"

#include <vector>

struct TimedChord {
    PlyChord chord;         // its note, type and variant; beats and extra time are ignored
    long long startMs = 0;  // the change to this chord, ms from the start of the recording
};

// chords: rising start times; endMs: the end of the last chord. Throws AppError
// when there is no chord, the interval is not positive or the times do not rise.
PlySequence sequenceFromTimes(int interval, const std::vector<TimedChord> &chords, long long endMs, int capo,
                              int beatsPerBar);

// Where each line of a sequence starts when it is played: ms after the end of
// the count-in, for line k; the last entry is the end of the last line.
std::vector<long long> replayTimes(const PlySequence &sequence);
