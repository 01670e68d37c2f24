/*
 * Converts a ChordLibrary to and from its UTF-8 text form, and names guitar shapes. Reader splits
 * the text into numbered lines, then read walks them in order and hands each one to the record0,
 * tail, chord/long or variant handling. readVariant and readFields turn one variant line into a
 * ChordVariant, and m_lineNo holds the current line so every SourceError can name it.
 * formatChordSource goes the other way: it writes each slot as an ordinary variant line when
 * isWritableVariant allows it, as "empty" or "raw" otherwise, and leaves out parked slots, which
 * the reader fills in again. The comments it writes (tones, shape names, degrees) are dropped on
 * reading.
 */
#include "chordsource.h"

#include "chordtypes.h"
#include "roots.h"

#include <QStringDecoder>
#include <QStringList>

#include <optional>

namespace {

// formatChordSource puts this text at the top of every file it writes. Each of its lines starts
// with "#", so the reader skips all of it.
const QString kHeader = QStringLiteral(
    "# Библиотека аккордов Вирсалона: исходный текст файлов 01.crd, cnamlong.crd и cnamshrt.crd.\n"
    "# Файлы собирает crdtool:    crdtool compile chords.txt <папка>\n"
    "# и переводит обратно в текст: crdtool decompile <папка> -o chords.txt\n"
    "#\n"
    "# Аппликатуры записаны для тоники C; программа сдвигает их к выбранной ноте.\n"
    "# Аккорд:\n"
    "#   chord <краткое название>  строка файла cnamshrt.crd; по ней определяется тип аккорда\n"
    "#   long <полное название>    строка файла cnamlong.crd\n"
    "# и за ними до восьми вариантов, по строке на вариант:\n"
    "#   <номер 1..8> <базовый лад> <лады струн 6 5 4 3 2 1> <метки> [stretch] [; комментарий]\n"
    "#   лады даны для C, от шестой (басовой) струны к первой; x - струна не звучит;\n"
    "#   g<струна> - зелёная метка, басовая струна с тоникой;\n"
    "#   r<струна> - красная метка, струна переменного баса;\n"
    "#   o<струна>:<лад> - кольцо, звук аккорда, который можно добавить (не больше двух);\n"
    "#   stretch - растяжка пальцев на пять ладов.\n"
    "# Варианты идут подряд с первого; ненаписанные номера пусты.\n"
    "# \"<номер> raw <16 байт>\" задаёт запись как есть, \"<номер> empty\" - нулевую запись.\n"
    "# Комментарии пишет сам crdtool: ступени аккорда и форма аппликатуры.\n");

// Writes lower-case two-digit hex bytes separated by single spaces, the form hexBytes reads back.
// For example, {0x0a, 0xff} gives "0a ff", and zero bytes give an empty string.
QString toHex(const std::uint8_t *bytes, std::size_t n)
{
    QStringList parts;
    for (std::size_t i = 0; i < n; ++i)
        parts.append(QStringLiteral("%1").arg(bytes[i], 2, 16, QLatin1Char('0')));
    return parts.join(QLatin1Char(' '));
}

QString toHex(const QByteArray &bytes)
{
    return toHex(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                 static_cast<std::size_t>(bytes.size()));
}

QString degreeText(std::string_view d)
{
    return QString::fromLatin1(d.data(), static_cast<qsizetype>(d.size()));
}

// The degree that string s sounds in variant v (stored for C), as a label.
QString degreeOf(const ChordType *type, const ChordVariant &v, int s)
{
    // The pitch class comes from the absolute fret, base fret plus the string's offset. Without a
    // chord type the label is plainDegree's; with one, a pitch class that the type lacks shows as
    // "?".
    const int pc = guitar::pitchClass(s, v.baseFret + v.fret(s));
    if (!type)
        return degreeText(plainDegree(pc));
    const ChordTone *tone = type->tone(pc);
    return tone ? degreeText(tone->degree) : QStringLiteral("?");
}

// Whether the record can be written as an ordinary variant line and read back
// to the same 16 bytes.
bool isWritableVariant(const ChordVariant &v)
{
    // These checks accept only records that readFields can produce. It sets present to exactly 1
    // and leaves the reserved bytes zero.
    if (v.present != 1 || v.reserved[0] != 0 || v.reserved[1] != 0)
        return false;
    // readFields writes each string only as an offset 0..15 or as Muted.
    for (std::uint8_t f : v.stringFret) {
        if (!isPlayed(f) && f != ChordVariant::Muted)
            return false;
    }
    if (!isStringNumber(v.greenString))
        return false;
    // A red string of 0 means there is no red mark, so no "r" token is written.
    if (v.redString != 0 && !isStringNumber(v.redString))
        return false;
    // A ring is either on a string 1..6 or is the all-zero pair that stands for no ring. Any other
    // pair could not be written as "o<string>:<fret>" and read back.
    const auto ringOk = [](std::uint8_t s, std::uint8_t f) {
        return isStringNumber(s) || (s == 0 && f == 0);
    };
    if (!ringOk(v.ring1String, v.ring1Fret) || !ringOk(v.ring2String, v.ring2Fret))
        return false;
    // readFields fills ring1 before ring2, so a second ring without a first could not come back
    // the same.
    return !(v.ring1String == 0 && v.ring2String != 0);
}

QString variantLine(const ChordType *type, const ChordVariant &v, bool stretch, int slot)
{
    // The columns are the slot, the base fret right-aligned in two places, each string's absolute
    // fret in three places from string 6 to 1 (or "x"), then the marks. For base 3 and offsets 0 2
    // 2 1 0 0 the frets read "3 5 5 4 3 3".
    QString line = QStringLiteral("%1  %2  ").arg(slot).arg(v.baseFret, 2);
    QStringList degrees;
    for (int s = 6; s >= 1; --s) {
        const std::uint8_t f = v.fret(s);
        if (f == ChordVariant::Muted) {
            line += QStringLiteral("  x");
            degrees.append(QStringLiteral("x"));
        } else {
            line += QStringLiteral("%1").arg(v.baseFret + f, 3);
            degrees.append(degreeOf(type, v, s));
        }
    }
    QStringList marks;
    marks.append(QStringLiteral("g%1").arg(v.greenString));
    if (v.redString != 0)
        marks.append(QStringLiteral("r%1").arg(v.redString));
    for (const RingMark &ring : ringMarks(v))
        marks.append(QStringLiteral("o%1:%2").arg(ring.string).arg(v.baseFret + ring.offset));
    if (stretch)
        marks.append(QStringLiteral("stretch"));
    // Padding the marks to 24 characters lines up the ";" comments of a chord's variants.
    line += QStringLiteral("   ") + marks.join(QLatin1Char(' ')).leftJustified(24);
    const QString name = shapeName(v);
    line += QStringLiteral(" ; ");
    if (!name.isEmpty())
        line += name + QStringLiteral(": ");
    line += degrees.join(QLatin1Char(' '));
    return line;
}

// ---- reading ----

class Reader {
public:
    // Splitting happens at construction, so invalid UTF-8 throws before read is ever called.
    explicit Reader(QByteArrayView utf8) { split(utf8); }
    ChordLibrary read();

private:
    // Each line keeps its 1-based number so that faults can name it, even though blank and comment
    // lines are skipped.
    struct Line {
        int number;
        QString text;
    };

