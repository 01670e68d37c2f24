// Chord sheets into sequences, sequences into ChordPro and back, and the
// command line that runs both. Sheets are small ones of our own.

#include "chordproexport.h"
#include "chordsymbol.h"
#include "commandline.h"
#include "guitar.h"
#include "namelist.h"
#include "plywriter.h"
#include "sequence.h"
#include "sheetimport.h"
#include "songcommands.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Every LF becomes CR LF, so the expected .ply bytes can be written with bare "\n" and still match
// writePly's output byte for byte. A text that already held "\r\n" would come out as "\r\r\n", so
// every caller passes bare LF.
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
    // readHeader takes the three header lines, fills interval and delay through its reference
    // parameters and returns the capo. The -1 starting values are kept only if it leaves them
    // unset.
    const int capo = readHeader(reader, line, PlayMode::Sequential, interval, delay);
    // The header becomes the first entry, so the list always holds one entry more than the chords
    // read. sheetToExactPly checks exactly that count.
    QStringList out{QStringLiteral("%1 %2 %3").arg(interval).arg(delay).arg(capo)};
    while (!reader.atEnd()) {
        reader.readLine(line);
        // Each chord line is prepared and then decoded with the reader's current line number, so
        // any decode error names the line it came from.
        prepareChordLine(line, reader.lineNumber());
        const DecodedChordLine d = decodeChordLine(line, reader.lineNumber());
        // On the first failing line the whole result is just the error text. A comparison against
        // a good file then fails and shows that message instead of a partial list.
        if (!d.ok())
            return {*d.error};
        // The two shift fields are summed and the chord number goes through guitar::recordType, so
        // two files are compared on these derived values rather than on their raw characters.
        // bundledSequencesRoundTrip relies on this to compare a rewritten file with the bundled
        // original.
        out.append(QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(*d.shift1 + *d.shift2)
                       .arg(guitar::recordType(*d.chordN))
                       .arg(*d.locchordN)
                       .arg(*d.beats)
                       .arg(*d.extraTime));
    }
    return out;
}

// Returns an empty array when the file cannot be opened. A missing .err or .ply therefore reads as
// empty, and sheetsOfOurOwn tells the two kinds of fixture apart by that.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The sheets of our own under fixtures/, each named after what it shows.
QStringList fixtureSheets()
{
    QStringList out;
    // VIRSALON_FIXTURES_DIR comes from the build. The iterator lists plain files of that one
    // directory, without going into subdirectories.
    QDirIterator it(QStringLiteral(VIRSALON_FIXTURES_DIR), QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        // Files ending in .ply or .err are the expected results. Every other file counts as a
        // sheet, whatever its extension, so .txt and .cho sheets are both picked up.
        if (!path.endsWith(QStringLiteral(".ply")) && !path.endsWith(QStringLiteral(".err")))
            out.append(path);
    }
    // QDirIterator gives no fixed order, so the list is sorted to keep the data rows in the same
    // order from run to run.
    out.sort();
    return out;
}

// completeBaseName drops only the last suffix, so "a.b.txt" with ".err" gives "a.b.err" in the
// same directory.
QString sibling(const QString &path, const char *suffix)
{
    const QFileInfo info(path);
    return info.dir().filePath(info.completeBaseName() + QLatin1String(suffix));
}

// The song commands as the program runs them: read by the command line, then
// run; a mistake in the arguments is status 2 with its message on err.
std::optional<int> runSongLine(const QStringList &arguments, const QString &libraryDir, QTextStream &out,
                               QTextStream &err)
{
    // The program name is put in front as the first argument, because parseCommandLine is handed
    // the arguments as the program itself receives them.
    const CommandLine line = parseCommandLine(QStringList{QStringLiteral("virsalon")} + arguments);
    // A usage mistake runs nothing. The message goes to err after the "virsalon: " prefix and the
    // status is 2, which commandLineFaultWritesNothing and commandLineSheetOptions expect.
    if (const auto *e = std::get_if<UsageError>(&line.command)) {
        err << QStringLiteral("virsalon: ") << e->message << Qt::endl;
        return 2;
    }
    // An import or an export runs against the library in libraryDir and returns that command's own
    // status.
    if (const auto *c = std::get_if<ImportCommand>(&line.command))
        return runImportCommand(*c, libraryDir, out, err);
    if (const auto *c = std::get_if<ExportCommand>(&line.command))
        return runExportCommand(*c, libraryDir, out, err);
    // Any other parsed command returns nullopt, so a test expecting a status fails on the
    // comparison.
    return std::nullopt;
}

} // namespace

// Qt Test cases for sheet import, ChordPro export and the command line. Each slot ending in _data
// fills the rows for the slot of the same name without it. All of them share one song library,
// which initTestCase loads before any of them runs.
class TestSheetImport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void sheetToExactPly_data();
    void sheetToExactPly();
    void reportSaysLineByLine();
    void reportSaysEverySimplification_data();
    void reportSaysEverySimplification();
    void badSheetsNameTheirLine_data();
    void badSheetsNameTheirLine();
    void windows1251Text();
    void formatByExtension_data();
    void formatByExtension();
    void formatByContent_data();
    void formatByContent();
    void sheetsOfOurOwn_data();
    void sheetsOfOurOwn();
    void reportSaysWhatHoldsForTheSheet_data();
    void reportSaysWhatHoldsForTheSheet();
    void namingGivenOverridesTheGuess_data();
    void namingGivenOverridesTheGuess();
    void oneSongOfSeveral();
    void exportLinesStayShort();
    void exportWritesGridAndDefines();
    void plyToChordProAndBack_data();
    void plyToChordProAndBack();
    void bundledSequencesRoundTrip_data();
    void bundledSequencesRoundTrip();
    void writerRefusesWhatTheReaderWouldNotRead_data();
    void writerRefusesWhatTheReaderWouldNotRead();
    void commandLineImport_data();
    void commandLineImport();
    void commandLineExport();
    void commandLineFaultWritesNothing_data();
    void commandLineFaultWritesNothing();
    void commandLineSheetOptions_data();
    void commandLineSheetOptions();

private:
    // The library's short chord names and shapes. Every ChordMapper and exportChordPro call below
    // takes them from here.
    SongLibrary m_lib;
};

void TestSheetImport::initTestCase()
{
    // VIRSALON_DATA_DIR is set by the build and also holds the bundled .ply files used in
    // bundledSequencesRoundTrip.
    m_lib = loadSongLibrary(QStringLiteral(VIRSALON_DATA_DIR));
    // At least 40 short names are required. The type numbers in the expected .ply bytes depend on
    // the library, so a wrong or empty data directory stops the run here rather than failing every
    // row.
    QVERIFY(m_lib.shortNames.size() >= 40);
}

