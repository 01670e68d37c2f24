// Sequence files: the reader's text rules, the header, the normalisation of
// chord lines and their decoding.

#include "sequence.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {

// All lines of a file as the player's reader sees them, until its end.
QList<QByteArray> readAll(SequenceReader &reader)
{
    QList<QByteArray> lines;
    reader.rewind();
    PlyLine line;
    int guard = 0;
    // The guard stops the loop after 99,999 reads, so a reader whose atEnd never turns true fails
    // the comparison instead of hanging; longFileReadsEveryLine needs 20,004 reads, well within
    // it.
    while (!reader.atEnd() && ++guard < 100000) {
        reader.readLine(line);
        // text() gives only the line's first length bytes, not the whole fixed buffer, which can
        // still hold an earlier line's leftovers.
        lines.append(line.text());
    }
    return lines;
}

// Wraps bytes held in memory in a reader, so the line-end cases need no files on disk.
QList<QByteArray> readAll(const QByteArray &bytes)
{
    SequenceReader reader;
    reader.bindBytes(bytes);
    return readAll(reader);
}

QString fixture(const char *name)
{
    // The fixture directory macro must be a string literal, since it is joined to the slash by
    // adjacent-literal concatenation.
    return QStringLiteral(VIRSALON_FIXTURES_DIR "/") + QLatin1String(name);
}

// The fields of a decoded line as one comparable string; "-" for an unset field.
QString fields(const DecodedChordLine &d)
{
    // An unset field prints as a dash, so a table row can show which fields a failed decode had
    // already set.
    const auto f = [](const std::optional<int> &v) { return v ? QString::number(*v) : QStringLiteral("-"); };
    // The order shift1, shift2, chordN, locchordN, beats, extraTime matches the decoded columns of
    // the data tables.
    return QStringList{f(d.shift1), f(d.shift2), f(d.chordN), f(d.locchordN), f(d.beats), f(d.extraTime)}.join(
        QLatin1Char(' '));
}

} // namespace

// Each *_data slot fills a Qt Test table, and the slot of the same name without the suffix runs
// once per row of it.
class TestSequence : public QObject {
    Q_OBJECT

private slots:
    // ---- reader
    void lineEnds_data();
    void lineEnds();
    void lineEndAcrossBufferBoundary();
    void longFileReadsEveryLine();
    void overlongLineIsRefused_data();
    void overlongLineIsRefused();
    void readPastEndGivesEmptyLines();
    void leftoversStayInBuffer();
    void fixtureFiles_data();
    void fixtureFiles();
    void filesThatCannotBeOpened();
    void notOpenReaderRefusesToRead();
    void rewindStartsAgainAndBindCloses();
    void deletedFileFailsAtRewind();

    // ---- numbers and header
    void integers_data();
    void integers();
    void integerErrorNamesTheText();
    void header_data();
    void header();
    void headerKeepsValuesBeforeTheBadLine();
    void headerSkipLeavesValues();

    // ---- chord lines
    void examples_data();
    void examples();
    void normalisation_data();
    void normalisation();
    void shortLineIgnoresWhatAnEarlierLineLeft();
    void badLines_data();
    void badLines();
    void blankLineIsRefused_data();
    void blankLineIsRefused();
    void holdTimes_data();
    void holdTimes();
    void holdTimeOutOfRange_data();
    void holdTimeOutOfRange();
    void tables();
    void anyBytesDecodeSafely();
};

// ------------------------------------------------------------------ reader

void TestSequence::lineEnds_data()
{
    // Each row pairs raw file bytes with the lines the reader must return; lineEnds compares them
    // through readAll.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<QByteArray>>("lines");

    using L = QList<QByteArray>;
    QTest::newRow("cr-lf") << QByteArray("500\r\n1500\r\n2\r\n") << L{"500", "1500", "2"};
    QTest::newRow("cr-alone") << QByteArray("500\r1500\r2\r") << L{"500", "1500", "2"};
    QTest::newRow("lf-alone") << QByteArray("500\n1500\n2\n") << L{"500", "1500", "2"};
    QTest::newRow("lf-alone-chord-line") << QByteArray("500\n1500\n2\nC+0111R0500\n")
                                         << L{"500", "1500", "2", "C+0111R0500"};
    QTest::newRow("mixed-cr-lf-and-lf") << QByteArray("500\r\n1500\n2\r\nC+0111R0500\nD\r\n")
                                        << L{"500", "1500", "2", "C+0111R0500", "D"};
    QTest::newRow("mixed-all-three") << QByteArray("A\rB\nC\r\nD") << L{"A", "B", "C", "D"};
    // LF followed by CR is not merged into one end as CR LF is, so an empty line appears between
    // them.
    QTest::newRow("lf-then-cr-are-two-ends") << QByteArray("A\n\rB\r") << L{"A", "", "B"};
    // CR LF counts as a single end, so only the second LF yields the empty line.
    QTest::newRow("second-lf-after-cr-is-an-empty-line") << QByteArray("A\r\n\nB\r") << L{"A", "", "B"};
    QTest::newRow("lf-lf-is-an-empty-line") << QByteArray("A\n\nB\n") << L{"A", "", "B"};
    QTest::newRow("only-an-lf") << QByteArray("\n") << L{""};
    // Text past the eleventh character is dropped up to the line's end, here the three letters
    // after the chord line.
    QTest::newRow("lf-alone-long-line-rest-skipped") << QByteArray("C+0111R0500xyz\nD\n") << L{"C+0111R0500", "D"};
    QTest::newRow("cr-cr-is-an-empty-line") << QByteArray("A\r\rB\r") << L{"A", "", "B"};
    QTest::newRow("no-end-after-last-line") << QByteArray("500\r\nC+0111R0500") << L{"500", "C+0111R0500"};
    QTest::newRow("empty-file") << QByteArray() << L{};
    QTest::newRow("only-a-line-end") << QByteArray("\r\n") << L{""};
    // Ctrl-Z stops reading: the line after it is never returned, though bytes follow it.
    QTest::newRow("ctrl-z-ends-file") << QByteArray("A\r\nB\r\n\x1a" "C\r\n") << L{"A", "B"};
    QTest::newRow("ctrl-z-at-start") << QByteArray("\x1a" "A\r\n") << L{};
    // Ctrl-Z inside a line cuts it there and ends the file, so the rest of that line is lost too.
    QTest::newRow("ctrl-z-inside-line") << QByteArray("C+01\x1a" "11R0500\r\n") << L{"C+01"};
    // Ctrl-Z also ends the file while the overlong tail of a line is being skipped, so D on the
    // next line is never reached.
    QTest::newRow("ctrl-z-inside-skipped-rest")
        << QByteArray("C+0111R05001234\x1a" "5\r\nD\r\n") << L{"C+0111R0500"};
    QTest::newRow("exactly-11") << QByteArray("C+0111R0500\r\nD\r\n") << L{"C+0111R0500", "D"};
    QTest::newRow("12-characters-last-skipped") << QByteArray("C+0111R05009\r\nD\r\n") << L{"C+0111R0500", "D"};
    QTest::newRow("long-line-rest-ends-at-its-lf")
        << QByteArray("C+0111R0500 and\nmore\r\nD\r\n") << L{"C+0111R0500", "more", "D"};
    // A zero byte is stored like any other character and counts in the line's length, three here.
    QTest::newRow("zero-byte-is-a-character") << QByteArray("A\0B\r\n", 5) << L{QByteArray("A\0B", 3)};
    QTest::newRow("high-bytes-kept") << QByteArray("\xc0\xff\r\n") << L{QByteArray("\xc0\xff")};
}

