// The identify mode from the keyboard and for assistive technology: the radio
// groups as single tab stops driven by the arrow keys, what the board says
// through QAccessible, the accessible names of the controls, and copying the
// shown chord.
#include "boardpanel.h"
#include "controls.h"
#include "marksgrid.h"
#include "testsupport.h"
#include "tfmmain.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

// Sends a left-button press and release to the button, at its centre by QTest's default, so it
// runs the same handlers as a user's click.
void click(QAbstractButton *b)
{
    QTest::mouseClick(b, Qt::LeftButton);
}

QString accessibleText(QObject *o, QAccessible::Text t)
{
    // Without an interface the function returns the marker text instead of crashing, so a
    // comparison against an expected name fails and shows the marker.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(o);
    return iface != nullptr ? iface->text(t) : QStringLiteral("<no interface>");
}

// The widgets that Tab visits, from the window's first focus onwards, once
// round the chain.
QList<QWidget *> tabStops(QWidget &window)
{
    // Tab is pressed from whatever widget holds focus, and each focus holder is recorded until the
    // first one comes round again. The walk also ends when no widget has focus. The cap of 100
    // presses ends a chain that never returns to its start.
    QList<QWidget *> stops;
    QWidget *first = nullptr;
    for (int i = 0; i < 100; ++i) {
        QWidget *now = QApplication::focusWidget();
        // QApplication::focusWidget is null when the application has no focused widget, such as
        // when the window is not active; the walk then returns what it has.
        if (now == nullptr)
            break;
        if (now == first)
            break;
        if (first == nullptr)
            first = now;
        stops << now;
        QTest::keyClick(now, Qt::Key_Tab);
    }
    Q_UNUSED(window);
    return stops;
}

// The group that holds a widget, or the widget itself.
QWidget *stopOwner(QWidget *w)
{
    // Climbs the parent chain so that a radio button inside a RadioGroup counts as its group. A
    // button of the capo group and the group itself map to the same key in a visits count.
    for (QWidget *p = w; p != nullptr; p = p->parentWidget())
        if (qobject_cast<RadioGroup *>(p) != nullptr)
            return p;
    return w;
}

} // namespace

// Registers Qt::Key with Qt's meta-type system so it can be carried in a QVariant.
Q_DECLARE_METATYPE(Qt::Key)

class TestIdentifyAccess : public QObject {
    Q_OBJECT
private slots:
    void eachRadioGroupIsOneTabStop()
    {
        WindowFixture f;
        TfmMain &w = f.shown();
        // Activates the window so that QApplication::focusWidget reports its focus; keyboard focus
        // is only given to widgets of the active window.
        w.activateWindow();
        w.ui.btNext->setFocus(Qt::TabFocusReason);
        const QList<QWidget *> stops = tabStops(w);
        QMap<QWidget *, int> visits;
        for (QWidget *s : stops)
            ++visits[stopOwner(s)];
        // QMap::value gives 0 for a group Tab never reached, so a skipped group fails here just as
        // a group visited twice does.
        QCOMPARE(visits.value(w.ui.rgChoice), 1);
        QCOMPARE(visits.value(w.ui.rgCap), 1);
        // The order the window had: after "Следующий >>" comes the search mode.
        QVERIFY(stops.size() >= 2);
        // The first stop is btNext, where the walk began, so the second stop shows what Tab
        // reaches right after it.
        QCOMPARE(stopOwner(stops.at(1)), w.ui.rgChoice);
        // Tab lands on the selected item.
        QCOMPARE(stops.at(1), w.ui.rgChoice->button(w.ui.rgChoice->itemIndex()));
    }

