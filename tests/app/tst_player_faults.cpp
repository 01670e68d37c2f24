// What bad sequence files do in player mode of the real main window,
// offscreen: bad headers, a file that cannot be opened or vanishes while it
// plays, bad chord lines, chord types the library lacks, and random files.

#include "controls.h"
#include "floatspinedit.h"
#include "marksgrid.h"
#include "playerpart.h"
#include "playerwindow.h"
#include "sequence.h"
#include "sequenceplayer.h"
#include "tfmmain.h"
#include "timer.h"
#include "virtualclock.h"

#include <QMap>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A chord line of the format, with a random note, accidental, chord type,
// variant, beat count and extra time.
QByteArray chordLine(QRandomGenerator &rng)
{
    static const QByteArray notes("CDEFGABH");
    // In the expected shift2 values of chordLineErrorsStopAtTheLine, '#' reads as 1, '+' as 2, '-'
    // as −2 and 'P' as 0.
    static const QByteArray signs("+#Pb-");
    QByteArray line;
    line += notes[static_cast<int>(rng.bounded(notes.size()))];
    line += signs[static_cast<int>(rng.bounded(signs.size()))];
    // The chord type 1..3 is padded to two digits, then come a variant 1..8 and a digit 0..9,
    // keeping the layout of "DP0111R".
    line += QByteArray::number(1 + rng.bounded(3)).rightJustified(2, '0');
    line += QByteArray::number(1 + rng.bounded(8));
    line += QByteArray::number(rng.bounded(10));
    line += 'R';
    // After 'R' comes an extra time of 0..9990 in steps of 10, padded to four digits, so 0 becomes
    // "0000".
    line += QByteArray::number(rng.bounded(1000) * 10).rightJustified(4, '0');
    return line;
}

} // namespace

