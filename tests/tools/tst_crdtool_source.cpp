// The text form of the chord library and the three data files it compiles to:
// how a line becomes a 16-byte record, where each record and name goes, what a
// faulty line reports, and that text -> files -> text and files -> text ->
// files give back what went in.

#include "chordsource.h"
#include "chordlibrary.h"
#include "cp1251.h"

#include <QTest>

namespace {

// Copies the record's 16 bytes into a QByteArray so a variant can be compared with a hex literal;
// the call reads 16 bytes from what toBytes() returns.
QByteArray bytesOf(const ChordVariant &v)
{
    const auto b = v.toBytes();
    return QByteArray(reinterpret_cast<const char *>(b.data()), 16);
}

// Drops the spaces before decoding, so records in these tests can be written as groups of two hex
// digits, for example "00 ff 05" becomes three bytes.
QByteArray hex(const char *spaced)
{
    return QByteArray::fromHex(QByteArray(spaced).replace(' ', ""));
}

// A shape file, written byte by byte, that uses what the format allows but
// crdtool never writes itself.
ChordFiles foreignFiles()
{
    // The shape file holds 16 bytes of record 0, then eight 16-byte slots of one chord, then 5
    // more bytes; with one chord each name file holds one line.
    ChordFiles f;
    // The literal is exactly 16 characters, so the slots after it start at byte 16.
    f.shapes = "record 0 is free";                                 // record 0: any 16 bytes
    f.shapes += hex("00 00 01 00 02 03 ff 05 06 06 03 01 03 00 00 01"); // x32010 with its marks
    f.shapes += hex("03 00 02 02 02 00 ff 05 04 00 00 00 00 11 22 01"); // reserved bytes set
    f.shapes += hex("03 00 02 02 02 00 ff 05 04 00 00 00 00 00 00 07"); // present byte 7
    f.shapes += hex("00 00 01 00 02 03 14 05 00 00 00 00 00 00 00 01"); // string 6 value 20
    f.shapes += hex("00 00 01 00 02 03 ff 05 00 00 00 06 03 00 00 01"); // second ring only
    f.shapes += hex("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"); // empty, all zero
    f.shapes += hex("07 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 00"); // empty with leftovers
    f.shapes += hex("64 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"); // empty as crdtool writes it
    // Five bytes are fewer than the 128 of a chord, so reading keeps them as a tail, which the
    // text shows on its tail line.
    f.shapes += hex("01 02 03 04 05");                                  // part of a second chord
    // The long name keeps ';', '#' and a trailing space, characters that start comments elsewhere
    // in the text form; the round trips below check that they come back unchanged.
    f.longNames = cp1251::encode(u"Мажорное трезвучие; с # и пробелом ") + "\r\n";
    // A lone CRLF is one empty short name, matching the single chord.
    f.shortNames = "\r\n"; // an empty name
    return f;
}

} // namespace

class TestCrdToolSource : public QObject {
    Q_OBJECT

private slots:
    void variantLineToRecord();
    void slotsNotWrittenAreParked();
    void compiledLayout();
    void readLineErrors_data();
    void readLineErrors();
    void nameWithoutWindows1251Form();
    void nameListsMustMatchTheChords_data();
    void nameListsMustMatchTheChords();
    void filesToTextToFilesIsExact();
    void textToFilesToTextIsExact();
    void shapeNames_data();
    void shapeNames();
};

void TestCrdToolSource::variantLineToRecord()
{
    // The text lists strings 6 to 1 from the left, and the record stores strings 1 to 6: x 3 2 0 1
    // 0 becomes 00 01 00 02 03 ff, with x as ff. Then g5 gives 05, r6 gives 06, and o6:3 and o1:3
    // give 06 03 and 01 03. Slot 2 at base 3 takes 3 off each fret: x 3 5 5 5 3 gives 00 02 02 02
    // 00 ff, and r4 gives 04. Text after ';' is ignored.
    const ChordLibrary lib = parseChordSource("chord maj\nlong Мажорное трезвучие\n"
                                              "1 0 x 3 2 0 1 0 g5 r6 o6:3 o1:3 ; comment\n"
                                              "2 3 x 3 5 5 5 3 g5 r4\n");
    QCOMPARE(lib.chords.size(), std::size_t(1));
    QCOMPARE(lib.chords[0].shortName, QStringLiteral("maj"));
    QCOMPARE(lib.chords[0].longName, QStringLiteral("Мажорное трезвучие"));
    // base | strings 1..6 | green red | ring 1 | ring 2 | reserved | present
    QCOMPARE(bytesOf(lib.chords[0].variants[0]), hex("00 00 01 00 02 03 ff 05 06 06 03 01 03 00 00 01"));
    // Frets are written as frets for C; the record holds them as offsets from the base fret.
    QCOMPARE(bytesOf(lib.chords[0].variants[1]), hex("03 00 02 02 02 00 ff 05 04 00 00 00 00 00 00 01"));
    // Tabs separate fields as spaces do.
    const ChordLibrary tabs = parseChordSource("chord maj\nlong A\n1\t0\tx 3 2 0 1 0\tg5\n");
    // With no r mark the red byte stays 00, and with no rings bytes 9 to 12 stay zero.
    QCOMPARE(bytesOf(tabs.chords[0].variants[0]), hex("00 00 01 00 02 03 ff 05 00 00 00 00 00 00 00 01"));
    // slotLines holds the 1-based text line each slot came from.
    QCOMPARE(lib.chords[0].slotLines[0], 3);
    QCOMPARE(lib.chords[0].slotLines[1], 4);
}

