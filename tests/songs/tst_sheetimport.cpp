// Chord sheets into sequences, sequences into ChordPro and back, and the
// command line that runs both. Sheets are small ones of our own.

#include "chordproexport.h"
#include "chordsymbol.h"
#include "guitar.h"
#include "namelist.h"
#include "plywriter.h"
#include "sequence.h"
#include "sheetimport.h"
#include "songcommands.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray crlf(const char *text)
{
    return QByteArray(text).replace("\n", "\r\n");
}

// The chords of a .ply as the player reads them: "letter sign type variant
// beats extra" per line, after the header "interval delay capo".
QStringList readBack(const QByteArray &ply)
{
    SequenceReader reader;
    reader.bindBytes(ply);
    PlyLine line;
    int interval = -1;
    int delay = -1;
    const int capo = readHeader(reader, line, PlayMode::Sequential, interval, delay);
    QStringList out{QStringLiteral("%1 %2 %3").arg(interval).arg(delay).arg(capo)};
    while (!reader.atEnd()) {
        reader.readLine(line);
        prepareChordLine(line, reader.lineNumber());
        const DecodedChordLine d = decodeChordLine(line, reader.lineNumber());
        if (!d.ok())
            return {*d.error};
        out.append(QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(*d.shift1 + *d.shift2)
                       .arg(guitar::recordType(*d.chordN))
                       .arg(*d.locchordN)
                       .arg(*d.beats)
                       .arg(*d.extraTime));
    }
    return out;
}

} // namespace

class TestSheetImport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void sheetToExactPly_data();
    void sheetToExactPly();
    void reportSaysLineByLine();
    void badSheetsNameTheirLine_data();
    void badSheetsNameTheirLine();
    void windows1251Text();
    void formatByExtension_data();
    void formatByExtension();
    void exportWritesGridAndDefines();
    void plyToChordProAndBack_data();
    void plyToChordProAndBack();
    void bundledSequencesRoundTrip_data();
    void bundledSequencesRoundTrip();
    void writerRefusesWhatTheReaderWouldNotRead_data();
    void writerRefusesWhatTheReaderWouldNotRead();
    void commandLineImport();
    void commandLineExport();
    void commandLineFaultWritesNothing_data();
    void commandLineFaultWritesNothing();

private:
    SongLibrary m_lib;
};

void TestSheetImport::initTestCase()
{
    m_lib = loadSongLibrary(QStringLiteral(VIRSALON_DATA_DIR));
    QVERIFY(m_lib.shortNames.size() >= 40);
}

