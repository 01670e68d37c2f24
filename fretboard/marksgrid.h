#pragma once

// The marks of one chord variant on the fretboard, and the rule that puts them
// there.
//
// MarksGrid indexing: strings s = 1..6 (1 the thinnest), columns c = 0..16
// (0 is the open-string column in front of the nut, c = 1..15 is fret c, 16 the
// space behind the last wire). Each cell is empty or holds one mark. Reading or
// writing outside those ranges never touches memory: at() answers "empty" and
// set() does nothing.

#include "chordvariant.h"
#include "guitar.h"

#include <QString>

#include <array>
#include <cstdint>

// The five mark pictures, by their index in the picture list.
enum class Mark : std::int8_t {
    None = -1,
    Black = 0, // a fretted note
    Ring = 1,  // an optional tone
    Cross = 2, // a string that is not played (column 0)
    Green = 3, // the bass root (column 0)
    Red = 4,   // the alternating bass (column 0)
};

class MarksGrid {
public:
    static constexpr int Strings = guitar::StringCount;
    static constexpr int Columns = guitar::ColumnCount; // the board's fret columns 0..16

    MarksGrid() { clear(); }

    void clear();
    [[nodiscard]] bool isEmpty() const;

    [[nodiscard]] static bool contains(int s, int c) { return s >= 1 && s <= Strings && c >= 0 && c < Columns; }

    // Mark::None for an empty cell and for (s, c) outside the grid.
    [[nodiscard]] Mark at(int s, int c) const;
    // Puts m into cell (s, c), replacing what was there; false (and nothing
    // changed) when (s, c) lies outside the grid.
    bool set(int s, int c, Mark m);

    // The whole board as six lines of 17 characters, each ended by '\n':
    // string 6 first (as it is seen on the unmirrored board), columns 0..16 from
    // left to right. '.' empty, 'o' black, 'O' ring, 'x' cross, 'g' green, 'r' red.
    [[nodiscard]] QString toText() const;

    friend bool operator==(const MarksGrid &, const MarksGrid &) = default;

private:
    std::array<std::array<Mark, Columns>, Strings> m_cells{};
};

enum class MarksResult {
    Drawn,          // every mark of the variant is in the grid
    DoesNotFitCapo, // a fretted string lies below the capo; the caller steps on
};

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
// Then the green ball in column 0 of greenString, the red ball in column 0 of
// redString, the rings at baseFret + ringFret; a later mark replaces an earlier
// one in the same cell. Rings are not tested against the capo.
//
// A mark whose string or column lies outside the grid is not drawn (a
// redString or ring string of 0 means "no such mark").
MarksResult drawMarks(const ChordVariant &v, int cap, MarksGrid &grid);