void TestCrdToolSource::slotsNotWrittenAreParked()
{
    // Only slot 1 is written, so indexes 1 to 7 must come out absent with the parked base rather
    // than as zeroed records.
    const ChordLibrary lib = parseChordSource("chord maj\nlong A\n1 0 x 3 2 0 1 0 g5\n");
    for (std::size_t s = 1; s < 8; ++s) {
        QCOMPARE(lib.chords[0].variants[s].present, 0);
        QCOMPARE(lib.chords[0].variants[s].baseFret, ParkedBase);
    }
}

void TestCrdToolSource::compiledLayout()
{
    const ChordLibrary lib = parseChordSource("chord maj\nlong Мажор\n1 0 x 3 2 0 1 0 g5\n"
                                              "chord m\nlong Минор\n1 3 x 3 5 5 4 3 g5\n2 8 8 10 10 8 8 8 g6\n");
    const ChordFiles files = compileLibrary(lib);
    // The file is record 0 plus 128 bytes per chord, that is eight 16-byte slots; two chords give
    // 272 bytes.
    QCOMPARE(files.shapes.size(), 16 + 2 * 128);
    // The text has no record0 line, so record 0 is written as zeros.
    QCOMPARE(files.shapes.first(16), QByteArray(16, '\0'));
    QCOMPARE(files.shapes.mid(16, 16), hex("00 00 01 00 02 03 ff 05 00 00 00 00 00 00 00 01"));
    // maj has only slot 1, so its slot 2 at byte 32 is the parked empty record: 64 in the base
    // byte and zeros elsewhere.
    QCOMPARE(files.shapes.mid(32, 16), hex("64 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"));
    // Chord 1 begins at record 9, byte 144; its slot 2 is record 10.
    QCOMPARE(files.shapes.mid(144, 16), hex("03 00 01 02 02 00 ff 05 00 00 00 00 00 00 00 01"));
    // Slot 2 of m has base 8, and frets 8 8 10 10 8 8 from string 6 become offsets 00 00 00 02 02
    // 00 for strings 1 to 6, with green string 6.
    QCOMPARE(files.shapes.mid(160, 16), hex("08 00 00 00 02 02 00 06 00 00 00 00 00 00 00 01"));
    // Long names are written in Windows-1251, and every line ends with CRLF, the last one
    // included.
    QCOMPARE(files.longNames, QByteArray("\xcc\xe0\xe6\xee\xf0\r\n\xcc\xe8\xed\xee\xf0\r\n"));
    QCOMPARE(files.shortNames, QByteArray("maj\r\nm\r\n"));
}

