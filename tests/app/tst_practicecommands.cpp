// The practice commands of the command line: --transpose writes the song
// moved and spelled in its new key, with the same timing and capo line;
// --suggest-capo lists the capo frets, easiest first.

#include "commandrun_fixture.h"
#include "practicecommands.h"
#include "sequence.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// E flat, A flat 7, B flat, C minor; interval 600, first delay 1200, capo 2.
const QByteArray kEFlat("600\r\n1200\r\n2\r\nEb0114R\r\nAb0312R0040\r\nBP0121R\r\nCP0213R\r\n");
// B flat minor, E flat minor, F 7, B flat minor.
const QByteArray kBFlatMinor("500\r\n0\r\n0\r\nBP0214R\r\nEb0214R\r\nFP0314R\r\nBP0214R\r\n");

// The chord lines of a sequence file as the player reads them: note letter,
// accidental sign, and the rest of the normalised line.
QStringList chordLines(const QString &path)
{
    // Reads the file the way the player does, so the expected rows below are normalised text: a
    // source line such as "BP0121R" comes back as "BP0121R0000", padded to four trailing digits.
    SequenceReader reader(path);
    PlyLine line;
    int interval = 0;
    // The header values and readHeader's result are thrown away; only the reader's position after
    // the three header lines matters here.
    int delay = 0;
    (void)readHeader(reader, line, PlayMode::Sequential, interval, delay);
    QStringList lines;
    while (!reader.atEnd()) {
        reader.readLine(line);
        prepareChordLine(line, reader.lineNumber());
        lines << QString::fromLatin1(line.text());
    }
    return lines;
}

} // namespace