class TestPlayerFaults : public QObject {
    Q_OBJECT

private slots:
    // A fixed C locale keeps integer parsing and its error texts the same on every machine.
    void init() { QLocale::setDefault(QLocale::c()); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void headerErrors_data();
    void headerErrors();
    void playingAfterAFailedOpenReportsTheClosedFile();

    void chordLineErrorsStopAtTheLine_data();
    void chordLineErrorsStopAtTheLine();
    void chordTypesTheLibraryLacksPlayOn_data();
    void chordTypesTheLibraryLacksPlayOn();
    void fileDeletedWhilePlayingIsReportedAtTheEnd();

    void anyFileNeitherCrashesNorHangs();
};

// ------------------------------------------------------------------ header

void TestPlayerFaults::headerErrors_data()
{
    QTest::addColumn<QByteArray>("sequence");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("interval");   // after the error
    QTest::addColumn<int>("firstDelay"); // after the error

    // mode is 0 in every row. Header fields are read in order: interval, first delay, capo. A
    // field that fails leaves the ones before it as read and the ones after it at 0; "600" then
    // "soon" keeps interval 600 with first delay 0.
    QTest::newRow("trailing-blank") << QByteArray("500 \r\n1500\r\n2\r\nCP0111R\r\n") << 0 << 0 << 0;
    QTest::newRow("first-delay-bad-interval-kept") << QByteArray("600\r\nsoon\r\n2\r\nCP0111R\r\n") << 0 << 600 << 0;
    QTest::newRow("negative-interval") << QByteArray("-500\r\n1500\r\n2\r\nCP0111R\r\n") << 0 << 0 << 0;
    QTest::newRow("negative-first-delay") << QByteArray("500\r\n-1\r\n2\r\nCP0111R\r\n") << 0 << 500 << 0;
    QTest::newRow("negative-capo") << QByteArray("500\r\n1500\r\n-1\r\nCP0111R\r\n") << 0 << 500 << 1500;
    QTest::newRow("empty-file") << QByteArray() << 0 << 0 << 0;
    QTest::newRow("binary") << QByteArray("\x01\x02\x03\xff\r\n\0\0", 8) << 0 << 0 << 0;
}

void TestPlayerFaults::headerErrors()
{
    QFETCH(QByteArray, sequence);
    QFETCH(int, mode);
    QFETCH(int, interval);
    QFETCH(int, firstDelay);
    WindowFixture f;
    // 01.ply with a zero header is loaded first, so interval starts at 0 and any nonzero value
    // afterwards comes from bad.ply.
    f.data.write(QStringLiteral("01.ply"), "0\r\n0\r\n0\r\nCP0111R\r\n");
    f.data.write(QStringLiteral("bad.ply"), sequence);
    TfmMain &w = f.shown();
    w.ui.miPlayer->trigger();
    w.playerPart().rgPlChoice->assignIndex(mode);
    QCOMPARE(w.player().interval(), 0);
    f.dialogs.log.clear();
    // The open dialog answers with bad.ply's path; after skipping the first log entry, only the
    // not-found box may remain.
    f.dialogs.openAnswers.push_back(f.data.filePath(QStringLiteral("bad.ply")));
    w.playerPart().miOpen->trigger();
    QCOMPARE(f.dialogs.log.mid(1), QStringList{kNotFound});
    QCOMPARE(w.player().interval(), interval);
    QCOMPARE(w.player().firstDelay(), firstDelay);
    QVERIFY(w.marks().isEmpty());
    // One-by-one mode hides its controls even when line 3 then fails.
    QCOMPARE(w.playerPart().seTempo->isVisible(), mode == 0);
}

void TestPlayerFaults::playingAfterAFailedOpenReportsTheClosedFile()
{
    Player p(kExample);
    TfmMain &w = *p.w;
    // The open dialog is answered with a path that has no file behind it.
    const QString missing = p.f.data.filePath(QStringLiteral("missing.ply"));
    p.f.dialogs.openAnswers.push_back(missing);
    w.playerPart().miOpen->trigger();
    QCOMPARE(p.f.dialogs.log.mid(1), QStringList{kNotFound});
    // The failed open leaves no sequence open, yet btPlay still starts the count-in.
    QVERIFY(!sequenceOf(w).isOpen());
    p.f.dialogs.log.clear();
    auto t = p.timeline();
    t.act([&] { click(w.playerPart().btPlay); });
    t.run(60000);
    // Count-in and lead-in as usual (first delay of the file before), then
    // the end test finds no open file.
    QCOMPARE(t.events.mid(5), (QStringList{u"5000 caption Пуск!"_s,
                                           u"6500 error: File not open: "_s + missing + u"."_s}));
    QVERIFY(w.marks().isEmpty());
    // Nothing stays scheduled after the error.
    QCOMPARE(p.f.clock->nextDue(), -1);
}

// ------------------------------------------------------------------ chord lines

void TestPlayerFaults::chordLineErrorsStopAtTheLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("shift1"); // after the error
    QTest::addColumn<int>("shift2");

    // The shift columns show how far the line was parsed before the error: blank lines keep D
    // natural (2, 0), the variant rows had already read E and '#' (4, 1), and '+' gives 2 while
    // '-' gives −2.
    QTest::newRow("blank-line") << QByteArray("") << "Строка 5 последовательности пуста." << 2 << 0;
    QTest::newRow("variant-0") << QByteArray("E#0101R") << "Строка 5 последовательности: номер варианта 0 вне "
                                                          "пределов от 1 до 8."
                               << 4 << 1;
    QTest::newRow("variant-9") << QByteArray("E#0191R") << "Строка 5 последовательности: номер варианта 9 вне "
                                                          "пределов от 1 до 8."
                               << 4 << 1;
    QTest::newRow("blanks-only") << QByteArray("    ") << "Строка 5 последовательности пуста." << 2 << 0;
    QTest::newRow("negative-extra-time") << QByteArray("E+0111R-500")
                                         << "Строка 5 последовательности: отрицательное добавочное время -500."
                                         << 4 << 2;
    QTest::newRow("not-an-integer") << QByteArray("E-0x11R") << "'0x' is not a valid integer value." << 4 << -2;
    QTest::newRow("garbage") << QByteArray("\xff\xfe") << "'ю0' is not a valid integer value." << 2 << 0;
}