void TestSequence::lineEnds()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<QByteArray>, lines);
    QCOMPARE(readAll(bytes), lines);
}

void TestSequence::lineEndAcrossBufferBoundary()
{
    // Lines of 9 characters and CR LF; the CR of some line falls on the last
    // byte of the reader's buffer, its LF on the first byte of the next fill.
    for (int pad = 0; pad < 11; ++pad) {
        QByteArray bytes(pad, 'x');
        bytes += "\r\n";
        // The padding line is cut to the capacity like any line; with at most ten characters it
        // stays whole.
        QList<QByteArray> expected{QByteArray(pad, 'x').left(PlyLine::Capacity)};
        int k = 0;
        // Three buffers' worth of bytes force at least two refills, so a fill boundary is crossed
        // more than once.
        while (bytes.size() < 3 * SequenceReader::BufferSize) {
            // Adding 100000000 keeps every number at nine digits, so each line with its CR LF
            // takes exactly eleven bytes, and the eleven paddings put the pair at every offset.
            const QByteArray l = QByteArray::number(100000000 + k++);
            bytes += l + "\r\n";
            expected.append(l);
        }
        QCOMPARE(readAll(bytes), expected);
    }
}

void TestSequence::longFileReadsEveryLine()
{
    QByteArray bytes("500\r\n1500\r\n0\r\n");
    for (int i = 0; i < 20000; ++i)
        bytes += "C+0111R0500\r\n";
    bytes += "H-0213R0100\r\n";
    const auto lines = readAll(bytes);
    // Three header lines, 20,000 chord lines and the final one: the count shows no line was lost
    // or split.
    QCOMPARE(lines.size(), 3 + 20000 + 1);
    QCOMPARE(lines.last(), QByteArray("H-0213R0100"));
}

void TestSequence::overlongLineIsRefused_data()
{
    // No line of a sequence file is long: a line beyond the reader's limit is
    // refused with its number, without reading on to its end.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<QByteArray>>("read"); // the lines read before the error
    QTest::addColumn<int>("failing");            // 0: no error

    using L = QList<QByteArray>;
    // Rows are sized from the reader's own limit rather than from a fixed count.
    const int max = SequenceReader::MaxLineBytes;
    QTest::newRow("a line of the longest length is read")
        << QByteArray(max, '7') + "\r\nD\r\n" << L{"77777777777", "D"} << 0;
    QTest::newRow("one byte more is refused") << QByteArray(max + 1, '7') + "\r\nD\r\n" << L{} << 1;
    QTest::newRow("a chord line after the header")
        << "500\r\n0\r\n0\r\nCP0114R\r\n" + QByteArray(max + 1, 'C') << L{"500", "0", "0", "CP0114R"} << 5;
    QTest::newRow("64 MiB without a line end") << QByteArray(64 * 1024 * 1024, '5') << L{} << 1;
    QTest::newRow("long, but ended by Ctrl-Z in time")
        << QByteArray(max - 1, 'x') + "\x1a" + QByteArray(2 * max, 'y') << L{"xxxxxxxxxxx"} << 0;
}