    void split(QByteArrayView utf8);
    // Reports against m_lineNo, which read sets before it handles each line.
    [[noreturn]] void fail(const QString &what) const { throw SourceError(m_lineNo, what); }
    void readVariant(ChordEntry &chord, const QString &text);
    ChordVariant readFields(const QStringList &tokens, bool &stretch);
    int number(const QString &token, int low, int high, const QString &what);
    std::vector<std::uint8_t> hexBytes(const QStringList &tokens, qsizetype from);

    std::vector<Line> m_lines;
    int m_lineNo = 0;
};

void Reader::split(QByteArrayView utf8)
{
    int number = 0;
    qsizetype start = 0;
    // A final "\n" adds no empty line, because start then equals the size and the loop ends.
    while (start < utf8.size()) {
        qsizetype end = utf8.indexOf('\n', start);
        if (end < 0)
            end = utf8.size();
        QByteArrayView raw = utf8.sliced(start, end - start);
        // CRLF line endings lose their "\r" here, so such text reads the same as text with plain
        // "\n".
        if (raw.endsWith('\r'))
            raw.chop(1);
        ++number;
        // A new stateless decoder for each line reports an invalid sequence on the line that holds
        // it, and nothing carries into the next line.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder.decode(raw);
        if (decoder.hasError())
            throw SourceError(number, QStringLiteral("the text is not UTF-8"));
        m_lines.push_back({number, std::move(text)});
        start = end + 1;
    }
}

int Reader::number(const QString &token, int low, int high, const QString &what)
{
    bool ok = false;
    const int value = token.toInt(&ok, 10);
    // toInt would accept a leading '+', so it is refused to give each number one spelling. The
    // range keeps each value within its field; for example, base fret 0..255 fits its byte.
    if (!ok || value < low || value > high || token.startsWith(QLatin1Char('+')))
        fail(QStringLiteral("%1 \"%2\" is not a number from %3 to %4").arg(what, token).arg(low).arg(high));
    return value;
}

std::vector<std::uint8_t> Reader::hexBytes(const QStringList &tokens, qsizetype from)
{
    std::vector<std::uint8_t> bytes;
    for (qsizetype i = from; i < tokens.size(); ++i) {
        bool ok = false;
        const uint value = tokens[i].toUInt(&ok, 16);
        // Requires exactly two digits per byte: "f" or "0ff" fail even where toUInt would read
        // them.
        if (!ok || tokens[i].size() != 2 || value > 255)
            fail(QStringLiteral("\"%1\" is not a byte in two hex digits").arg(tokens[i]));
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return bytes;
}

ChordVariant Reader::readFields(const QStringList &t, bool &stretch)
{
    // t[0] is the slot, already checked by readVariant, t[1] is the base fret, and t[2..7] are
    // strings 6 down to 1; marks start at t[8].
    if (t.size() < 8)
        fail(QStringLiteral("a variant needs its slot, base fret and the frets of six strings"));
    ChordVariant v;
    v.present = 1;
    const int base = number(t[1], 0, 255, QStringLiteral("base fret"));
    v.baseFret = static_cast<std::uint8_t>(base);
    for (int i = 0; i < 6; ++i) {
        const int s = 6 - i;
        const QString &token = t[2 + i];
        // String s is stored at stringFret[s - 1], so the written order 6..1 is reversed in
        // storage.
        std::uint8_t &offset = v.stringFret[static_cast<std::size_t>(s - 1)];
        if (token == QLatin1String("x")) {
            offset = ChordVariant::Muted;
            continue;
        }
        // 270 is 255 plus 15, the highest fret any base fret allows. The next check narrows it to
        // base..base+15, the offsets 0..15 that isPlayed accepts; with base 3, frets 3..18 become
        // offsets 0..15.
        const int fret = number(token, 0, 270, QStringLiteral("fret of string %1").arg(s));
        if (fret < base || fret > base + 15)
            fail(QStringLiteral("string %1: fret %2 is not within base fret %3 to %4")
                     .arg(s).arg(fret).arg(base).arg(base + 15));
        offset = static_cast<std::uint8_t>(fret - base);
    }
    int rings = 0;
    bool green = false;
    bool red = false;
    stretch = false;
    // Marks may follow the six frets in any order; only their counts are limited.
    for (qsizetype i = 8; i < t.size(); ++i) {
        const QString &m = t[i];
        if (m == QLatin1String("stretch")) {
            if (stretch)
                fail(QStringLiteral("\"stretch\" is written twice"));
            stretch = true;
        } else if (m.startsWith(QLatin1Char('g'))) {
            if (green)
                fail(QStringLiteral("a variant has one green mark"));
            green = true;
            v.greenString = static_cast<std::uint8_t>(number(m.mid(1), 1, 6, QStringLiteral("green string")));
        } else if (m.startsWith(QLatin1Char('r'))) {
            if (red)
                fail(QStringLiteral("a variant has at most one red mark"));
            red = true;
            v.redString = static_cast<std::uint8_t>(number(m.mid(1), 1, 6, QStringLiteral("red string")));
        } else if (m.startsWith(QLatin1Char('o'))) {
            if (rings == 2)
                fail(QStringLiteral("a variant has at most two ring marks"));
            const qsizetype colon = m.indexOf(QLatin1Char(':'));
            if (colon < 0)
                fail(QStringLiteral("a ring mark is written o<string>:<fret>, not \"%1\"").arg(m));
            const int s = number(m.mid(1, colon - 1), 1, 6, QStringLiteral("ring string"));
            // 510 is 255 plus 255: a ring offset fills a whole byte, so a ring may stand up to 255
            // frets above the base fret.
            const int fret = number(m.mid(colon + 1), 0, 510, QStringLiteral("ring fret"));
            if (fret < base || fret > base + 255)
                fail(QStringLiteral("ring on string %1: fret %2 is below base fret %3").arg(s).arg(fret).arg(base));
            const auto str = static_cast<std::uint8_t>(s);
            const auto off = static_cast<std::uint8_t>(fret - base);
            // The first ring on the line goes to ring1 and the second to ring2.
            if (rings == 0) {
                v.ring1String = str;
                v.ring1Fret = off;
            } else {
                v.ring2String = str;
                v.ring2Fret = off;
            }
            ++rings;
        } else {
            fail(QStringLiteral("\"%1\" is not a mark (g<string>, r<string>, o<string>:<fret>, stretch)").arg(m));
        }
    }
    // The green mark is the one mark every variant needs; red, rings and stretch are optional.
    if (!green)
        fail(QStringLiteral("a variant needs its green mark, g<string>"));
    return v;
}

void Reader::readVariant(ChordEntry &chord, const QString &text)
{
    // Everything from the first ";" on is a comment and is dropped before the line is split into
    // tokens.
    const qsizetype semicolon = text.indexOf(QLatin1Char(';'));
    const QStringList t = text.left(semicolon < 0 ? text.size() : semicolon)
                              .simplified()
                              .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // t is not empty here, because read passes only a trimmed line whose first character is a
    // digit.
    const int slot = number(t[0], 1, 8, QStringLiteral("slot"));
    // Slots must rise: if this slot or any later one already has a line, the slot is out of order
    // or repeated. Slots 1, 3, 2 fail at 2, because slot 3 is already taken.
    for (int s = slot; s <= 8; ++s) {
        if (chord.slotLines[static_cast<std::size_t>(s - 1)] != 0)
            fail(QStringLiteral("slot %1 comes after slot %2; write the slots in order").arg(slot).arg(s));
    }
    const auto i = static_cast<std::size_t>(slot - 1);
    // The line is recorded for empty and raw slots too, so they also count in the order check.
    chord.slotLines[i] = m_lineNo;
    ChordVariant v;
    bool stretch = false;
    // "empty" leaves v as a default ChordVariant, the all-zero record.
    if (t.size() >= 2 && t[1] == QLatin1String("empty")) {
        if (t.size() != 2)
            fail(QStringLiteral("an empty slot has nothing after \"empty\""));
    } else if (t.size() >= 2 && t[1] == QLatin1String("raw")) {
        const std::vector<std::uint8_t> bytes = hexBytes(t, 2);
        if (bytes.size() != 16)
            fail(QStringLiteral("a raw record has 16 bytes, not %1").arg(bytes.size()));
        std::array<std::uint8_t, 16> b{};
        std::copy(bytes.begin(), bytes.end(), b.begin());
        v = ChordVariant::fromBytes(b);
        // A raw record has no stretch word, so the flag is taken from the shape: present and
        // reaching more than 4 frets.
        stretch = v.present != 0 && reachRange(v).frets() > 4;
    } else {
        v = readFields(t, stretch);
    }
    chord.variants[i] = v;
    chord.stretch[i] = stretch;
}

ChordLibrary Reader::read()
{
    ChordLibrary library;
    bool record0 = false;
    bool tail = false;
    // chord points into library.chords and is set again right after each emplace_back, so it never
    // outlives a reallocation.
    ChordEntry *chord = nullptr;
    bool needLong = false;
    for (const Line &line : m_lines) {
        m_lineNo = line.number;
        const QString &text = line.text;
        const QString trimmed = text.trimmed();
        // Blank and "#" lines are skipped before the long-name check, so a comment may stand
        // between a "chord" line and its "long" line.
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        const QStringList tokens = trimmed.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString &word = tokens.first();
        // A tail must be the last line that is not blank or a comment.
        if (tail)
            fail(QStringLiteral("nothing may follow the tail"));
        // The line after "chord" is taken as the long name whatever it holds. Because the
        // untrimmed text is tested, "long" must start the line, and the name is everything after
        // "long ", trailing spaces included; a bare "long" gives an empty name.
        if (needLong) {
            if (text != QLatin1String("long") && !text.startsWith(QLatin1String("long ")))
                fail(QStringLiteral("the chord's long name, \"long <name>\", must follow its \"chord\" line"));
            chord->longName = text.mid(5);
            needLong = false;
        } else if (text == QLatin1String("chord") || text.startsWith(QLatin1String("chord "))) {
            library.chords.emplace_back();
            chord = &library.chords.back();
            // Unwritten slots start as parked slots. formatChordSource leaves those out, so they
            // stay parked across a round trip.
            chord->variants.fill(parkedSlot());
            chord->shortName = text.mid(6);
            chord->line = m_lineNo;
            needLong = true;
        } else if (word == QLatin1String("record0")) {
            if (record0 || chord)
                fail(QStringLiteral("\"record0\" comes once, before the first chord"));
            const std::vector<std::uint8_t> bytes = hexBytes(tokens, 1);
            if (bytes.size() != 16)
                fail(QStringLiteral("record 0 has 16 bytes, not %1").arg(bytes.size()));
            std::copy(bytes.begin(), bytes.end(), library.record0.begin());
            record0 = true;
        } else if (word == QLatin1String("tail")) {
            const std::vector<std::uint8_t> bytes = hexBytes(tokens, 1);
            // A tail as long as a whole chord would be a chord, so a tail has 1..ChordSize - 1
            // bytes.
            if (bytes.empty() || bytes.size() >= static_cast<std::size_t>(ChordSize))
                fail(QStringLiteral("a tail has 1 to %1 bytes").arg(ChordSize - 1));
            library.tail = QByteArray(reinterpret_cast<const char *>(bytes.data()),
                                      static_cast<qsizetype>(bytes.size()));
            tail = true;
        } else if (word.front().isDigit()) {
            if (!chord)
                fail(QStringLiteral("a variant line before the first \"chord\" line"));
            readVariant(*chord, trimmed);
        } else {
            fail(QStringLiteral("\"%1\" is neither a chord, a long name nor a variant").arg(word));
        }
    }
    // The fault is reported on the last chord's own line, because m_lineNo still holds the last
    // line read.
    if (needLong) {
        m_lineNo = chord->line;
        fail(QStringLiteral("the chord has no \"long\" line"));
    }
    return library;
}

} // namespace

QString shapeName(const ChordVariant &v)
{
    const OffsetRange range = playedRange(v);
    int played = 0;
    bool openString = false;
    for (std::uint8_t f : v.stringFret) {
        if (isPlayed(f)) {
            ++played;
            // A played string at offset 0 is open only when the base fret is 0. Any such string
            // names the shape "открытая" before the other tests.
            openString = openString || (f == 0 && v.baseFret == 0);
        }
    }
    if (openString)
        return QStringLiteral("открытая");
    // A named shape needs at least four played strings and a played green string, the root.
    if (played < 4 || !isStringNumber(v.greenString) || !isPlayed(v.fret(v.greenString)))
        return {};
    const int root = v.fret(v.greenString);
    // The root offset is compared with the played range. Take base 3 with offsets 0 2 2 1 0 0 and
    // g6: low is 0 and the root is 0, so the result is "форма E". A lowest root on strings 3..1
    // returns empty without trying G or C.
    if (root == range.low) {
        switch (v.greenString) {
        case 6: return QStringLiteral("форма E");
        case 5: return QStringLiteral("форма A");
        case 4: return QStringLiteral("форма D");
        default: return {};
        }
    }
    // The G shape holds its root three frets above the barre, the C shape at
    // least one.
    if (root == range.high && v.greenString == 6 && root - range.low >= 3)
        return QStringLiteral("форма G");
    if (root == range.high && v.greenString == 5 && root > range.low)
        return QStringLiteral("форма C");
    return {};
}

ChordLibrary parseChordSource(QByteArrayView utf8)
{
    Reader reader(utf8);
    return reader.read();
}

QByteArray formatChordSource(const ChordLibrary &library)
{
    QString out = kHeader;
    // An all-zero record0 is left out. The reader's default is zero, so it comes back the same.
    if (library.record0 != std::array<std::uint8_t, 16>{})
        out += QStringLiteral("\nrecord0 ") + toHex(library.record0.data(), 16) + QLatin1Char('\n');
    for (const ChordEntry &chord : library.chords) {
        // type is null for a short name that names no known type; then no tones line is written
        // and degrees come from plainDegree.
        const ChordType *type = findChordType(chord.shortName);
        out += QStringLiteral("\nchord ") + chord.shortName + QLatin1Char('\n');
        out += QStringLiteral("long ") + chord.longName + QLatin1Char('\n');
        if (type) {
            QStringList tones;
            for (const ChordTone &tone : type->tones) {
                const QString d = degreeText(tone.degree);
                // Tones that are not required are written in parentheses.
                tones.append(tone.required ? d : QStringLiteral("(%1)").arg(d));
            }
            out += QStringLiteral("# тоны: ") + tones.join(QLatin1Char(' ')) + QLatin1Char('\n');
        }
        for (int s = 1; s <= 8; ++s) {
            const ChordVariant &v = chord.variants[static_cast<std::size_t>(s - 1)];
            // The parked test comes first. An all-zero record then becomes "empty", a record
            // readFields could rebuild becomes a variant line, and anything else becomes raw hex.
            if (v == parkedSlot())
                continue;
            if (v == ChordVariant{})
                out += QStringLiteral("%1  empty").arg(s);
            else if (isWritableVariant(v))
                out += variantLine(type, v, reachRange(v).frets() > 4, s);
            else
                out += QStringLiteral("%1  raw  ").arg(s) + toHex(v.toBytes().data(), 16);
            out += QLatin1Char('\n');
        }
    }
    if (!library.tail.isEmpty())
        out += QStringLiteral("\ntail ") + toHex(library.tail) + QLatin1Char('\n');
    return out.toUtf8();
}