// Each row gives a sheet, whether it is read as ChordPro or plain, and the exact .ply bytes
// expected. The header is interval in ms, first delay and capo, then one chord per line. From the
// tempo rows, 100 gives 600, 120 gives 500 and 75 gives 800; with no tempo the interval is 500.
void TestSheetImport::sheetToExactPly_data()
{
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<bool>("chordPro");
    QTest::addColumn<QByteArray>("ply");

    // In 3/4 every cell is one beat and a dot continues the chord. "Dm . E7" gives Dm two beats
    // and E7 one, and the closing "Am . . | . . ." gives Am six beats.
    QTest::newRow("grid: cells are beats, dots go on")
        << QByteArray("{title: Проба}\n{capo: 2}\n{tempo: 100}\n{time: 3/4}\n{start_of_grid}\n"
                      "| Am . . | C . . | G . . | E7 . . |\n"
                      "| Am . . | Dm . E7 | Am . . | . . . |\n{end_of_grid}\n")
        << true
        << crlf("600\n0\n2\nAP0213R0000\nCP0113R0000\nGP0113R0000\nEP0313R0000\n"
                "AP0213R0000\nDP0212R0000\nEP0311R0000\nAP0216R0000\n");
    // A label before the first bar is skipped. A slash counts as a beat like a dot, and "x2" after
    // ":|" plays the bars twice, so Em C appears twice.
    QTest::newRow("grid: a label, slashes, and x2 after a repeat bar")
        << QByteArray("{sog}\nIntro || Em / . . | C . . . :|  x2\n{eog}\n") << true
        << crlf("500\n0\n0\nEP0214R0000\nCP0114R0000\nEP0214R0000\nCP0114R0000\n");
    // At tempo 120 a beat is 500 ms. "C~G" splits the first beat, giving each chord 0 beats and
    // 250 ms of extra time, and G keeps the three dots that follow.
    QTest::newRow("grid: two chords share a beat in extra time")
        << QByteArray("{tempo: 120}\n{start_of_grid}\n| C~G . . . |\n{end_of_grid}\n") << true
        << crlf("500\n0\n0\nCP0110R0250\nGP0113R0250\n");
    // Each ":|" here has no "|:" before it. The first repeats from the start of the grid, and the
    // second repeats only from the bar after the first repeat, so the result is C C G G and not C
    // G C G.
    QTest::newRow("grid: a repeat bar without a start goes back to the one before")
        << QByteArray("{start_of_grid}\n| C . . . :|\n| G . . . :|\n{end_of_grid}\n") << true
        << crlf("500\n0\n0\nCP0114R0000\nCP0114R0000\nGP0114R0000\nGP0114R0000\n");
    QTest::newRow("grid: %% repeats two bars")
        << QByteArray("{start_of_grid}\n| C . . . | G . . . | %% |\n{end_of_grid}\n") << true
        << crlf("500\n0\n0\nCP0114R0000\nGP0114R0000\nCP0114R0000\nGP0114R0000\n");
    // The chord runs for 12 beats, but a .ply line holds at most nine (writerRefuses rejects ten).
    // It is written as a line of 9 beats followed by a line of 3.
    QTest::newRow("grid: a chord longer than nine beats takes two lines")
        << QByteArray("{start_of_grid}\n| C . . . | . . . . | . . . . | G . . . |\n{end_of_grid}\n") << true
        << crlf("500\n0\n0\nCP0119R0000\nCP0113R0000\nGP0114R0000\n");
    // A leading N.C. of four beats at 500 ms plays nothing, so it becomes the header's first delay
    // of 2000 ms instead of a chord line.
    QTest::newRow("grid: N.C. first is the first delay")
        << QByteArray("{tempo: 120}\n{start_of_grid}\n| N.C. . . . | A . . . |\n{end_of_grid}\n") << true
        << crlf("500\n2000\n0\nAP0114R0000\n");
    // Without a grid, each bracketed chord is one bar of the current time. After {time: 2/4}, E7
    // gets 2 beats, and "[*тихо]" adds no chord.
    QTest::newRow("lyrics: one bar per chord, time changes the bar")
        << QByteArray("{title: Lyrics}\n{time: 4/4}\n[Am]Первая строка [F]текста\n[C]Вторая [G]строка\n"
                      "{time: 2/4}\n[E7]Коротко [*тихо]\n")
        << true << crlf("500\n0\n0\nAP0214R0000\nFP0114R0000\nCP0114R0000\nGP0114R0000\nEP0312R0000\n");
    // When a sheet has a grid, only the grid's chords are taken and the chords in the lyrics are
    // dropped.
    QTest::newRow("lyrics: a grid says otherwise")
        << QByteArray("[Am]слова [Dm]слова\n{start_of_grid}\n| F . . . |\n{end_of_grid}\n") << true
        << crlf("500\n0\n0\nFP0114R0000\n");
    // A UTF-8 byte-order mark and CR LF line ends are accepted. Tempo 75 gives an interval of 800
    // ms, and A/C# plays as A.
    QTest::newRow("lyrics: CR LF line ends and a byte-order mark")
        << QByteArray("\xEF\xBB\xBF{tempo: 75}\r\n[D]раз [A/C#]два\r\n") << true
        << crlf("800\n0\n0\nDP0114R0000\nAP0114R0000\n");
    // A line counts as chords only if all its words are chords, so the lyric lines below are
    // skipped. The N.C. after H7 lengthens it to 8 beats (HP0318) instead of adding a line.
    QTest::newRow("plain: chord lines over lyrics")
        << QByteArray("Am   F    C   G\nСлова песни идут тут\n\nBb/D  H7  N.C.\nещё слова\n") << false
        << crlf("500\n0\n0\nAP0214R0000\nFP0114R0000\nCP0114R0000\nGP0114R0000\nBP0114R0000\nHP0318R0000\n");
    // A word line with one or two chord-like words among other words is read as lyrics, not as
    // chords.
    QTest::newRow("plain: a lyric line with one chord-like word stays lyrics")
        << QByteArray("G  D\nA song about Em and G\n") << false << crlf("500\n0\n0\nGP0114R0000\nDP0114R0000\n");
    QTest::newRow("plain: a label with lyrics after it stays lyrics")
        << QByteArray("Припев: А я иду домой\nAm\n") << false << crlf("500\n0\n0\nAP0214R0000\n");
    QTest::newRow("plain: chords in square brackets over lyrics")
        << QByteArray("[Куплет]\n[Am]   [F]\nслова\n") << false << crlf("500\n0\n0\nAP0214R0000\nFP0114R0000\n");
    QTest::newRow("plain: bar lines glued to chords share each bar")
        << QByteArray("|Am|F|C G|\n") << false
        << crlf("500\n0\n0\nAP0214R0000\nFP0114R0000\nCP0112R0000\nGP0112R0000\n");
    // Three chords share a 4/4 bar as 2 + 1 + 1 beats, with the first chord taking the extra beat.
    QTest::newRow("plain: three chords in a bar, the first takes the odd beat")
        << QByteArray("| Am F C |\n") << false << crlf("500\n0\n0\nAP0212R0000\nFP0111R0000\nCP0111R0000\n");
    // Six chords share four beats of 500 ms, 2000 ms in all. 2000 / 6 is about 333 ms, which
    // becomes 330 because extra time goes in 10 ms steps, so each chord has 0 beats and 330 ms.
    QTest::newRow("plain: more chords than beats share them in extra time")
        << QByteArray("| C D E F G A |\n") << false
        << crlf("500\n0\n0\nCP0110R0330\nDP0110R0330\nEP0110R0330\nFP0110R0330\nGP0110R0330\nAP0110R0330\n");
    QTest::newRow("plain: repeat bars")
        << QByteArray("|: Am | F :|\n") << false
        << crlf("500\n0\n0\nAP0214R0000\nFP0114R0000\nAP0214R0000\nFP0114R0000\n");
    QTest::newRow("plain: \"2 раза\" repeats the line")
        << QByteArray("Am F 2 раза\n") << false
        << crlf("500\n0\n0\nAP0214R0000\nFP0114R0000\nAP0214R0000\nFP0114R0000\n");
    // "x 3" and "(х 2)" also work when split into two words. The second uses a Cyrillic "х" and
    // still counts as a repeat.
    QTest::newRow("plain: \"x 3\" and \"(x 2)\" in two words")
        << QByteArray("Am x 3\nC (х 2)\n") << false
        << crlf("500\n0\n0\nAP0214R0000\nAP0214R0000\nAP0214R0000\nCP0114R0000\nCP0114R0000\n");
    QTest::newRow("plain: a chord in parentheses is played")
        << QByteArray("G D H7 (H7)\n") << false
        << crlf("500\n0\n0\nGP0114R0000\nDP0114R0000\nHP0314R0000\nHP0314R0000\n");
    // The words "Вступление:" and the slashes around the chords are dropped. E/H plays as E, with
    // the German H as its bass.
    QTest::newRow("plain: a labelled intro between slashes, its bass in German")
        << QByteArray("Вступление: /C E/H Am G/\n") << false
        << crlf("500\n0\n0\nCP0114R0000\nEP0114R0000\nAP0214R0000\nGP0114R0000\n");
    // Each "/" adds a beat to the chord before it. Gm gets 1 beat and F gets 3, filling the 4/4
    // bar.
    QTest::newRow("plain: rhythm slashes in a bar give a beat each")
        << QByteArray("| Gm F / / | C |\n") << false << crlf("500\n0\n0\nGP0211R0000\nFP0113R0000\nCP0114R0000\n");
    QTest::newRow("plain: German B# is the program's H, B#/D too")
        << QByteArray("H7 B# B#/D\n") << false << crlf("500\n0\n0\nHP0314R0000\nHP0114R0000\nHP0114R0000\n");
    QTest::newRow("plain: tuning, key and capo lines are no chord lines")
        << QByteArray("Tuning: E A D G B E\nТональность: Am\nCapo: 2\nAm F\n") << false
        << crlf("500\n0\n0\nAP0214R0000\nFP0114R0000\n");
    QTest::newRow("plain: a tab is no chord line")
        << QByteArray("Am\ne|---0---|\nB|---1---|\nG|--2--|\n") << false << crlf("500\n0\n0\nAP0214R0000\n");
    QTest::newRow("chordpro: a chord line without brackets")
        << QByteArray("{title: x}\nIntro: Am G\n[C]слова\n") << true
        << crlf("500\n0\n0\nAP0214R0000\nGP0114R0000\nCP0114R0000\n");
    QTest::newRow("chordpro: a tab is passed over")
        << QByteArray("{sot}\nAm F C G\nE|---0---|\n{eot}\n[C]x\n") << true << crlf("500\n0\n0\nCP0114R0000\n");
    // The first transpose shifts by 1, so C becomes C#. The nested "2f" adds 2 more, giving D#,
    // and the bare {transpose} closes only the inner one, so C becomes C# again.
    QTest::newRow("chordpro: a transposition with its letter for flats, nested in one without")
        << QByteArray("{transpose: 1}\n[C]a\n{transpose: 2f}\n[C]b\n{transpose}\n[C]c\n") << true
        << crlf("500\n0\n0\nC#0114R0000\nD#0114R0000\nC#0114R0000\n");
    // {chorus} repeats the chords of the last chorus block, here C G, after the verse's Am.
    QTest::newRow("chordpro: {chorus} plays the last chorus again")
        << QByteArray("{soc}\n[C]при[G]пев\n{eoc}\n[Am]куплет\n{chorus}\n") << true
        << crlf("500\n0\n0\nCP0114R0000\nGP0114R0000\nAP0214R0000\nCP0114R0000\nGP0114R0000\n");
    QTest::newRow("chordpro: {chorus} with no chorus before it plays nothing")
        << QByteArray("{chorus}\n[Am]куплет\n") << true << crlf("500\n0\n0\nAP0214R0000\n");
    // Blocks and comments marked for another instrument, or marked "!guitar", are skipped. The
    // selector is matched regardless of case, so "GUITAR" is kept.
    QTest::newRow("chordpro: selectors, a negation written before, comments for another instrument")
        << QByteArray("{c-ukulele: [F]}\n{start_of_verse-!guitar}\n[F]x\n{end_of_verse}\n{sov-GUITAR}\n[G]y\n{eov}\n") << true
        << crlf("500\n0\n0\nGP0114R0000\n");
    // The marker gives each chord its place in the sequence. Am goes to 3, C goes to 1 and 4, and
    // E7 on the next marked line goes to 2, so the order is C E7 Am C.
    QTest::newRow("chordpro: markers give the order of the chord lines")
        << QByteArray("{x_virsalon_at: 3 1,4}\n[Am]раз [C]два\n{x_virsalon_at: 2}\n[E7]три\n") << true
        << crlf("500\n0\n0\nCP0114R0000\nEP0314R0000\nAP0214R0000\nCP0114R0000\n");
    // A type the library lacks is mapped to a nearby simpler library type, and the slash bass is
    // dropped. reportSaysEverySimplification checks how each such choice is reported.
    QTest::newRow("nearest simpler types")
        << QByteArray("[C7b9#11]a [Am7b9/G]b [Cmaj11]c\n") << true
        << crlf("500\n0\n0\nCP4614R0000\nAP6114R0000\nCP1014R0000\n");
}

