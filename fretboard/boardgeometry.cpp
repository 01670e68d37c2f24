#include "boardgeometry.h"

#include <array>

namespace board {

namespace {

// Board x of line i on the unmirrored board.
constexpr int lineX(int i)
{
    return ColumnWidth * i + ColumnOrigin;
}

// The same x seen in the mirror.
constexpr int mirrored(int x)
{
    return BoardSize.width() - x;
}

} // namespace

int fretLineX(int i, bool lr)
{
    return lr ? mirrored(lineX(i)) : lineX(i);
}

int fretHighlightX(int i, bool lr)
{
    return fretLineX(i, lr) - 1;
}

// Strings are counted from the top of the unmirrored board: row i = 6 − s.
// The rows are RowHeight apart, give or take the pixel the painted strings
// were nudged by; the mirror puts strings 3, 2 and 1 one pixel above their
// reflection.
int stringY(int s, bool td)
{
    const int i = StringCount - s;
    const int down = RowHeight * i + FirstStringY + i / 2;
    return td ? BoardSize.height() - down : down - i / 3;
}

// How far above the centre of string s (index 0 unused) its highlight lies,
// in pixels: 3 for string 6, 2 for strings 5 to 3, 1 for strings 2 and 1;
// the thinner the string, the nearer. The same on the mirrored board, so the
// highlight follows the painted string wherever stringY puts it.
constexpr std::array<int, StringCount + 1> HighlightLift = {0, 1, 1, 2, 2, 2, 3};

int stringHighlightY(int s, bool td)
{
    return stringY(s, td) - HighlightLift[static_cast<std::size_t>(s)];
}

int stringPenWidth(int s)
{
    return s + 3;
}

// Strings start at the nut and run past the far edge.
Span stringSpan(bool lr)
{
    const int nut = fretLineX(1, lr);
    return lr ? Span{nut, -StringOverrun} : Span{nut, BoardSize.width() + StringOverrun};
}

Span stringHighlightSpan(bool lr)
{
    const int nut = fretHighlightX(1, lr);
    return lr ? Span{nut, -StringOverrun} : Span{nut + 1, BoardSize.width() + StringOverrun};
}

// Column c spans from line c to line c + 1 (column 0 the width in front of the
// nut); the rows stack from string 1 at the bottom, or at the top mirrored.
QRect cellRect(int s, int c, bool lr, bool td)
{
    const int boardLeft = lr ? mirrored(lineX(c + 1)) : lineX(c);
    const int row = td ? s - 1 : StringCount - s;
    return {BoardOrigin + QPoint(boardLeft, RowHeight * row), CellSize};
}

namespace {
struct FretLabel {
    const char *caption;
    int leftLr0;
    int leftLr1;
};
constexpr std::array<FretLabel, FretLabelCount> fretLabels{{
    {"III", 129, 464},
    {"V", 194, 400},
    {"VII", 256, 335},
    {"IX", 321, 271},
    {"XII", 416, 175},
}};
} // namespace

QString fretLabelCaption(int k)
{
    return QString::fromLatin1(fretLabels.at(static_cast<std::size_t>(k - 1)).caption);
}

int fretLabelLeft(int k, bool lr)
{
    const FretLabel &label = fretLabels.at(static_cast<std::size_t>(k - 1));
    return lr ? label.leftLr1 : label.leftLr0;
}

// The picture centred on its fret column, or a little left of it mirrored.
int capoLeft(int cap, bool lr)
{
    const int centre = cellRect(1, cap, lr, false).left() + ColumnWidth / 2;
    return centre - CapoSize.width() / 2 - (lr ? CapoMirroredShift : 0);
}

std::optional<Cell> cellAt(QPoint panelPoint, bool lr, bool td)
{
    for (int s = 1; s <= StringCount; ++s) {
        for (int c = 0; c < ColumnCount; ++c) {
            if (cellRect(s, c, lr, td).contains(panelPoint))
                return Cell{s, c};
        }
    }
    return std::nullopt;
}

} // namespace board