void TestSequence::overlongLineIsRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<QByteArray>, read);
    QFETCH(int, failing);
    SequenceReader reader;
    reader.bindBytes(bytes);
    reader.rewind();
    PlyLine line;
    QList<QByteArray> lines;
    int failedAt = 0;
    // Lines read before the throw stay in lines, so the comparison below checks what was delivered
    // before the failure.
    try {
        while (!reader.atEnd()) {
            reader.readLine(line);
            lines.append(line.text());
        }
    } catch (const SequenceLineError &e) {
        // failedAt stays 0 when nothing is thrown, which matches the rows whose expected failing
        // line is 0.
        failedAt = e.lineNumber();
        QCOMPARE(e.message(), QStringLiteral("Строка %1 последовательности длиннее %2 байт")
                                  .arg(failing)
                                  .arg(SequenceReader::MaxLineBytes));
    }
    QCOMPARE(failedAt, failing);
    QCOMPARE(lines, read);
}

void TestSequence::readPastEndGivesEmptyLines()
{
    SequenceReader reader;
    reader.bindBytes("A\r\n");
    reader.rewind();
    PlyLine line;
    reader.readLine(line);
    QVERIFY(reader.atEnd());
    // A read at the end still counts a line: the number moves to 2 while the line comes back
    // empty.
    reader.readLine(line);
    QCOMPARE(line.length, 0);
    QCOMPARE(reader.lineNumber(), 2);
}

void TestSequence::leftoversStayInBuffer()
{
    // A read overwrites only the positions it fills.
    SequenceReader reader;
    // The first line fills all eleven positions, so the shorter second line leaves the tail of the
    // first in place.
    reader.bindBytes("C+0111R0500\r\nD#03\r\n");
    reader.rewind();
    PlyLine line;
    reader.readLine(line);
    reader.readLine(line);
    QCOMPARE(line.length, 4);
    QCOMPARE(line.text(), QByteArray("D#03"));
    // chars keeps the last seven bytes of the earlier line; only length tells the two lines apart.
    QCOMPARE(QByteArray(line.chars.data(), PlyLine::Capacity), QByteArray("D#0311R0500"));
    // at() past length returns zero although chars holds '1' at position 5, so readers by position
    // never see leftovers.
    QCOMPARE(line.at(5), '\0');
}

void TestSequence::fixtureFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QList<QByteArray>>("lines");

    using L = QList<QByteArray>;
    QTest::newRow("lf-only-line-ends") << fixture("lf-only-line-ends.ply")
                                       << L{"500", "1500", "2", "C+0111R0500"};
    QTest::newRow("mixed-line-ends") << fixture("mixed-line-ends.ply")
                                     << L{"500", "1500", "2", "C+0111R0500", "D#0312R0250", "G+0413R 500"};
    QTest::newRow("cr-only-line-ends") << fixture("cr-only-line-ends.ply")
                                       << L{"500", "1500", "2", "C+0111R0500", "D#0312R0250"};
    QTest::newRow("ctrl-z-ends-file") << fixture("ctrl-z-ends-file.ply")
                                      << L{"500", "1500", "0", "C+0111R0500"};
    QTest::newRow("long-lines") << fixture("long-lines.ply")
                                << L{"500", "1500", "0", "C+0111R0500", "D#0312R0250"};
}

void TestSequence::fixtureFiles()
{
    QFETCH(QString, file);
    QFETCH(QList<QByteArray>, lines);
    // Constructing with a path does not open the file; the rewind inside readAll opens it.
    SequenceReader reader(file);
    QCOMPARE(readAll(reader), lines);
}

void TestSequence::filesThatCannotBeOpened()
{
    // A missing file, an empty path, a directory and a device file are each refused at rewind with
    // a message naming the path.
    for (const QString &path : {fixture("no-such-file.ply"), QString(), QStringLiteral(VIRSALON_FIXTURES_DIR),
                                QStringLiteral("/dev/zero")}) {
        SequenceReader reader(path);
        try {
            reader.rewind();
            QFAIL("a missing file was opened");
        } catch (const AppError &e) {
            QCOMPARE(e.message(), QStringLiteral("Cannot open file %1").arg(path));
        }
        // A failed open leaves the reader closed rather than half open.
        QVERIFY(!reader.isOpen());
    }
}

void TestSequence::notOpenReaderRefusesToRead()
{
    SequenceReader reader(fixture("cr-only-line-ends.ply"));
    PlyLine line;
    // Before any rewind the reader is not open, so atEnd and readLine throw instead of returning.
    QVERIFY_THROWS_EXCEPTION(AppError, (void)reader.atEnd());
    QVERIFY_THROWS_EXCEPTION(AppError, reader.readLine(line));
    // A failed reopening leaves it closed as well.
    reader.bind(fixture("no-such-file.ply"));
    QVERIFY_THROWS_EXCEPTION(AppError, reader.rewind());
    QVERIFY_THROWS_EXCEPTION(AppError, (void)reader.atEnd());
}

void TestSequence::rewindStartsAgainAndBindCloses()
{
    SequenceReader reader(fixture("cr-only-line-ends.ply"));
    PlyLine line;
    reader.rewind();
    for (int i = 0; i < 4; ++i)
        reader.readLine(line);
    QCOMPARE(line.text(), QByteArray("C+0111R0500"));
    // lineNumber counts the lines read so far, so after four reads it is 4.
    QCOMPARE(reader.lineNumber(), 4);
    reader.rewind();
    // rewind resets the count to 0 and reads again from the first byte.
    QCOMPARE(reader.lineNumber(), 0);
    reader.readLine(line);
    QCOMPARE(line.text(), QByteArray("500"));

    // bind closes the open file and records the new path; reading needs another rewind.
    reader.bind(fixture("ctrl-z-ends-file.ply"));
    QVERIFY(!reader.isOpen());
    QCOMPARE(reader.path(), fixture("ctrl-z-ends-file.ply"));
}

