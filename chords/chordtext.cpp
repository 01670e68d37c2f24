/*
 * Turns a chord variant and a capo position into words. fingering() reads each string's offset
 * into a Fingering of muted, open or fretted strings, with frets counted from the nut. The text
 * functions then write that fingering relative to the capo: plain text, ChordPro, and the board's
 * accessible name and description. relativeFret and hasCapo share one capo rule: only 1..7 is a
 * capo, so −1, 0 and 8 leave frets counted from the nut. Root and symbol text is built from the
 * two shifts through guitar's letter and sign lookups.
 */
#include "chordtext.h"

#include "guitar.h"
#include "marksgrid.h"

#include <QStringList>

#include <algorithm>

namespace chords {

namespace {

QString accidental(int shift2)
{
    // The view is copied with its explicit length, so it need not end in a null character.
    const std::string_view signs = guitar::sheetSigns(shift2);
    return QString::fromLatin1(signs.data(), static_cast<qsizetype>(signs.size()));
}

// The note button's letter for a semitone above C; empty for the semitones
// that have no button.
QString letter(int shift1)
{
    // guitar::letterOf gives '\0' for a semitone without a letter, and this becomes the empty
    // string that rootName tests for.
    const char l = guitar::letterOf(shift1);
    return l == '\0' ? QString() : QString(QLatin1Char(l));
}

// The fret of a string relative to the capo: −1 muted, 0 open.
int relativeFret(const StringPlay &p, int cap)
{
    switch (p.kind) {
    case StringPlay::Muted:
        return -1;
    case StringPlay::Open:
        return 0;
    case StringPlay::Fretted:
        break;
    }
    // Only a capo 1..7 shifts the count; any other cap counts from the nut. E.g. column 5 gives 2
    // with cap 3, but stays 5 with cap 8.
    const int from = cap >= 1 && cap <= 7 ? cap : 0;
    return p.fret - from;
}

bool hasCapo(int cap)
{
    return cap >= 1 && cap <= 7;
}

QString fretOrdinal(int fret)
{
    return QStringLiteral("%1-й лад").arg(fret);
}

} // namespace

Fingering fingering(const ChordVariant &v, int cap)
{
    // Value-initialised, so every string starts Muted with fret 0 until the loop sets it.
    Fingering out{};
    for (int s = 1; s <= ChordVariant::StringCount; ++s) {
        StringPlay &p = out[static_cast<std::size_t>(s - 1)];
        const int f = v.fret(s);
        // Every offset above 15 counts as muted, the 255 cross and the undrawn 16..254 alike.
        if (f > 15) {
            p.kind = StringPlay::Muted;
            continue;
        }
        const int col = v.baseFret + f;
        // A string landing on the capo's column sounds open, and column 0 is open without a capo.
        // E.g. baseFret 3 with offset 0 gives column 3: Open with cap 3, Fretted at 3 with cap 0.
        if (col == cap || col == 0) {
            p.kind = StringPlay::Open;
        } else {
            p.kind = StringPlay::Fretted;
            p.fret = col;
        }
    }
    return out;
}

QString rootName(int shift1, int shift2)
{
    const QString l = letter(shift1);
    // A semitone without a letter gives "?" with no accidental appended.
    if (l.isEmpty())
        return QStringLiteral("?");
    return l + accidental(shift2);
}

QString chordSymbol(int shift1, int shift2, const QString &shortName)
{
    QString root;
    // Semitone 10 is spelled from a fixed table so its signs read in English: shift2 −1 gives "A",
    // 0 "Bb", 1 "B". Shifts outside −2..2 give "?".
    if (shift1 == 10) {
        // The program's B is a semitone below H: English B flat.
        static const QStringList flatB{QStringLiteral("Ab"), QStringLiteral("A"), QStringLiteral("Bb"),
                                       QStringLiteral("B"), QStringLiteral("B#")};
        root = shift2 >= -2 && shift2 <= 2 ? flatB.at(shift2 + 2) : QStringLiteral("?");
    } else if (shift1 == 11) {
        // Semitone 11 is written as English "B" followed by the usual sign.
        root = QStringLiteral("B") + accidental(shift2);
    } else {
        root = rootName(shift1, shift2);
    }
    return root + chordSuffix(shortName);
}

QString chordSuffix(const QString &shortName)
{
    // Trimmed so padding in the list does not reach the symbol. E.g. "Cm7 " gives "m7", "maj"
    // gives an empty suffix, and "sus4" stays as it is.
    QString suffix = shortName.trimmed();
    if (suffix == QLatin1String("maj"))
        suffix.clear();
    else if (suffix.startsWith(QLatin1Char('C')))
        suffix.remove(0, 1);
    return suffix;
}

QString fretsText(const Fingering &f, int cap)
{
    QStringList parts;
    // Once any string needs two digits, every fret gets a "-" between them, e.g.
    // "x-10-12-12-11-10"; otherwise one character each.
    bool wide = false;
    for (int s = ChordVariant::StringCount; s >= 1; --s) {
        const int r = relativeFret(f[static_cast<std::size_t>(s - 1)], cap);
        wide = wide || r >= 10;
        parts << (r < 0 ? QStringLiteral("x") : QString::number(r));
    }
    return parts.join(wide ? QStringLiteral("-") : QString());
}

QString plainChordText(const QString &name, const Fingering &f, int cap)
{
    QString text = name + QLatin1Char(' ') + fretsText(f, cap);
    if (hasCapo(cap))
        text += QStringLiteral(" (капо %1)").arg(cap);
    return text;
}

QString chordProText(const QString &symbol, const Fingering &f, int cap)
{
    std::array<int, ChordVariant::StringCount> rel{};
    // lowest starts above any fret so the first fretted string sets it. Open and muted strings
    // take no part in either bound.
    int lowest = 99;
    int highest = 0;
    for (int s = ChordVariant::StringCount; s >= 1; --s) {
        const int r = relativeFret(f[static_cast<std::size_t>(s - 1)], cap);
        rel[static_cast<std::size_t>(ChordVariant::StringCount - s)] = r;
        if (r > 0) {
            lowest = std::min(lowest, r);
            highest = std::max(highest, r);
        }
    }
    // E.g. relative frets x,5,7,7,6,5 give highest 7, so base is 5 and the frets are written "x 1
    // 3 3 2 1". With no fretted string, highest stays 0 and base is 1.
    const int base = highest <= 4 ? 1 : lowest;
    QStringList frets;
    for (int r : rel)
        frets << (r < 0 ? QStringLiteral("x") : r == 0 ? QStringLiteral("0") : QString::number(r - base + 1));
    QString line = QStringLiteral("{define: %1 base-fret %2 frets %3}").arg(symbol).arg(base).arg(frets.join(u' '));
    if (hasCapo(cap))
        line = QStringLiteral("{capo: %1}\n").arg(cap) + line;
    return line;
}

QString boardName(const QString &root, const QString &chordName, int slot, int slotCount, int cap,
                  const MarksGrid &marks)
{
    // An empty grid means no chord is shown, so the name says that instead of naming one.
    if (marks.isEmpty())
        return QStringLiteral("Гриф: аккорд не показан");
    QString name = QStringLiteral("%1, %2, вариант %3 из %4").arg(root, chordName).arg(slot).arg(slotCount);
    if (hasCapo(cap))
        name += QStringLiteral(", каподастр на %1-м ладу").arg(cap);
    return name;
}

QString boardDescription(const ChordVariant &v, int cap, const MarksGrid &marks, bool topDown)
{
    if (marks.isEmpty())
        return {};
    const Fingering play = fingering(v, cap);
    QStringList strings;
    for (int k = 0; k < ChordVariant::StringCount; ++k) {
        // k is the position in the text and s the string; unmirrored, string 6 comes first.
        const int s = topDown ? k + 1 : ChordVariant::StringCount - k;
        const StringPlay &p = play[static_cast<std::size_t>(s - 1)];
        QStringList parts;
        // What the board shows in the string's row beyond the fretted note.
        QList<int> rings;
        // Ring columns are collected first so the fretted note's own column can be checked against
        // them.
        for (int c = 0; c < MarksGrid::Columns; ++c) {
            if (marks.at(s, c) == Mark::Ring)
                rings << c;
        }
        switch (p.kind) {
        case StringPlay::Muted:
            break;
        case StringPlay::Open:
            parts << (hasCapo(cap) ? QStringLiteral("открытая, от каподастра") : QStringLiteral("открытая"));
            break;
        case StringPlay::Fretted:
            // When a ring sits on the fretted note's column, only the ring's "по желанию" entry
            // names that fret, so it is not said twice.
            if (!rings.contains(p.fret))
                parts << fretOrdinal(p.fret);
            break;
        }
        // The bass marks live in column 0 of the string's row.
        if (marks.at(s, 0) == Mark::Green)
            parts << QStringLiteral("бас");
        if (marks.at(s, 0) == Mark::Red)
            parts << QStringLiteral("переменный бас");
        for (int c : rings)
            parts << fretOrdinal(c) + QStringLiteral(" по желанию");
        // Only the first entry carries the word "струна"; later entries give just the number.
        const QString number = QStringLiteral("%1-я").arg(s) + (k == 0 ? QStringLiteral(" струна") : QString());
        // A muted string still lists any marks its row carries after "не звучит".
        if (p.kind == StringPlay::Muted && parts.isEmpty())
            strings << number + QStringLiteral(" не звучит");
        else if (p.kind == StringPlay::Muted)
            strings << number + QStringLiteral(" не звучит — ") + parts.join(QStringLiteral(", "));
        else
            strings << number + QStringLiteral(" — ") + parts.join(QStringLiteral(", "));
    }
    return strings.join(QStringLiteral("; "));
}

} // namespace chords