void TestCrdToolSource::readLineErrors_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("says");

    const QByteArray head = "chord maj\nlong A\n";
    QTest::newRow("variant before any chord") << QByteArray("# c\n1 0 x 3 2 0 1 0 g5\n") << 2 << "before the first";
    QTest::newRow("chord without its long name") << QByteArray("chord maj\n1 0 x 3 2 0 1 0 g5\n") << 2 << "long name";
    QTest::newRow("chord at the end without long name") << QByteArray("\nchord maj\n") << 2 << "no \"long\"";
    // With only five frets, 'g5' lands in the sixth fret field, so the error is about a number
    // rather than a count.
    QTest::newRow("five strings") << head + "1 0 x 3 2 0 1 g5\n" << 3 << "not a number";
    // The base is 3 but the second fret field, string 5, is at fret 2, below the base.
    QTest::newRow("fret below the base fret") << head + "1 3 x 2 5 5 5 3 g5\n" << 3 << "string 5";
    // Fret 16 over base 0 is an offset of 16, one past the 15 allowed.
    QTest::newRow("fret beyond 15 above the base") << head + "1 0 x 3 2 0 1 16 g5\n" << 3 << "string 1";
    QTest::newRow("slot 9") << head + "9 0 x 3 2 0 1 0 g5\n" << 3 << "slot";
    // Slot numbers must rise strictly, so both a lower number and a repeated number fail on the
    // second variant line.
    QTest::newRow("slots out of order") << head + "2 0 x 3 2 0 1 0 g5\n1 3 x 3 5 5 5 3 g5\n" << 4 << "in order";
    QTest::newRow("slot written twice") << head + "1 0 x 3 2 0 1 0 g5\n1 3 x 3 5 5 5 3 g5\n" << 4 << "in order";
    QTest::newRow("no green mark") << head + "1 0 x 3 2 0 1 0 r4\n" << 3 << "green";
    QTest::newRow("two green marks") << head + "1 0 x 3 2 0 1 0 g5 g4\n" << 3 << "one green";
    QTest::newRow("green string 7") << head + "1 0 x 3 2 0 1 0 g7\n" << 3 << "green string";
    QTest::newRow("three rings") << head + "1 0 x 3 2 0 1 0 g5 o6:3 o1:3 o2:3\n" << 3 << "two ring";
    QTest::newRow("ring without its fret") << head + "1 0 x 3 2 0 1 0 g5 o6\n" << 3 << "o<string>:<fret>";
    QTest::newRow("unknown mark") << head + "1 0 x 3 2 0 1 0 g5 y2\n" << 3 << "not a mark";
    QTest::newRow("raw record of 15 bytes") << head + "1 raw 00 00 01 00 02 03 ff 05 00 00 00 00 00 00 00\n" << 3 << "16 bytes";
    QTest::newRow("raw byte not hex") << head + "1 raw 00 00 01 00 02 03 ff 05 00 00 00 00 00 00 00 zz\n" << 3 << "hex";
    QTest::newRow("unknown word") << head + "lung B\n" << 3 << "neither";
    QTest::newRow("record0 after a chord") << head + "record0 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n" << 3 << "before the first";
    QTest::newRow("line after the tail") << head + "tail 01\nchord m\n" << 4 << "follow the tail";
    // 128 bytes would make a whole chord, so a tail must hold 1 to 127 bytes.
    QTest::newRow("tail as long as a chord") << head + "tail " + QByteArray("00 ").repeated(128) + "\n" << 3 << "1 to 127";
    // The bytes ff fe are rejected even inside a comment line.
    QTest::newRow("not UTF-8") << head + "# \xff\xfe\n" << 3 << "UTF-8";
}

void TestCrdToolSource::readLineErrors()
{
    QFETCH(QByteArray, text);
    QFETCH(int, line);
    QFETCH(QString, says);
    // parseChordSource must throw SourceError, whose message is its detail prefixed with "line N:
    // ".
    try {
        parseChordSource(text);
        QFAIL("the text was read without an error");
    } catch (const SourceError &e) {
        QCOMPARE(e.line(), line);
        QVERIFY2(e.detail().contains(says), qPrintable(e.detail()));
        QVERIFY(e.message().startsWith(QStringLiteral("line %1: ").arg(line)));
    }
}

void TestCrdToolSource::nameWithoutWindows1251Form()
{
    // The short name contains U+266D, which Windows-1251 cannot encode. Parsing accepts it, and
    // compiling to the name files throws AppError.
    const ChordLibrary lib = parseChordSource("chord 7\u266d9\nlong A\n1 2 x 3 2 3 2 x g5\n");
    QVERIFY_THROWS_EXCEPTION(AppError, compileLibrary(lib));
}

void TestCrdToolSource::nameListsMustMatchTheChords_data()
{
    QTest::addColumn<QByteArray>("longNames");
    QTest::addColumn<QByteArray>("shortNames");
    QTest::addColumn<bool>("accepted");

    // Two chords in the shape file.
    QTest::newRow("two lines each") << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nb") << true;
    QTest::newRow("long list one line short") << QByteArray("a\r\n") << QByteArray("a\r\nb\r\n") << false;
    QTest::newRow("short list one line long") << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nb\r\nc\r\n") << false;
    // A trailing CRLF ends the last name, but one more CRLF adds an empty third name, one more
    // than the two chords.
    QTest::newRow("an empty last line counts") << QByteArray("a\r\nb\r\n\r\n") << QByteArray("a\r\nb\r\n") << false;
}

