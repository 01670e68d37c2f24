/*
 * Stores a Mark per (string, column) cell, checks every access against contains(), and prints the
 * grid one character per cell.
 */
#include "marksgrid.h"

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
    // Reached only for a value outside the listed enumerators, such as one made by a cast.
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
    // Each string takes Columns characters plus a newline: 6 × (17 + 1) = 108.
    text.reserve(Strings * (Columns + 1));
    // Strings run from the highest number down, so string 6 is the first line.
    for (int s = Strings; s >= 1; --s) {
        for (int c = 0; c < Columns; ++c)
            text += markChar(at(s, c));
        text += u'\n';
    }
    return text;
}