// Imports each sheet, checks the written bytes, then reads them back twice. Once through readPly,
// to get the same sequence, and once through the player's line reader, to get one line per chord
// plus the header.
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
    // The reader may turn one line into an error message instead of a chord. The count only
    // matches when every line decoded, because readBack returns a single entry on the first error.
    QCOMPARE(readBack(written).size(), static_cast<qsizetype>(result.sequence.chords.size() + 1));
}

void TestSheetImport::reportSaysLineByLine()
{
    const QByteArray sheet = "{title: R}\n[Am]a [Am]b\n[C7b9#11]c [Am/G]d\n[N.C.]e [Am/G]f\n";
    const SheetImport r = importSheet(sheet, SheetFormat::ChordPro, ChordMapper(m_lib.shortNames));
    QCOMPARE(r.title, QStringLiteral("R"));
    // Chord lines come first in sheet order, then the format, the note naming and the summary. The
    // summary counts 5 chords and 5 sequence lines.
    const QStringList expected = {
        QStringLiteral("строка 2: Am → A m (тип 2)"),
        QStringLiteral("строка 3: C7b9#11 → C 7b5b9 (тип 46)"),
        QStringLiteral("строка 3: Am/G → A m (тип 2): бас G не показывается"),
        QStringLiteral("строка 4: N.C. — без аккорда, время отдано аккорду перед ним"),
        QStringLiteral("строка 4: Am/G → A m (тип 2): бас G не показывается"),
        QStringLiteral("формат: ChordPro"),
        QStringLiteral("названия нот английские: B — си, Bb — си-бемоль"),
        QStringLiteral("аккордов: 5, строк последовательности: 5, интервал 500 мс, каподастр 0"),
    };
    QCOMPARE(r.report, expected);
    // N.C. lengthened the chord before it.
    QCOMPARE(r.sequence.chords[3].beats, 8);
}

