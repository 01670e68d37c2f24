// Opening sequences in player mode of the real main window, offscreen: the
// sequence taken on entering player mode, the stored path, "Открыть", the
// header's interval, first delay and capo, and files of every kind of line end.

#include "controls.h"
#include "floatspinedit.h"
#include "marksgrid.h"
#include "playerpart.h"
#include "playerwindow.h"
#include "sequence.h"
#include "sequenceplayer.h"
#include "tfmmain.h"
#include "virtualclock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The "FPlay" line of the settings file, or a note that there is none.
QString storedFPlay(const DataDir &data)
{
    // Reads sp.ini from the fixture's data folder as raw bytes. The first FPlay= line wins, and
    // trimmed() strips the \r that split('\n') leaves on CR-LF lines.
    QFile ini(data.filePath(QStringLiteral("sp.ini")));
    // The missing file and the missing key give different notes, so a failed comparison shows
    // which case occurred.
    if (!ini.open(QIODevice::ReadOnly))
        return QStringLiteral("(no sp.ini)");
    for (const QByteArray &line : ini.readAll().split('\n')) {
        if (line.startsWith("FPlay="))
            return QString::fromUtf8(line.mid(6).trimmed());
    }
    return QStringLiteral("(no FPlay)");
}

} // namespace

class TestPlayerOpen : public QObject {
    Q_OBJECT

private slots:
    void init() { QLocale::setDefault(QLocale::c()); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void enteringPlayerModeOpensTheSequence();
    void enteringWithoutTheFileReportsIt();
    void storedSequencePathIsUsed();
    void sequencePathSurvivesModeSwitchesAndIdentifyOnlyRuns();

    void openDialog();
    void cancelledOpenDialogKeepsThePosition();

    void capoFromTheHeader_data();
    void capoFromTheHeader();
    void lineEndsOfEveryKindPlay_data();
    void lineEndsOfEveryKindPlay();
};

// ------------------------------------------------------------------ entering player mode

void TestPlayerOpen::enteringPlayerModeOpensTheSequence()
{
    // The checks below show what kExample's header holds: interval 500, first delay 1500 and capo
    // 2. The stored file name stays relative.
    Player p(kExample);
    TfmMain &w = *p.w;
    QCOMPARE(p.f.dialogs.log, QStringList());
    QCOMPARE(w.playerPart().FPlay, QStringLiteral("01.ply"));
    QCOMPARE(w.player().interval(), 500);
    QCOMPARE(w.player().firstDelay(), 1500);
    // The header's capo sets both the capo group and the browser.
    QCOMPARE(w.ui.rgCap->itemIndex(), 2);
    QCOMPARE(w.browser().cap(), 2);
    QCOMPARE(w.playerPart().seTempo->text(), QStringLiteral("0.5"));
    QCOMPARE(sequenceOf(w).lineNumber(), 3); // the reader stands at the first chord line
    QCOMPARE(w.ui.rgChoice->itemIndex(), 0);
}

void TestPlayerOpen::enteringWithoutTheFileReportsIt()
{
    // No sequence file is written, so entering player mode reports kNotFound, leaves the grid
    // empty and leaves the reader closed.
    WindowFixture f;
    TfmMain &w = f.shown();
    w.ui.miPlayer->trigger();
    QCOMPARE(f.dialogs.log, QStringList{kNotFound});
    QVERIFY(w.marks().isEmpty());
    QVERIFY(!sequenceOf(w).isOpen());
}

void TestPlayerOpen::storedSequencePathIsUsed()
{
    WindowFixture f;
    f.data.write(QStringLiteral("01.ply"), kExample);
    f.data.write(QStringLiteral("other.ply"), "750\r\n100\r\n0\r\nCP0111R\r\n");
    // sp.ini names other.ply, so it is opened instead of 01.ply. Its interval of 750 shows which
    // file was read.
    f.data.write(QStringLiteral("sp.ini"), "[Main]\r\nFPlay=other.ply\r\n");
    TfmMain &w = f.shown();
    w.ui.miPlayer->trigger();
    QCOMPARE(w.playerPart().FPlay, QStringLiteral("other.ply"));
    QCOMPARE(w.player().interval(), 750);

    // A stored empty path is used as it is.
    WindowFixture g;
    g.data.write(QStringLiteral("01.ply"), kExample);
    // An empty FPlay= is not replaced by 01.ply, so the open fails with kNotFound.
    g.data.write(QStringLiteral("sp.ini"), "[Main]\r\nFPlay=\r\n");
    TfmMain &v = g.shown();
    v.ui.miPlayer->trigger();
    QCOMPARE(v.playerPart().FPlay, QString());
    QCOMPARE(g.dialogs.log, QStringList{kNotFound});
}

void TestPlayerOpen::sequencePathSurvivesModeSwitchesAndIdentifyOnlyRuns()
{
    WindowFixture f;
    f.data.write(QStringLiteral("01.ply"), kExample);
    f.data.write(QStringLiteral("other.ply"), "750\r\n100\r\n0\r\nCP0111R\r\n");
    // An absolute path, as the open dialog returns it.
    const QString other = f.data.filePath(QStringLiteral("other.ply"));

    // Run 1: a file chosen with "Открыть" stays through identify mode and back, and is saved.
    {
        // Each run builds its own window on the same fixture's dialogs, clock and sound. The
        // sp.ini written when one run closes is therefore what the next run reads.
        TfmMain w(f.dialogs, *f.clock, f.sound);
        w.show();
        QCoreApplication::processEvents();
        w.ui.miPlayer->trigger();
        QCOMPARE(w.playerPart().FPlay, QStringLiteral("01.ply"));
        // The queued answer that the open dialog returns.
        f.dialogs.openAnswers.push_back(other);
        w.playerPart().miOpen->trigger();
        // Going to identify mode and back must not fall back to 01.ply.
        w.ui.miDef->trigger();
        w.ui.miPlayer->trigger();
        QCOMPARE(w.playerPart().FPlay, other);
        QCOMPARE(w.player().interval(), 750);
        w.ui.miDef->trigger(); // the run ends in identify mode
        w.close();
    }
    // Closing the window stored the absolute path chosen in the dialog.
    QCOMPARE(storedFPlay(f.data), other);

    // Run 2: wholly in identify mode; the stored path is kept, not blanked.
    {
        TfmMain w(f.dialogs, *f.clock, f.sound);
        w.show();
        QCoreApplication::processEvents();
        // The window starts in identify mode, the mode run 1 ended in.
        QVERIFY(w.ui.miDef->isChecked());
        w.close();
    }
    QCOMPARE(storedFPlay(f.data), other);

    // Run 3: player mode opens the file chosen in run 1.
    {
        TfmMain w(f.dialogs, *f.clock, f.sound);
        w.show();
        QCoreApplication::processEvents();
        w.ui.miPlayer->trigger();
        QCOMPARE(w.playerPart().FPlay, other);
        QCOMPARE(w.player().interval(), 750);
        w.close();
    }
    // No message box was shown in any of the three runs.
    QCOMPARE(f.dialogs.log.filter(QStringLiteral("message:")), QStringList());
}

// ------------------------------------------------------------------ open dialog

void TestPlayerOpen::openDialog()
{
    Player p(kExample);
    TfmMain &w = *p.w;
    // Interval 250, first delay 100 and capo 4.
    p.f.data.write(QStringLiteral("second.ply"), "250\r\n100\r\n4\r\nHb0311R\r\n");
    const QString chosen = p.f.data.filePath(QStringLiteral("second.ply"));
    p.f.dialogs.openAnswers.push_back(chosen);
    // whileOpen runs while the dialog is up. Here it moves the process's current folder, which the
    // window must set back.
    p.f.dialogs.whileOpen = [](const QString &entry) {
        // The dialog may wander off; the folder is set back afterwards.
        if (entry.startsWith(QLatin1String("open: ")))
            QDir::setCurrent(QDir::tempPath());
    };
    w.playerPart().miOpen->trigger();
    // The dialog opens in the window's home folder, with the .ply filter first.
    QCOMPARE(p.f.dialogs.log,
             QStringList{QStringLiteral("open: ") + w.homeDir +
                         QStringLiteral(" | Файлы последовательностей аккордов (*.ply);;Все файлы (*)")});
    // The current folder is back at homeDir even though the dialog moved it.
    QCOMPARE(QDir::currentPath(), w.homeDir);
    QCOMPARE(w.playerPart().FPlay, chosen);
    QCOMPARE(w.player().interval(), 250);
    QCOMPARE(w.ui.rgCap->itemIndex(), 4);
    auto t = p.timeline();
    t.act([&] { click(w.playerPart().btPlay); });
    // With a first delay of 100 the first chord comes at 5100, so the first chord again comes 5000
    // after the header's first delay.
    t.run(5100);
    QCOMPARE(t.events.last(), QStringLiteral("5100 line 4"));
    QCOMPARE(w.browser().shift1(), 11);
    QCOMPARE(w.browser().shift2(), -1);
    QCOMPARE(w.browser().chordN(), 17);
}

void TestPlayerOpen::cancelledOpenDialogKeepsThePosition()
{
    Player p(kExample);
    TfmMain &w = *p.w;
    auto t = p.timeline();
    t.act([&] { click(w.playerPart().btPlay); });
    // Runs to 6600, just after chord 1 at 6500.
    t.run(6600);
    // Chords keep coming while the dialog is open.
    p.f.dialogs.whileOpen = [&](const QString &entry) {
        if (entry.startsWith(QLatin1String("open: ")))
            t.run(500);
    };
    // No answer is queued, so the dialog comes back with nothing chosen; the file and the reader's
    // place stay as they were.
    t.act([&] { w.playerPart().miOpen->trigger(); });
    QCOMPARE(w.playerPart().FPlay, QStringLiteral("01.ply"));
    QCOMPARE(sequenceOf(w).lineNumber(), 5);
    QVERIFY(t.events.contains(QStringLiteral("7000 line 5")));
    // The remaining chords then play, and the end comes at 10000.
    t.run(5000);
    QVERIFY(t.events.contains(QStringLiteral("8000 line 6")));
    QVERIFY(t.events.contains(QStringLiteral("10000 ") + kEnd));
}

// ------------------------------------------------------------------ header

void TestPlayerOpen::capoFromTheHeader_data()
{
    QTest::addColumn<QByteArray>("capo");
    QTest::addColumn<int>("index");
    QTest::newRow("none") << QByteArray("0") << 0;
    QTest::newRow("fret-3") << QByteArray("3") << 3;
    // The capo line is read past a leading blank.
    QTest::newRow("leading-blank") << QByteArray(" 5") << 5;
    // A capo above 7 is clamped to 7, in the group and in the browser alike.
    QTest::newRow("above-7-is-7") << QByteArray("12") << 7;
}

void TestPlayerOpen::capoFromTheHeader()
{
    QFETCH(QByteArray, capo);
    QFETCH(int, index);
    Player p("500\r\n1500\r\n" + capo + "\r\nCP0111R\r\n");
    QCOMPARE(p.f.dialogs.log, QStringList());
    QCOMPARE(p.w->ui.rgCap->itemIndex(), index);
    QCOMPARE(p.w->browser().cap(), index);
}

void TestPlayerOpen::lineEndsOfEveryKindPlay_data()
{
    QTest::addColumn<QByteArray>("sequence");
    QTest::newRow("cr-lf") << QByteArray("500\r\n1500\r\n2\r\nDP0111R\r\nGP0112R\r\nAP0114R\r\n");
    QTest::newRow("lf-only") << QByteArray("500\n1500\n2\nDP0111R\nGP0112R\nAP0114R\n");
    QTest::newRow("cr-only") << QByteArray("500\r1500\r2\rDP0111R\rGP0112R\rAP0114R\r");
    // The same sequence with each kind of line end; the mixed row also has no final line end.
    QTest::newRow("mixed-cr-lf-and-lf") << QByteArray("500\r\n1500\n2\r\nDP0111R\nGP0112R\r\nAP0114R");
}

void TestPlayerOpen::lineEndsOfEveryKindPlay()
{
    QFETCH(QByteArray, sequence);
    Player p(sequence);
    QCOMPARE(p.f.dialogs.log, QStringList());
    QCOMPARE(p.w->player().interval(), 500);
    QCOMPARE(p.w->player().firstDelay(), 1500);
    QCOMPARE(p.w->browser().cap(), 2);
    auto t = p.timeline();
    t.act([&] { click(p.w->playerPart().btPlay); });
    t.run(20000);
    QCOMPARE(t.events.mid(7), (QStringList{
                                  u"6500 line 4"_s,
                                  u"7000 line 5"_s,
                                  u"8000 line 6"_s,
                                  u"10000 "_s + kEnd,
                                  u"10000 line 3 empty"_s,
                              }));
}

QTEST_MAIN(TestPlayerOpen)
#include "tst_player_open.moc"