// Runs the --transpose and --suggest-capo commands through runCommandLine on songs written into a
// temporary directory, and checks parseCommandLine's result directly.
class TestPracticeCommands : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // QTest calls init before every test function and every data row, so each row gets an
        // empty directory; resetting the pointer deletes the previous one. The refusal test's
        // check that no output file exists depends on this.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void transposes_data()
    {
        QTest::addColumn<QByteArray>("song");
        QTest::addColumn<QString>("shift");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QStringList>("lines");
        // In this format B means B flat and H means B natural. Up one semitone: Eb→E, Ab→A, Bb
        // ("BP")→H, C→C#. The key now takes sharps, so no flat sign remains.
        QTest::newRow("E flat up a semitone is E with sharps")
            << kEFlat << u"1"_s << u"Eb → E"_s
            << QStringList{u"EP0114R0000"_s, u"AP0312R0040"_s, u"HP0121R0000"_s, u"C#0213R0000"_s};
        // Down one semitone: Bb→A, Eb→D, F→E and Bb→A, all written with "P". The chord type digits
        // stay the same.
        QTest::newRow("B flat minor down a semitone is A minor")
            << kBFlatMinor << u"-1"_s << u"Bbm → Am"_s
            << QStringList{u"AP0214R0000"_s, u"DP0214R0000"_s, u"EP0314R0000"_s, u"AP0214R0000"_s};
        // -11 is +1 modulo 12, so both the output and the key label must match the "up a semitone"
        // row.
        QTest::newRow("E flat down 11 is E with sharps too")
            << kEFlat << u"-11"_s << u"Eb → E"_s
            << QStringList{u"EP0114R0000"_s, u"AP0312R0040"_s, u"HP0121R0000"_s, u"C#0213R0000"_s};
        // A shift of zero keeps the flat spelling ("Eb", "Ab"), and the lines change only by the
        // padding chordLines shows.
        QTest::newRow("zero writes the song as it is")
            << kEFlat << u"0"_s << u"Eb → Eb"_s
            << QStringList{u"Eb0114R0000"_s, u"Ab0312R0040"_s, u"BP0121R0000"_s, u"CP0213R0000"_s};
    }
    void transposes()
    {
        QFETCH(QByteArray, song);
        QFETCH(QString, shift);
        QFETCH(QString, keys);
        QFETCH(QStringList, lines);
        const QString in = m_dir->filePath(u"song.ply"_s);
        const QString outPath = m_dir->filePath(u"moved.ply"_s);
        QFile f(in);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(song);
        f.close();

        // A successful run prints only the key change, "old → new", on standard output.
        const CommandRun r = runCommandLine({u"--transpose"_s, shift, in, u"-o"_s, outPath});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QCOMPARE(r.out.trimmed(), keys);
        QCOMPARE(chordLines(outPath), lines);
        // The header as it was: interval, first delay, capo line.
        QFile moved(outPath);
        QVERIFY(moved.open(QIODevice::ReadOnly));
        // Splitting at '\n' leaves each '\r' in place, so this also checks that the header keeps
        // its CRLF endings byte for byte.
        const QList<QByteArray> header = moved.readAll().split('\n').mid(0, 3);
        QCOMPARE(header, song.split('\n').mid(0, 3));
    }

    void refusesAndWritesNothing_data()
    {
        QTest::addColumn<QByteArray>("song");
        QTest::addColumn<QStringList>("arguments"); // SONG and OUT stand for the files
        QTest::addColumn<QString>("says");
        // The shift must be in the range -11 to 11, so both 12 and -12 are refused with that range
        // in the message.
        QTest::newRow("12 semitones") << kEFlat << QStringList{u"--transpose"_s, u"12"_s, u"SONG"_s, u"-o"_s, u"OUT"_s}
                                      << u"от -11 до 11"_s;
        QTest::newRow("-12 semitones") << kEFlat << QStringList{u"--transpose"_s, u"-12"_s, u"SONG"_s, u"-o"_s, u"OUT"_s}
                                       << u"от -11 до 11"_s;
        QTest::newRow("no number") << kEFlat << QStringList{u"--transpose"_s, u"up"_s, u"SONG"_s, u"-o"_s, u"OUT"_s}
                                   << u"«up»"_s;
        QTest::newRow("a text that is no sequence")
            << QByteArray("Yesterday, all my troubles\nseemed so far away\n")
            << QStringList{u"--transpose"_s, u"2"_s, u"SONG"_s, u"-o"_s, u"OUT"_s} << u"не последовательность"_s;
        QTest::newRow("a bad chord line")
            << QByteArray("500\r\n0\r\n0\r\nCP0114R\r\nXP0114R\r\n")
            << QStringList{u"--transpose"_s, u"2"_s, u"SONG"_s, u"-o"_s, u"OUT"_s} << u"строка 5"_s;
        // This row and "both commands" get valid songs, so the refusal comes from the arguments
        // alone.
        QTest::newRow("no output") << kEFlat << QStringList{u"--transpose"_s, u"2"_s, u"SONG"_s} << u"-o"_s;
        QTest::newRow("a missing song") << kEFlat
                                        << QStringList{u"--transpose"_s, u"2"_s, u"NOSUCH"_s, u"-o"_s, u"OUT"_s}
                                        << u"не удалось открыть"_s;
        QTest::newRow("both commands")
            << kEFlat << QStringList{u"--transpose"_s, u"2"_s, u"--suggest-capo"_s, u"SONG"_s, u"-o"_s, u"OUT"_s}
            << u"вместе"_s;
    }
    void refusesAndWritesNothing()
    {
        QFETCH(QByteArray, song);
        QFETCH(QStringList, arguments);
        QFETCH(QString, says);
        const QString in = m_dir->filePath(u"song.ply"_s);
        const QString outPath = m_dir->filePath(u"moved.ply"_s);
        QFile f(in);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(song);
        f.close();
        // The placeholders become real paths. NOSUCH names a file in the directory that is never
        // written.
        arguments.replaceInStrings(u"SONG"_s, in);
        arguments.replaceInStrings(u"NOSUCH"_s, m_dir->filePath(u"nosuch.ply"_s));
        arguments.replaceInStrings(u"OUT"_s, outPath);
        const CommandRun r = runCommandLine(arguments);
        // Every refusal here exits with status 2, prints nothing and leaves no output file.
        QCOMPARE(r.status, 2);
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
        QVERIFY(!QFile::exists(outPath));
        QVERIFY(r.out.isEmpty());
    }

    void writeFailureIsStatusOne()
    {
        const QString in = m_dir->filePath(u"song.ply"_s);
        QFile f(in);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kEFlat);
        f.close();
        // Saving into a folder that does not exist is a write failure, status 1, as opposed to
        // status 2 for bad arguments or input.
        const CommandRun r = runCommandLine({u"--transpose"_s, u"1"_s, in, u"-o"_s, m_dir->filePath(u"no/such/folder/out.ply"_s)});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(u"Не удалось сохранить"_s), qPrintable(r.err));
    }

    void suggestsCapo()
    {
        const QString in = m_dir->filePath(u"song.ply"_s);
        QFile f(in);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The song is Eb, Ab, Bb, Cm, Eb: five chord lines but four distinct chords.
        f.write("500\r\n0\r\n0\r\nEb0114R\r\nAb0114R\r\nBP0114R\r\nCP0214R\r\nEb0114R\r\n");
        f.close();
        const CommandRun r = runCommandLine({u"--suggest-capo"_s, in});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        const QStringList lines = r.out.trimmed().split(u'\n');
        // There are eight suggestions, one per capo fret. Each line has three tab-separated
        // fields: the fret, a score that must not decrease, and one shape name per distinct chord.
        QCOMPARE(lines.size(), 8);
        double previous = -1;
        QSet<int> capos;
        for (const QString &line : lines) {
            const QStringList fields = line.split(u'\t');
            QCOMPARE(fields.size(), 3);
            capos.insert(fields[0].toInt());
            QVERIFY2(fields[1].toDouble() >= previous, qPrintable(r.out));
            previous = fields[1].toDouble();
            QCOMPARE(fields[2].split(u' ').size(), 4); // E flat once, in order of first appearance
        }
        QCOMPARE(capos.size(), 8);
        // Either fret 1 or fret 3 may come first. At fret 3 each chord drops three semitones:
        // Eb→C, Ab→F, Bb→G, Cm→Am, which gives the shapes checked below.
        QVERIFY2(lines.first().startsWith(u"1\t"_s) || lines.first().startsWith(u"3\t"_s), qPrintable(r.out));
        const QString capo3 = lines.filter(QRegularExpression(u"^3\t"_s)).value(0);
        QVERIFY2(capo3.endsWith(u"\tC-форма F-форма G-форма Am-форма"_s), qPrintable(capo3));
    }

    void commandLineHandsThemOver()
    {
        // The first argument is the program's name. --data sets dataDir alongside the command and
        // does not replace it.
        const CommandLine t = parseCommandLine(
            {u"virsalon"_s, u"--data"_s, u"/d"_s, u"--transpose"_s, u"-3"_s, u"a.ply"_s, u"-o"_s, u"b.ply"_s});
        QCOMPARE(t.dataDir, std::optional<QString>(u"/d"_s));
        const auto *transpose = std::get_if<TransposeCommand>(&t.command);
        QVERIFY(transpose);
        QCOMPARE(transpose->steps, -3);
        QCOMPARE(transpose->sequence, u"a.ply"_s);
        QCOMPARE(transpose->output, u"b.ply"_s);
        const CommandLine c = parseCommandLine({u"virsalon"_s, u"--suggest-capo"_s, u"a.ply"_s});
        const auto *capo = std::get_if<SuggestCapoCommand>(&c.command);
        QVERIFY(capo);
        QCOMPARE(capo->sequence, u"a.ply"_s);
        // With no command given, the program opens its window.
        QVERIFY(std::holds_alternative<RunWindow>(parseCommandLine({u"virsalon"_s}).command));
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(TestPracticeCommands)
#include "tst_practicecommands.moc"