// Every chord that the library cannot hold as written is reported with why;
// a chord of a library type, however spelled, is reported as it is.
void TestSheetImport::reportSaysEverySimplification_data()
{
    QTest::addColumn<QString>("chord");
    QTest::addColumn<QString>("line"); // the chord's line of the report

    // The literals hold Cyrillic text, so they are decoded as UTF-8 rather than Latin-1.
    const auto row = [](const char *name, const char *chord, const char *line) {
        QTest::newRow(name) << QString::fromUtf8(chord) << QString::fromUtf8(line);
    };
    // Each row is a chord symbol and the whole report line expected for it. The text after the
    // colon says whether the nearest simpler type, a chord without a third or the plain triad was
    // taken.
    row("sharp ninth over a minor third", "Bbm(+9)",
        "строка 2: Bbm(+9) → B m (тип 2): такого типа в библиотеке нет, взят ближайший проще");
    row("sus4 without its fifth stays a sus4", "Csus4(no5)",
        "строка 2: Csus4(no5) → C sus4 (тип 14): такого типа и более простого из тех же звуков в библиотеке нет, "
        "взят аккорд без терции");
    row("omit3 and omit5 to the power chord", "D(omit3,5)",
        "строка 2: D(omit3,5) → D 5 (тип 31): такого типа и более простого из тех же звуков в библиотеке нет, "
        "взят аккорд без терции");
    row("no fifth on a triad: the triad", "C(no5)",
        "строка 2: C(no5) → C maj (тип 1): такого типа и более простого из тех же звуков в библиотеке нет, "
        "взято трезвучие");
    row("an extension the library lacks", "Cmaj11", "строка 2: Cmaj11 → C maj9 (тип 10): такого типа в библиотеке нет, взят ближайший проще");
    // Spellings the library knows under another name map without any note of simplification, for
    // example sus9 to 9sus4 (type 16) and h7 to m7b5 (type 19).
    row("sus9 is a library type", "Gsus9", "строка 2: Gsus9 → G 9sus4 (тип 16)");
    row("sus2sus4 is a library type", "Dsus2sus4", "строка 2: Dsus2sus4 → D sus2sus4 (тип 59)");
    row("m(b6) is a library type", "Am(b6)", "строка 2: Am(b6) → A m(b6) (тип 53)");
    row("7#11 is a library type", "C7#11", "строка 2: C7#11 → C 7#11 (тип 43)");
    row("h is the half-diminished seventh", "F#h7", "строка 2: F#h7 → F# m7b5 (тип 19)");
}

void TestSheetImport::reportSaysEverySimplification()
{
    QFETCH(QString, chord);
    QFETCH(QString, line);
    const QByteArray sheet = QStringLiteral("{title: S}\n[%1]la\n").arg(chord).toUtf8();
    const SheetImport r = importSheet(sheet, SheetFormat::ChordPro, ChordMapper(m_lib.shortNames));
    // The chord's own line comes first in the report, before the format and summary lines.
    QCOMPARE(r.report.constFirst(), line);
    // The comparison value is a std::size_t because chords is a standard container whose size()
    // returns that type.
    QCOMPARE(r.sequence.chords.size(), std::size_t{1});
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
    // {capo: 9} is refused, while capos up to 7 import, as the "variants and rarer types" export
    // row shows.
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
    QTest::newRow("a shared cell without its second chord")
        << QByteArray("{start_of_grid}\n| C~ . . . |\n{end_of_grid}\n") << true << 2
        << QStringLiteral("Строка 2: в клетке «C~» аккорды делят долю, а одного аккорда нет");
    QTest::newRow("a word among the chords of a line")
        << QByteArray("слова\nAm F C G (проигрыш)\n") << false << 2 << QStringLiteral("Строка 2: «(проигрыш)» — не аккорд");
    QTest::newRow("a word in a labelled ChordPro chord line")
        << QByteArray("{title: a}\nIntro: Am F Ля G\n") << true << 2 << QStringLiteral("Строка 2: «Ля» — не аккорд");
    QTest::newRow("junk a chord program would take")
        << QByteArray("{title: a}\n[Am]a [A77]b\n") << true << 2 << QStringLiteral("Строка 2: «A77» — не аккорд");
    QTest::newRow("transpose beyond two octaves") << QByteArray("{transpose: 30}\n[C]x\n") << true << 1
                                                   << QStringLiteral("Строка 1: транспонирование «30»");
    QTest::newRow("% with no bar before it") << QByteArray("слова\n% Am\n") << false << 2
                                              << QStringLiteral("Строка 2: «%» — повторять нечего");
    QTest::newRow("a grid cell that names no chord")
        << QByteArray("{start_of_grid}\n| C . . . |\n| Q . . . |\n{end_of_grid}\n") << true << 3
        << QStringLiteral("Строка 3: «Q» — не аккорд");
    // The chord timings give one entry but the line after them has two chords, so the mismatch is
    // reported at the timings' own line.
    QTest::newRow("timings that do not match the chords")
        << QByteArray("{x_virsalon_chords: 1.4.0}\n[C]a [G]b\n") << true << 1 << QStringLiteral("Строка 1: времён 1, а аккордов 2");
    QTest::newRow("extra time off the 10 ms steps")
        << QByteArray("[C]a\n{x_virsalon_chords: 1.4.5}\n") << true << 2 << QStringLiteral("Строка 2: добавочное время 5");
    QTest::newRow("a marker with fewer numbers than its line has chords")
        << QByteArray("[C]a\n{x_virsalon_at: 1}\n[Am]раз [C]два\n") << true << 2
        << QStringLiteral("Строка 2: номера аккордов в строке 3 не по числу её аккордов");
    QTest::newRow("a chord line marked twice")
        << QByteArray("{x_virsalon_at: 1}\n[Am]раз\n{x_virsalon_at: 1}\n[C]два\n") << true << 4
        << QStringLiteral("Строка 4: аккорд номер 1 отмечен дважды");
    QTest::newRow("a chord line no marker names")
        << QByteArray("{x_virsalon_at: 1 3}\n[Am]раз [C]два\n") << true << 2
        << QStringLiteral("Строка 2: аккорда номер 2 нет среди отмеченных, а 3 есть");
    QTest::newRow("a marker that is no number") << QByteArray("{x_virsalon_at: 1 b}\n[Am]раз [C]два\n") << true << 1
                                                << QStringLiteral("Строка 1: «b» — нужны номера аккордов через запятую");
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
        // The import must throw. QFAIL ends the row if it returns.
        QFAIL("imported");
    } catch (const SheetImportError &e) {
        QCOMPARE(e.line(), line);
        // Only the start of the message is compared, so text the importer adds after it does not
        // break the row. The full message is printed on failure.
        QVERIFY2(e.message().startsWith(message), qPrintable(e.message()));
    }
}