void TestCrdToolSource::nameListsMustMatchTheChords()
{
    QFETCH(QByteArray, longNames);
    QFETCH(QByteArray, shortNames);
    QFETCH(bool, accepted);
    // 272 zero bytes make record 0 and two chords, so each name list must hold exactly two names.
    // The first row shows that the final CRLF may be left out.
    ChordFiles files{QByteArray(16 + 2 * 128, '\0'), longNames, shortNames};
    if (accepted)
        QCOMPARE(readLibrary(files).chords.size(), std::size_t(2));
    else
        QVERIFY_THROWS_EXCEPTION(AppError, readLibrary(files));
}

void TestCrdToolSource::filesToTextToFilesIsExact()
{
    const ChordFiles in = foreignFiles();
    // Text made from the foreign files must compile back to the same bytes, including record 0,
    // the reserved and leftover bytes and the tail.
    const QByteArray text = formatChordSource(readLibrary(in));
    const ChordFiles out = compileLibrary(parseChordSource(text));
    // Comparing the hex forms prints any mismatch as readable bytes.
    QCOMPARE(out.shapes.toHex(' '), in.shapes.toHex(' '));
    QCOMPARE(out.longNames, in.longNames);
    QCOMPARE(out.shortNames, in.shortNames);
    // And the text, read and written again, is the same text.
    QCOMPARE(QString::fromUtf8(formatChordSource(parseChordSource(text))), QString::fromUtf8(text));
}

void TestCrdToolSource::textToFilesToTextIsExact()
{
    const ChordFiles in = foreignFiles();
    const QByteArray text = formatChordSource(readLibrary(in));
    const ChordLibrary back = readLibrary(compileLibrary(parseChordSource(text)));
    QCOMPARE(QString::fromUtf8(formatChordSource(back)), QString::fromUtf8(text));

    // What the foreign bytes look like in the text.
    QVERIFY(text.contains("\nrecord0 72 65 63 6f 72 64 20 30 20 69 73 20 66 72 65 65\n"));
    // The empty short name leaves nothing after "chord ".
    QVERIFY(text.contains("\nchord \nlong Мажорное трезвучие; с # и пробелом \n"));
    // A record the variant syntax cannot express, here one with reserved bytes set, is kept as a
    // raw line in its slot.
    QVERIFY(text.contains("\n2  raw  03 00 02 02 02 00 ff 05 04 00 00 00 00 11 22 01\n"));
    // Slot 6, all zeros, is shown as "empty". Slot 8, the parked record that crdtool writes
    // itself, gets no line at all.
    QVERIFY(text.contains("\n6  empty\n"));
    QVERIFY(!text.contains("\n8  "));
    QVERIFY(text.contains("\ntail 01 02 03 04 05\n"));
}

void TestCrdToolSource::shapeNames_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("name");

    QTest::newRow("open C") << QByteArray("1 0 x 3 2 0 1 0 g5") << QStringLiteral("открытая");
    QTest::newRow("A shape") << QByteArray("1 3 x 3 5 5 5 3 g5") << QStringLiteral("форма A");
    QTest::newRow("G shape") << QByteArray("1 5 8 7 5 5 5 8 g6") << QStringLiteral("форма G");
    QTest::newRow("E shape") << QByteArray("1 8 8 10 10 9 8 8 g6") << QStringLiteral("форма E");
    QTest::newRow("D shape") << QByteArray("1 10 x x 10 12 13 12 g4") << QStringLiteral("форма D");
    QTest::newRow("C shape moved") << QByteArray("1 1 x 3 2 3 1 x g5") << QStringLiteral("форма C");
    // Rows with no shape name compare against an empty QString, so shapeName must return an empty
    // string for them.
    QTest::newRow("three strings have no shape name") << QByteArray("1 3 x x x 5 5 3 g3") << QString();
    QTest::newRow("root in the middle of the shape") << QByteArray("1 7 x x 10 9 8 7 g4") << QString();
}

void TestCrdToolSource::shapeNames()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, name);
    const ChordLibrary lib = parseChordSource("chord maj\nlong A\n" + line + "\n");
    QCOMPARE(shapeName(lib.chords[0].variants[0]), name);
}

QTEST_GUILESS_MAIN(TestCrdToolSource)
#include "tst_crdtool_source.moc"
