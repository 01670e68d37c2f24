#pragma once

// The rule that turns a chord variant into marks on the board (MarksGrid,
// fretboard/marksgrid.h; strings 1..6, columns 0..16).

#include "chordvariant.h"
#include "marksgrid.h"

#include <array>
#include <cstdint>

enum class MarksResult {
    Drawn,          // every mark of the variant is in the grid
    DoesNotFitCapo, // a fretted string lies below the capo; the caller steps on
};

// The marks a variant names besides its strings' notes, in the order they go
// into the grid: a later one replaces an earlier one in the same cell. Each
// marks the string held in the variant's byte `string` (a value outside 1..6
// means the variant has no such mark) in column 0, or, when `fret` is given,
// in column baseFret + that byte.
struct Highlight {
    Mark mark;
    std::uint8_t ChordVariant::*string;
    std::uint8_t ChordVariant::*fret; // nullptr: column 0
};

inline constexpr std::array<Highlight, 4> Highlights = {{
    {Mark::Green, &ChordVariant::greenString, nullptr}, // the bass root
    {Mark::Red, &ChordVariant::redString, nullptr},     // the alternating bass
    {Mark::Ring, &ChordVariant::ring1String, &ChordVariant::ring1Fret},
    {Mark::Ring, &ChordVariant::ring2String, &ChordVariant::ring2Fret},
}};

// Clears the grid and puts the marks of v into it, with the capo on fret cap
// (0 no capo, 1..7; −1 and 8 come from a capo selector without selection).
//
// For each string 1..6 in turn, with f its fret offset:
//   f 0..15   column baseFret + f: below the capo the variant does not fit and
//             drawing stops at once (the grid then holds only the marks of the
//             strings before this one; the caller throws it away); at the capo
//             the string sounds open and gets no mark; else a black ball.
//   f 255     a cross in column 0.
//   f 16..254 nothing.
// Then the Highlights in their order. Rings are not tested against the capo.
//
// A mark whose string or column lies outside the grid is not drawn.
MarksResult drawMarks(const ChordVariant &v, int cap, MarksGrid &grid);
