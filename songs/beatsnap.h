#pragma once

// Snapping presses to the beats of a recording.
//
// A press moves to the nearest beat when that beat lies within a third of a
// beat period of it; a press farther from every beat stays where it was (the
// change may really fall between beats). Times in ms from the start of the
// music. Presses keep their order: a press that would land on or before the
// one before it stays where it was.

#include <vector>

// beats: rising; period: ms per beat (> 0).
std::vector<long long> snapToBeats(const std::vector<long long> &presses, const std::vector<long long> &beats,
                                   long long period);