// Checks that text which is not valid UTF-8 is decoded as Windows-1251, while valid UTF-8 is left
// as it is, and that a sheet with such a lyric line still imports its chords.
void TestSheetImport::windows1251Text()
{
    // "Слова" in Windows-1251 is not valid UTF-8.
    const QByteArray sheet = QByteArray("Em  C\n") + QByteArray("\xD1\xEB\xEE\xE2\xE0\n") + "[x]\n";
    QCOMPARE(decodeSheetText(QByteArray("\xD1\xEB\xEE\xE2\xE0")), QStringLiteral("Слова"));
    QCOMPARE(decodeSheetText(QByteArray("Слова")), QStringLiteral("Слова"));
    const SheetImport r = importSheet(sheet, SheetFormat::Plain, ChordMapper(m_lib.shortNames));
    // Only the first line's Em and C become chords. The 1251-encoded lyric line and the "[x]" line
    // add nothing to the sequence.
    QCOMPARE(writePly(r.sequence), crlf("500\n0\n0\nEP0214R0000\nCP0114R0000\n"));
}

// The extension is matched regardless of case. The directory part does not count, so
// "dir.x/c.chordpro" is ChordPro and "cho/c.text" is plain.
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

// Each row gives a sheet, the format to use when its content says nothing either way, and the
// expected result. Content overrides the extension, as the first two rows show.
void TestSheetImport::formatByContent_data()
{
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<bool>("tieIsChordPro");
    QTest::addColumn<bool>("chordPro");

    QTest::newRow("directives and chords in brackets, whatever the extension")
        << QByteArray("{title: a}\n[Am]слова [F]слова\n") << false << true;
    QTest::newRow("chords over lyrics, whatever the extension")
        << QByteArray("Am  F\nслова\nC  G\nслова\n") << true << false;
    QTest::newRow("section names in brackets are no ChordPro")
        << QByteArray("[Verse]\nAm F\nслова\n[Chorus]\nC G\n") << true << false;
    // A title directive alone does not make a sheet ChordPro when its chords are written over
    // lyrics. The chord lines decide.
    QTest::newRow("a title over more chord lines")
        << QByteArray("{title: a}\nAm F\nслова\nC G\n") << true << false;
    QTest::newRow("a grid is ChordPro") << QByteArray("{start_of_grid}\n| Am . . . |\n{end_of_grid}\n") << false
                                        << true;
    QTest::newRow("nothing to tell: ChordPro by the extension") << QByteArray("слова\n") << true << true;
    QTest::newRow("nothing to tell: plain by the extension") << QByteArray("слова\n") << false << false;
}

void TestSheetImport::formatByContent()
{
    QFETCH(QByteArray, sheet);
    QFETCH(bool, tieIsChordPro);
    QFETCH(bool, chordPro);
    const SheetFormat tie = tieIsChordPro ? SheetFormat::ChordPro : SheetFormat::Plain;
    // The bytes are decoded first, as the importer does, and sheetFormatOf works on that text.
    QCOMPARE(sheetFormatOf(decodeSheetText(sheet), tie) == SheetFormat::ChordPro, chordPro);
}

void TestSheetImport::sheetsOfOurOwn_data()
{
    QTest::addColumn<QString>("path");
    // Each fixture sheet becomes one row, named by its file name.
    for (const QString &path : fixtureSheets())
        QTest::newRow(qPrintable(QFileInfo(path).fileName())) << path;
}

// Each sheet gives the bytes of the .ply beside it, or stops with the message
// of the .err beside it, at its line.
void TestSheetImport::sheetsOfOurOwn()
{
    QFETCH(QString, path);
    const QByteArray sheet = fileBytes(path);
    QVERIFY(!sheet.isEmpty());
    // A non-empty .err beside the sheet means the import must fail. It is trimmed so a trailing
    // newline in the file does not matter.
    const QString refusal = QString::fromUtf8(fileBytes(sibling(path, ".err"))).trimmed();
    if (!refusal.isEmpty()) {
        try {
            importSheetFile(sheet, path, ChordMapper(m_lib.shortNames));
            QFAIL("imported");
        } catch (const SheetImportError &e) {
            QVERIFY2(e.message().startsWith(refusal), qPrintable(e.message()));
            // The first two space-separated words of the .err, such as "Строка 3:", must give the
            // same line as the thrown error.
            QCOMPARE(QStringLiteral("Строка %1:").arg(e.line()), refusal.section(QLatin1Char(' '), 0, 1));
        }
        return;
    }
    const QByteArray expected = fileBytes(sibling(path, ".ply"));
    // A sheet with neither an .err nor a .ply beside it fails here, so a sheet added without its
    // expected result is caught.
    QVERIFY2(!expected.isEmpty(), "no .ply beside the sheet");
    const SheetImport r = importSheetFile(sheet, path, ChordMapper(m_lib.shortNames));
    QCOMPARE(writePly(r.sequence), expected);
    // The fixture .ply itself must also read back into the same sequence, not just match what
    // writePly wrote.
    QCOMPARE(readPly(expected), r.sequence);
}

// Each row names a fixture and report lines that must appear in this order. Other lines may come
// between them.
void TestSheetImport::reportSaysWhatHoldsForTheSheet_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QStringList>("lines"); // in the report, in this order

    QTest::newRow("Cyrillic letters, once")
        << QStringLiteral("cyrillic-letters.txt")
        << QStringList{QStringLiteral("строка 1: С → C maj (тип 1)"), QStringLiteral("строка 3: В7 → H 7 (тип 3)"),
                       QStringLiteral("кириллические буквы в аккордах прочитаны как латинские (впервые в строке 1: «С»)"),
                       QStringLiteral("формат: аккорды над словами"),
                       QStringLiteral("названия нот английские: B — си, Bb — си-бемоль")};
    QTest::newRow("German naming, and why")
        << QStringLiteral("german-naming.txt")
        << QStringList{QStringLiteral("строка 3: B → B maj (тип 1)"), QStringLiteral("строка 5: Fis → F# maj (тип 1)"),
                       QStringLiteral("строка 5: E/H → E maj (тип 1): бас H не показывается"),
                       QStringLiteral("названия нот немецкие: H — си, B — си-бемоль (в строке 1 есть «H7»)")};
    QTest::newRow("transposed chords under their new names")
        << QStringLiteral("transpose.cho")
        << QStringList{QStringLiteral("строка 3: D → D maj (тип 1)"),
                       QStringLiteral("строка 4: транспонирование: аккорды дальше сдвинуты на +2 (полутонов)"),
                       QStringLiteral("строка 5: D → E maj (тип 1)"), QStringLiteral("строка 5: F#m → G# m (тип 2)"),
                       QStringLiteral("строка 6: транспонирование: аккорды дальше сдвинуты на +1 (полутонов)"),
                       QStringLiteral("строка 7: C → C# maj (тип 1)"),
                       QStringLiteral("строка 8: транспонирование: аккорды дальше сдвинуты на +2 (полутонов)"),
                       QStringLiteral("строка 9: G → A maj (тип 1)")};
    QTest::newRow("the other songs of the file")
        << QStringLiteral("several-songs.cho")
        << QStringList{QStringLiteral("песен в файле: 3; взята 1-я «Первая»; другие: 2-я «Вторая», 3-я «без названия»"),
                       QStringLiteral("формат: ChordPro")};
    QTest::newRow("ChordPro found in a .txt")
        << QStringLiteral("chordpro-saved-as-txt.txt") << QStringList{QStringLiteral("формат: ChordPro")};
    QTest::newRow("spellings mapped exactly")
        << QStringLiteral("symbol-spellings.cho")
        << QStringList{QStringLiteral("строка 2: C7SUS → C 7sus4 (тип 15)"), QStringLiteral("строка 3: C2/E → C add9 (тип 11): бас E не показывается"),
                       QStringLiteral("строка 4: C7° → C dim7 (тип 18)"), QStringLiteral("строка 5: F#+9 → F# 9#5 (тип 40)"),
                       QStringLiteral("строка 5: Abb97 → Ab 7b9 (тип 23)")};
}