void TestPlayerFaults::chordLineErrorsStopAtTheLine()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, error);
    QFETCH(int, shift1);
    QFETCH(int, shift2);
    Player p("500\r\n1000\r\n0\r\nDP0111R\r\n" + line + "\r\nGP0111R\r\n");
    TfmMain &w = *p.w;
    auto t = p.timeline();
    t.act([&] { click(w.playerPart().btPlay); });
    t.run(30000);
    QCOMPARE(t.events.mid(6), (QStringList{
                                  u"6000 line 4"_s,
                                  u"6500 error: "_s + error,
                                  u"6500 line 5"_s,
                              }));
    // nextDue −1 means no timer is left pending after the bad line.
    QCOMPARE(p.f.clock->nextDue(), -1); // playback stopped at the bad line
    QVERIFY(!w.player().chordTimer().enabled());
    QCOMPARE(w.browser().shift1(), shift1);
    QCOMPARE(w.browser().shift2(), shift2);
    QVERIFY(!w.marks().isEmpty()); // the board keeps the chord before

    // The next start goes on with the line after the bad one.
    t.act([&] { click(w.playerPart().btPlay); });
    t.run(6000);
    QCOMPARE(t.events.last(), QStringLiteral("36000 line 6"));
}

void TestPlayerFaults::chordTypesTheLibraryLacksPlayOn_data()
{
    QTest::addColumn<QByteArray>("line");
    // The rows give the types 47, 99, 00, −1 and −9, none of which the library holds.
    QTest::newRow("beyond-the-library") << QByteArray("CP4711R");
    QTest::newRow("type-99") << QByteArray("CP9911R");
    QTest::newRow("type-00") << QByteArray("Eb0011R");
    QTest::newRow("negative-type") << QByteArray("E#-111R");
    QTest::newRow("type-minus-9") << QByteArray("E#-911R");
}

void TestPlayerFaults::chordTypesTheLibraryLacksPlayOn()
{
    QFETCH(QByteArray, line);
    Player p("500\r\n1000\r\n0\r\nCP0111R\r\n" + line + "\r\nDP0111R\r\n");
    auto t = p.timeline();
    t.act([&] { click(p.w->playerPart().btPlay); });
    t.run(30000);
    // Unlike a bad chord line, a lacking type only raises the message box, and playback goes on to
    // the next line.
    QCOMPARE(t.events.mid(6), (QStringList{
                                  u"6000 line 4"_s,
                                  u"6500 message: Такого аккорда пока нет!"_s,
                                  u"6500 line 5 empty"_s, // a chord the library lacks leaves the board empty
                                  u"7000 line 6"_s,
                                  u"7500 "_s + kEnd,
                                  u"7500 line 3 empty"_s,
                              }));
}

void TestPlayerFaults::fileDeletedWhilePlayingIsReportedAtTheEnd()
{
    Player p(kExample);
    auto t = p.timeline();
    t.act([&] { click(p.w->playerPart().btPlay); });
    // The file is removed at 8000 while it plays; the failure shows only when playback reaches the
    // end at 10000.
    t.run(8000);
    p.f.data.remove(QStringLiteral("01.ply"));
    t.run(20000);
    // The reader could not reopen the file and is closed ("line -1").
    QCOMPARE(t.events.mid(t.events.size() - 3),
             (QStringList{u"10000 "_s + kEnd, u"10000 error: Cannot open file 01.ply."_s, u"10000 line -1"_s}));
    // After the failed reopen, nothing stays scheduled.
    QCOMPARE(p.f.clock->nextDue(), -1);
}

