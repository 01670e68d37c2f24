/*
 * Builds the Russian text the player panel shows: the status line, the next-chord line, the capo
 * caption and chord names. It also keeps each file's tempo and key shift in a list ordered from
 * most recent to oldest. KeptPractice is read with fromLines, changed with remember and written
 * back with toLines, and find looks up an entry by its exact path. Both fromLines and remember
 * keep one entry per path and stop at MaxKeptFiles entries.
 */
#include "practiceview.h"

#include "chordtext.h"
#include "guitar.h"

#include <algorithm>

namespace practice {

namespace {

const QString kDot = QStringLiteral(" · ");

// A negative shift is written with the minus sign U+2212, so −3 gives "−3". A shift of 0 would
// give "−0", and statusLine calls this only for a non-zero shift.
QString signedShift(int n)
{
    if (n > 0)
        return QStringLiteral("+%1").arg(n);
    return QStringLiteral("−%1").arg(-n);
}

} // namespace

QString statusLine(const StatusParts &parts)
{
    QStringList items{QStringLiteral("Темп %1 %").arg(parts.tempoPercent)};
    if (parts.keyShift != 0)
        items << signedShift(parts.keyShift);
    // When only one end of the loop is set, the other is filled in: a missing first end is chord 1
    // and a missing last end reads "конец". Equal ends, as in 5 and 5, give "повтор 5".
    if (parts.loopFirst || parts.loopLast) {
        const QString first = parts.loopFirst ? QString::number(*parts.loopFirst) : QStringLiteral("1");
        const QString last = parts.loopLast ? QString::number(*parts.loopLast) : QStringLiteral("конец");
        items << (first == last ? QStringLiteral("повтор %1").arg(first)
                                : QStringLiteral("повтор %1–%2").arg(first, last));
    }
    if (parts.simplified)
        items << QStringLiteral("упрощённо");
    if (!parts.showNext)
        items << QStringLiteral("без «Далее»");
    return items.join(kDot);
}

QString nextChordText(const QString &chordName, int beatsLeft)
{
    return QStringLiteral("Далее: %1").arg(chordName) + kDot + QString::number(beatsLeft);
}

QString chordCaption(const QString &sounding, const QString &shape, int capo)
{
    // A capo outside 1..7, including 0 for no capo, shows only the sounding name.
    if (capo < 1 || capo > 7)
        return sounding;
    return QStringLiteral("%1 (форма %2, каподастр %3)").arg(sounding, shape).arg(capo);
}

QString chordName(char letter, int accidental, const QString &shortName)
{
    return QString(QLatin1Char(letter)) + QString::fromLatin1(guitar::sheetSigns(accidental))
        + chords::chordSuffix(shortName);
}

KeptPractice KeptPractice::fromLines(const QStringList &lines)
{
    KeptPractice kept;
    for (const QString &line : lines) {
        // The path is everything after the second ';', so a path may itself contain semicolons.
        const qsizetype a = line.indexOf(QLatin1Char(';'));
        const qsizetype b = a < 0 ? -1 : line.indexOf(QLatin1Char(';'), a + 1);
        if (b < 0)
            continue;
        bool tempoOk = false;
        bool shiftOk = false;
        KeptSettings s;
        s.tempoPercent = line.left(a).toInt(&tempoOk);
        s.keyShift = line.mid(a + 1, b - a - 1).toInt(&shiftOk);
        s.path = line.mid(b + 1);
        // A line is dropped when a number does not parse, the path is empty or the path was read
        // before. The first line for a path wins, which matches the most-recent-first order.
        if (!tempoOk || !shiftOk || s.path.isEmpty() || kept.find(s.path))
            continue;
        // Values out of range are clamped, not dropped: a stored tempo of 200 reads as 150 and a
        // shift of −9 reads as −6.
        s.tempoPercent = std::clamp(s.tempoPercent, 50, 150);
        s.keyShift = std::clamp(s.keyShift, -6, 6);
        if (static_cast<int>(kept.m_entries.size()) < MaxKeptFiles)
            kept.m_entries.push_back(s);
    }
    return kept;
}

QStringList KeptPractice::toLines() const
{
    QStringList lines;
    for (const KeptSettings &s : m_entries)
        lines << QStringLiteral("%1;%2;%3").arg(s.tempoPercent).arg(s.keyShift).arg(s.path);
    return lines;
}

std::optional<KeptSettings> KeptPractice::find(const QString &path) const
{
    const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                 [&path](const KeptSettings &s) { return s.path == path; });
    if (it == m_entries.end())
        return std::nullopt;
    return *it;
}

void KeptPractice::remember(const KeptSettings &settings)
{
    // Any earlier entry for the path is removed before the new one goes in at the front. This
    // keeps each path unique and moves the file to first place. The resize then drops the oldest
    // entries at the end.
    std::erase_if(m_entries, [&settings](const KeptSettings &s) { return s.path == settings.path; });
    m_entries.insert(m_entries.begin(), settings);
    if (static_cast<int>(m_entries.size()) > MaxKeptFiles)
        m_entries.resize(MaxKeptFiles);
}

} // namespace practice