void TestSheetImport::reportSaysWhatHoldsForTheSheet()
{
    QFETCH(QString, sheet);
    QFETCH(QStringList, lines);
    const QString path = QStringLiteral(VIRSALON_FIXTURES_DIR "/") + sheet;
    const SheetImport r = importSheetFile(fileBytes(path), path, ChordMapper(m_lib.shortNames));
    // Searching from one past the last match enforces the order and also lets the same text be
    // required twice in a row.
    qsizetype from = 0;
    for (const QString &line : lines) {
        const qsizetype at = r.report.indexOf(line, from);
        QVERIFY2(at >= 0, qPrintable(line + QStringLiteral("\nin:\n") + r.report.join(QLatin1Char('\n'))));
        from = at + 1;
    }
    // The summary is last.
    QVERIFY(r.report.constLast().startsWith(QStringLiteral("аккордов: ")));
}

void TestSheetImport::namingGivenOverridesTheGuess_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<bool>("german");
    QTest::addColumn<QByteArray>("ply");
    QTest::addColumn<QString>("reported");

    // Forced English naming reads B as B natural even though the sheet has an H7. The report marks
    // the naming as given with "(задано)".
    QTest::newRow("English over a sheet with H: B is B natural")
        << QStringLiteral("german-naming.txt") << false
        << crlf("500\n0\n0\nEP0214R0000\nHP0314R0000\nEP0214R0000\nCP0114R0000\nHP0114R0000\nAP0214R0000\n"
                "F#0114R0000\nEb0114R0000\nEP0114R0000\n")
        << QStringLiteral("названия нот английские: B — си, Bb — си-бемоль (задано)");
    QTest::newRow("German over a sheet without H: B is B flat")
        << QStringLiteral("cyrillic-letters.txt") << true
        << crlf("500\n0\n0\nCP0114R0000\nGP0314R0000\nAP0214R0000\nEP0314R0000\nDP0214R0000\nGP0114R0000\n"
                "CP0114R0000\nBP0314R0000\n")
        << QStringLiteral("названия нот немецкие: H — си, B — си-бемоль (задано)");
}

void TestSheetImport::namingGivenOverridesTheGuess()
{
    QFETCH(QString, sheet);
    QFETCH(bool, german);
    QFETCH(QByteArray, ply);
    QFETCH(QString, reported);
    const QString path = QStringLiteral(VIRSALON_FIXTURES_DIR "/") + sheet;
    SheetOptions options;
    // options.naming is optional. When it is left unset, importSheetFile guesses the naming from
    // the sheet, as in reportSaysWhatHoldsForTheSheet.
    options.naming = german ? NoteNaming::German : NoteNaming::English;
    const SheetImport r = importSheetFile(fileBytes(path), path, ChordMapper(m_lib.shortNames), options);
    QCOMPARE(writePly(r.sequence), ply);
    QVERIFY2(r.report.contains(reported), qPrintable(r.report.join(QLatin1Char('\n'))));
    // The result reports the naming that was used, which here must be the one given.
    QCOMPARE(r.naming, *options.naming);
}

void TestSheetImport::oneSongOfSeveral()
{
    const QString path = QStringLiteral(VIRSALON_FIXTURES_DIR "/several-songs.cho");
    const QByteArray sheet = fileBytes(path);
    // Titles come in file order. A song without a title gives an empty string, which the report
    // writes as "без названия".
    QCOMPARE(sheetSongTitles(sheet), (QStringList{QStringLiteral("Первая"), QStringLiteral("Вторая"), QString()}));
    SheetOptions second;
    // Songs are counted from 1. The "--song 0" command-line row is refused as a usage mistake.
    second.song = 2;
    const SheetImport r = importSheetFile(sheet, path, ChordMapper(m_lib.shortNames), second);
    QCOMPARE(r.title, QStringLiteral("Вторая"));
    QCOMPARE(writePly(r.sequence), crlf("500\n0\n3\nGP0114R0000\nDP0114R0000\nEP0214R0000\n"));
    // Lines are the file's own.
    QCOMPARE(r.report.constFirst(), QStringLiteral("строка 6: G → G maj (тип 1)"));
    QVERIFY(r.report.contains(
        QStringLiteral("песен в файле: 3; взята 2-я «Вторая»; другие: 1-я «Первая», 3-я «без названия»")));
    SheetOptions missing;
    missing.song = 4;
    try {
        importSheetFile(sheet, path, ChordMapper(m_lib.shortNames), missing);
        QFAIL("imported");
    } catch (const SheetImportError &e) {
        QCOMPARE(e.line(), 0);
        QCOMPARE(e.message(), QStringLiteral("Песен в файле: 3; песни номер 4 в нём нет"));
    }
    // A file of one song has one, untitled or not.
    QCOMPARE(sheetSongTitles("Am F\n"), QStringList{QString()});
}