void TestSheetImport::sheetToExactPly_data()
{
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<bool>("chordPro");
    QTest::addColumn<QByteArray>("ply");

    QTest::newRow("grid: cells are beats, dots go on")
        << QByteArray("{title: Проба}\n{capo: 2}\n{tempo: 100}\n{time: 3/4}\n{start_of_grid}\n"
                      "| Am . . | C . . | G . . | E7 . . |\n"
                      "| Am . . | Dm . E7 | Am . . | . . . |\n{end_of_grid}\n")
        << true
        << crlf("600\n0\n2\nAP0213R0000\nCP0113R0000\nGP0113R0000\nEP0313R0000\n"
                "AP0213R0000\nDP0212R0000\nEP0311R0000\nAP0216R0000\n");
    QTest::newRow("grid: labels, repeat bars and slashes")
        << QByteArray("{sog}\nIntro || Em / . . | C . . . :|  x2\n{eog}\n") << true
        << crlf("500\n0\n0\nEP0214R0000\nCP0114R0000\n");
    QTest::newRow("grid: a chord longer than nine beats takes two lines")
        << QByteArray("{start_of_grid}\n| C . . . | . . . . | . . . . | G . . . |\n{end_of_grid}\n") << true
        << crlf("500\n0\n0\nCP0119R0000\nCP0113R0000\nGP0114R0000\n");
    QTest::newRow("grid: N.C. first is the first delay")
        << QByteArray("{tempo: 120}\n{start_of_grid}\n| N.C. . . . | A . . . |\n{end_of_grid}\n") << true
        << crlf("500\n2000\n0\nAP0114R0000\n");
    QTest::newRow("lyrics: one bar per chord, time changes the bar")
        << QByteArray("{title: Lyrics}\n{time: 4/4}\n[Am]Первая строка [F]текста\n[C]Вторая [G]строка\n"
                      "{time: 2/4}\n[E7]Коротко [*тихо]\n")
        << true << crlf("500\n0\n0\nAP0214R0000\nFP0114R0000\nCP0114R0000\nGP0114R0000\nEP0312R0000\n");
    QTest::newRow("lyrics: a grid says otherwise")
        << QByteArray("[Am]слова [Dm]слова\n{start_of_grid}\n| F . . . |\n{end_of_grid}\n") << true
        << crlf("500\n0\n0\nFP0114R0000\n");
    QTest::newRow("lyrics: CR LF line ends and a byte-order mark")
        << QByteArray("\xEF\xBB\xBF{tempo: 75}\r\n[D]раз [A/C#]два\r\n") << true
        << crlf("800\n0\n0\nDP0114R0000\nAP0114R0000\n");
    QTest::newRow("plain: chord lines over lyrics")
        << QByteArray("Am   F    C   G\nСлова песни идут тут\n\nBb/D  H7  N.C.\nещё слова\n") << false
        << crlf("500\n0\n0\nAP0214R0000\nFP0114R0000\nCP0114R0000\nGP0114R0000\nBP0114R0000\nHP0318R0000\n");
    QTest::newRow("plain: a lyric line with one chord-like word stays lyrics")
        << QByteArray("G  D\nA song about Em and G\n") << false << crlf("500\n0\n0\nGP0114R0000\nDP0114R0000\n");
    QTest::newRow("nearest simpler types")
        << QByteArray("[C7b9#11]a [Am7b9/G]b [Cmaj11]c\n") << true
        << crlf("500\n0\n0\nCP0314R0000\nAP0514R0000\nCP1014R0000\n");
}

void TestSheetImport::sheetToExactPly()
{
    QFETCH(QByteArray, sheet);
    QFETCH(bool, chordPro);
    QFETCH(QByteArray, ply);
    const SheetImport result =
        importSheet(sheet, chordPro ? SheetFormat::ChordPro : SheetFormat::Plain, ChordMapper(m_lib.shortNames));
    const QByteArray written = writePly(result.sequence);
    QCOMPARE(written, ply);
    // The player's own reader takes it, and reads what was meant.
    QCOMPARE(readPly(written), result.sequence);
    QCOMPARE(readBack(written).size(), static_cast<qsizetype>(result.sequence.chords.size() + 1));
}

void TestSheetImport::reportSaysLineByLine()
{
    const QByteArray sheet = "{title: R}\n[Am]a [Am]b\n[C7b9#11]c [Am/G]d\n[N.C.]e [Am/G]f\n";
    const SheetImport r = importSheet(sheet, SheetFormat::ChordPro, ChordMapper(m_lib.shortNames));
    QCOMPARE(r.title, QStringLiteral("R"));
    const QStringList expected = {
        QStringLiteral("строка 2: Am → A m (тип 2)"),
        QStringLiteral("строка 3: C7b9#11 → C 7 (тип 3): такого типа в библиотеке нет, взят ближайший проще"),
        QStringLiteral("строка 3: Am/G → A m (тип 2): бас G не показывается"),
        QStringLiteral("строка 4: N.C. — без аккорда, время отдано аккорду перед ним"),
        QStringLiteral("строка 4: Am/G → A m (тип 2): бас G не показывается"),
        QStringLiteral("аккордов: 5, строк последовательности: 5, интервал 500 мс, каподастр 0"),
    };
    QCOMPARE(r.report, expected);
    // N.C. lengthened the chord before it.
    QCOMPARE(r.sequence.chords[3].beats, 8);
}

