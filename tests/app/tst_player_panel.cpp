// The player panel of the real main window, offscreen: its layout, texts
// and keyboard order, the two play modes, and the pedal keys that press
// "Пуск!".

#include "controls.h"
#include "floatspinedit.h"
#include "playerpart.h"
#include "playerwindow.h"
#include "sequence.h"
#include "tfmmain.h"
#include "virtualclock.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace Qt::StringLiterals;

class TestPlayerPanel : public QObject {
    Q_OBJECT

private slots:
    void init() { QLocale::setDefault(QLocale::c()); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void panelLayout_data();
    void panelLayout();
    void panelTextsHintsAndOrder();

    void switchingPlayModes();

    void pedalKeysPressStart_data();
    void pedalKeysPressStart();
};

// ------------------------------------------------------------------ panel

void TestPlayerPanel::panelLayout_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRect>("geometry");
    // Pixel geometry. The panel's geometry is relative to the window; every other control's is
    // relative to the panel.
    QTest::newRow("pnPlayer") << "pnPlayer" << QRect(8, 248, 665, 202);
    QTest::newRow("l0") << "l0" << QRect(8, 16, 249, 25);
    QTest::newRow("lInt") << "lInt" << QRect(168, 32, 92, 26);
    QTest::newRow("seTempo") << "seTempo" << QRect(182, 64, 65, 21);
    QTest::newRow("btPlay") << "btPlay" << QRect(272, 80, 75, 25);
    QTest::newRow("rgPlChoice") << "rgPlChoice" << QRect(368, 32, 129, 57);
    QTest::newRow("btStop") << "btStop" << QRect(312, 112, 75, 25);
    QTest::newRow("btRev") << "btRev" << QRect(232, 112, 75, 25);
    QTest::newRow("cbSound") << "cbSound" << QRect(32, 80, 121, 17);
}

void TestPlayerPanel::panelLayout()
{
    QFETCH(QString, control);
    QFETCH(QRect, geometry);
    Player p(kExample);
    // Maps each row's name to its widget, since the controls are reached both through ui and
    // through playerPart.
    const QHash<QString, QWidget *> byName{
        {QStringLiteral("pnPlayer"), p.w->ui.pnPlayer}, {QStringLiteral("l0"), p.w->playerPart().l0},
        {QStringLiteral("lInt"), p.w->playerPart().lInt},         {QStringLiteral("seTempo"), p.w->playerPart().seTempo},
        {QStringLiteral("btPlay"), p.w->playerPart().btPlay},     {QStringLiteral("rgPlChoice"), p.w->playerPart().rgPlChoice},
        {QStringLiteral("btStop"), p.w->playerPart().btStop},     {QStringLiteral("btRev"), p.w->playerPart().btRev},
        {QStringLiteral("cbSound"), p.w->playerPart().cbSound},
    };
    QWidget *widget = byName.value(control);
    QCOMPARE(widget->geometry(), geometry);
    // Every control except the panel itself must sit directly on the panel, so that its geometry
    // is measured against it.
    if (widget != p.w->ui.pnPlayer)
        QCOMPARE(widget->parentWidget(), p.w->ui.pnPlayer);
}

void TestPlayerPanel::panelTextsHintsAndOrder()
{
    Player p(kExample);
    TfmMain &w = *p.w;
    // In player mode the player panel shows and pnlDef is hidden.
    QVERIFY(w.ui.pnPlayer->isVisible());
    QVERIFY(!w.ui.pnlDef->isVisible());
    QVERIFY(w.playerPart().miOpen->isVisible());
    // l0 has its asterisk text but is not shown.
    QVERIFY(!w.playerPart().l0->isVisible());
    QCOMPARE(w.playerPart().l0->text(), QStringLiteral("*****************"));
    QCOMPARE(w.playerPart().lInt->text(), QStringLiteral("Интервал \nмежду аккордами"));
    // A bit test, since the alignment can also carry a vertical flag.
    QVERIFY(w.playerPart().lInt->alignment() & Qt::AlignHCenter);
    QCOMPARE(w.playerPart().btPlay->text(), QStringLiteral("Пуск!"));
    QCOMPARE(w.playerPart().btPlay->toolTip(), QStringLiteral("Запустить последовательность"));
    QCOMPARE(w.playerPart().seTempo->toolTip(), QStringLiteral("Время между аккордами"));
    QCOMPARE(w.playerPart().btStop->text(), QStringLiteral("Стоп"));
    QCOMPARE(w.playerPart().btRev->text(), QStringLiteral("Сначала"));
    QCOMPARE(w.playerPart().cbSound->text(), QStringLiteral("Подключить звук"));
    QVERIFY(!w.playerPart().cbSound->isChecked());
    QCOMPARE(w.playerPart().rgPlChoice->title(), QStringLiteral("Играть аккорды"));
    QCOMPARE(w.playerPart().rgPlChoice->count(), 2);
    QCOMPARE(w.playerPart().rgPlChoice->button(0)->text(), QStringLiteral("Последовательно"));
    QCOMPARE(w.playerPart().rgPlChoice->button(1)->text(), QStringLiteral("По одному"));
    QCOMPARE(w.playerPart().rgPlChoice->itemIndex(), 0);

    // Keyboard order.
    const QList<QWidget *> order{w.playerPart().seTempo, w.playerPart().btPlay, w.playerPart().rgPlChoice, w.playerPart().btStop, w.playerPart().btRev, w.playerPart().cbSound};
    // Walks the focus chain from seTempo and expects each listed control in turn.
    QWidget *at = w.playerPart().seTempo;
    for (int i = 1; i < order.size(); ++i) {
        // Skip the inner parts (the spin box's edit, the radio buttons).
        QWidget *next = at->nextInFocusChain();
        // Inner widgets of the current or the previous control are skipped. The loop stops at the
        // expected control, so it never steps past it.
        while (next != order[i] && (at->isAncestorOf(next) || order[i - 1]->isAncestorOf(next)))
            next = next->nextInFocusChain();
        QCOMPARE(next, order[i]);
        at = next;
    }
}