// Every line of an export under 256 bytes, however long the names and the
// title; the chords over the grid are the grid's, and the import still
// takes the grid.
void TestSheetImport::exportLinesStayShort()
{
    // The test builds a sequence with 120 chords and long names so that the exported lines risk
    // growing past 255 bytes.
    PlySequence seq;
    seq.interval = 600;
    // Six beats to the bar, long names (C#m(maj9), A#maj7#11), zero beats.
    for (int k = 0; k < 120; ++k) {
        const bool odd = k % 2 != 0;
        // The fields are letter, shift, type, variant, beats and extra ms. Variant cycles 1 to 8,
        // and extra time is k*10 % 1000, so it stays in 10 ms steps below 1000. For example, k = 0
        // gives A, type 34, variant 1, 0 beats (k % 3 == 0), 0 ms; k = 3 gives C, type 41, variant
        // 4, 1 beat, 30 ms.
        seq.chords.push_back({odd ? 'C' : 'A', 1, odd ? 41 : 34, 1 + k % 8, odd ? 1 : (k % 3 == 0 ? 0 : 6), k * 10 % 1000});
    }
    // A 300-character title alone would pass 255 bytes, so the title directive must be shortened.
    // Only its start, "жжж", is checked.
    const QString title = QString(300, QChar(u'ж'));
    const QByteArray cho = exportChordPro(seq, title, m_lib.shortNames, m_lib.shapes);
    const QList<QByteArray> lines = cho.split('\n');
    QStringList gridChords;
    QStringList inlineChords;
    bool inGrid = false;
    int timingLines = 0;
    for (const QByteArray &line : lines) {
        // Each line must stay below 256 bytes. On failure the line itself is printed.
        QVERIFY2(line.size() < 256, line.constData());
        const QString text = QString::fromUtf8(line);
        if (text.startsWith(QStringLiteral("{x_virsalon_chords:")))
            ++timingLines;
        // Only these two exact lines switch grid mode, and they are skipped as cells.
        if (text == u"{start_of_grid}" || text == u"{end_of_grid}") {
            inGrid = text == u"{start_of_grid}";
            continue;
        }
        // In the grid, every word other than "|" or "." is a chord cell. Outside it, bracketed
        // words are the chords over the grid, and their brackets are cut off.
        for (const QString &cell : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (inGrid && cell != u"|" && cell != u".")
                gridChords.append(cell);
            if (!inGrid && cell.startsWith(QLatin1Char('[')))
                inlineChords.append(cell.mid(1, cell.size() - 2));
        }
    }
    // The chord timings do not fit on one short line, so they must be split over more than one
    // {x_virsalon_chords:} directive.
    QVERIFY(timingLines > 1);
    QVERIFY(lines.constFirst().startsWith("{title: жжж"));
    // Zero-beat chords still get a cell, so all 120 chords appear in the grid.
    QCOMPARE(gridChords.size(), 120);
    QCOMPARE(inlineChords, gridChords);
    // The first two cells show the names for k = 0 and k = 1, A with shift 1 and type 34, then C
    // with shift 1 and type 41.
    QCOMPARE(gridChords.mid(0, 2), (QStringList{QStringLiteral("A#maj7#11"), QStringLiteral("C#m(maj9)")}));
    const SheetImport back = importSheet(cho, SheetFormat::ChordPro, ChordMapper(m_lib.shortNames));
    // Importing the export gives back the whole sequence, including the zero beats, variants and
    // extra times, which only the timing directives carry.
    QCOMPARE(back.sequence, seq);
    // The chords over the grid must match the grid's own, so the importer has no reason to report
    // that it ignored them.
    QVERIFY(!back.report.contains(QStringLiteral("аккорды в тексте песни не учтены: последовательность взята из сетки")));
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
    // Four distinct fingerings give four defines. Am is used twice with variant 1 but defined
    // once, next to C, G variant 2 and E7.
    QCOMPARE(lines.filter(QStringLiteral("{define:")).size(), 4);
    QVERIFY(lines.contains(QStringLiteral("{x_virsalon_timing: 600 1234}")));
    // Each chord is written as variant.beats.extra. E7 is "1.1.120": variant 1, one beat and 120
    // ms.
    QVERIFY(lines.contains(QStringLiteral("{x_virsalon_chords: 1.3.0 1.3.0 1.2.0 2.4.0 1.1.120}")));
    const qsizetype grid = lines.indexOf(QStringLiteral("{start_of_grid}"));
    QVERIFY(grid > 0);
    // Over the grid, its chords once each, a line to a grid line.
    QCOMPARE(lines.mid(grid - 2, 2), (QStringList{QStringLiteral("[Am] [C] [Am] [G]"), QStringLiteral("[E7]")}));
    // Three beats to the bar, as most chords have; four bars to a line.
    QCOMPARE(lines[grid + 1], QStringLiteral("| Am . . | C . . | Am . G | . . . |"));
    QCOMPARE(lines[grid + 2], QStringLiteral("| E7 |"));
    QCOMPARE(lines[grid + 3], QStringLiteral("{end_of_grid}"));
}

// Each row is a .ply and a title that must come back unchanged after export to ChordPro and import
// again.
void TestSheetImport::plyToChordProAndBack_data()
{
    QTest::addColumn<QByteArray>("ply");
    QTest::addColumn<QString>("title");
    QTest::newRow("imported sheet") << crlf("600\n0\n2\nAP0213R0000\nCP0113R0000\nGP0113R0000\nEP0313R0000\n") << "a";
    QTest::newRow("tapped: extra times, zero beats, first delay")
        << crlf("487\n1234\n0\nEP0213R0120\nCP0110R0330\nGP0129R0000\nGP0112R9990\nDP0114R0010\n") << "b";
    QTest::newRow("every accidental the importer writes")
        << crlf("500\n0\n0\nC+0111R0000\nD-0111R0000\nH#0111R0000\nH+0111R0000\nBb0111R0000\nBP0111R0000\n") << "c";
    QTest::newRow("double flats before the types that \"bb\" would misread")
        << crlf("500\n0\n0\nA-0314R0000\nD-0814R0000\nBb0514R0000\nE-3114R0000\nG-0614R0000\nC-2714R0000\n") << "g";
    // An interval of 48 ms is tempo 60000 / 48 = 1250. The exact 48 ms must survive the trip, not
    // a value rounded from the tempo.
    QTest::newRow("interval of 48 ms, a tempo of 1250") << crlf("48\n0\n0\nCP0114R0000\n") << "e";
    // The row name says no tempo is written for an interval this long. The exact interval must
    // still come back, since the bytes are compared in full.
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
    // Comparing bytes also checks the header, the accidental characters and the zero-padded
    // fields.
    QCOMPARE(writePly(back.sequence), ply);
}

void TestSheetImport::bundledSequencesRoundTrip_data()
{
    QTest::addColumn<QString>("name");
    for (const char *n : {"01.ply", "blues.ply", "shapes.ply", "waltz-capo2.ply"})
        QTest::newRow(n) << QString::fromLatin1(n);
}

// Checks that each bundled sequence survives a canonical rewrite and a trip through ChordPro,
// compared as the player reads it.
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

// Each row holds one chord field outside what the player's reader takes. The writer must throw
// rather than write it.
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
    // A one-chord sequence is enough, since the check covers each chord the writer takes.
    QVERIFY_THROWS_EXCEPTION(AppError, writePly(seq));
}

// Each row names the output, the lines printed after the summary and the expected words file. An
// empty words value means no words file is checked.
void TestSheetImport::commandLineImport_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("tail");  // what the command prints after the summary
    QTest::addColumn<QString>("words"); // the words file, empty: none written
    QTest::newRow("another name: the words file beside the sequence")
        << QStringLiteral("new.ply") << QStringLiteral("записано: new.ply\nзаписано: new.cho\n")
        << QStringLiteral("{x_virsalon_at: 1 2}\n[Am]раз [C/G]два\n");
    QTest::newRow("the sheet's own name: the sheet is not replaced")
        << QStringLiteral("song.ply")
        << QStringLiteral("слова не записаны: файл слов song.cho — это сам текст песни\nзаписано: song.ply\n")
        << QString();
}