void TestSheetImport::badSheetsNameTheirLine_data()
{
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<bool>("chordPro");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("message");

    QTest::newRow("a bracket that names no chord")
        << QByteArray("[Am]la\n[Xyz]la\n") << true << 2 << QStringLiteral("Строка 2: «Xyz» — не аккорд");
    QTest::newRow("tempo not a number") << QByteArray("{title: a}\n{tempo: fast}\n[C]x\n") << true << 2
                                        << QStringLiteral("Строка 2: темп «fast»");
    QTest::newRow("capo beyond the selector") << QByteArray("{capo: 9}\n[C]x\n") << true << 1
                                              << QStringLiteral("Строка 1: каподастр «9»");
    QTest::newRow("time of no beats") << QByteArray("[C]x\n{time: 0/4}\n") << true << 2
                                      << QStringLiteral("Строка 2: размер «0»");
    QTest::newRow("directive left open") << QByteArray("[C]x\n\n{title: x\n") << true << 3
                                         << QStringLiteral("Строка 3: директива не закрыта");
    QTest::newRow("chord bracket left open") << QByteArray("[C]x\n[Am la\n") << true << 2
                                             << QStringLiteral("Строка 2: скобка «[» не закрыта");
    QTest::newRow("grid starts with a dot") << QByteArray("{start_of_grid}\n| . C . . |\n{end_of_grid}\n") << true
                                            << 2 << QStringLiteral("Строка 2: доля продолжает аккорд");
    QTest::newRow("two chords in one cell") << QByteArray("{start_of_grid}\n| C~G . . . |\n{end_of_grid}\n")
                                            << true << 2 << QStringLiteral("Строка 2: клетка «C~G»");
    QTest::newRow("a grid cell that names no chord")
        << QByteArray("{start_of_grid}\n| C . . . |\n| Q . . . |\n{end_of_grid}\n") << true << 3
        << QStringLiteral("Строка 3: «Q» — не аккорд");
    QTest::newRow("timings that do not match the chords")
        << QByteArray("{x_virsalon_chords: 1.4.0}\n[C]a [G]b\n") << true << 1 << QStringLiteral("Строка 1: времён 1, а аккордов 2");
    QTest::newRow("extra time off the 10 ms steps")
        << QByteArray("[C]a\n{x_virsalon_chords: 1.4.5}\n") << true << 2 << QStringLiteral("Строка 2: добавочное время 5");
    QTest::newRow("no chord at all") << QByteArray("{title: Пусто}\nслова\n") << true << 0
                                     << QStringLiteral("В тексте нет ни одного аккорда");
    QTest::newRow("plain text of lyrics only") << QByteArray("слова\nи ещё слова\n") << false << 0
                                               << QStringLiteral("В тексте нет ни одного аккорда");
}

void TestSheetImport::badSheetsNameTheirLine()
{
    QFETCH(QByteArray, sheet);
    QFETCH(bool, chordPro);
    QFETCH(int, line);
    QFETCH(QString, message);
    try {
        importSheet(sheet, chordPro ? SheetFormat::ChordPro : SheetFormat::Plain, ChordMapper(m_lib.shortNames));
        QFAIL("imported");
    } catch (const SheetImportError &e) {
        QCOMPARE(e.line(), line);
        QVERIFY2(e.message().startsWith(message), qPrintable(e.message()));
    }
}

void TestSheetImport::windows1251Text()
{
    // "Слова" in Windows-1251 is not valid UTF-8.
    const QByteArray sheet = QByteArray("Em  C\n") + QByteArray("\xD1\xEB\xEE\xE2\xE0\n") + "[x]\n";
    QCOMPARE(decodeSheetText(QByteArray("\xD1\xEB\xEE\xE2\xE0")), QStringLiteral("Слова"));
    QCOMPARE(decodeSheetText(QByteArray("Слова")), QStringLiteral("Слова"));
    const SheetImport r = importSheet(sheet, SheetFormat::Plain, ChordMapper(m_lib.shortNames));
    QCOMPARE(writePly(r.sequence), crlf("500\n0\n0\nEP0214R0000\nCP0114R0000\n"));
}