void TestSequence::deletedFileFailsAtRewind()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gone.ply"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("500\r\n0\r\n0\r\nC+0111R0500\r\n");
    }
    SequenceReader reader(path);
    PlyLine line;
    // skipHeader opens the file itself and reads the three header lines, so no rewind is called
    // first.
    skipHeader(reader, line);
    reader.readLine(line);
    QVERIFY(reader.atEnd());
    // skipHeader starts again by opening the path, so once the file is removed it throws AppError.
    QVERIFY(QFile::remove(path));
    QVERIFY_THROWS_EXCEPTION(AppError, skipHeader(reader, line));
}

// ------------------------------------------------------------------ numbers and header

void TestSequence::integers_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");

    // Valid texts are leading spaces, at most one sign, then decimal digits within the 32-bit
    // signed range; anything else, a trailing space or a tab included, is refused.
    QTest::newRow("plain") << QByteArray("500") << true << 500;
    QTest::newRow("leading-blanks") << QByteArray("  500") << true << 500;
    QTest::newRow("plus-sign") << QByteArray("+7") << true << 7;
    QTest::newRow("minus-sign") << QByteArray("-7") << true << -7;
    QTest::newRow("blanks-then-sign") << QByteArray(" -7") << true << -7;
    QTest::newRow("leading-zeros") << QByteArray("0010") << true << 10;
    QTest::newRow("largest") << QByteArray("2147483647") << true << 2147483647;
    // Written as -2147483647 - 1 because 2147483648 does not fit an int, so the minimum cannot be
    // written as a negated literal.
    QTest::newRow("smallest") << QByteArray("-2147483648") << true << -2147483647 - 1;
    QTest::newRow("trailing-blank") << QByteArray("500 ") << false << 0;
    QTest::newRow("blank-inside") << QByteArray("5 00") << false << 0;
    QTest::newRow("sign-then-blank") << QByteArray("- 7") << false << 0;
    QTest::newRow("empty") << QByteArray("") << false << 0;
    QTest::newRow("blanks-only") << QByteArray("   ") << false << 0;
    QTest::newRow("lone-sign") << QByteArray("-") << false << 0;
    QTest::newRow("two-signs") << QByteArray("+-1") << false << 0;
    QTest::newRow("sign-after-digits") << QByteArray("1-") << false << 0;
    QTest::newRow("tab-is-no-blank") << QByteArray("\t5") << false << 0;
    QTest::newRow("hex-dollar") << QByteArray("$10") << false << 0;
    QTest::newRow("hex-0x") << QByteArray("0x10") << false << 0;
    QTest::newRow("letter") << QByteArray("R") << false << 0;
    QTest::newRow("decimal-point") << QByteArray("1.5") << false << 0;
    QTest::newRow("above-32-bits") << QByteArray("2147483648") << false << 0;
    QTest::newRow("below-32-bits") << QByteArray("-2147483649") << false << 0;
    // Eleven digits, the most a line holds, overflow 32 bits and must be refused, not wrapped.
    QTest::newRow("eleven-nines") << QByteArray("99999999999") << false << 0;
}

void TestSequence::integers()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(int, value);
    // tryStrToInt reports failure as an empty optional; strToInt, tried below, throws AppError for
    // the same texts.
    const auto v = tryStrToInt(text);
    QCOMPARE(v.has_value(), valid);
    if (valid) {
        QCOMPARE(*v, value);
        QCOMPARE(strToInt(text), value);
    } else {
        QVERIFY_THROWS_EXCEPTION(AppError, strToInt(text));
    }
}

void TestSequence::integerErrorNamesTheText()
{
    try {
        strToInt("500 ");
        QFAIL("no error");
    } catch (const AppError &e) {
        // The message quotes the text exactly as given, trailing blank included.
        QCOMPARE(e.message(), QStringLiteral("'500 ' is not a valid integer value"));
    }
    try {
        // Bytes outside ASCII appear in the message as the characters of the expected string, not
        // as escapes.
        strToInt("\xc4\xe0");
        QFAIL("no error");
    } catch (const AppError &e) {
        QCOMPARE(e.message(), QStringLiteral("'Да' is not a valid integer value"));
    }
}

