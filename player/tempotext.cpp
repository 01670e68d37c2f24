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
    const double ms = std::trunc(seconds * 1000.0);
    if (ms < std::numeric_limits<int>::min() || ms > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(ms);
}