void TestSheetImport::formatByExtension_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("chordPro");
    for (const char *p : {"a.cho", "b.CHOPRO", "dir.x/c.chordpro", "d.pro"})
        QTest::newRow(p) << QString::fromLatin1(p) << true;
    for (const char *p : {"a.txt", "b", "cho/c.text"})
        QTest::newRow(p) << QString::fromLatin1(p) << false;
}

void TestSheetImport::formatByExtension()
{
    QFETCH(QString, path);
    QFETCH(bool, chordPro);
    QCOMPARE(sheetFormatForPath(path) == SheetFormat::ChordPro, chordPro);
}

void TestSheetImport::exportWritesGridAndDefines()
{
    PlySequence seq;
    seq.interval = 600;
    seq.firstDelay = 1234;
    seq.capo = 2;
    // A minor twice (the same fingering), C, G at its second variant, then E7
    // held a beat and 120 ms.
    seq.chords = {{'A', 0, 2, 1, 3, 0}, {'C', 0, 1, 1, 3, 0}, {'A', 0, 2, 1, 2, 0},
                  {'G', 0, 1, 2, 4, 0}, {'E', 0, 3, 1, 1, 120}};
    const QString cho = QString::fromUtf8(exportChordPro(seq, QStringLiteral("Песня"), m_lib.shortNames, m_lib.shapes));
    const QStringList lines = cho.split(QLatin1Char('\n'));
    QCOMPARE(lines.mid(0, 4), QStringList({QStringLiteral("{title: Песня}"), QStringLiteral("{capo: 2}"),
                                           QStringLiteral("{tempo: 100}"), QStringLiteral("{time: 3/4}")}));
    // One define per distinct fingering; A minor open at variant 1.
    QCOMPARE(lines.filter(QStringLiteral("{define: Am ")),
             QStringList{QStringLiteral("{define: Am base-fret 1 frets x 0 2 2 1 0}")});
    QCOMPARE(lines.filter(QStringLiteral("{define:")).size(), 4);
    QVERIFY(lines.contains(QStringLiteral("{x_virsalon_timing: 600 1234}")));
    QVERIFY(lines.contains(QStringLiteral("{x_virsalon_chords: 1.3.0 1.3.0 1.2.0 2.4.0 1.1.120}")));
    const qsizetype grid = lines.indexOf(QStringLiteral("{start_of_grid}"));
    QVERIFY(grid > 0);
    // Three beats to the bar, as most chords have; four bars to a line.
    QCOMPARE(lines[grid + 1], QStringLiteral("| Am . . | C . . | Am . G | . . . |"));
    QCOMPARE(lines[grid + 2], QStringLiteral("| E7 |"));
    QCOMPARE(lines[grid + 3], QStringLiteral("{end_of_grid}"));
}

void TestSheetImport::plyToChordProAndBack_data()
{
    QTest::addColumn<QByteArray>("ply");
    QTest::addColumn<QString>("title");
    QTest::newRow("imported sheet") << crlf("600\n0\n2\nAP0213R0000\nCP0113R0000\nGP0113R0000\nEP0313R0000\n") << "a";
    QTest::newRow("tapped: extra times, zero beats, first delay")
        << crlf("487\n1234\n0\nEP0213R0120\nCP0110R0330\nGP0129R0000\nGP0112R9990\nDP0114R0010\n") << "b";
    QTest::newRow("every accidental the importer writes")
        << crlf("500\n0\n0\nC+0111R0000\nD-0111R0000\nH#0111R0000\nH+0111R0000\nBb0111R0000\nBP0111R0000\n") << "c";
    QTest::newRow("interval of 48 ms, a tempo of 1250") << crlf("48\n0\n0\nCP0114R0000\n") << "e";
    QTest::newRow("interval over two minutes, no tempo") << crlf("200000\n0\n0\nCP0114R0000\n") << "f";
    QTest::newRow("variants and rarer types")
        << crlf("500\n0\n7\nF#2914R0000\nEb4238R0000\nAP3334R0000\nGP1724R0000\n") << "d";
}