void TestSequence::header_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("interval");   // expected; -1 untouched
    QTest::addColumn<int>("firstDelay"); // expected; -1 untouched
    QTest::addColumn<int>("capo");       // expected; -1 when an error is expected
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("errorLine");

    // 0 and 1 are cast to PlayMode; the row names show they select sequential and one-by-one play.
    const int seq = 0, one = 1;
    QTest::newRow("sequential") << QByteArray("500\r\n1500\r\n2\r\nC+0111R0500\r\n") << seq << 500 << 1500 << 2
                                << QString() << 0;
    QTest::newRow("sequential-leading-blanks") << QByteArray("  500\r\n +1500\r\n 2\r\n") << seq << 500 << 1500
                                               << 2 << QString() << 0;
    // Capo is returned as read; no upper bound is applied, so 9 comes back.
    QTest::newRow("capo-above-7-is-returned") << QByteArray("500\r\n0\r\n9\r\n") << seq << 500 << 0 << 9
                                              << QString() << 0;
    // The header line is cut to eleven characters before parsing, so xyz is never seen and
    // 00000000500 reads as 500.
    QTest::newRow("long-header-line-cut") << QByteArray("00000000500xyz\r\n0\r\n0\r\n") << seq << 500 << 0 << 0
                                          << QString() << 0;
    // In one-by-one mode the first two lines are read but not parsed, so interval and firstDelay
    // stay at -1.
    QTest::newRow("one-by-one-lines-1-2-not-parsed")
        << QByteArray("tempo?\r\nwhatever\r\n3\r\n") << one << -1 << -1 << 3 << QString() << 0;
    QTest::newRow("trailing-blank-is-an-error") << QByteArray("500 \r\n1500\r\n2\r\n") << seq << -1 << -1 << -1
                                                << QStringLiteral("'500 ' is not a valid integer value") << 1;
    QTest::newRow("lf-only-sequential") << QByteArray("500\n1500\n2\nC+0111R0500\n") << seq << 500 << 1500 << 2
                                        << QString() << 0;
    QTest::newRow("lf-only-one-by-one") << QByteArray("500\n1500\n2\nC+0111R0500\n") << one << -1 << -1 << 2
                                        << QString() << 0;
    QTest::newRow("mixed-line-ends") << QByteArray("500\r\n1500\n2\r\nC+0111R0500\n") << seq << 500 << 1500 << 2
                                     << QString() << 0;
    QTest::newRow("only-two-lines") << QByteArray("500\r\n1500\r\n") << seq << 500 << 1500 << -1
                                    << QStringLiteral("'' is not a valid integer value") << 3;
    QTest::newRow("negative-interval") << QByteArray("-500\r\n1500\r\n2\r\n") << seq << -1 << -1 << -1
                                       << QStringLiteral("Строка 1 последовательности: отрицательное значение -500")
                                       << 1;
    QTest::newRow("negative-first-delay")
        << QByteArray("500\r\n-1\r\n2\r\n") << seq << 500 << -1 << -1
        << QStringLiteral("Строка 2 последовательности: отрицательное значение -1") << 2;
    // Capo is checked for sign even in one-by-one mode, where the first two lines go unparsed.
    QTest::newRow("negative-capo") << QByteArray("500\r\n0\r\n-1\r\n") << one << -1 << -1 << -1
                                   << QStringLiteral("Строка 3 последовательности: отрицательное значение -1") << 3;
    QTest::newRow("empty-file") << QByteArray() << seq << -1 << -1 << -1
                                << QStringLiteral("'' is not a valid integer value") << 1;
}

void TestSequence::header()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, mode);
    QFETCH(int, interval);
    QFETCH(int, firstDelay);
    QFETCH(int, capo);
    QFETCH(QString, error);
    QFETCH(int, errorLine);

    SequenceReader reader;
    reader.bindBytes(bytes);
    PlyLine line;
    // Both start at -1 so the rows can tell which out-parameters readHeader wrote before it
    // returned or threw.
    int gotInterval = -1, gotDelay = -1;
    try {
        // The reader was only bound, not rewound, so readHeader must open it and start from the
        // first line itself.
        const int gotCapo = readHeader(reader, line, static_cast<PlayMode>(mode), gotInterval, gotDelay);
        QVERIFY2(error.isEmpty(), "an error was expected");
        QCOMPARE(gotCapo, capo);
    } catch (const SequenceLineError &e) {
        QCOMPARE(e.message(), error);
        QCOMPARE(e.lineNumber(), errorLine);
    }
    QCOMPARE(gotInterval, interval);
    QCOMPARE(gotDelay, firstDelay);
}

void TestSequence::headerKeepsValuesBeforeTheBadLine()
{
    SequenceReader reader;
    reader.bindBytes("750\r\nsoon\r\n2\r\n");
    PlyLine line;
    int interval = 1, firstDelay = 2;
    QVERIFY_THROWS_EXCEPTION(SequenceLineError,
                             readHeader(reader, line, PlayMode::Sequential, interval, firstDelay));
    QCOMPARE(interval, 750);
    QCOMPARE(firstDelay, 2);
}

void TestSequence::headerSkipLeavesValues()
{
    // The skip reads three lines whatever they hold; the reader then stands at
    // the first chord line.
    SequenceReader reader;
    // None of the header lines is a number, so the skip clearly does no parsing.
    reader.bindBytes("not\r\na\r\nnumber\r\nC+0111R0500\r\n");
    PlyLine line;
    reader.rewind();
    // Two lines are consumed before the skip, yet the count after it is 3, so skipHeader starts
    // again from the top.
    reader.readLine(line);
    reader.readLine(line);
    skipHeader(reader, line);
    QCOMPARE(reader.lineNumber(), 3);
    reader.readLine(line);
    QCOMPARE(line.text(), QByteArray("C+0111R0500"));
}

// ------------------------------------------------------------------ chord lines

void TestSequence::examples_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QByteArray>("normalised");
    QTest::addColumn<QString>("decoded"); // shift1 shift2 chordN locchordN beats extraTime

    // Positions hold the note letter, the accidental, a two-digit chord type, the variant, the
    // beats, R and four digits of extra time; chordN is (type - 1) * 8 + 1, so type 03 gives 17.
    QTest::newRow("C+0111R0500") << QByteArray("C+0111R0500") << QByteArray("C+0111R0500") << "0 2 1 1 1 500";
    QTest::newRow("D#0312R0250") << QByteArray("D#0312R0250") << QByteArray("D#0312R0250") << "2 1 17 1 2 250";
    // With no accidental, P is inserted at position 1 and the rest moves right, so shift2 is 0.
    QTest::newRow("C0121R1000") << QByteArray("C0121R1000") << QByteArray("CP0121R1000") << "0 0 1 2 1 1000";
    // A trailing R with nothing after it becomes zeros, giving an extra time of 0.
    QTest::newRow("Hb0511R") << QByteArray("Hb0511R") << QByteArray("Hb051100000") << "11 -1 33 1 1 0";
    // A beat digit missing before R is inserted as 1.
    QTest::newRow("A-021R0300") << QByteArray("A-021R0300") << QByteArray("A-0211R0300") << "9 -2 9 1 1 300";
    QTest::newRow("A-021R") << QByteArray("A-021R") << QByteArray("A-021100000") << "9 -2 9 1 1 0";
    // A blank in the R position becomes R, and the missing extra time becomes 0000.
    QTest::newRow("A-0214-blank") << QByteArray("A-0214 ") << QByteArray("A-0214R0000") << "9 -2 9 1 4 0";
    // Extra time keeps whole tens: 0755 is stored as 0750 and decodes to 750.
    QTest::newRow("C+0112R0755") << QByteArray("C+0112R0755") << QByteArray("C+0112R0750") << "0 2 1 1 2 750";
    // A short extra time is padded with zeros on the right, so R50 means 5000, not 50.
    QTest::newRow("C+0112R50") << QByteArray("C+0112R50") << QByteArray("C+0112R5000") << "0 2 1 1 2 5000";
    // A leading blank in the extra time is kept and still parses as 500.
    QTest::newRow("G+0413R-blank-500") << QByteArray("G+0413R 500") << QByteArray("G+0413R 500")
                                       << "7 2 25 1 3 500";
}

