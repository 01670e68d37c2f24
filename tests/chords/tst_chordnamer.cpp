// Naming a shape on the neck: first names of well-known fingerings, the order
// of the names, the shape notation of the command line, and every voicing of
// the bundled library named back as its own type and root.

#include "chordnamer.h"
#include "namelist.h"

#include <QFile>
#include <QtTest>

using chords::ChordName;
using chords::ChordNamer;
using chords::ShapeFrets;

namespace {

// Returns an empty list when the file cannot be opened; initTestCase then fails on the size check.
QStringList readList(const char *name)
{
    QFile f(QStringLiteral(VIRSALON_DATA_DIR "/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return parseNameList(f.readAll());
}

// A shape literal that does not parse is an error in the test table, so the run stops outright
// instead of failing a row.
ShapeFrets shape(const char *text)
{
    const chords::ShapeParseResult r = chords::parseShape(QByteArrayView(text));
    if (!r.frets)
        qFatal("bad shape in the test: %s", text);
    return *r.frets;
}

// The English names in the namer's order, used for comparing and for failure messages.
QStringList english(const std::vector<ChordName> &names)
{
    QStringList out;
    for (const ChordName &n : names)
        out << n.english;
    return out;
}

} // namespace

class TestChordNamer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void firstName_data();
    void firstName();
    void namesInOrder_data();
    void namesInOrder();
    void capoRaisesTheChord();
    void parsesShapes_data();
    void parsesShapes();
    void rejectsShapes_data();
    void rejectsShapes();
    void shapeTextReadsBack_data();
    void shapeTextReadsBack();
    void everyLibraryVoicingNamesItself();

private:
    QStringList m_short;
    // Long names, parallel to m_short; initTestCase checks that the two lists have the same size.
    QStringList m_long;
};

void TestChordNamer::initTestCase()
{
    m_short = readList("cnamshrt.crd");
    m_long = readList("cnamlong.crd");
    // At least 40 entries and equal sizes, or the name lists were not found.
    QVERIFY2(m_short.size() >= 40 && m_short.size() == m_long.size(), "the bundled name lists were not found");
}

void TestChordNamer::firstName_data()
{
    QTest::addColumn<QString>("frets");
    QTest::addColumn<QString>("english");       // empty: no chord
    QTest::addColumn<QString>("programShort");
    QTest::addColumn<QString>("programLong");

    // Fret text is read as Latin-1 and names as UTF-8, because the program's long names are
    // Cyrillic.
    const auto row = [](const char *name, const char *frets, const char *eng, const char *prog, const char *longName) {
        QTest::newRow(name) << QString::fromLatin1(frets) << QString::fromUtf8(eng) << QString::fromUtf8(prog)
                            << QString::fromUtf8(longName);
    };
    // Open chords.
    row("open C", "x32010", "C", "C", "C Мажорное трезвучие");
    row("open A minor", "x02210", "Am", "Am", "A Минорное трезвучие");
    row("open E", "022100", "E", "E", "E Мажорное трезвучие");
    row("open G", "320003", "G", "G", "G Мажорное трезвучие");
    row("open D7", "xx0212", "D7", "D7", "D Доминантсептаккорд");
    row("open A minor seven", "x02010", "Am7", "Am7", "A Малый минорный септаккорд");
    row("C6 is not Am7 over C", "x32210", "C6", "C6", "C Мажорный аккорд с секстой");
    row("open D sus4", "xx0233", "Dsus4", "Dsus4", "D Трезвучие с квартой вместо терции");
    // Barre chords.
    row("F barre, E shape", "133211", "F", "F", "F Мажорное трезвучие");
    // The English and program names part here: the program calls English Bb "B" and English B "H".
    row("B flat barre, A shape, is the program's B", "x13331", "Bb", "B", "B Мажорное трезвучие");
    row("B minor barre is the program's H minor", "x24432", "Bm", "Hm", "H Минорное трезвучие");
    // A dash between strings lets a fret take two digits; the text starts at string 6.
    row("C sharp minor at the fourth fret", "x-4-6-6-5-4", "C#m", "C#m", "C# Минорное трезвучие");
    row("two-digit frets", "x-10-12-12-11-10", "Gm", "Gm", "G Минорное трезвучие");
    row("B half-diminished", "x2323x", "Bm7b5", "Hm7b5", "H Полууменьшённый септаккорд");
    row("E flat diminished seven", "xx1212", "Ebdim7", "Ebdim7", "Eb Уменьшённый септаккорд");
    row("power chord", "x355xx", "C5", "C5", "C Пауэр-аккорд (квинта без терции)");
    // Inversions.
    row("C over E", "032010", "C/E", "C/E", "C Мажорное трезвучие, бас E");
    row("C over G", "332010", "C/G", "C/G", "C Мажорное трезвучие, бас G");
    // A muted string between sounding ones.
    row("D over F sharp, fifth string muted", "2x0232", "D/F#", "D/F#", "D Мажорное трезвучие, бас F#");
    row("C7 with strings 5 and 1 muted", "8x898x", "C7", "C7", "C Доминантсептаккорд");
    // Left-out fifth.
    row("C without its fifth", "x32x1x", "C(no5)", "C без квинты", "C Мажорное трезвучие без квинты");
    // No chord.
    row("all strings muted", "xxxxxx", "", "", "");
    row("one note", "xxxxx0", "", "", "");
    row("one note in three octaves", "x-x-x-x-x-x", "", "", "");
    row("a semitone cluster", "xx0123", "", "", "");
}

void TestChordNamer::firstName()
{
    QFETCH(QString, frets);
    QFETCH(QString, english);
    QFETCH(QString, programShort);
    QFETCH(QString, programLong);
    const ChordNamer namer(m_short, m_long);
    // The temporary byte array lives to the end of the statement, longer than shape needs to read
    // it.
    const std::vector<ChordName> names = namer.name(shape(frets.toLatin1().constData()));
    if (english.isEmpty()) {
        // On failure, the names that came back are printed.
        QVERIFY2(names.empty(), qPrintable(::english(names).join(QLatin1Char(' '))));
        return;
    }
    QVERIFY(!names.empty());
    QCOMPARE(names.front().english, english);
    QCOMPARE(names.front().programShort, programShort);
    QCOMPARE(names.front().programLong, programLong);
}

void TestChordNamer::namesInOrder_data()
{
    QTest::addColumn<QString>("frets");
    QTest::addColumn<QStringList>("english");

    // Each row lists the first names expected in order; more names may follow them.
    QTest::newRow("root in bass before the inversion") << QStringLiteral("x32210")
                                                       << QStringList{QStringLiteral("C6"), QStringLiteral("Am/C")};
    QTest::newRow("A minor seven before C six over A")
        << QStringLiteral("x02010") << QStringList{QStringLiteral("Am7"), QStringLiteral("C6/A")};
    QTest::newRow("sus2 and its sus4 inversion") << QStringLiteral("x3003x")
                                                 << QStringList{QStringLiteral("Csus2"), QStringLiteral("Gsus4/C")};
    QTest::newRow("complete chord before the left-out fifth")
        << QStringLiteral("x-x-x-9-x-8") << QStringList{QStringLiteral("C(no5)/E")};
    QTest::newRow("fewer tones left out first: 7sus4 before 11")
        << QStringLiteral("x3x3x1") << QStringList{QStringLiteral("C7sus4"), QStringLiteral("C11"),
                                                   QStringLiteral("Bbsus2/C"), QStringLiteral("Fsus4/C")};
    QTest::newRow("diminished seventh over each of its tones")
        << QStringLiteral("xx1212")
        << QStringList{QStringLiteral("Ebdim7"), QStringLiteral("Cdim7/Eb"), QStringLiteral("F#dim7/Eb"),
                       QStringLiteral("Adim7/Eb")};
}

void TestChordNamer::namesInOrder()
{
    QFETCH(QString, frets);
    QFETCH(QStringList, english);
    const ChordNamer namer(m_short, m_long);
    const QStringList got = ::english(namer.name(shape(frets.toLatin1().constData())));
    // Only as many names as the row lists are compared; a longer result still passes.
    QCOMPARE(got.mid(0, english.size()), english);
}

void TestChordNamer::capoRaisesTheChord()
{
    // Open E with a capo on 2 sounds F sharp; the fretted notes stand above the capo.
    const ChordNamer namer(m_short, m_long);
    // The second argument is the capo's fret; the shape's frets are read above it.
    const std::vector<ChordName> capoed = namer.name(shape("044300"), 2);
    QVERIFY(!capoed.empty());
    QCOMPARE(capoed.front().english, QStringLiteral("F#"));
    // A fret below the capo cannot sound under it: it sounds at the capo.
    const std::vector<ChordName> under = namer.name(shape("x32010"), 3);
    QVERIFY(!under.empty());
    // x32010 under a capo on 3: C3 F3 Bb3 D4 G4 (string 4's E3 becomes F3).
    QCOMPARE(under.front().english, QStringLiteral("C9sus4"));
}

void TestChordNamer::parsesShapes_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<int>>("frets"); // strings 1..6