void TestSheetImport::plyToChordProAndBack()
{
    QFETCH(QByteArray, ply);
    QFETCH(QString, title);
    const QByteArray cho = exportChordPro(readPly(ply), title, m_lib.shortNames, m_lib.shapes);
    const SheetImport back = importSheet(cho, SheetFormat::ChordPro, ChordMapper(m_lib.shortNames));
    QCOMPARE(back.title, title);
    QCOMPARE(writePly(back.sequence), ply);
}

void TestSheetImport::bundledSequencesRoundTrip_data()
{
    QTest::addColumn<QString>("name");
    for (const char *n : {"01.ply", "blues.ply", "shapes.ply", "waltz-capo2.ply"})
        QTest::newRow(n) << QString::fromLatin1(n);
}

void TestSheetImport::bundledSequencesRoundTrip()
{
    QFETCH(QString, name);
    QFile f(QStringLiteral(VIRSALON_DATA_DIR "/") + name);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray original = f.readAll();
    const PlySequence seq = readPly(original);
    // Written in the canonical form, the file reads as the original does.
    QCOMPARE(readBack(writePly(seq)), readBack(original));
    const QByteArray cho = exportChordPro(seq, name, m_lib.shortNames, m_lib.shapes);
    const SheetImport back = importSheet(cho, SheetFormat::ChordPro, ChordMapper(m_lib.shortNames));
    QCOMPARE(readBack(writePly(back.sequence)), readBack(original));
}

void TestSheetImport::writerRefusesWhatTheReaderWouldNotRead_data()
{
    QTest::addColumn<PlyChord>("chord");
    QTest::newRow("type 0") << PlyChord{'C', 0, 0, 1, 1, 0};
    QTest::newRow("type 100") << PlyChord{'C', 0, 100, 1, 1, 0};
    QTest::newRow("variant 9") << PlyChord{'C', 0, 1, 9, 1, 0};
    QTest::newRow("ten beats") << PlyChord{'C', 0, 1, 1, 10, 0};
    QTest::newRow("extra time off the steps") << PlyChord{'C', 0, 1, 1, 1, 125};
    QTest::newRow("extra time beyond four digits") << PlyChord{'C', 0, 1, 1, 1, 10000};
    QTest::newRow("negative extra time") << PlyChord{'C', 0, 1, 1, 1, -10};
    QTest::newRow("no note letter") << PlyChord{'X', 0, 1, 1, 1, 0};
    QTest::newRow("three sharps") << PlyChord{'C', 3, 1, 1, 1, 0};
}

void TestSheetImport::writerRefusesWhatTheReaderWouldNotRead()
{
    QFETCH(PlyChord, chord);
    PlySequence seq;
    seq.chords = {chord};
    QVERIFY_THROWS_EXCEPTION(AppError, writePly(seq));
}

void TestSheetImport::commandLineImport()
{
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    {
        QFile sheet(QStringLiteral("song.cho"));
        QVERIFY(sheet.open(QIODevice::WriteOnly));
        sheet.write("{tempo: 120}\n[Am]раз [C/G]два\n");
    }
    QString outText;
    QString errText;
    QTextStream out(&outText);
    QTextStream err(&errText);
    const auto status = runSongCommand({QStringLiteral("--import"), QStringLiteral("song.cho"), QStringLiteral("-o"),
                                        QStringLiteral("song.ply")},
                                       QStringLiteral(VIRSALON_DATA_DIR), out, err);
    QFile ply(QStringLiteral("song.ply"));
    const bool opened = ply.open(QIODevice::ReadOnly);
    const QByteArray bytes = ply.readAll();
    QDir::setCurrent(previous);
    QCOMPARE(status, std::optional<int>(0));
    QVERIFY(opened);
    QCOMPARE(bytes, crlf("500\n0\n0\nAP0214R0000\nCP0114R0000\n"));
    QCOMPARE(errText, QString());
    QCOMPARE(outText, QStringLiteral("строка 2: Am → A m (тип 2)\n"
                                     "строка 2: C/G → C maj (тип 1): бас G не показывается\n"
                                     "аккордов: 2, строк последовательности: 2, интервал 500 мс, каподастр 0\n"
                                     "записано: song.ply\n"));
}