void TestSequence::examples()
{
    QFETCH(QByteArray, raw);
    QFETCH(QByteArray, normalised);
    QFETCH(QString, decoded);

    // Through the reader, as the player gets them.
    SequenceReader reader;
    // The line goes through the reader first, so normalisation meets the same buffer state as in
    // real playback.
    reader.bindBytes(raw + "\r\n");
    reader.rewind();
    PlyLine line;
    reader.readLine(line);
    // prepareChordLine normalises the line in place; 4 is the line number its errors would quote.
    prepareChordLine(line, 4);
    QCOMPARE(line.text(), normalised);
    const DecodedChordLine d = decodeChordLine(line, 4);
    // On failure the decoder's error text becomes the test's failure message.
    QVERIFY2(d.ok(), qPrintable(d.error.value_or(QString())));
    QCOMPARE(fields(d), decoded);
}

void TestSequence::normalisation_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QByteArray>("normalised");

    QTest::newRow("extra-R5-reads-0") << QByteArray("C+0112R5") << QByteArray("C+0112R0000");
    QTest::newRow("no-R-at-all") << QByteArray("C+0112") << QByteArray("C+011200000");
    QTest::newRow("no-R-no-accidental") << QByteArray("C0121") << QByteArray("CP012100000");
    QTest::newRow("beats-missing-before-R") << QByteArray("D#031R0250") << QByteArray("D#0311R0250");
    QTest::newRow("beats-blank-at-end") << QByteArray("D#031 ") << QByteArray("D#0311R0000");
    QTest::newRow("full-line-without-accidental")
        << QByteArray("C0111R0500") << QByteArray("CP0111R0500");
    // Eleven characters without an R: R is written at position 6 and the last character is
    // dropped, keeping the length at eleven.
    QTest::newRow("eleven-without-R") << QByteArray("C+01110500x") << QByteArray("C+0111R0500");
    // A lone letter is filled out to eleven characters with P and zeros.
    QTest::newRow("letter-only") << QByteArray("C") << QByteArray("CP000000000");
    QTest::newRow("two-characters") << QByteArray("C#") << QByteArray("C#000000000");
    QTest::newRow("lowercase-b-is-flat") << QByteArray("Eb0111R") << QByteArray("Eb011100000");
    // Uppercase B is a note letter, not an accidental, so P is inserted after it.
    QTest::newRow("uppercase-B-is-a-note") << QByteArray("B0111R") << QByteArray("BP011100000");
}

void TestSequence::normalisation()
{
    QFETCH(QByteArray, raw);
    QFETCH(QByteArray, normalised);
    // fromText fills a line directly, with no reader and so no leftovers past its length.
    PlyLine line = PlyLine::fromText(raw);
    normaliseChordLine(line);
    QCOMPARE(line.length, PlyLine::Capacity);
    QCOMPARE(line.text(), normalised);
}

void TestSequence::shortLineIgnoresWhatAnEarlierLineLeft()
{
    // "C0121" reaches neither position 7 nor, before the "P" is inserted,
    // position 6. An earlier line left "R" at position 7 of the buffer; it must
    // not count, or the beat count would read as 0.
    const QList<QByteArray> earlier{"", "C+0111R0500", "500", "xxxxxxxxxxx", "A-0211 R 00"};
    // Earlier lines of several shapes, one of them empty, leave different bytes behind the short
    // line.
    for (const QByteArray &before : earlier) {
        SequenceReader reader;
        reader.bindBytes(before + "\r\nC0121\r\n");
        reader.rewind();
        PlyLine line;
        reader.readLine(line);
        reader.readLine(line);
        // Whatever came before, C0121 must normalise and decode as in a fresh buffer: variant 2,
        // beats 1, extra time 0.
        prepareChordLine(line, 2);
        QCOMPARE(line.text(), QByteArray("CP012100000"));
        QCOMPARE(fields(decodeChordLine(line, 2)), QStringLiteral("0 0 1 2 1 0"));
    }
}

