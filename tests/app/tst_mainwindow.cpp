// The main window in identify mode: the controls, the chord pipeline, the
// failures it reports, the board's orientation and the capo.
#include "boardpanel.h"
#include "controls.h"
#include "marksgrid.h"
#include "playerpart.h"
#include "testsupport.h"
#include "tfmmain.h"

#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

// The open C of the sample library, as the board shows it without a capo.
const QString kOpenC = QStringLiteral("x................\n"
                                      "g..o.............\n"
                                      "r.o..............\n"
                                      ".................\n"
                                      ".o...............\n"
                                      ".................\n");

// Returns the board's marks in their text form, so a whole board can be checked against a literal
// such as kOpenC in one QCOMPARE.
QString boardText(const TfmMain &w)
{
    return w.marks().toText();
}

// Sends a real left click through QTest, so the button's own click signal and the window's handler
// run as they would for a user.
void click(QAbstractButton *b)
{
    QTest::mouseClick(b, Qt::LeftButton);
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    // The first start with the sample library shows the identify panel and hides the player panel
    // and its Open item. C natural is pressed, the chord list stands at its first name, and chord
    // 1 is drawn from slot 1 without a capo.
    void firstStartShowsTheFirstChordInIdentifyMode()
    {
        WindowFixture f;
        TfmMain &w = f.shown();
        QCOMPARE(w.windowTitle(), QStringLiteral("Вирсалон"));
        // 680 by 455 is the identify-mode size; playerModeSwitchResetsTheSearchMode expects height
        // 390 in player mode and 455 again on return.
        QCOMPARE(w.centralWidget()->size(), QSize(680, 455));
        QVERIFY(w.ui.miDef->isChecked());
        QVERIFY(!w.ui.miPlayer->isChecked());
        QVERIFY(w.ui.pnlDef->isVisible());
        QVERIFY(!w.ui.pnPlayer->isVisible());
        QVERIFY(!w.playerPart().miOpen->isVisible());
        QVERIFY(w.ui.sbC->isDownState());
        QVERIFY(w.ui.sbAbk->isDownState());
        // B stays hidden until cbShowB is ticked, as hidingBWhileItIsDownMovesTheNoteToH shows.
        QVERIFY(!w.ui.sbB->isVisible());
        QCOMPARE(w.ui.cmbNames->itemIndex(), 0);
        QCOMPARE(w.ui.cmbNames->itemText(0), QStringLiteral("Мажорное трезвучие"));
        // chordN and locchordN count from 1 here: the first chord of the list and the first slot
        // of its variants.
        QCOMPARE(w.browser().chordN(), 1);
        QCOMPARE(w.browser().locchordN(), 1);
        QCOMPARE(w.browser().cap(), 0);
        QCOMPARE(boardText(w), kOpenC);
        QCOMPARE(w.browser().prevVariant(), w.browser().curVariant());
        // dialogs.log records every message and error box the window raised, so an empty log means
        // startup reported nothing.
        QVERIFY(f.dialogs.log.isEmpty());
    }

    // The expected rectangles are QWidget::geometry values, relative to each control's parent, so
    // rows such as sbH and sbAdb give positions inside their panel rather than the window.
    void layoutPlacesTheControls_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QRect>("geometry");
        QTest::newRow("sbHelp") << "sbHelp" << QRect(640, 32, 33, 33);
        QTest::newRow("sbTopDown") << "sbTopDown" << QRect(632, 131, 25, 25);
        QTest::newRow("pnlGriff") << "pnlGriff" << QRect(24, 51, 601, 190);
        QTest::newRow("rgCap") << "rgCap" << QRect(32, 19, 273, 32);
        QTest::newRow("pnlDef") << "pnlDef" << QRect(8, 248, 665, 202);
        QTest::newRow("pnl01") << "pnl01" << QRect(304, 248, 28, 28);
        QTest::newRow("sbH in the panel") << "sbH" << QRect(44, 152, 25, 25);
        QTest::newRow("sbAdb in the panel") << "sbAdb" << QRect(104, 136, 25, 25);
        QTest::newRow("btNext") << "btNext" << QRect(328, 120, 97, 25);
        QTest::newRow("rgChoice") << "rgChoice" << QRect(504, 8, 153, 89);
    }
    void layoutPlacesTheControls()
    {
        QFETCH(QString, control);
        QFETCH(QRect, geometry);
        WindowFixture f;
        TfmMain &w = f.shown();
        // QFETCH yields only a name, so this table maps each row's name to its widget; every name
        // used in the data rows must appear here.
        const QHash<QString, QWidget *> byName = {
            {QStringLiteral("sbHelp"), w.ui.sbHelp},     {QStringLiteral("sbTopDown"), w.ui.sbTopDown},
            {QStringLiteral("pnlGriff"), w.ui.pnlGriff}, {QStringLiteral("rgCap"), w.ui.rgCap},
            {QStringLiteral("pnlDef"), w.ui.pnlDef},     {QStringLiteral("pnl01"), w.ui.pnl01},
            {QStringLiteral("sbH"), w.ui.sbH},           {QStringLiteral("sbAdb"), w.ui.sbAdb},
            {QStringLiteral("btNext"), w.ui.btNext},     {QStringLiteral("rgChoice"), w.ui.rgChoice},
        };
        QCOMPARE(byName.value(control)->geometry(), geometry);
    }

    // shift1 is the note's distance in semitones above C (C 0, D 2, E 4, A 9) and shift2 the
    // accidental's (natural 0, flat −1, double sharp +2); baseFret is the base of the variant then
    // shown from slot 1.
    void noteAndAccidentalTransposeTheChord_data()
    {
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("accidental");
        QTest::addColumn<int>("shift1");
        QTest::addColumn<int>("shift2");
        QTest::addColumn<int>("baseFret");
        QTest::newRow("D natural: open C shape moves to fret 2") << "D" << "natural" << 2 << 0 << 2;
        // E flat gives 4 − 1 = 3 semitones, so the open C shape lands on base fret 3.
        QTest::newRow("E flat: fret 3") << "E" << "flat" << 4 << -1 << 3;
        QTest::newRow("C flat wraps to 11, yet slot 1 holds the lowest") << "C" << "flat" << 0 << -1 << 2;
        QTest::newRow("A double sharp: H, fret 11 → A-shape at 2 is lowest") << "A" << "dsharp" << 9 << 2 << 2;
    }
    void noteAndAccidentalTransposeTheChord()
    {
        QFETCH(QString, note);
        QFETCH(QString, accidental);
        QFETCH(int, shift1);
        QFETCH(int, shift2);
        QFETCH(int, baseFret);
        WindowFixture f;
        TfmMain &w = f.shown();
        const QHash<QString, SpeedButton *> buttons = {
            {QStringLiteral("C"), w.ui.sbC},         {QStringLiteral("D"), w.ui.sbD},
            {QStringLiteral("E"), w.ui.sbE},         {QStringLiteral("A"), w.ui.sbA},
            {QStringLiteral("natural"), w.ui.sbAbk}, {QStringLiteral("flat"), w.ui.sbAb},
            {QStringLiteral("dsharp"), w.ui.sbAdd},
        };
        // The accidental is pressed before the note, and both must then read as down, so the note
        // and accidental groups keep separate selections.
        click(buttons.value(accidental));
        click(buttons.value(note));
        QVERIFY(buttons.value(note)->isDownState());
        QVERIFY(buttons.value(accidental)->isDownState());
        // Pressing another note must release C, which was down from the start; when the note is C
        // itself it stays down.
        QVERIFY(!w.ui.sbC->isDownState() || note == QLatin1String("C"));
        QCOMPARE(w.browser().shift1(), shift1);
        QCOMPARE(w.browser().shift2(), shift2);
        // Any note or accidental change starts again from slot 1 in the default search mode 0.
        QCOMPARE(w.browser().locchordN(), 1);
        QCOMPARE(int(w.browser().curVariant().baseFret), baseFret);
        QVERIFY(f.dialogs.log.isEmpty());
    }

    // For the sample open C, slots 1 to 3 hold bases 0, 3 and 8, so three btNext clicks pass all
    // of them and come back to slot 1.
    void stepsThroughTheVariantsAndWraps()
    {
        WindowFixture f;
        TfmMain &w = f.shown();
        QList<int> bases;
        for (int i = 0; i < 3; ++i) {
            bases << w.browser().curVariant().baseFret;
            click(w.ui.btNext);
        }
        bases << w.browser().curVariant().baseFret;
        QCOMPARE(bases, (QList<int>{0, 3, 8, 0})); // wrapped at the first empty slot
        QCOMPARE(w.browser().locchordN(), 1);
        // Back from slot 1 tries 8, then passes over the empty slots to 3.
        click(w.ui.btPrev);
        QCOMPARE(w.browser().locchordN(), 3);
        QCOMPARE(int(w.browser().curVariant().baseFret), 8);
    }

    // Modes are rgChoice indices: 0 resets to slot 1, 1 and 3 keep slot 2, and only mode 1 carries
    // devbase 3, the base of the slot-2 variant left behind; index 2 is the random mode, tested on
    // its own.
    void searchModesDecideTheVariantOfTheNextChord_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("locAfter");
        QTest::addColumn<int>("devbase");
        QTest::newRow("nearest the nut resets to slot 1") << 0 << 1 << 0;
        QTest::newRow("nearest the previous keeps the slot") << 1 << 2 << 3;
        QTest::newRow("in order keeps the slot") << 3 << 2 << 0;
    }
    void searchModesDecideTheVariantOfTheNextChord()
    {
        QFETCH(int, mode);
        QFETCH(int, locAfter);
        QFETCH(int, devbase);
        WindowFixture f;
        TfmMain &w = f.shown();
        click(w.ui.btNext); // slot 2, base 3
        click(w.ui.rgChoice->button(mode));
        QCOMPARE(w.ui.rgChoice->itemIndex(), mode);
        w.ui.cmbNames->assignIndex(2);
        // The handler is called inside guarded so that a throw is reported the way the event loop
        // would report it, as an entry in dialogs.log.
        w.guarded([&] { w.cmbNamesChange(); });
        // chordN grows by 8 per list index: index 0 gives 1, index 1 gives 9, index 2 gives 17,
        // and index 3 gives 25 in chordBeyondTheShapeFile_reportsAndJumpsToTheLastChord.
        QCOMPARE(w.browser().chordN(), 17);
        QCOMPARE(w.browser().locchordN(), locAfter);
        QCOMPARE(w.browser().devbase(), devbase);
    }

    void randomModePicksFromTheTimeOfDay()
    {
        WindowFixture f;
        TfmMain &w = f.shown();
        int now = 1234;
        // timeOfDayMs is replaced by a lambda over the local now, so each random pick depends only
        // on the value the test sets.
        w.timeOfDayMs = [&now] { return now; };
        click(w.ui.rgChoice->button(2));
        const int loc = w.browser().locchordN();
        const int dev = w.browser().devbase();
        QVERIFY(dev >= 1 && dev <= 12);
        // A second C click at the same now must give the same devbase, so the pick depends on the
        // time alone.
        click(w.ui.sbC); // the same millisecond: the same pick
        QCOMPARE(w.browser().devbase(), dev);
        QSet<int> picked;
        // The loop samples now = 0, 7, …, 399, which is 58 picks, each of which must keep devbase
        // within 1..12.
        for (now = 0; now < 400; now += 7) {
            click(w.ui.sbC);
            const int devbase = w.browser().devbase();
            QVERIFY2(devbase >= 1 && devbase <= 12, qPrintable(QString::number(devbase)));
            picked.insert(w.browser().locchordN());
        }
        // Slots 6..8 are never picked directly; the empty slots 4 and 5 step back to 3.
        for (int slot : picked)
            QVERIFY2(slot >= 1 && slot <= 3, qPrintable(QString::number(slot)));
        Q_UNUSED(loc);
    }

    void capoSkipsVariantsThatDoNotFit()
    {
        WindowFixture f;
        TfmMain &w = f.shown();
        // In the unmirrored selector, capo button 3 means capo fret 3; mirrored, the same fret
        // sits at index 4.
        click(w.ui.rgCap->button(3));
        QCOMPARE(w.browser().cap(), 3);
        QVERIFY(w.ui.pnlGriff->isCapoShown());
        // x 106 is the unmirrored capo position for fret 3; mirroringKeepsTheCapoOnItsFret expects
        // 469 once the board is flipped.
        QCOMPARE(w.ui.pnlGriff->capoGeometry().x(), 106);
        // The open C lies below the capo; the A-shape at 3 is shown, its barre
        // at the capo sounding open.
        QCOMPARE(w.browser().locchordN(), 2);
        // The ring on string 6 is an optional tone; rings ignore the capo.
        QCOMPARE(boardText(w), QStringLiteral("x..O.............\n"
                                          "g................\n"
                                          "r....o...........\n"
                                          ".....o...........\n"
                                          ".....o...........\n"
                                          ".................\n"));
    }

    void noVariantFitsTheCapo_boardStaysEmptyAndNothingHangs()
    {
        WindowFixture f;
        TfmMain &w = f.shown();
        w.ui.cmbNames->assignIndex(2); // C7: shapes at 0 and 3 only
        w.guarded([&] { w.cmbNamesChange(); });
        // A capo at fret 7 lies above both C7 shapes (bases 0 and 3), so no variant fits, and the
        // board must end empty with no message while the slot search still returns.
        click(w.ui.rgCap->button(7));
        QCOMPARE(w.browser().cap(), 7);
        QVERIFY(w.marks().isEmpty());
        QVERIFY(f.dialogs.log.isEmpty());
        // The window keeps working afterwards.
        click(w.ui.rgCap->button(0));
        QVERIFY(!w.marks().isEmpty());
    }

    void chordWithoutAnyPresentSlotLeavesTheBoardEmpty()
    {
        // The fixture is built with false, and the test writes its own two-chord library: chord 1
        // has no shape in any slot and chord 2 has one, so the start draws nothing and reports
        // nothing.
        WindowFixture f(false);
        f.data.writeChords({chordSlots({}), chordSlots({shape(0, {0, 1, 0, 2, 3, -1}, 5)})},
                           {QStringLiteral("пусто"), QStringLiteral("до")}, {QStringLiteral("-"), QStringLiteral("C")});
        TfmMain &w = f.shown();
        QVERIFY(w.marks().isEmpty());
        QVERIFY(f.dialogs.log.isEmpty());
        // Switching to chord 2 proves the window still draws after a chord with no shapes.
        w.ui.cmbNames->assignIndex(1);
        w.guarded([&] { w.cmbNamesChange(); });
        QVERIFY(!w.marks().isEmpty());
    }

    void chordBeyondTheShapeFile_reportsAndJumpsToTheLastChord()
    {
        WindowFixture f;
        // The name list gets four entries, one more than the chords the shape file holds, so index
        // 3 names a chord the file lacks.
        f.data.write(QStringLiteral("cnamlong.crd"),
                     QByteArrayLiteral("\xcc\xe0\xe6\xee\xf0\r\nminor\r\nseventh\r\nninth\r\n"));
        TfmMain &w = f.shown();
        QVERIFY(!w.marks().isEmpty());
        w.ui.cmbNames->assignIndex(3);
        w.guarded([&] { w.cmbNamesChange(); });
        // The report goes through the message box, not the error handler, which is why its entry
        // carries the "message: " prefix.
        QCOMPARE(f.dialogs.log, QStringList{QStringLiteral("message: Такого аккорда пока нет!")});
        QCOMPARE(w.ui.cmbNames->itemIndex(), 2); // 16 + 3·128 bytes: the last chord
        QCOMPARE(w.browser().chordN(), 25);   // still the unavailable chord
        QVERIFY(w.marks().isEmpty());         // no earlier chord stays on the board
        // Changing the note recomputes the same missing chord, so the message comes again.
        click(w.ui.sbD);
        QCOMPARE(f.dialogs.log.size(), 2);    // and again at every change
        QVERIFY(w.marks().isEmpty());
        // With a capo the missing chord is not stepped through: one message.
        click(w.ui.rgCap->button(7));
        QCOMPARE(f.dialogs.log.size(), 3);
        QVERIFY(w.marks().isEmpty());
        // A chord the file holds is shown again.
        w.ui.cmbNames->assignIndex(0);
        w.guarded([&] { w.cmbNamesChange(); });
        QCOMPARE(f.dialogs.log.size(), 3);
        QVERIFY(!w.marks().isEmpty());
    }

    void missingShapeFileReachesTheErrorHandler()
    {
        WindowFixture f;
        // The shape file is removed before the window is shown, so the restore and the first
        // drawing both fail.
        f.data.remove(QStringLiteral("01.crd"));
        TfmMain &w = f.shown();
        // Once from the restore's mode switch, once from the first drawing.
        QCOMPARE(f.dialogs.log, QStringList(2, QStringLiteral("error: File not found.")));
        // Each later change reads the file again and fails again, one error per click, and the
        // board stays empty.
        click(w.ui.sbD);
        QCOMPARE(f.dialogs.log.size(), 3);
        QVERIFY(w.marks().isEmpty());
    }

    void missingNameListEndsCreation()
    {
        WindowFixture f;
        f.data.remove(QStringLiteral("cnamlong.crd"));
        // window() gives the constructed window without showing it, so the log holds only
        // creation's own failure; shown() later shows it and tries the first drawing.
        TfmMain &w = f.window();
        QCOMPARE(f.dialogs.log, QStringList{QStringLiteral("error: Cannot open file cnamlong.crd.")});
        // The combo stays empty and no shape file is set, because creation stops at the failed
        // name list.
        QCOMPARE(w.ui.cmbNames->count(), 0);
        QVERIFY(!w.browser().hasShapeFile()); // creation stopped at its first step
        // The log is cleared so that the check after shown() sees only the failures that come from
        // showing.
        f.dialogs.log.clear();
        f.shown();
        QVERIFY(!f.dialogs.log.isEmpty()); // the first chord cannot be drawn either
    }

    void shortNamesKeepTheSelectedChord()
    {
        WindowFixture f;
        TfmMain &w = f.shown();
        // Index 1 is chord 9; toggling short names must keep the index, the chord number and the
        // board as they were.
        w.ui.cmbNames->assignIndex(1);
        w.guarded([&] { w.cmbNamesChange(); });
        const QString shown = boardText(w);
        click(w.ui.cbShortNames);
        QCOMPARE(w.ui.cmbNames->itemText(1), QStringLiteral("Cm"));
        QCOMPARE(w.ui.cmbNames->itemIndex(), 1);
        QCOMPARE(w.browser().chordN(), 9);
        QCOMPARE(boardText(w), shown);
        // With the long-name file gone, switching back to long names fails, and the combo keeps
        // its short lines instead of being emptied.
        f.data.remove(QStringLiteral("cnamlong.crd"));
        click(w.ui.cbShortNames);
        QCOMPARE(f.dialogs.log, QStringList{QStringLiteral("error: Cannot open file cnamlong.crd.")});
        QCOMPARE(w.ui.cmbNames->itemText(1), QStringLiteral("Cm")); // the old lines stay
    }

    void hidingBWhileItIsDownMovesTheNoteToH()
    {
        WindowFixture f;
        TfmMain &w = f.shown();
        click(w.ui.cbShowB);
        QVERIFY(w.ui.sbB->isVisible());
        // btNext moves to slot 2, but pressing B in mode 0 resets to slot 1, with B at shift1 10.
        click(w.ui.btNext);
        click(w.ui.sbB);
        QCOMPARE(w.browser().shift1(), 10);
        w.ui.rgChoice->assignIndex(3); // keep the slot
        // With mode 3 keeping the slot, btNext moves from slot 1 to slot 2, and the switch to H
        // must then keep that slot.
        click(w.ui.btNext);
        const int slot = w.browser().locchordN();
        click(w.ui.cbShowB);
        QVERIFY(!w.ui.sbB->isVisible());
        QVERIFY(w.ui.sbH->isDownState());
        QVERIFY(!w.ui.sbB->isDownState());
        // H is one semitone above B, so shift1 goes from 10 to 11 while the slot stays.
        QCOMPARE(w.browser().shift1(), 11);
        QCOMPARE(w.browser().locchordN(), slot);
        // For H the shapes lie at 2 (A-shape), 7 (E-shape) and 11 (C-shape).
        QCOMPARE(slot, 2);
        QCOMPARE(int(w.browser().curVariant().baseFret), 7);
    }

    void mirroringKeepsTheCapoOnItsFret()
    {
        WindowFixture f;
        TfmMain &w = f.shown();
        click(w.ui.rgCap->button(3));
        click(w.ui.sbLeftRight);
        QCOMPARE(w.leftRight, 1);
        // When mirrored, the selector index is 7 minus the capo fret: fret 3 sits at index 4, and
        // no capo (fret 0) sits at index 7.
        QCOMPARE(w.ui.rgCap->itemIndex(), 4);
        QCOMPARE(w.browser().cap(), 3);
        // The board and the selector move with the flip: the capo goes from x 106 to 469, the
        // selector from x 32 to 364, and string 1 at fret 0 now starts at x 563.
        QCOMPARE(w.ui.pnlGriff->capoGeometry().x(), 469);
        QCOMPARE(w.ui.rgCap->x(), 364);
        QCOMPARE(w.ui.pnlGriff->cellGeometry(1, 0).topLeft(), QPoint(563, 138));
        QVERIFY(!w.marks().isEmpty());
        QVERIFY(!w.mirrorCapo);
        click(w.ui.sbTopDown); // vertical: no change of the capo
        QCOMPARE(w.topDown, 1);
        QCOMPARE(w.ui.rgCap->itemIndex(), 4);
        QCOMPARE(w.browser().cap(), 3);
        // The top-down flip moves string 1 from y 138 to y 3 while its x stays 563, and string 6
        // at fret 16 now lies at (51, 138).
        QCOMPARE(w.ui.pnlGriff->cellGeometry(1, 0).topLeft(), QPoint(563, 3));
        QCOMPARE(w.ui.pnlGriff->cellGeometry(6, 16).topLeft(), QPoint(51, 138));
        // A second left-right flip restores index 3 and the unmirrored positions.
        click(w.ui.sbLeftRight);
        QCOMPARE(w.ui.rgCap->itemIndex(), 3);
        QCOMPARE(w.ui.pnlGriff->capoGeometry().x(), 106);
        QCOMPARE(w.ui.rgCap->x(), 32);
    }

    void mirroredSelectorEndsHideTheCapo()
    {
        WindowFixture f;
        TfmMain &w = f.shown();
        click(w.ui.sbLeftRight);
        // Once mirrored, index 7 stands for capo 0, so no capo is drawn.
        QCOMPARE(w.ui.rgCap->itemIndex(), 7); // no capo, mirrored
        QCOMPARE(w.browser().cap(), 0);
        QVERIFY(!w.ui.pnlGriff->isCapoShown());
        // The other end, index 0, now means capo fret 7, drawn at x 341.
        click(w.ui.rgCap->button(0));
        QCOMPARE(w.browser().cap(), 7);
        QVERIFY(w.ui.pnlGriff->isCapoShown());
        QCOMPARE(w.ui.pnlGriff->capoGeometry().x(), 341);
    }

    void selectorWithoutSelection()
    {
        WindowFixture f;
        TfmMain &w = f.shown();
        // Out-of-range indices are clamped: −5 becomes −1 (no selection) and 12 becomes 7, the
        // last item.
        w.ui.rgCap->assignIndex(-5);
        QCOMPARE(w.ui.rgCap->itemIndex(), -1);
        QCOMPARE(w.browser().cap(), -1);
        // No variant gives way and open strings show a black ball.
        QCOMPARE(w.marks().at(1, 0), Mark::Black);
        w.ui.rgCap->assignIndex(12);
        QCOMPARE(w.ui.rgCap->itemIndex(), 7);
    }

    // rgChoice starts at 0; clicking its checked button must not run the mode change again, which
    // in mode 0 would reset slot 2 to slot 1.
    void clickingTheSelectedItemRunsNothing()
    {
        WindowFixture f;
        TfmMain &w = f.shown();
        click(w.ui.btNext);
        click(w.ui.rgChoice->button(0)); // already selected: slot stays 2
        QCOMPARE(w.browser().locchordN(), 2);
        QVERIFY(w.ui.rgChoice->button(0)->isChecked());
    }

    void playerModeSwitchResetsTheSearchMode()
    {
        WindowFixture f;
        TfmMain &w = f.shown();
        // Mode 3 is chosen first, so that the reset to 0 on entering player mode can be seen.
        click(w.ui.rgChoice->button(3));
        w.ui.miPlayer->trigger();
        QVERIFY(w.ui.miPlayer->isChecked());
        QVERIFY(!w.ui.miDef->isChecked());
        // Player mode shrinks the central widget from 455 to 390 high.
        QCOMPARE(w.centralWidget()->height(), 390);
        QVERIFY(!w.ui.pnlDef->isVisible());
        QVERIFY(w.ui.pnPlayer->isVisible());
        QVERIFY(w.playerPart().miOpen->isVisible());
        QVERIFY(w.ui.pnl01->isVisible());
        QCOMPARE(w.ui.rgChoice->itemIndex(), 0);
        w.ui.miDef->trigger();
        QVERIFY(w.ui.miDef->isChecked());
        QCOMPARE(w.centralWidget()->height(), 455);
        // Returning to identify mode keeps mode 0 rather than restoring the 3 chosen before.
        QCOMPARE(w.ui.rgChoice->itemIndex(), 0);
        QVERIFY(!w.playerPart().miOpen->isVisible());
    }

    void errorHandlerAddsAFullStop_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "File not found" << "error: File not found.";
        QTest::newRow("full stop kept") << "Done." << "error: Done.";
        QTest::newRow("exclamation sorts before the stop") << "Такого аккорда пока нет!" << "error: Такого аккорда пока нет!";
        QTest::newRow("cyrillic letter") << "Ошибка" << "error: Ошибка.";
        QTest::newRow("digit") << "Code 42" << "error: Code 42.";
        QTest::newRow("empty") << "" << "error: ";
    }
    // guarded catches the exception, prefixes "error: " and adds a full stop only after a letter
    // or digit, Latin or Cyrillic; a message already ending in '.' or '!' is kept as it is, and an
    // empty one gets nothing.
    void errorHandlerAddsAFullStop()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        WindowFixture f;
        TfmMain &w = f.window();
        w.guarded([&] { throw std::runtime_error(message.toStdString()); });
        QCOMPARE(f.dialogs.log, QStringList{shown});
    }

    void errorInARaisedHandlerTravelsBackToTheAssigner()
    {
        WindowFixture f;
        TfmMain &w = f.shown();
        // The shape file is removed only after the window is up, so the startup drawing succeeded
        // and just the next pipeline run fails.
        f.data.remove(QStringLiteral("01.crd"));
        bool reached = false;
        try {
            w.ui.rgCap->assignIndex(2); // raises rgCapClick, whose pipeline fails
        } catch (const std::exception &) {
            reached = true;
        }
        // Outside guarded, the failure raised inside assignIndex reaches this caller as an
        // exception, and nothing is logged.
        QVERIFY(reached);
        QVERIFY(f.dialogs.log.isEmpty());
        // From the event loop the same failure reaches the error box once.
        click(w.ui.rgCap->button(4));
        QCOMPARE(f.dialogs.log, QStringList{QStringLiteral("error: File not found.")});
    }

    void currentDirectoryIsLookedUpAtEveryLoad()
    {
        WindowFixture f;
        TfmMain &w = f.shown();
        DataDir other; // becomes current
        other.writeChords({chordSlots({shape(5, {0, 0, 0, 0, 0, 0}, 6)})}, {QStringLiteral("x")}, {QStringLiteral("x")});
        // Clicking C reloads from the new current directory, whose single shape has base 5,
        // instead of reusing the library read at startup.
        click(w.ui.sbC);
        QCOMPARE(int(w.browser().curVariant().baseFret), 5);
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
