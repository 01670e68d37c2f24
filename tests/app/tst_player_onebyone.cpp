// One chord per press in player mode of the real main window, offscreen:
// the chords, the end and the start again, on sample chords and on the
// bundled library.

#include "controls.h"
#include "marksgrid.h"
#include "playerpart.h"
#include "playerwindow.h"
#include "sequence.h"
#include "sequenceplayer.h"
#include "tfmmain.h"
#include "timer.h"
#include "virtualclock.h"

#include <QFile>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

class TestPlayerOneByOne : public QObject {
    Q_OBJECT

private slots:
    void init() { QLocale::setDefault(QLocale::c()); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void oneByOneShowsAChordPerPress();
    void bundledShapesOneByOne();
};

// ------------------------------------------------------------------ one by one

void TestPlayerOneByOne::oneByOneShowsAChordPerPress()
{
    Player p("tempo\r\nignored\r\n0\r\nCP0111R0500\r\nAP0212R\r\n");
    TfmMain &w = *p.w;
    // Line 1 is no number: sequential mode cannot read the file.
    QCOMPARE(p.f.dialogs.log, QStringList{kNotFound});
    p.f.dialogs.log.clear();
    clickItem(w.playerPart().rgPlChoice, 1);
    QCOMPARE(w.playerPart().rgPlChoice->itemIndex(), 1);
    QCOMPARE(p.f.dialogs.log, QStringList());
    auto t = p.timeline();
    for (int press = 0; press < 4; ++press) {
        t.act([&] { click(w.playerPart().btPlay); });
        t.run(10000);
    }
    QCOMPARE(t.events, (QStringList{
                           u"2 line 4"_s,
                           u"10000 line 4 empty"_s,
                           u"10002 line 5"_s,
                           u"20000 line 5 empty"_s,
                           u"20002 "_s + kEnd,
                           u"20002 line 3 empty"_s,
                           u"30002 line 4"_s,
                       }));
    QCOMPARE(w.browser().chordN(), 1);
    QCOMPARE(w.player().chordTimer().interval(), 0);
    QVERIFY(w.player().chordTimer().enabled()); // enabled, and with interval 0 never firing
}

void TestPlayerOneByOne::bundledShapesOneByOne()
{
    if (!QFile::exists(QStringLiteral(VIRSALON_DATA_DIR "/01.crd")))
        QFAIL("the data folder has not been built");
    BundledPlayer p(QStringLiteral(VIRSALON_DATA_DIR), QStringLiteral("shapes.ply"));
    TfmMain &w = *p.w;
    clickItem(w.playerPart().rgPlChoice, 1);
    p.f.dialogs.log.clear();
    QList<ChordVariant> shown;
    for (int press = 0; press < 20; ++press) {
        click(w.playerPart().btPlay);
        p.f.clock->advance(2);
        QVERIFY(!w.marks().isEmpty());
        QCOMPARE(w.browser().locchordN(), 1 + press % 5);
        shown.append(w.browser().curVariant());
    }
    // The five variants of each chord are five different shapes.
    for (int c = 0; c < 4; ++c) {
        for (int i = 0; i < 5; ++i) {
            for (int j = i + 1; j < 5; ++j)
                QVERIFY(!(shown[c * 5 + i] == shown[c * 5 + j]));
        }
    }
    click(w.playerPart().btPlay);
    p.f.clock->advance(2);
    QCOMPARE(p.f.dialogs.log, QStringList{kEnd});
}

QTEST_MAIN(TestPlayerOneByOne)
#include "tst_player_onebyone.moc"
