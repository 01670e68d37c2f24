// Timed play in player mode of the real main window, offscreen, on a clock
// that moves only when the test moves it: the timing example as the user
// sees it, the end of a sequence, chords going on outside player mode, a box
// that holds the chords up, and the bundled sequences played through.

#include "controls.h"
#include "marksgrid.h"
#include "playerpart.h"
#include "playerwindow.h"
#include "sequence.h"
#include "sequenceplayer.h"
#include "tfmmain.h"
#include "timer.h"
#include "virtualclock.h"

#include <QCoreApplication>
#include <QFile>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

class TestPlayerTimed : public QObject {
    Q_OBJECT

private slots:
    void init() { QLocale::setDefault(QLocale::c()); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void timingExample();
    void endMessageComesWhileTheLastChordIsShown();
    void leavingPlayerModeStopsNothing();
    void chordsWhoseTimePassedWhileABoxWasOpenAreSkipped();

    void bundledSequencesPlayThrough_data();
    void bundledSequencesPlayThrough();
};

// ------------------------------------------------------------------ timing

void TestPlayerTimed::timingExample()
{
    Player p(kExample);
    auto t = p.timeline();
    t.act([&] { click(p.w->playerPart().btPlay); });
    t.run(20000);
    QCOMPARE(t.events, (QStringList{
                           u"0 caption 5"_s,
                           u"0 line 3 empty"_s,
                           u"1000 caption 4"_s,
                           u"2000 caption 3"_s,
                           u"3000 caption 2"_s,
                           u"4000 caption 1"_s,
                           u"5000 caption Пуск!"_s,
                           u"6500 line 4"_s,
                           u"7000 line 5"_s,
                           u"8000 line 6"_s,
                           u"10000 "_s + kEnd,
                           u"10000 line 3 empty"_s,
                       }));
    // Nothing is left running.
    QCOMPARE(p.f.clock->nextDue(), -1);
}

void TestPlayerTimed::endMessageComesWhileTheLastChordIsShown()
{
    WindowFixture f;
    f.data.write(QStringLiteral("01.ply"), kExample);
    BoxWatch boxes(f.dialogs);
    TfmMain w(boxes, *f.clock, f.sound);
    w.show();
    QCoreApplication::processEvents();
    w.ui.miPlayer->trigger();
    bool checked = false;
    boxes.whileOpen = [&](const QString &text) {
        if (text != QStringLiteral("Последовательность закончена!"))
            return;
        checked = true;
        QVERIFY(!w.marks().isEmpty());
        QVERIFY(!w.player().chordTimer().enabled());
        QCOMPARE(sequenceOf(w).lineNumber(), 6);
    };
    click(w.playerPart().btPlay);
    f.clock->advance(20000);
    QVERIFY(checked);
    QVERIFY(w.marks().isEmpty());
    // The reader stands at the first chord again: the next start plays it.
    QCOMPARE(sequenceOf(w).lineNumber(), 3);
    Timeline t(*f.clock, w, f.dialogs, f.sound);
    t.act([&] { click(w.playerPart().btPlay); });
    t.run(6500);
    QCOMPARE(t.events.last(), QStringLiteral("6500 line 4"));
}

void TestPlayerTimed::leavingPlayerModeStopsNothing()
{
    Player p(kExample);
    TfmMain &w = *p.w;
    auto t = p.timeline();
    t.act([&] { click(w.playerPart().btPlay); });
    t.run(6600);
    t.act([&] { w.ui.miDef->trigger(); });
    t.run(5000);
    QVERIFY(t.events.contains(QStringLiteral("7000 line 5")));
    QVERIFY(t.events.contains(QStringLiteral("8000 line 6")));
    QVERIFY(t.events.contains(QStringLiteral("10000 ") + kEnd));
}

void TestPlayerTimed::chordsWhoseTimePassedWhileABoxWasOpenAreSkipped()
{
    // A chord type the library lacks is reported while the chord is being
    // drawn, and the music goes on while the box is open. When it is closed,
    // the chord due now is shown for the rest of its time, the chords whose
    // time passed meanwhile are skipped, and the rest come at their own times.
    WindowFixture f;
    f.data.write(QStringLiteral("01.ply"),
                 "500\r\n1000\r\n0\r\nCP0111R\r\nCP4711R\r\nDP0111R\r\nEP0111R\r\nFP0111R\r\nGP0111R\r\n");
    BoxWatch boxes(f.dialogs);
    TfmMain w(boxes, *f.clock, f.sound);
    w.show();
    QCoreApplication::processEvents();
    w.ui.miPlayer->trigger();
    boxes.whileOpen = [&](const QString &text) {
        if (text == QStringLiteral("Такого аккорда пока нет!"))
            f.clock->advance(1200);
    };
    Timeline t(*f.clock, w, f.dialogs, f.sound);
    t.act([&] { click(w.playerPart().btPlay); });
    t.run(20000);
    QCOMPARE(t.events.mid(6), (QStringList{
                                  u"6000 line 4"_s,
                                  u"7700 message: Такого аккорда пока нет!"_s,
                                  u"7700 line 7"_s, // lines 5 and 6 had their time while the box was open
                                  u"8000 line 8"_s,
                                  u"8500 line 9"_s,
                                  u"9000 "_s + kEnd,
                                  u"9000 line 3 empty"_s,
                              }));
}

// ------------------------------------------------------------------ bundled sequences

void TestPlayerTimed::bundledSequencesPlayThrough_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("chords");
    QTest::addColumn<int>("capo");
    QTest::addColumn<int>("end"); // ms from the press to the end message

    QTest::newRow("01.ply") << "01.ply" << 17 << 0 << 42000;
    QTest::newRow("blues.ply") << "blues.ply" << 18 << 0 << 47000;
    QTest::newRow("waltz-capo2.ply") << "waltz-capo2.ply" << 12 << 2 << 32000;
    QTest::newRow("shapes.ply") << "shapes.ply" << 20 << 0 << 46000;
}

void TestPlayerTimed::bundledSequencesPlayThrough()
{
    QFETCH(QString, file);
    QFETCH(int, chords);
    QFETCH(int, capo);
    QFETCH(int, end);
    if (!QFile::exists(QStringLiteral(VIRSALON_DATA_DIR "/01.crd")))
        QFAIL("the data folder has not been built");
    BundledPlayer p(QStringLiteral(VIRSALON_DATA_DIR), file);
    TfmMain &w = *p.w;
    QCOMPARE(w.playerPart().FPlay.section(QLatin1Char('/'), -1), file);
    QCOMPARE(w.browser().cap(), capo);
    p.f.dialogs.log.clear();
    Timeline t(*p.f.clock, w, p.f.dialogs, p.f.sound);
    t.act([&] { click(w.playerPart().btPlay); });
    t.run(end + 60000);
    QStringList shown;
    for (const QString &e : t.events) {
        if (e.contains(QLatin1String(" line ")) && !e.startsWith(QLatin1String("0 ")))
            shown.append(e);
    }
    // Every chord line drew a chord of the library, none left the board empty.
    QCOMPARE(shown.size(), chords + 1);
    for (int k = 0; k < chords; ++k)
        QVERIFY2(shown[k].endsWith(QStringLiteral(" line %1").arg(k + 4)), qPrintable(shown[k]));
    QCOMPARE(shown.last(), QStringLiteral("%1 line 3 empty").arg(end));
    QCOMPARE(p.f.dialogs.log, QStringList{kEnd});
}

QTEST_MAIN(TestPlayerTimed)
#include "tst_player_timed.moc"