// ------------------------------------------------------------------ any file

void TestPlayerFaults::anyFileNeitherCrashesNorHangs()
{
    // Random files, mostly of the format's own pieces, opened and played in
    // both modes one after another in one window, with whatever the earlier
    // ones left running. Every event is handled within a bounded number of
    // steps and every box is one the player shows.
    QRandomGenerator rng(4711);
    // The generator is seeded with 4711, so every run builds the same 120 files; the header
    // candidates mix valid numbers with blanks, text, an empty value, a newline and very large
    // numbers.
    const QList<QByteArray> headerValues{"500", "0", "1", "-1", "250", " 2", "7", "12", "abc", "", "99999999999",
                                         "2147483647", "1500 ", "\n"};
    static const char chars[] = "CDEFGABHP#+-b R0123456789 \n\x1a\x00\xff";
    // sizeof − 1 drops only the literal's terminating NUL, so the embedded \x00 stays in the
    // alphabet.
    const QByteArray alphabet(chars, sizeof(chars) - 1);
    // One window serves all 120 files, so whatever one file leaves running meets the next.
    Player p(kExample);
    TfmMain &w = *p.w;
    for (int file = 0; file < 120; ++file) {
        QByteArray bytes;
        for (int h = 0; h < 3; ++h)
            bytes += headerValues[static_cast<int>(rng.bounded(headerValues.size()))] + "\r\n";
        const int lines = static_cast<int>(rng.bounded(12));
        for (int l = 0; l < lines; ++l) {
            // One line in three is a well-formed chord line from chordLine; the others are 0..14
            // random alphabet bytes.
            if (rng.bounded(3) == 0) {
                bytes += chordLine(rng);
            } else {
                const int n = static_cast<int>(rng.bounded(15));
                for (int i = 0; i < n; ++i)
                    bytes += alphabet[static_cast<int>(rng.bounded(alphabet.size()))];
            }
            // One line end in five is a bare CR instead of CR LF.
            bytes += rng.bounded(5) == 0 ? "\r" : "\r\n";
        }
        const QString name = QStringLiteral("random%1.ply").arg(file);
        p.f.data.write(name, bytes);
        p.f.dialogs.openAnswers.push_back(p.f.data.filePath(name));
        w.playerPart().miOpen->trigger();
        for (int mode = 0; mode < 2; ++mode) {
            w.playerPart().rgPlChoice->assignIndex(mode);
            for (int press = 0; press < 3; ++press) {
                click(w.playerPart().btPlay);
                // Each press gets at most 60 clock steps, and advanceToNext returns false once
                // nothing is due, which ends the loop early; the cap keeps every press bounded.
                for (int step = 0; step < 60 && p.f.clock->advanceToNext(); ++step) {
                }
            }
            if (rng.bounded(2) == 0)
                click(w.playerPart().btRev);
        }
        // After both modes, the button must read either "Пуск!" or a count-in number of at least
        // 1.
        QVERIFY(w.playerPart().btPlay->text() == QStringLiteral("Пуск!") || w.playerPart().btPlay->text().toInt() >= 1);
    }
    // Every log entry must start with one of these prefixes, and the first match in list order is
    // the one counted.
    const QStringList known{QStringLiteral("open: "), QStringLiteral("error: "), kNotFound, kEnd,
                            QStringLiteral("message: Такого аккорда пока нет!")};
    QMap<QString, int> seen;
    for (const QString &entry : p.f.dialogs.log) {
        const auto k = std::find_if(known.begin(), known.end(), [&](const QString &x) { return entry.startsWith(x); });
        QVERIFY2(k != known.end(), qPrintable(entry));
        ++seen[*k];
    }
    // The files reached every kind of outcome.
    for (const QString &k : known)
        QVERIFY2(seen.value(k) >= 5, qPrintable(k));
}

QTEST_MAIN(TestPlayerFaults)
#include "tst_player_faults.moc"
