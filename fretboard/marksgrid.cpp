#include "marksgrid.h"

#include "chordvariant.h"

namespace {

QChar markChar(Mark m)
{
    switch (m) {
    case Mark::None:
        return u'.';
    case Mark::Black:
        return u'o';
    case Mark::Ring:
        return u'O';
    case Mark::Cross:
        return u'x';
    case Mark::Green:
        return u'g';
    case Mark::Red:
        return u'r';
    }
    return u'?';
}

} // namespace

void MarksGrid::clear()
{
    for (auto &row : m_cells)
        row.fill(Mark::None);
}

bool MarksGrid::isEmpty() const
{
    for (const auto &row : m_cells)
        for (Mark m : row)
            if (m != Mark::None)
                return false;
    return true;
}

Mark MarksGrid::at(int s, int c) const
{
    if (!contains(s, c))
        return Mark::None;
    return m_cells[static_cast<std::size_t>(s - 1)][static_cast<std::size_t>(c)];
}

bool MarksGrid::set(int s, int c, Mark m)
{
    if (!contains(s, c))
        return false;
    m_cells[static_cast<std::size_t>(s - 1)][static_cast<std::size_t>(c)] = m;
    return true;
}

QString MarksGrid::toText() const
{
    QString text;
    text.reserve(Strings * (Columns + 1));
    for (int s = Strings; s >= 1; --s) {
        for (int c = 0; c < Columns; ++c)
            text += markChar(at(s, c));
        text += u'\n';
    }
    return text;
}

MarksResult drawMarks(const ChordVariant &v, int cap, MarksGrid &grid)
{
    grid.clear();

    for (int s = 1; s <= MarksGrid::Strings; ++s) {
        const int f = v.fret(s);
        if (f <= 15) {
            const int col = v.baseFret + f;
            if (col < cap)
                return MarksResult::DoesNotFitCapo;
            if (col != cap)
                grid.set(s, col, Mark::Black);
        } else if (f == ChordVariant::Muted) {
            grid.set(s, 0, Mark::Cross);
        }
    }

    grid.set(v.greenString, 0, Mark::Green);
    grid.set(v.redString, 0, Mark::Red);
    grid.set(v.ring1String, v.baseFret + v.ring1Fret, Mark::Ring);
    grid.set(v.ring2String, v.baseFret + v.ring2Fret, Mark::Ring);
    return MarksResult::Drawn;
}
