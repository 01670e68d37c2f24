#pragma once

// The marks on the fretboard, as the board paints them. The rule that turns a
// chord variant into marks is chords/variantmarks.h.
//
// MarksGrid indexing: strings s = 1..6 (1 the thinnest), columns c = 0..16
// (0 is the open-string column in front of the nut, c = 1..15 is fret c, 16 the
// space behind the last wire). Each cell is empty or holds one mark. Reading or
// writing outside those ranges never touches memory: at() answers "empty" and
// set() does nothing.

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
