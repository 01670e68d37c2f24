#pragma once

// The marks grid as text in tests: six lines, string 6 first, a character a
// column (see MarksGrid::text).

#include "marksgrid.h"

#include <QString>

#include <initializer_list>

// The six lines of a board, string 6 first.
inline QString board(std::initializer_list<const char *> lines)
{
    QString text;
    for (const char *line : lines)
        text += QString::fromLatin1(line) + u'\n';
    return text;
}

inline QString emptyBoard()
{
    return board({
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
        ".................",
    });
}

// A grid with a ring in every cell, so that a test sees every cell cleared.
inline MarksGrid dirtyGrid()
{
    MarksGrid g;
    for (int s = 1; s <= MarksGrid::Strings; ++s)
        for (int c = 0; c < MarksGrid::Columns; ++c)
            g.set(s, c, Mark::Ring);
    return g;
}