void TestSequence::badLines_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QString>("decoded"); // the fields set before the error
    QTest::addColumn<QString>("error");

    // Decoding stops at the first bad field, and the fields after it stay unset, as the dashes
    // show.
    QTest::newRow("chord-type-letters") << QByteArray("C+0X11R0500") << "0 2 - - - -"
                                        << "'0X' is not a valid integer value";
    // Types that name no chord decode to records before the file's first
    // chord, which the window reports as a chord the library lacks.
    QTest::newRow("chord-type-00-is-no-chord") << QByteArray("C+0011R0500") << "0 2 -7 1 1 500" << "";
    // Type -1 gives chordN (-1 - 1) * 8 + 1 = -15, below every real chord, yet no decode error.
    QTest::newRow("chord-type-negative-is-no-chord") << QByteArray("C+-111R0500") << "0 2 -15 1 1 500" << "";
    QTest::newRow("chord-type-minus-9-is-no-chord") << QByteArray("C+-911R0500") << "0 2 -79 1 1 500" << "";
    // A blank before the type's digit is a leading blank, so " 1" parses as 1.
    QTest::newRow("chord-type-blank-then-digit-is-fine") << QByteArray("C+ 111R0500") << "0 2 1 1 1 500" << "";
    // The variant must lie in 1 to 8; 0 and 9 are refused, quoting the line number 7 given to the
    // decoder.
    QTest::newRow("variant-0") << QByteArray("C+0101R0500") << "0 2 1 - - -"
                               << "Строка 7 последовательности: номер варианта 0 вне пределов от 1 до 8";
    QTest::newRow("variant-9") << QByteArray("C+0191R0500") << "0 2 1 - - -"
                               << "Строка 7 последовательности: номер варианта 9 вне пределов от 1 до 8";
    QTest::newRow("variant-letter") << QByteArray("C+01x1R0500") << "0 2 1 - - -"
                                    << "'x' is not a valid integer value";
    QTest::newRow("beats-sign") << QByteArray("C+011-R0500") << "0 2 1 1 - -" << "'-' is not a valid integer value";
    // Negative extra time gets its own message, after beats has been set.
    QTest::newRow("extra-negative") << QByteArray("C+0112R-500") << "0 2 1 1 2 -"
                                    << "Строка 7 последовательности: отрицательное добавочное время -500";
    QTest::newRow("extra-blank-inside") << QByteArray("C+0112R5 00") << "0 2 1 1 2 -"
                                          << "'5 00' is not a valid integer value";
    // An unknown or lowercase note letter leaves shift1 unset without an error, and decoding goes
    // on to the other fields.
    QTest::newRow("unknown-note-keeps-shift1") << QByteArray("X+0111R0500") << "- 2 1 1 1 500" << "";
    QTest::newRow("lowercase-note-keeps-shift1") << QByteArray("c#0111R0500") << "- 1 1 1 1 500" << "";
}

void TestSequence::badLines()
{
    QFETCH(QByteArray, raw);
    QFETCH(QString, decoded);
    QFETCH(QString, error);
    PlyLine line = PlyLine::fromText(raw);
    prepareChordLine(line, 7);
    const DecodedChordLine d = decodeChordLine(line, 7);
    QCOMPARE(d.error.value_or(QString()), error);
    QCOMPARE(fields(d), decoded);
}

void TestSequence::blankLineIsRefused_data()
{
    QTest::addColumn<QByteArray>("blank");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one-blank") << QByteArray(" ");
    QTest::newRow("blanks-only") << QByteArray("   ");
    // Fourteen blanks are cut to eleven, still all blank, so the line is refused like the shorter
    // ones.
    QTest::newRow("eleven-blanks-and-more") << QByteArray("              ");
}

void TestSequence::blankLineIsRefused()
{
    QFETCH(QByteArray, blank);
    SequenceReader reader;
    reader.bindBytes("500\r\n0\r\n0\r\nC+0111R0500\r\n" + blank + "\r\nD+0111R0500\r\n");
    PlyLine line;
    skipHeader(reader, line);
    reader.readLine(line);
    // The preceding chord line is prepared normally, so the failure below can come only from the
    // blank line.
    prepareChordLine(line, reader.lineNumber());
    reader.readLine(line);
    try {
        prepareChordLine(line, reader.lineNumber());
        QFAIL("a blank line was taken for a chord");
    } catch (const SequenceLineError &e) {
        QCOMPARE(e.message(), QStringLiteral("Строка 5 последовательности пуста"));
        QCOMPARE(e.lineNumber(), 5);
    }
    // The reader has passed the blank line: the next read is the next chord.
    reader.readLine(line);
    QCOMPARE(line.text(), QByteArray("D+0111R0500"));
}

void TestSequence::holdTimes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("beats");
    QTest::addColumn<int>("extraTime");
    QTest::addColumn<int>("hold");

    // The sequential hold is interval times beats plus extra time: 500 * 2 + 250 = 1250.
    QTest::newRow("two-beats-plus-extra") << 0 << 500 << 2 << 250 << 1250;
    QTest::newRow("extra-only") << 0 << 500 << 0 << 750 << 750;
    QTest::newRow("zero-stays") << 0 << 500 << 0 << 0 << 0;
    QTest::newRow("zero-interval") << 0 << 0 << 4 << 100 << 100;
    // In one-by-one mode the hold is 0 whatever the values, even ones that would overflow in
    // sequential mode.
    QTest::newRow("one-by-one-is-0") << 1 << 500 << 2 << 250 << 0;
    QTest::newRow("one-by-one-huge-is-0") << 1 << 2147483647 << 9 << 9990 << 0;
    // 238609294 * 9 = 2147483646, and adding 1 gives exactly INT_MAX, the largest hold that fits.
    QTest::newRow("largest-that-fits") << 0 << 238609294 << 9 << 1 << 2147483647;
}

void TestSequence::holdTimes()
{
    QFETCH(int, mode);
    QFETCH(int, interval);
    QFETCH(int, beats);
    QFETCH(int, extraTime);
    QFETCH(int, hold);
    // The last argument is the line number that errors quote.
    QCOMPARE(holdTime(static_cast<PlayMode>(mode), interval, beats, extraTime, 4), hold);
}

