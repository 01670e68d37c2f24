#pragma once

// The interval field shows the time between beats in seconds, as a decimal
// number with the locale's decimal separator; the player keeps it in whole
// milliseconds.

#include <QLocale>
#include <QString>
#include <optional>

// ms ÷ 1000 in the shortest form with at most 15 significant digits and no
// group separators: 1500 → "1.5", 2000 → "2", 250 → "0.25" (with "," where the
// locale writes one).
QString secondsText(int ms, const QLocale &locale);

// The text read as seconds, times 1000, rounded to the nearest millisecond.
// nullopt for text that is no number (empty, a lone sign, letters) or whose
// milliseconds do not fit 32 bits.
std::optional<int> millisecondsFromText(const QString &text, const QLocale &locale);
