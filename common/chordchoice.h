#pragma once

#include <optional>

// A chord to show, as the identify panel, the settings or a chord line of a
// sequence file names it. A field left unset keeps the value chosen before
// (a chord line that fails to decode half-way sets the fields before the
// failure only).
struct ChordChoice {
    std::optional<int> shift1;    // the natural note, semitones above C (0..11)
    std::optional<int> shift2;    // the accidental, −2..2
    std::optional<int> chordN;    // first record of the chord: 8k + 1 for name-list line k (guitar.h)
    std::optional<int> locchordN; // the variant slot, 1..8

    friend bool operator==(const ChordChoice &, const ChordChoice &) = default;
};
