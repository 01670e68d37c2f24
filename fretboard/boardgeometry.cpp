#include "boardgeometry.h"

#include <array>

namespace board {

int fretLineX(int i, bool lr)
{
    return lr ? 592 - 32 * i : 32 * i + 3;
}

int fretHighlightX(int i, bool lr)
{
    return lr ? 591 - 32 * i : 32 * i + 2;
}

// Strings are counted from the top of the unmirrored board: row i = 6 − s.
int stringY(int s, bool td)
{
    const int i = 6 - s;
    return td ? 149 - 27 * i - i / 2 : 27 * i + 13 + i / 2 - i / 3;
}

int stringHighlightY(int s, bool td)
{
    const int i = 6 - s;
    return td ? 146 - 26 * i - 2 * (i / 2) - i / 3 + i / 4 - i / 5
              : 28 * i + 10 - i / 3 + i / 4 - (2 * i) / 5;
}

int stringPenWidth(int s)
{
    return s + 3;
}

Span stringSpan(bool lr)
{
    return lr ? Span{560, -5} : Span{35, 600};
}

Span stringHighlightSpan(bool lr)
{
    return lr ? Span{559, -5} : Span{35, 600};
}

QRect cellRect(int s, int c, bool lr, bool td)
{
    const int left = lr ? 563 - 32 * c : 32 * c + 6;
    const int top = td ? 138 - 27 * (6 - s) : 138 - 27 * (s - 1);
    return {QPoint(left, top), CellSize};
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

int capoLeft(int cap, bool lr)
{
    return lr ? 565 - 32 * cap : 32 * cap + 10;
}

} // namespace board
