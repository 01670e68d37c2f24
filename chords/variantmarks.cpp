/*
 * Draws a variant onto the board: the strings' notes first, then the Highlights in table order. A
 * later mark overwrites an earlier one in the same cell.
 */
#include "variantmarks.h"

MarksResult drawMarks(const ChordVariant &v, int cap, MarksGrid &grid)
{
    grid.clear();

    for (int s = 1; s <= ChordVariant::StringCount; ++s) {
        const int f = v.fret(s);
        if (f <= 15) {
            const int col = v.baseFret + f;
            if (col < cap)
                return MarksResult::DoesNotFitCapo;
            // With cap 0 the same test leaves an offset landing on column 0 unmarked, as an open
            // string.
            if (col != cap)
                grid.set(s, col, Mark::Black);
        } else if (f == ChordVariant::Muted) {
            grid.set(s, 0, Mark::Cross);
        }
    }

    for (const Highlight &h : Highlights) {
        const int column = h.fret != nullptr ? v.baseFret + v.*h.fret : 0;
        grid.set(v.*h.string, column, h.mark);
    }
    return MarksResult::Drawn;
}