void TestSheetImport::commandLineExport()
{
    QTemporaryDir dir;
    const QString ply = dir.filePath(QStringLiteral("s.ply"));
    const QString cho = dir.filePath(QStringLiteral("s.cho"));
    {
        QFile f(ply);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(crlf("500\n250\n0\nGP0114R\nEP0214R\n"));
    }
    QString outText;
    QString errText;
    QTextStream out(&outText);
    QTextStream err(&errText);
    const auto status = runSongCommand({QStringLiteral("--export"), ply, QStringLiteral("-o"), cho},
                                       QStringLiteral(VIRSALON_DATA_DIR), out, err);
    QCOMPARE(status, std::optional<int>(0));
    QFile f(cho);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray sheet = f.readAll();
    QVERIFY(sheet.startsWith("{title: s}\n{tempo: 120}\n{time: 4/4}\n{define: G "));
    QVERIFY(sheet.contains("| G . . . | Em . . . |\n"));
    QCOMPARE(outText, QStringLiteral("записано: ") + cho + QLatin1Char('\n'));
}

void TestSheetImport::commandLineFaultWritesNothing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");

    QTest::newRow("sheet with a bad chord")
        << QStringList{QStringLiteral("--import"), QStringLiteral("in.cho"), QStringLiteral("-o"), QStringLiteral("out")}
        << QByteArray("[C]a\n\n[Hm7]b [Zz]c\n") << 1 << QStringLiteral("in.cho:3: Строка 3: «Zz» — не аккорд");
    QTest::newRow("sequence with a bad line")
        << QStringList{QStringLiteral("--export"), QStringLiteral("in.cho"), QStringLiteral("-o"), QStringLiteral("out")}
        << crlf("500\n0\n0\nCP0114R\nCP0194R\n") << 1
        << QStringLiteral("in.cho:5: Строка 5 последовательности: номер варианта 9");
    QTest::newRow("input missing")
        << QStringList{QStringLiteral("--import"), QStringLiteral("none.cho"), QStringLiteral("-o"), QStringLiteral("out")}
        << QByteArray() << 1 << QStringLiteral("Cannot open file none.cho");
    QTest::newRow("no output named") << QStringList{QStringLiteral("--import"), QStringLiteral("in.cho")}
                                     << QByteArray("[C]a\n") << 2 << QStringLiteral("Использование:");
    QTest::newRow("both commands")
        << QStringList{QStringLiteral("--import"), QStringLiteral("in.cho"), QStringLiteral("--export"),
                       QStringLiteral("in.cho"), QStringLiteral("-o"), QStringLiteral("out")}
        << QByteArray("[C]a\n") << 2 << QStringLiteral("Использование:");
    QTest::newRow("an unknown option")
        << QStringList{QStringLiteral("--import"), QStringLiteral("in.cho"), QStringLiteral("-x"), QStringLiteral("out")}
        << QByteArray("[C]a\n") << 2 << QStringLiteral("Использование:");
}

void TestSheetImport::commandLineFaultWritesNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(int, status);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    if (!input.isEmpty()) {
        QFile f(QStringLiteral("in.cho"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(input);
    }
    QString outText;
    QString errText;
    QTextStream out(&outText);
    QTextStream err(&errText);
    const auto got = runSongCommand(arguments, QStringLiteral(VIRSALON_DATA_DIR), out, err);
    const bool written = QFile::exists(QStringLiteral("out"));
    QDir::setCurrent(previous);
    QCOMPARE(got, std::optional<int>(status));
    QVERIFY2(errText.startsWith(error), qPrintable(errText));
    QVERIFY(!written);
    QCOMPARE(outText, QString());
}

QTEST_GUILESS_MAIN(TestSheetImport)
#include "tst_sheetimport.moc"