// ------------------------------------------------------------------ play modes

void TestPlayerPanel::switchingPlayModes()
{
    Player p(kExample);
    TfmMain &w = *p.w;
    // Sound is switched on first, to show that one-by-one mode switches it off.
    w.playerPart().cbSound->assignChecked(true);
    // Choosing "По одному" hides the interval field, its label and the sound box, and changes the
    // hint of "Пуск!".
    clickItem(w.playerPart().rgPlChoice, 1);
    QCOMPARE(w.playerPart().btPlay->toolTip(), QStringLiteral("Показать следующий аккорд"));
    QVERIFY(!w.playerPart().seTempo->isVisible());
    QVERIFY(!w.playerPart().lInt->isVisible());
    QVERIFY(!w.playerPart().cbSound->isVisible());
    QVERIFY(!w.playerPart().cbSound->isChecked());
    // Switching modes keeps the reader where opening left it.
    QCOMPARE(sequenceOf(w).lineNumber(), 3);

    // The count-in's digits never show and no sound is started.
    auto t = p.timeline();
    t.act([&] { click(w.playerPart().btPlay); });
    // Within 100 of the press no event mentions a caption, and the sound fake has recorded no play
    // call.
    t.run(100);
    QVERIFY(!t.events.join(QLatin1Char('\n')).contains(QLatin1String("caption")));
    QVERIFY(!p.f.sound.calls.contains(QStringLiteral("play")));

    // Back in sequential mode the controls show again, but the sound box stays unchecked.
    clickItem(w.playerPart().rgPlChoice, 0);
    QCOMPARE(w.playerPart().btPlay->toolTip(), QStringLiteral("Запустить последовательность"));
    QVERIFY(w.playerPart().seTempo->isVisible());
    QVERIFY(w.playerPart().lInt->isVisible());
    QVERIFY(w.playerPart().cbSound->isVisible());
    QVERIFY(!w.playerPart().cbSound->isChecked());
    QCOMPARE(sequenceOf(w).lineNumber(), 3);
}

// ------------------------------------------------------------------ pedal keys

void TestPlayerPanel::pedalKeysPressStart_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("focus"); // the control that has the focus
    QTest::addColumn<bool>("identifyMode");
    QTest::addColumn<bool>("pressed");
    // Page Down and the right arrow click "Пуск!" while a button has the focus.
    QTest::newRow("page-down") << int(Qt::Key_PageDown) << u"btStop"_s << false << true;
    QTest::newRow("right-arrow") << int(Qt::Key_Right) << u"btStop"_s << false << true;
    QTest::newRow("page-down-on-the-start-button") << int(Qt::Key_PageDown) << u"btPlay"_s << false << true;
    // In the interval field the arrow moves the text cursor instead.
    QTest::newRow("right-arrow-moves-the-cursor-in-the-interval-field")
        << int(Qt::Key_Right) << u"seTempo"_s << false << false;
    // Outside player mode the pedal keys start nothing.
    QTest::newRow("page-down-in-identify-mode") << int(Qt::Key_PageDown) << u"pnlGriff"_s << true << false;
    QTest::newRow("right-arrow-in-identify-mode-moves-between-search-modes")
        << int(Qt::Key_Right) << u"rgChoice"_s << true << false;
    // The left arrow starts nothing.
    QTest::newRow("left-arrow-is-no-pedal") << int(Qt::Key_Left) << u"btStop"_s << false << false;
}

void TestPlayerPanel::pedalKeysPressStart()
{
    QFETCH(int, key);
    QFETCH(QString, focus);
    QFETCH(bool, identifyMode);
    QFETCH(bool, pressed);
    Player p(kExample);
    TfmMain &w = *p.w;
    if (identifyMode)
        w.ui.miDef->trigger();
    w.activateWindow();
    // Key clicks need an active window, so the test waits for activation.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // Looks the control up by object name first. The rows below set it directly, and pnlGriff
    // stands for the main window itself having the focus.
    QWidget *target = w.findChild<QWidget *>(focus);
    if (focus == u"seTempo")
        target = editOf(w.playerPart().seTempo);
    if (focus == u"btPlay")
        target = w.playerPart().btPlay;
    if (focus == u"btStop")
        target = w.playerPart().btStop;
    if (focus == u"pnlGriff")
        target = &w;
    if (focus == u"rgChoice")
        target = w.ui.rgChoice->button(0);
    QVERIFY(target != nullptr);
    target->setFocus();
    QTest::keyClick(target, static_cast<Qt::Key>(key));
    // A press shows 5 on the button at once; otherwise the caption stays "Пуск!".
    QCOMPARE(w.playerPart().btPlay->text(), pressed ? u"5"_s : u"Пуск!"_s);
    p.f.clock->advance(6500);
    QCOMPARE(sequenceOf(w).lineNumber(), pressed ? 4 : 3);
    if (identifyMode && key == Qt::Key_Right) {
        // Outside player mode the arrow still moves between the search modes.
        QCOMPARE(QApplication::focusWidget(), w.ui.rgChoice->button(1));
    }
}

QTEST_MAIN(TestPlayerPanel)
#include "tst_player_panel.moc"