    // The first character is string 6: "x32010" mutes string 6 and leaves string 1 open.
    QTest::newRow("one character a string") << QByteArray("x32010") << QList<int>{0, 1, 0, 2, 3, -1};
    QTest::newRow("capital X") << QByteArray("X32010") << QList<int>{0, 1, 0, 2, 3, -1};
    // With separators each number is one string, so "10" and "12" are single frets.
    QTest::newRow("separated") << QByteArray("x-10-12-12-11-10") << QList<int>{10, 11, 12, 12, 10, -1};
    QTest::newRow("separated single digits") << QByteArray("3-2-0-0-0-3") << QList<int>{3, 0, 0, 0, 2, 3};
    QTest::newRow("blanks around") << QByteArray("  022100\n") << QList<int>{0, 0, 1, 2, 2, 0};
    // Fret 24 is accepted; 25 is refused in the next table.
    QTest::newRow("highest fret") << QByteArray("24-x-x-x-x-x") << QList<int>{-1, -1, -1, -1, -1, 24};
    QTest::newRow("all muted") << QByteArray("xxxxxx") << QList<int>{-1, -1, -1, -1, -1, -1};
}

void TestChordNamer::parsesShapes()
{
    QFETCH(QByteArray, text);
    QFETCH(QList<int>, frets);
    const chords::ShapeParseResult r = chords::parseShape(text);
    QVERIFY2(r.frets.has_value(), qPrintable(r.error));
    QCOMPARE(QList<int>(r.frets->begin(), r.frets->end()), frets);
}

