/*
 * Names a fretted shape and converts shapes to and from text. A shape holds six frets indexed by
 * string 1..6, with −1 for a muted string. parseShape and shapeText read and write it as marks
 * from string 6 down to string 1, and variantFrets derives it from a ChordVariant. ChordNamer
 * keeps each known library type as twelve-bit pitch-class masks. name() gathers the sounding pitch
 * classes, tries each one as root against every type, and ranks the matches. The grid helpers at
 * the end toggle single cells of a shape and draw it as marks.
 */
#include "chordnamer.h"

#include "chordsymbol.h"
#include "chordtext.h"
#include "chordtypes.h"
#include "guitar.h"

#include <algorithm>
#include <bit>
#include <tuple>

namespace chords {

namespace {

// Relative to a root at bit 0, bit(7) is the fifth and bit(3) and bit(4) are the two thirds that
// name() tests.
constexpr unsigned bit(int semitones)
{
    return 1u << guitar::pitchClassOf(semitones);
}

// The pitch-class set turned so that pitch class r becomes bit 0.
unsigned rotated(unsigned mask, int r)
{
    // A rotation within twelve bits: C, E and G (bits 0, 4, 7) turned by 4 become bits 0, 3 and 8
    // relative to E. With r = 0, the left shift falls outside 0xFFF.
    return ((mask >> r) | (mask << (12 - r))) & 0xFFFu;
}

QString englishName(int pitchClass)
{
    const ProgramNote n = programNote(pitchClass);
    return englishRootName(n.letter, n.accidental);
}

QString programName(int pitchClass)
{
    const ProgramNote n = programNote(pitchClass);
    return rootName(n.semitones, n.accidental);
}

int digitValue(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : -1;
}

ShapeParseResult parseFailure(const QString &error, qsizetype offset)
{
    ShapeParseResult r;
    r.error = error;
    r.offset = offset;
    return r;
}

} // namespace

ProgramNote programNote(int pitchClass)
{
    const int p = guitar::pitchClassOf(pitchClass);
    if (const char letter = guitar::letterOf(p))
        return {letter, p, 0};
    // The four pitch classes without a button: C#, Eb, F#, Ab.
    const int step = p == 3 || p == 8 ? -1 : 1;
    const int natural = guitar::pitchClassOf(p - step);
    return {guitar::letterOf(natural), natural, step};
}

ShapeFrets variantFrets(const ChordVariant &v, int cap)
{
    ShapeFrets frets{};
    for (int s = 1; s <= ChordVariant::StringCount; ++s) {
        const int offset = v.fret(s);
        // Offsets are counted from baseFret; an offset above 15 marks a muted string.
        const int column = v.baseFret + offset;
        int &f = frets[static_cast<std::size_t>(s - 1)];
        if (offset > 15)
            f = -1;
        else if (cap >= 1 && cap <= 7 && column == cap)
            f = 0;
        else
            f = column;
    }
    return frets;
}

std::optional<int> soundingKey(const ShapeFrets &frets, int s, int cap)
{
    const int f = frets.at(static_cast<std::size_t>(s - 1));
    if (f < 0)
        return std::nullopt;
    // A string fretted at or below the capo sounds at the capo. With cap 2, both fret 0 and fret 1
    // sound at the open key plus 2.
    const int from = cap >= 1 && cap <= 7 ? cap : 0;
    return OpenStringKeys.at(static_cast<std::size_t>(s - 1)) + std::max(f, from);
}

ShapeParseResult parseShape(QByteArrayView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    // Blanks are trimmed at both ends; error offsets are still counted from the start of the
    // untrimmed text.
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    if (begin == end)
        return parseFailure(QStringLiteral("пустая аппликатура"), 0);

    const QByteArrayView body = text.sliced(begin, end - begin);
    ShapeFrets frets{};
    // With a dash anywhere, marks may have several digits ("8-10-10-9-8-8"); without one, each
    // mark is one character ("x32010").
    const bool separated = body.contains('-');
    qsizetype pos = 0;
    for (int mark = 0; mark < 6; ++mark) {
        const int s = 6 - mark; // marks run from string 6 to string 1
        int &fret = frets[static_cast<std::size_t>(s - 1)];
        if (pos >= body.size())
            return parseFailure(QStringLiteral("нужно шесть меток, от 6-й струны к 1-й, а их %1").arg(mark),
                                begin + pos);
        const qsizetype at = begin + pos;
        const char c = body[pos];
        if (c == 'x' || c == 'X') {
            fret = -1;
            ++pos;
        } else if (digitValue(c) >= 0) {
            int value = digitValue(c);
            ++pos;
            if (separated) {
                // The loop stops once the value passes MaxShapeFret, so a long run of digits
                // cannot overflow; the error then points at the start of the mark.
                while (pos < body.size() && digitValue(body[pos]) >= 0) {
                    value = value * 10 + digitValue(body[pos]);
                    ++pos;
                    if (value > MaxShapeFret)
                        break;
                }
            }
            if (value > MaxShapeFret)
                return parseFailure(QStringLiteral("лад выше %1-го на %2-й струне").arg(MaxShapeFret).arg(s), at);
            fret = value;
        } else {
            return parseFailure(QStringLiteral("неверная метка «%1» для %2-й струны: нужен лад или x")
                                    .arg(QString::fromLatin1(&c, 1))
                                    .arg(s),
                                at);
        }
        // A dash is required between marks but not after the sixth, so a trailing dash is reported
        // as extra text.
        if (separated && mark < 5) {
            if (pos >= body.size() || body[pos] != '-')
                return parseFailure(QStringLiteral("метки разделяются знаком «-»"), begin + pos);
            ++pos;
        }
    }
    // A seventh mark, as in "x320100", is rejected here.
    if (pos != body.size())
        return parseFailure(QStringLiteral("лишнее после шестой метки"), begin + pos);
    ShapeParseResult r;
    r.frets = frets;
    return r;
}

QString shapeText(const ShapeFrets &frets)
{
    // The dash is used only when some fret is above 9, so the text always reads back through
    // parseShape to the same frets.
    const bool separated = std::any_of(frets.begin(), frets.end(), [](int f) { return f > 9; });
    QStringList marks;
    for (int s = 6; s >= 1; --s) {
        const int f = frets[static_cast<std::size_t>(s - 1)];
        marks << (f < 0 ? QStringLiteral("x") : QString::number(f));
    }
    return marks.join(separated ? QStringLiteral("-") : QString());
}

ChordNamer::ChordNamer(const QStringList &shortNames, const QStringList &longNames)
{
    // A short name findChordType does not know is skipped, but number stays k + 1, the type's line
    // in the name lists.
    for (int k = 0; k < shortNames.size(); ++k) {
        const ChordType *type = findChordType(shortNames[k].trimmed());
        if (!type)
            continue;
        Type t;
        t.number = k + 1;
        t.all = type->toneBits();
        t.required = type->toneBits(true);
        t.shortName = shortNames[k].trimmed();
        // When the long list is shorter, the trimmed short name is used as the long name.
        t.longName = k < longNames.size() ? longNames[k].trimmed() : t.shortName;
        m_types.push_back(std::move(t));
    }
}

ChordName ChordNamer::makeName(const Type &t, ChordName::Kind kind, int root, int bass) const
{
    ChordName n;
    n.kind = kind;
    n.root = root;
    n.bass = bass;
    n.type = t.number;
    const ProgramNote note = programNote(root);
    n.letter = note.letter;
    n.accidental = note.accidental;
    const QString suffix = chordSuffix(t.shortName);
    // A name becomes a slash chord whenever the bass pitch class differs from the root.
    const bool slash = bass != root;
    const QString noFifth = kind == ChordName::Kind::NoFifth ? QStringLiteral("(no5)") : QString();
    n.english = englishName(root) + suffix + noFifth + (slash ? QLatin1Char('/') + englishName(bass) : QString());
    n.programShort = programName(root) + suffix + (slash ? QLatin1Char('/') + programName(bass) : QString());
    n.programLong = programName(root) + QLatin1Char(' ') + t.longName;
    if (kind == ChordName::Kind::NoFifth) {
        n.programShort += QStringLiteral(" без квинты");
        n.programLong += QStringLiteral(" без квинты");
    }
    if (slash)
        n.programLong += QStringLiteral(", бас ") + programName(bass);
    return n;
}

std::vector<ChordName> ChordNamer::name(const ShapeFrets &frets, int cap) const
{
    unsigned tones = 0;
    int lowest = -1;
    // Collects the set of sounding pitch classes and the lowest sounding key; −1 means nothing has
    // been seen yet.
    for (int s = 1; s <= 6; ++s) {
        if (const std::optional<int> key = soundingKey(frets, s, cap)) {
            tones |= bit(*key);
            if (lowest < 0 || *key < lowest)
                lowest = *key;
        }
    }
    // A single note, or only its octaves, gives fewer than two pitch classes and gets no name.
    if (std::popcount(tones) < 2)
        return {};
    const int bass = lowest % 12;

    struct Candidate {
        ChordName::Kind kind;
        int missing;
        int size;
        int number;
        int root;
        const Type *type;
    };
    std::vector<Candidate> found;
    const unsigned fifth = bit(7);
    const unsigned thirds = bit(3) | bit(4);
    for (int root = 0; root < 12; ++root) {
        // Only a sounding pitch class is tried as the root.
        if (!(tones & bit(root)))
            continue;
        const unsigned rel = rotated(tones, root);
        for (const Type &t : m_types) {
            // Every sounding tone, taken relative to the root, must be one of the type's tones.
            if ((rel & ~t.all) != 0)
                continue; // a tone the type does not hold
            ChordName::Kind kind;
            if ((t.required & ~rel) == 0) {
                kind = root == bass ? ChordName::Kind::RootInBass : ChordName::Kind::Inversion;
            } else if ((t.required & ~rel) == fifth && (t.required & thirds) != 0 && t.all == t.required) {
                // A plain triad whose fifth is left out: the third still tells
                // major from minor.
                kind = ChordName::Kind::NoFifth;
            } else {
                continue;
            }
            // missing counts the type's tones that do not sound; size is the type's tone count.
            // Both favour the tighter fit in the sort.
            found.push_back({kind, std::popcount(t.all & ~rel), std::popcount(t.all), t.number, root, &t});
        }
    }
    // Order: kind as declared, then fewer missing tones, then a smaller type, then a lower list
    // line, then a lower root.
    std::stable_sort(found.begin(), found.end(), [](const Candidate &a, const Candidate &b) {
        return std::tie(a.kind, a.missing, a.size, a.number, a.root) <
               std::tie(b.kind, b.missing, b.size, b.number, b.root);
    });
    std::vector<ChordName> names;
    names.reserve(found.size());
    // Every candidate is named over the same bass, the shape's lowest sounding pitch class.
    for (const Candidate &c : found)
        names.push_back(makeName(*c.type, c.kind, c.root, bass));
    return names;
}

} // namespace chords

