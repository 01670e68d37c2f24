#include "tempotext.h"

#include <cmath>
#include <limits>

QString secondsText(int ms, const QLocale &locale)
{
    QLocale l = locale;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l.toString(ms / 1000.0, 'g', 15);
}

std::optional<int> millisecondsFromText(const QString &text, const QLocale &locale)
{
    QLocale l = locale;
    l.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double seconds = l.toDouble(text, &ok);
    if (!ok || !std::isfinite(seconds))
        return std::nullopt;
    // Rounded, not truncated: 1.005 s is 1005 ms, although its double lies
    // just below; truncating would play such intervals a millisecond short
    // and let the chords drift from the music.
    const double ms = std::round(seconds * 1000.0);
    if (ms < std::numeric_limits<int>::min() || ms > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(ms);
}