void TestChordNamer::rejectsShapes_data()
{
    QTest::addColumn<QByteArray>("text");
    // offset: the byte where the parser stops. "x3201" stops at 5, the end of the text after five
    // marks; "x32o10" at 3, the letter.
    QTest::addColumn<int>("offset");

    QTest::newRow("empty") << QByteArray("") << 0;
    QTest::newRow("blanks only") << QByteArray("   ") << 0;
    QTest::newRow("five marks") << QByteArray("x3201") << 5;
    QTest::newRow("seven marks") << QByteArray("x320100") << 6;
    QTest::newRow("letter") << QByteArray("x32o10") << 3;
    QTest::newRow("two-digit fret run together") << QByteArray("x3201012") << 6;
    // Offset 2 is where the number "25" starts.
    QTest::newRow("fret above the last") << QByteArray("x-25-1-1-1-1") << 2;
    QTest::newRow("very long number") << QByteArray("x-99999999999999999999-1-1-1-1") << 2;
    // "1110" becomes one number, starting at byte 11.
    QTest::newRow("separator missing: the digits run into one fret") << QByteArray("x-10-12-12-1110") << 11;
    QTest::newRow("separator doubled") << QByteArray("x--10-12-12-11-10") << 2;
    // Byte 11 is the trailing dash: x,-,3,-,2,-,0,-,1,-,0 fill bytes 0 to 10.
    QTest::newRow("trailing separator") << QByteArray("x-3-2-0-1-0-") << 11;
    QTest::newRow("negative fret") << QByteArray("-1-3-2-0-1-0") << 0;
    QTest::newRow("blank inside") << QByteArray("x32 010") << 3;
    // The explicit size of 6 keeps the zero byte and the "10" after it inside the array.
    QTest::newRow("zero byte") << QByteArray("x32\0" "10", 6) << 3;
}

void TestChordNamer::rejectsShapes()
{
    QFETCH(QByteArray, text);
    QFETCH(int, offset);
    const chords::ShapeParseResult r = chords::parseShape(text);
    QVERIFY(!r.frets.has_value());
    // A refusal always carries a message as well as its offset.
    QVERIFY(!r.error.isEmpty());
    QCOMPARE(r.offset, offset);
}

void TestChordNamer::shapeTextReadsBack_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("open") << QByteArray("x32010");
    QTest::newRow("two digits") << QByteArray("x-10-12-12-11-10");
    // When no fret goes above 9, the text is written back in the one-character form it was read
    // in.
    QTest::newRow("nine stays single") << QByteArray("x79987");
}