void TestSheetImport::commandLineImport()
{
    QFETCH(QString, output);
    QFETCH(QString, tail);
    QFETCH(QString, words);
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    // Relative names are resolved in the temporary directory. The working directory is put back
    // before any QCOMPARE, because a failing QCOMPARE returns at once and would otherwise leave it
    // changed for later tests.
    QVERIFY(QDir::setCurrent(dir.path()));
    const QByteArray sheet = "{tempo: 120}\n[Am]раз [C/G]два\n";
    {
        QFile f(QStringLiteral("song.cho"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(sheet);
    }
    QString outText;
    QString errText;
    QTextStream out(&outText);
    QTextStream err(&errText);
    const auto status = runSongLine(
        {QStringLiteral("--import"), QStringLiteral("song.cho"), QStringLiteral("-o"), output},
        QStringLiteral(VIRSALON_DATA_DIR), out, err);
    const QByteArray bytes = fileBytes(output);
    // The words file sits beside the output with the same base name and ".cho". For the output
    // "song.ply" that is the sheet itself.
    const QByteArray wordsFile = fileBytes(QFileInfo(output).completeBaseName() + QStringLiteral(".cho"));
    const QByteArray sheetAfter = fileBytes(QStringLiteral("song.cho"));
    QDir::setCurrent(previous);
    QCOMPARE(status, std::optional<int>(0));
    QCOMPARE(bytes, crlf("500\n0\n0\nAP0214R0000\nCP0114R0000\n"));
    QCOMPARE(errText, QString());
    QCOMPARE(outText, QStringLiteral("строка 2: Am → A m (тип 2)\n"
                                     "строка 2: C/G → C maj (тип 1): бас G не показывается\n"
                                     "формат: ChordPro\n"
                                     "названия нот английские: B — си, Bb — си-бемоль\n"
                                     "аккордов: 2, строк последовательности: 2, интервал 500 мс, каподастр 0\n") +
                          tail);
    // The sheet must still hold its original bytes, even when the words file would have had its
    // name.
    QCOMPARE(sheetAfter, sheet);
    // The words keep the sheet's name as their title when it has none.
    if (!words.isEmpty())
        QCOMPARE(QString::fromUtf8(wordsFile), QStringLiteral("{title: song}\n\n") + words);
}

void TestSheetImport::commandLineExport()
{
    QTemporaryDir dir;
    const QString ply = dir.filePath(QStringLiteral("s.ply"));
    const QString cho = dir.filePath(QStringLiteral("s.cho"));
    {
        QFile f(ply);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The chord lines end at "R" without extra-time digits, and the export still reads them.
        // The header asks for interval 500 and a first delay of 250.
        f.write(crlf("500\n250\n0\nGP0114R\nEP0214R\n"));
    }
    QString outText;
    QString errText;
    QTextStream out(&outText);
    QTextStream err(&errText);
    const auto status = runSongLine({QStringLiteral("--export"), ply, QStringLiteral("-o"), cho},
                                    QStringLiteral(VIRSALON_DATA_DIR), out, err);
    QCOMPARE(status, std::optional<int>(0));
    QFile f(cho);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray sheet = f.readAll();
    // The title is the .ply's base name, "s". Interval 500 gives tempo 120 (60000 / 500), and both
    // chords having 4 beats gives 4/4.
    QVERIFY(sheet.startsWith("{title: s}\n{tempo: 120}\n{time: 4/4}\n{define: G "));
    QVERIFY(sheet.contains("| G . . . | Em . . . |\n"));
    // A successful export prints only the path it wrote, as it was given on the command line.
    QCOMPARE(outText, QStringLiteral("записано: ") + cho + QLatin1Char('\n'));
}

// Each row holds arguments, the bytes of in.cho (empty means no file is made), the expected status
// and the start of err. A run fault gives 1 and a usage mistake gives 2.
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
                                     << QByteArray("[C]a\n") << 2
                                     << QStringLiteral("virsalon: -o names the file to write.");
    QTest::newRow("both commands")
        << QStringList{QStringLiteral("--import"), QStringLiteral("in.cho"), QStringLiteral("--export"),
                       QStringLiteral("in.cho"),   QStringLiteral("-o"),     QStringLiteral("out")}
        << QByteArray("[C]a\n") << 2
        << QStringLiteral("virsalon: --import, --export, --recognize and --align cannot be given together.");
    QTest::newRow("an unknown option") << QStringList{QStringLiteral("--import"), QStringLiteral("in.cho"),
                                                      QStringLiteral("-x"), QStringLiteral("out")}
                                       << QByteArray("[C]a\n") << 2 << QStringLiteral("virsalon: Unknown option 'x'.");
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
    const auto got = runSongLine(arguments, QStringLiteral(VIRSALON_DATA_DIR), out, err);
    // Existence is checked before the working directory is restored, because "out" is a relative
    // name.
    const bool written = QFile::exists(QStringLiteral("out"));
    QDir::setCurrent(previous);
    QCOMPARE(got, std::optional<int>(status));
    QVERIFY2(errText.startsWith(error), qPrintable(errText));
    QVERIFY(!written);
    // A fault prints nothing on out. This includes the report lines a good import would print.
    QCOMPARE(outText, QString());
}

void TestSheetImport::commandLineSheetOptions_data()
{
    QTest::addColumn<QStringList>("options"); // after "--import SHEET -o out.ply"
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("ply");

    const auto words = [](std::initializer_list<const char *> list) {
        QStringList out;
        for (const char *w : list)
            out.append(QString::fromUtf8(w));
        return out;
    };
    // The sheet has an H7, so the naming is guessed as German and its B is B flat, written "BP".
    // Forced English turns B into H.
    QTest::newRow("guessed: H in the sheet, B is B flat")
        << QStringList() << 0 << crlf("500\n0\n0\nHP0314R0000\nBP0114R0000\n");
    QTest::newRow("--naming english: B is B natural")
        << words({"--naming", "english"}) << 0 << crlf("500\n0\n0\nHP0314R0000\nHP0114R0000\n");
    QTest::newRow("--song 2") << words({"--song", "2"}) << 0 << crlf("500\n0\n0\nGP0114R0000\n");
    // {new_song} splits the sheet into two songs, so --song 3 is a run fault with status 1 and no
    // output file.
    QTest::newRow("--song beyond the file") << words({"--song", "3"}) << 1 << QByteArray();
    // An unknown naming and a song number of 0 are refused at parse time, so nothing runs.
    QTest::newRow("--naming of no kind") << words({"--naming", "french"}) << 2 << QByteArray();
    QTest::newRow("--song 0") << words({"--song", "0"}) << 2 << QByteArray();
}

void TestSheetImport::commandLineSheetOptions()
{
    QFETCH(QStringList, options);
    QFETCH(int, status);
    QFETCH(QByteArray, ply);
    QTemporaryDir dir;
    const QString sheet = dir.filePath(QStringLiteral("s.txt"));
    const QString out = dir.filePath(QStringLiteral("out.ply"));
    {
        QFile f(sheet);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("H7  B\nслова\n{new_song}\nG\n");
    }
    // As the program's own command line hands them on.
    const CommandLine line = parseCommandLine(QStringList{QStringLiteral("virsalon"), QStringLiteral("--import"), sheet,
                                                          QStringLiteral("-o"), out} +
                                              options);
    QString outText;
    QString errText;
    QTextStream outStream(&outText);
    QTextStream errStream(&errText);
    const QStringList arguments = QStringList{QStringLiteral("--import"), sheet, QStringLiteral("-o"), out} + options;
    // A UsageError must come from the parse exactly when the expected status is 2.
    QCOMPARE(std::holds_alternative<UsageError>(line.command), status == 2);
    const auto got = runSongLine(arguments, QStringLiteral(VIRSALON_DATA_DIR), outStream, errStream);
    QCOMPARE(got, std::optional<int>(status));
    // When the run fails, no file is written and fileBytes returns empty, which matches the empty
    // ply of those rows.
    QCOMPARE(fileBytes(out), ply);
}

// Runs the tests under a QCoreApplication without a GUI. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestSheetImport)
#include "tst_sheetimport.moc"