    // Each row starts a group at item "from", presses the keys in order, then expects the selected
    // item and the capo. A slot of -1 means the row does not check the chord slot.
    void arrowsSelectAndRaiseTheClick_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<int>("from");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("slot");
        QTest::addColumn<int>("cap");
        // Down on "Ближе к 0-му ладу" selects "Ближе к предыдущему": the slot stays.
        QTest::newRow("search: Down selects the next mode")
            << "choice" << 0 << QList<int>{Qt::Key_Down} << 1 << 2 << 0;
        QTest::newRow("search: Down, Up back to nearest the nut resets the slot")
            << "choice" << 0 << QList<int>{Qt::Key_Down, Qt::Key_Up} << 0 << 1 << 0;
        QTest::newRow("search: Up on the first mode changes nothing")
            << "choice" << 0 << QList<int>{Qt::Key_Up} << 0 << 2 << 0;
        // Starting on item 2, the first Down reaches item 3 and the next two change nothing. This
        // shows that item 3 is the group's last item and that selection does not wrap round.
        QTest::newRow("search: Down stops at the last mode")
            << "choice" << 2 << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down} << 3 << -1 << 0;
        QTest::newRow("capo: Right puts the capo on fret 1") << "capo" << 0 << QList<int>{Qt::Key_Right} << 1 << -1 << 1;
        QTest::newRow("capo: Right three times, Left once") << "capo" << 0
                                                           << QList<int>{Qt::Key_Right, Qt::Key_Right, Qt::Key_Right,
                                                                         Qt::Key_Left}
                                                           << 2 << -1 << 2;
        QTest::newRow("capo: Left at no capo changes nothing") << "capo" << 0 << QList<int>{Qt::Key_Left} << 0 << 2 << 0;
    }
    void arrowsSelectAndRaiseTheClick()
    {
        QFETCH(QString, group);
        QFETCH(int, from);
        QFETCH(QList<int>, keys);
        QFETCH(int, selected);
        QFETCH(int, slot);
        QFETCH(int, cap);
        WindowFixture f;
        TfmMain &w = f.shown();
        RadioGroup *g = group == QLatin1String("capo") ? w.ui.rgCap : w.ui.rgChoice;
        g->assignIndex(from);
        // Pressing "Следующий >>" moves the browser to slot 2 first. The rows can then tell a key
        // that keeps the slot (2 expected) from one that resets it (1 expected).
        click(w.ui.btNext); // slot 2
        QRadioButton *item = g->button(g->itemIndex());
        item->setFocus(Qt::TabFocusReason);
        for (int k : keys)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(k));
        QCOMPARE(g->itemIndex(), selected);
        QVERIFY(g->button(selected)->isChecked());
        QCOMPARE(QApplication::focusWidget(), g->button(selected));
        // The tab stop follows the selection.
        for (int k = 0; k < g->count(); ++k)
            QCOMPARE(bool(g->button(k)->focusPolicy() & Qt::TabFocus), k == selected);
        if (slot >= 0)
            QCOMPARE(w.browser().locchordN(), slot);
        QCOMPARE(w.browser().cap(), cap);
        QVERIFY(f.dialogs.log.isEmpty());
    }

    // Two independent windows reach capo 3, one by three Right presses from item 0 and one by a
    // click on item 3. Their capo, slot, marks and spoken board name must match.
    void arrowRunsTheSameHandlerAsAMouseClick()
    {
        // A key and a mouse click on the same item give the same state.
        WindowFixture byKey;
        TfmMain &k = byKey.shown();
        k.ui.rgCap->button(0)->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        WindowFixture byMouse;
        TfmMain &m = byMouse.shown();
        click(m.ui.rgCap->button(3));
        QCOMPARE(k.browser().cap(), m.browser().cap());
        QCOMPARE(k.browser().locchordN(), m.browser().locchordN());
        QCOMPARE(k.marks().toText(), m.marks().toText());
        QCOMPARE(k.ui.pnlGriff->spokenName(), m.ui.pnlGriff->spokenName());
    }

    void anErrorRaisedByAnArrowReachesTheErrorBox()
    {
        WindowFixture f;
        TfmMain &w = f.shown();
        // Removing the chord file after the window is shown makes the next capo change fail to
        // read it. The arrow's handler must report the failure through the error box, which the
        // fixture logs. The selection has still moved to item 1.
        f.data.remove(QStringLiteral("01.crd"));
        w.ui.rgCap->button(0)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QCOMPARE(f.dialogs.log, QStringList{QStringLiteral("error: File not found.")});
        QCOMPARE(w.ui.rgCap->itemIndex(), 1);
    }

    void focusedItemShowsAFrame()
    {
        WindowFixture f;
        TfmMain &w = f.shown();
        QRadioButton *item = w.ui.rgCap->button(2);
        // The item is grabbed before and after it takes focus. Any pixel difference shows that
        // focus draws something; the test does not check what that is.
        const QImage plain = item->grab().toImage();
        item->setFocus(Qt::TabFocusReason);
        QVERIFY(item->hasFocus());
        const QImage framed = item->grab().toImage();
        QVERIFY(plain != framed);
    }

    // The board's accessible name and description for three views: the open C, C under a capo on
    // 3, and the open C with the board flipped top to bottom so strings are read from 1 to 6.
    void boardSpeaksTheChordItShows_data()
    {
        QTest::addColumn<int>("capItem");
        QTest::addColumn<bool>("mirrorTopDown");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::newRow("open C")
            << 0 << false << "C, Мажорное трезвучие, вариант 1 из 3"
            << "6-я струна не звучит; 5-я — 3-й лад, бас; 4-я — 2-й лад, переменный бас; 3-я — открытая; "
               "2-я — 1-й лад; 1-я — открытая";
        QTest::newRow("capo on 3: the A-shape, read from the top")
            << 3 << false << "C, Мажорное трезвучие, вариант 2 из 3, каподастр на 3-м ладу"
            << "6-я струна не звучит — 3-й лад по желанию; 5-я — открытая, от каподастра, бас; "
               "4-я — 5-й лад, переменный бас; 3-я — 5-й лад; 2-я — 5-й лад; 1-я — открытая, от каподастра";
        QTest::newRow("mirrored top to bottom: string 1 is read first")
            << 0 << true << "C, Мажорное трезвучие, вариант 1 из 3"
            << "1-я струна — открытая; 2-я — 1-й лад; 3-я — открытая; 4-я — 2-й лад, переменный бас; "
               "5-я — 3-й лад, бас; 6-я не звучит";
    }
    void boardSpeaksTheChordItShows()
    {
        QFETCH(int, capItem);
        QFETCH(bool, mirrorTopDown);
        QFETCH(QString, name);
        QFETCH(QString, description);
        WindowFixture f;
        TfmMain &w = f.shown();
        // Item 0 is the selection at start, so clicking it would change nothing.
        if (capItem != 0)
            click(w.ui.rgCap->button(capItem));
        if (mirrorTopDown)
            click(w.ui.sbTopDown);
        QAccessibleInterface *board = QAccessible::queryAccessibleInterface(w.ui.pnlGriff);
        QVERIFY(board != nullptr);
        QCOMPARE(board->role(), QAccessible::Graphic);
        // Prints the texts actually produced, so a failing row shows the full strings to copy or
        // compare.
        qInfo("%s: %s", qPrintable(board->text(QAccessible::Name)), qPrintable(board->text(QAccessible::Description)));
        QCOMPARE(board->text(QAccessible::Name), name);
        QCOMPARE(board->text(QAccessible::Description), description);
    }

    void boardSaysSoWhenItShowsNothing()
    {
        WindowFixture f;
        TfmMain &w = f.shown();
        // assignIndex sets the index; the change handler is then run directly, wrapped in guarded,
        // to show C7. A capo on 7 leaves neither of its shapes available, so the board is empty.
        w.ui.cmbNames->assignIndex(2); // C7: shapes at 0 and 3 only
        w.guarded([&] { w.cmbNamesChange(); });
        click(w.ui.rgCap->button(7));
        QVERIFY(w.marks().isEmpty());
        QCOMPARE(accessibleText(w.ui.pnlGriff, QAccessible::Name), QStringLiteral("Гриф: аккорд не показан"));
        // With nothing shown, the name says so and the description is empty rather than stale.
        QCOMPARE(accessibleText(w.ui.pnlGriff, QAccessible::Description), QString());
    }

    void everyControlHasAnAccessibleName()
    {
        WindowFixture f;
        TfmMain &w = f.shown();
        QStringList unnamed;
        const auto widgets = w.findChildren<QWidget *>();
        // Counts as a control any button, combo box, spin box or group box, and the board panel.
        // Widgets whose object names start with "qt_" are skipped. Each unnamed one is listed with
        // its class, object name and tooltip, so one failure names all of them.
        for (QWidget *c : widgets) {
            const bool control = qobject_cast<QAbstractButton *>(c) != nullptr || qobject_cast<QComboBox *>(c) != nullptr
                                 || qobject_cast<QAbstractSpinBox *>(c) != nullptr
                                 || qobject_cast<QGroupBox *>(c) != nullptr || c == w.ui.pnlGriff;
            if (!control || c->objectName().startsWith(QLatin1String("qt_"))) // Qt's own parts
                continue;
            if (accessibleText(c, QAccessible::Name).trimmed().isEmpty())
                unnamed << QString::fromLatin1(c->metaObject()->className()) + QStringLiteral(" ") + c->objectName() + QStringLiteral(" ")
                               + c->toolTip();
        }
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("\n"))));
        QCOMPARE(accessibleText(w.ui.sbC, QAccessible::Name), QStringLiteral("Нота C"));
        QCOMPARE(accessibleText(w.ui.sbAb, QAccessible::Name), QStringLiteral("Понижение ноты на 1/2 тона"));
        // The list is named by its label, through the label's relation (on
        // Linux a combo box's own name is its current text).
        QCOMPARE(w.ui.cmbNames->accessibleName(), QStringLiteral("Название аккорда"));
        bool labelled = false;
        // Each relation pairs a related interface with its relation type. The check passes if any
        // label in the pairs carries the list's name.
        const auto labels = QAccessible::queryAccessibleInterface(w.ui.cmbNames)->relations(QAccessible::Label);
        for (const auto &r : labels)
            labelled = labelled || r.first->text(QAccessible::Name) == QStringLiteral("Название аккорда");
        QVERIFY(labelled);
        QCOMPARE(accessibleText(w.ui.rgCap->button(3), QAccessible::Name), QStringLiteral("Постановка каподастра: 3"));
    }

    // The clipboard text holds a plain line, then a newline, then the ChordPro block and a final
    // newline. The text/x-chordpro format carries only the ChordPro block. With a capo, the plain
    // frets count from the capo and a "{capo: 3}" line comes before the define.
    void copyPutsTheChordOnTheClipboard_data()
    {
        QTest::addColumn<int>("capItem");
        QTest::addColumn<bool>("shortNames");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("chordPro");
        QTest::newRow("C major") << 0 << false << "C" << "C x32010"
                                 << "{define: C base-fret 1 frets x 3 2 0 1 0}";
        QTest::newRow("C major, capo on 3: frets from the capo")
            << 3 << false << "C" << "C x02220 (капо 3)" << "{capo: 3}\n{define: C base-fret 1 frets x 0 2 2 2 0}";
        QTest::newRow("H major: the program's H, English B") << 0 << false << "H" << "H x24442"
                                                            << "{define: B base-fret 1 frets x 2 4 4 4 2}";
        QTest::newRow("with short names shown") << 0 << true << "C" << "C x32010"
                                                << "{define: C base-fret 1 frets x 3 2 0 1 0}";
    }
    void copyPutsTheChordOnTheClipboard()
    {
        QFETCH(int, capItem);
        QFETCH(bool, shortNames);
        QFETCH(QString, note);
        QFETCH(QString, plain);
        QFETCH(QString, chordPro);
        WindowFixture f;
        TfmMain &w = f.shown();
        // Steps are applied in order: short names, then the H note, then the capo. The clipboard
        // is cleared before Ctrl+C, so data left by an earlier row cannot satisfy the check.
        if (shortNames)
            click(w.ui.cbShortNames);
        if (note == QLatin1String("H"))
            click(w.ui.sbH);
        if (capItem != 0)
            click(w.ui.rgCap->button(capItem));
        QApplication::clipboard()->clear();
        QTest::keyClick(&w, Qt::Key_C, Qt::ControlModifier);
        const QMimeData *data = QApplication::clipboard()->mimeData();
        QVERIFY(data != nullptr);
        qInfo("%s", qPrintable(data->text()));
        QCOMPARE(data->text(), plain + QLatin1Char('\n') + chordPro + QLatin1Char('\n'));
        QCOMPARE(QString::fromUtf8(data->data(QStringLiteral("text/x-chordpro"))), chordPro + QLatin1Char('\n'));
        QVERIFY(f.dialogs.log.isEmpty());
    }

    void copyIsInTheEditMenu()
    {
        WindowFixture f;
        TfmMain &w = f.shown();
        QAction *edit = nullptr;
        // The Edit menu is found by its Russian title among the menu bar's actions. If several
        // actions share that title, the last one is kept.
        for (QAction *a : w.menuBar()->actions())
            if (a->text() == QStringLiteral("Правка"))
                edit = a;
        QVERIFY(edit != nullptr);
        QVERIFY(edit->menu()->actions().contains(w.ui.miCopy));
        QCOMPARE(w.ui.miCopy->text(), QStringLiteral("Копировать аккорд"));
        QCOMPARE(w.ui.miCopy->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
        // The clipboard is filled beforehand, so the prefix check proves the action wrote new text
        // rather than finding old text.
        QApplication::clipboard()->setText(QStringLiteral("before"));
        w.ui.miCopy->trigger();
        QVERIFY(QApplication::clipboard()->text().startsWith(QStringLiteral("C x32010\n")));
    }

    void nothingShownLeavesTheClipboardAlone()
    {
        WindowFixture f;
        TfmMain &w = f.shown();
        // Same empty board as in boardSaysSoWhenItShowsNothing: C7 with a capo on 7. Copying then
        // has to keep the earlier clipboard text instead of writing an empty chord.
        w.ui.cmbNames->assignIndex(2);
        w.guarded([&] { w.cmbNamesChange(); });
        click(w.ui.rgCap->button(7)); // nothing fits
        QApplication::clipboard()->setText(QStringLiteral("before"));
        w.ui.miCopy->trigger();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
    }
};

// QTEST_MAIN supplies main, builds the QApplication and runs each private slot. Because the
// Q_OBJECT class lives in this .cpp file, its moc output is included here.
QTEST_MAIN(TestIdentifyAccess)
#include "tst_identify_access.moc"
