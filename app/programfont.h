#pragma once

#include <QFont>
#include <QStringList>

// The windows' font: an 11-pixel sans serif with Cyrillic letters whose widths
// match the classic 8-point dialog font the layout was drawn for.
inline QFont programFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans Condensed"),
                      QStringLiteral("DejaVu Sans")});
    font.setPixelSize(11);
    return font;
}