namespace chords {

void toggleShapeCell(ShapeFrets &frets, int s, int column)
{
    // An out-of-range string or column is ignored, and the shape is left unchanged.
    if (s < 1 || s > 6 || column < 0 || column >= MarksGrid::Columns)
        return;
    int &f = frets[static_cast<std::size_t>(s - 1)];
    // Column 0 switches between open and muted. Another column frets the string there, or opens it
    // when it is already fretted there: fret 3 with column 3 gives 0, and fret 0 with column 3
    // gives 3.
    if (column == 0)
        f = f < 0 ? 0 : -1;
    else
        f = f == column ? 0 : column;
}

MarksGrid shapeMarks(const ShapeFrets &frets, bool rootInBass)
{
    MarksGrid grid;
    int lowestString = 0;
    int lowestKey = 0;
    for (int s = 1; s <= 6; ++s) {
        const int f = frets[static_cast<std::size_t>(s - 1)];
        if (f < 0) {
            grid.set(s, 0, Mark::Cross);
            continue;
        }
        // An open string gets no mark unless it turns out to be the lowest sounding string.
        if (f > 0)
            grid.set(s, f, Mark::Black); // set() passes over a column off the board
        const int key = OpenStringKeys[static_cast<std::size_t>(s - 1)] + f;
        // Because of the strict comparison, on equal keys the string met first in the loop, the
        // lower-numbered one, keeps the place.
        if (lowestString == 0 || key < lowestKey) {
            lowestString = s;
            lowestKey = key;
        }
    }
    // The green mark goes at column 0 of the lowest sounding string, and only when at least one
    // string sounds.
    if (rootInBass && lowestString != 0)
        grid.set(lowestString, 0, Mark::Green);
    return grid;
}

} // namespace chords
