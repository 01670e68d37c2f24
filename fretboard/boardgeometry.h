#pragma once

// Where everything on the fretboard lies, for each of the four orientations.
//
// Two coordinate systems are used:
//   board coordinates  pixels of the 595 × 162 board picture;
//   panel coordinates  pixels of the board panel (601 × 190, a 3-pixel bevel
//                      around it); board x = panel x − 3, board y = panel y − 3.
//
// Orientation: lr = false puts the nut at the left with frets rising to the
// right, lr = true mirrors that left to right; td = false puts string 6 (the
// thickest) at the top, td = true puts string 1 at the top.
//
// Lines i = 1..16 run across the strings: line 1 is the nut, lines 2..16 are
// the fret wires closing frets 1..15. Column 0 is the open-string column in
// front of the nut, column c = 1..15 is fret c (between line c and c + 1),
// column 16 is the space of the same width behind line 16. Strings s = 1..6.
//
// The functions take their arguments in those ranges; they are plain formulas
// and do not check them.

#include "marksgrid.h"

#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

namespace board {

inline constexpr int StringCount = MarksGrid::Strings;
inline constexpr int ColumnCount = MarksGrid::Columns; // columns 0..16
inline constexpr int LineCount = ColumnCount - 1;        // every column but the last ends at a line
inline constexpr int FretLabelCount = 5;

inline constexpr QSize PanelSize{601, 190};
inline constexpr int BevelWidth = 3;
inline constexpr QPoint BoardOrigin{BevelWidth, BevelWidth}; // in panel coordinates
inline constexpr QSize BoardSize{595, 162};

inline constexpr QSize CellSize{32, 27};
inline constexpr int ColumnWidth = CellSize.width(); // one fret column
inline constexpr int RowHeight = CellSize.height();  // one string's row
inline constexpr QSize MarkSize{25, 25};
// A mark centred in its cell: (cell size − mark size) / 2, rounded down.
inline constexpr QPoint MarkOffset{(CellSize.width() - MarkSize.width()) / 2,
                                   (CellSize.height() - MarkSize.height()) / 2};

// Board x of the left edge of column 0 on the unmirrored board; line i lies
// i columns to the right of it.
inline constexpr int ColumnOrigin = 3;
// Board y of string 6 on the unmirrored board.
inline constexpr int FirstStringY = 13;
// How far the strings run past the board's far edge before they are cut off.
inline constexpr int StringOverrun = 5;

// Fret lines and their highlights run from y = FretTop to y = FretBottom.
inline constexpr int FretTop = 8;
inline constexpr int FretBottom = 155;
inline constexpr int FretPenWidth = 4;

inline constexpr int FretLabelTop = 168; // panel coordinates

inline constexpr int CapoTop = 8; // panel coordinates
inline constexpr QSize CapoSize{25, 155};
inline constexpr int CapoHiddenLeft = 5; // where the capo picture sits before it is first placed
// On the mirrored board the capo picture sits this far left of its column's centre.
inline constexpr int CapoMirroredShift = 2;

// Board x of line i (1..16).
[[nodiscard]] int fretLineX(int i, bool lr);
// Board x of the one-pixel highlight on line i, one pixel left of the line's centre.
[[nodiscard]] int fretHighlightX(int i, bool lr);

// Board y of the centre of string s (1..6). The vertical mirror is not an exact
// reflection: strings 3, 2 and 1 land one pixel above 162 − y.
[[nodiscard]] int stringY(int s, bool td);
// Board y of the one-pixel highlight above string s.
[[nodiscard]] int stringHighlightY(int s, bool td);
// Pen width of string s: 4 for string 1 up to 9 for string 6.
[[nodiscard]] int stringPenWidth(int s);

// A string is drawn from x = from to x = to (board coordinates); it runs past
// the picture's edge at the far end and is cut off there.
struct Span {
    int from;
    int to;
};
[[nodiscard]] Span stringSpan(bool lr);
[[nodiscard]] Span stringHighlightSpan(bool lr);

// The cell of string s (1..6) and column c (0..16), panel coordinates, 32 × 27.
[[nodiscard]] QRect cellRect(int s, int c, bool lr, bool td);

// Fret numeral k (1..5): "III", "V", "VII", "IX", "XII", and its Left in panel
// coordinates (its Top is FretLabelTop). Numeral k stands under the line that
// closes fret 3, 5, 7, 9 or 12.
[[nodiscard]] QString fretLabelCaption(int k);
[[nodiscard]] int fretLabelLeft(int k, bool lr);

// The cell under a point in panel coordinates: string and column, or
// unset when the point lies in no cell.
struct Cell {
    int string = 0; // 1..6
    int column = 0; // 0..16
    friend bool operator==(const Cell &, const Cell &) = default;
};
[[nodiscard]] std::optional<Cell> cellAt(QPoint panelPoint, bool lr, bool td);

// Panel Left of the capo picture on fret cap (1..7).
[[nodiscard]] int capoLeft(int cap, bool lr);

} // namespace board