void TestSequence::holdTimeOutOfRange_data()
{
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("beats");
    QTest::addColumn<int>("extraTime");

    // Adding 2 instead of 1 goes one past INT_MAX, so the hold no longer fits in 32 bits.
    QTest::newRow("one-past-32-bits") << 238609294 << 9 << 2;
    QTest::newRow("largest-interval-nine-beats") << 2147483647 << 9 << 9990;
    QTest::newRow("negative-interval") << -1 << 1 << 0;
}

void TestSequence::holdTimeOutOfRange()
{
    QFETCH(int, interval);
    QFETCH(int, beats);
    QFETCH(int, extraTime);
    try {
        (void)holdTime(PlayMode::Sequential, interval, beats, extraTime, 12);
        QFAIL("no error");
    } catch (const SequenceLineError &e) {
        QCOMPARE(e.lineNumber(), 12);
        // Only the start of the message is fixed; the text after it is not checked.
        QVERIFY(e.message().startsWith(QStringLiteral("Строка 12 последовательности: время аккорда ")));
    }
}

void TestSequence::tables()
{
    const QByteArray notes("CDEFGABH");
    // B maps to 10 and H to 11 semitones above C, so both letters are notes.
    const QList<int> shifts{0, 2, 4, 5, 7, 9, 10, 11};
    for (int i = 0; i < notes.size(); ++i)
        QCOMPARE(noteShift(notes[i]), std::optional<int>(shifts[i]));
    QCOMPARE(noteShift('h'), std::nullopt);
    // Only uppercase letters are notes, and P is an accidental, not a note.
    QCOMPARE(noteShift('P'), std::nullopt);

    const QByteArray signs("+#Pb-");
    for (int i = 0; i < signs.size(); ++i)
        QCOMPARE(accidentalShift(signs[i]), std::optional<int>(2 - i));
    QCOMPARE(accidentalShift('B'), std::nullopt);
    QCOMPARE(accidentalShift('p'), std::nullopt);
    // Accidentals are case-sensitive, so B and p are refused, and so is a zero byte.
    QCOMPARE(accidentalShift('\0'), std::nullopt);
}

void TestSequence::anyBytesDecodeSafely()
{
    // Random files, mostly of the format's own characters: every line is read
    // within its 11 positions, and what decodes without an error lies in the
    // ranges the player relies on.
    QRandomGenerator rng(20240611);
    static const char chars[] = "CDEFGABHP#+-b R0123456789 \r\r\r\n\x1a\x00\xff";
    // sizeof - 1 drops only the terminating zero, so the explicit \x00 stays in the alphabet; the
    // three CRs make line ends frequent.
    const QByteArray alphabet(chars, sizeof(chars) - 1);
    for (int file = 0; file < 3000; ++file) {
        QByteArray bytes;
        // Files hold 0 to 159 bytes, and about one byte in eight may be any of the 256 values.
        const int size = static_cast<int>(rng.bounded(160));
        for (int i = 0; i < size; ++i)
            bytes += rng.bounded(8) == 0 ? static_cast<char>(rng.bounded(256))
                                         : alphabet[static_cast<int>(rng.bounded(alphabet.size()))];
        SequenceReader reader;
        reader.bindBytes(bytes);
        reader.rewind();
        PlyLine line;
        int lines = 0;
        while (!reader.atEnd()) {
            // Every line but the last uses at least one byte, so more than size + 1 lines would
            // mean the reader is stuck.
            QVERIFY(++lines <= size + 1);
            reader.readLine(line);
            QVERIFY(line.length >= 0 && line.length <= PlyLine::Capacity);
            QCOMPARE(reader.lineNumber(), lines);
            try {
                prepareChordLine(line, lines);
            } catch (const SequenceLineError &e) {
                // prepareChordLine throws only for a line that is empty or all blanks: its space
                // count equals its length.
                QCOMPARE(line.text().count(' '), line.length); // empty, or blanks only
                QCOMPARE(e.lineNumber(), lines);
                continue;
            }
            // Any line that passes preparation is filled to full capacity before decoding.
            QCOMPARE(line.length, PlyLine::Capacity);
            const DecodedChordLine d = decodeChordLine(line, lines);
            if (d.ok()) {
                // Types 01..99 and, naming no chord, -9..00.
                QVERIFY(*d.chordN >= -79 && *d.chordN <= 785 && (*d.chordN - 1) % 8 == 0);
                QVERIFY(*d.locchordN >= 1 && *d.locchordN <= 8);
                QVERIFY(*d.beats >= 0 && *d.beats <= 9);
                QVERIFY(*d.extraTime >= 0 && *d.extraTime <= 9990);
                QCOMPARE(*d.extraTime % 10, 0);
                // With interval 500 the hold is at most 500 * 9 + 9990 = 14,490, far from
                // overflow, so holdTime must return the plain sum.
                const int hold = holdTime(PlayMode::Sequential, 500, *d.beats, *d.extraTime, lines);
                QCOMPARE(hold, 500 * *d.beats + *d.extraTime);
            } else {
                QVERIFY(!d.error->isEmpty());
                // Extra time is decoded last, so a line that fails anywhere leaves it unset.
                QVERIFY(!d.extraTime.has_value());
            }
        }
    }
}

// The tests run without a GUI application object; the moc include provides the meta-object code
// the slots need.
QTEST_GUILESS_MAIN(TestSequence)
#include "tst_sequence.moc"