void TestChordNamer::shapeTextReadsBack()
{
    QFETCH(QByteArray, text);
    const chords::ShapeParseResult r = chords::parseShape(text);
    QVERIFY(r.frets);
    QCOMPARE(chords::shapeText(*r.frets).toLatin1(), text);
}

void TestChordNamer::everyLibraryVoicingNamesItself()
{
    // The bundled shape library, read whole so that its records can be picked out by offset.
    QFile f(QStringLiteral(VIRSALON_DATA_DIR "/01.crd"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const ChordNamer namer(m_short, m_long);
    int voicings = 0;
    QStringList faults;
    QMap<QString, int> synonyms;
    for (int k = 0; k < m_short.size(); ++k) {
        for (int slot = 1; slot <= 8; ++slot) {
            // Records are 16 bytes, eight slots to a chord, so chord k's slot s starts at byte 16
            // * (8k + s): chord 0 slot 1 at 16, chord 1 slot 1 at 144.
            const qsizetype at = 16 * (8 * qsizetype(k) + slot);
            // A file that ends early ends the chord's slots.
            if (at + 16 > bytes.size())
                break;
            std::array<std::uint8_t, 16> record{};
            for (int i = 0; i < 16; ++i)
                record[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bytes[at + i]);
            const ChordVariant stored = ChordVariant::fromBytes(record);
            // Empty slots hold no voicing and are skipped.
            if (!stored.present)
                continue;
            // Every root, moved up the neck as the dictionary moves it.
            for (int root = 0; root < 12; ++root) {
                ChordVariant v = stored;
                // The base fret wraps at 12, as the dictionary moves it: a stored base of 8 at
                // root 5 becomes 13 and then 1.
                int base = stored.baseFret + root;
                if (base >= 12)
                    base -= 12;
                v.baseFret = static_cast<std::uint8_t>(base);
                const ShapeFrets frets = chords::variantFrets(v);
                const std::vector<ChordName> names = namer.name(frets);
                // Each present record is counted once for each of the 12 roots.
                ++voicings;
                // The voicing's own name, root in the bass (the green mark's
                // string is its lowest sounding string) or over another tone.
                const auto own = std::find_if(names.begin(), names.end(), [&](const ChordName &n) {
                    // Types are 1-based positions in the name list, so chord k is type k + 1.
                    return n.root == root && n.type == k + 1;
                });
                const QString where = QStringLiteral("%1 slot %2 root %3 (%4)")
                                          .arg(m_short[k])
                                          .arg(slot)
                                          .arg(root)
                                          .arg(chords::shapeText(frets));
                // A voicing that never gets its own name is a fault; the other checks need that
                // name.
                if (own == names.end()) {
                    faults << where + QStringLiteral(": not named, got ") + english(names).join(QLatin1Char(' '));
                    continue;
                }
                // The library's voicings are complete chords, so the first name
                // is one with its root in the bass: the voicing's own, or
                // (for an 11 without its third, say) a type of the same tones
                // with no more of them left out. The symmetric chords (dim7,
                // aug) are stored over another of their tones: then the first
                // name is the same type on the bass note.
                const ChordName &first = names.front();
                // Order of the checks: a first name without its root in the bass fails; a
                // root-in-bass own name needs a first name on the same root; an own name over
                // another tone needs a first name of the same type; any other difference of type
                // is only counted for the log.
                if (first.kind != ChordName::Kind::RootInBass)
                    faults << where + QStringLiteral(": first name ") + first.english;
                else if (own->kind == ChordName::Kind::RootInBass && first.root != root)
                    faults << where + QStringLiteral(": first name on another root: ") + first.english;
                else if (own->kind != ChordName::Kind::RootInBass && first.type != k + 1)
                    faults << where + QStringLiteral(": over another tone, first name ") + first.english;
                else if (first.type != k + 1)
                    synonyms[m_short[k] + QStringLiteral(" named first as ") + m_short[first.type - 1]] += 1;
            }
        }
    }
    // What the library holds that another type names first, for the log.
    for (auto it = synonyms.cbegin(); it != synonyms.cend(); ++it)
        qInfo("%s: %d voicings", qPrintable(it.key()), it.value());
    // More than 1000 voicings shows that the library was read and walked.
    QVERIFY(voicings > 1000);
    // Every fault is listed in one failure, not only the first one.
    if (!faults.isEmpty())
        QFAIL(qPrintable(faults.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestChordNamer)
#include "tst_chordnamer.moc"
