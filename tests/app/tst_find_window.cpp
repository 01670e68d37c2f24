// "Найти аккорд…" in the real main window, offscreen, on the bundled chord
// library: a symbol typed into the field and Enter. A chord of a library type
// is shown exactly as the buttons and the name list would show it; a slash
// chord or a type the library lacks gets the voicings the program builds,
// stepped through with the variant buttons; junk gets the reader's message
// under the field and the board stays as it was.

#include "boardpanel.h"
#include "chordbrowser.h"
#include "chordnamer.h"
#include "chordsymbol.h"
#include "controls.h"
#include "findpart.h"
#include "guitar.h"
#include "marksgrid.h"
#include "namelist.h"
#include "namingpart.h"
#include "testsupport.h"
#include "tfmmain.h"
#include "tunerpart.h"
#include "voicinggenerator.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The window on the bundled chord library.
struct Window {
    Window() : f(false)
    {
        for (const char *name : {"01.crd", "cnamlong.crd", "cnamshrt.crd"}) {
            QFile in(QStringLiteral(VIRSALON_DATA_DIR "/") + QLatin1String(name));
            if (in.open(QIODevice::ReadOnly))
                f.data.write(QLatin1String(name), in.readAll());
        }
        w = &f.shown();
    }
    // Types the text into the field as a user does and presses Enter.
    void find(const QString &text) const
    {
        QLineEdit *field = w->find().edFind;
        field->clear();
        for (const QChar c : text) {
            if (c.unicode() < 0x80) {
                QTest::keyClick(field, c.toLatin1());
            } else { // a Cyrillic letter, as a Russian layout sends it
                QTest::sendKeyEvent(QTest::Press, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
                QTest::sendKeyEvent(QTest::Release, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
            }
        }
        QCOMPARE(field->text(), text);
        QTest::keyClick(field, Qt::Key_Return);
    }
    [[nodiscard]] QString line() const { return w->find().lbFound->text(); }
    [[nodiscard]] SpeedButton *noteButton(char letter) const
    {
        for (SpeedButton *b : w->ui.noteButtons()) {
            if (b->text() == QLatin1Char(letter))
                return b;
        }
        return nullptr;
    }
    [[nodiscard]] SpeedButton *accidentalButton(int step) const
    {
        for (SpeedButton *b : w->ui.accidentalButtons()) {
            if (b->Tag == step)
                return b;
        }
        return nullptr;
    }
    // The note letter and accidental step of the buttons that are down.
    [[nodiscard]] QString buttonsDown() const
    {
        QString out;
        for (SpeedButton *b : w->ui.noteButtons())
            out += b->isDownState() ? b->text() : QString();
        for (SpeedButton *b : w->ui.accidentalButtons())
            out += b->isDownState() ? u" %1"_s.arg(b->Tag) : QString();
        return out;
    }

    WindowFixture f;
    TfmMain *w = nullptr;
};

// The variant shown, as "x32010" (strings 6 to 1), when the board draws
// just that: a black mark at each held fret and none on a muted string;
// otherwise a text that says where the board differs.
QString shownShape(const TfmMain &w)
{
    const chords::ShapeFrets frets = chords::variantFrets(w.browser().curVariant(), w.browser().cap());
    const MarksGrid &marks = w.marks();
    for (int s = 1; s <= 6; ++s) {
        const int fret = frets[static_cast<std::size_t>(s - 1)];
        for (int c = 1; c < MarksGrid::Columns; ++c) {
            if ((marks.at(s, c) == Mark::Black) != (c == fret))
                return u"board differs on string %1 at column %2:\n"_s.arg(s).arg(c) + marks.toText();
        }
    }
    return chords::shapeText(frets);
}

// The pitch class of the lowest string that the variant shown sounds (capo 0).
int bassShown(const TfmMain &w)
{
    const chords::ShapeFrets frets = chords::variantFrets(w.browser().curVariant());
    for (int s = 6; s >= 1; --s) {
        const int fret = frets[static_cast<std::size_t>(s - 1)];
        if (fret >= 0)
            return chords::stringPitch(s, fret);
    }
    return -1;
}

int shortNameLine(const QString &shortName)
{
    const QStringList names = loadNameList(QStringLiteral(VIRSALON_DATA_DIR "/cnamshrt.crd"));
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (names[i].trimmed() == shortName)
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace

class TestFindWindow : public QObject {
    Q_OBJECT
private slots:
    void init() { QLocale::setDefault(QLocale::c()); }

    void theFieldIsFoundByCtrlF();
    void ctrlFPutsAwayWhatCoversTheField_data();
    void ctrlFPutsAwayWhatCoversTheField();
    void aLibraryChordIsShownAsIfChosen_data();
    void aLibraryChordIsShownAsIfChosen();
    void aSlashChordGetsBuiltVoicings_data();
    void aSlashChordGetsBuiltVoicings();
    void theButtonsReturnToTheLibrary();
    void noPlayableShapeShowsTheNearestChord();
    void junkLeavesTheBoard_data();
    void junkLeavesTheBoard();
    void aBuiltChordIsNamedAndCopiedAsWritten();
};

// "Правка → Найти аккорд…" (Ctrl+F) leaves player mode for the dictionary and
// puts the focus in the field with its text selected.
void TestFindWindow::theFieldIsFoundByCtrlF()
{
    Window t;
    QAction *edit = nullptr;
    for (QAction *a : t.w->menuBar()->actions()) {
        if (a->text() == u"Правка"_s)
            edit = a;
    }
    QVERIFY(edit != nullptr);
    QAction *item = t.w->find().miFind;
    QVERIFY(edit->menu()->actions().contains(item));
    QCOMPARE(item->text(), u"Найти аккорд…"_s);
    QCOMPARE(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));

    t.w->ui.miPlayer->trigger();
    QVERIFY(t.w->ui.pnPlayer->isVisible());
    t.w->find().edFind->setText(u"Am"_s);
    item->trigger();
    QVERIFY(t.w->ui.miDef->isChecked());
    QVERIFY(t.w->find().edFind->isVisible());
    QCOMPARE(t.w->find().edFind->selectedText(), u"Am"_s);
    QApplication::setActiveWindow(t.w);
    if (!QTest::qWaitForWindowActive(t.w))
        QSKIP("the platform gives the window no focus");
    item->trigger();
    QCOMPARE(QApplication::focusWidget(), t.w->find().edFind);
}

// The naming list and the tuner lie over the identify panel: Ctrl+F puts
// them away, and a chord found is then drawn without naming's marks.
void TestFindWindow::ctrlFPutsAwayWhatCoversTheField_data()
{
    QTest::addColumn<bool>("tuner");
    QTest::newRow("naming") << false;
    QTest::newRow("the tuner, no sound server") << true;
}

void TestFindWindow::ctrlFPutsAwayWhatCoversTheField()
{
    QFETCH(bool, tuner);
    qputenv("PULSE_SERVER", "unix:/nonexistent/virsalon-find-test");
    Window t;
    QWidget *cover = nullptr;
    if (tuner) {
        t.w->tuner().setActive(true);
        QVERIFY(t.w->tuner().active());
        cover = t.w->tuner().panel();
    } else {
        t.w->naming().miName->trigger();
        QVERIFY(t.w->naming().active());
        cover = t.w->naming().lbNames->parentWidget();
    }
    QVERIFY(cover->isVisible());
    QVERIFY(cover->geometry().intersects(
        QRect(t.w->find().edFind->mapTo(cover->parentWidget(), QPoint(0, 0)), t.w->find().edFind->size())));

    t.w->find().miFind->trigger();
    QVERIFY(!t.w->naming().active());
    QVERIFY(!t.w->tuner().active());
    QVERIFY(!cover->isVisible());
    t.find(u"Cadd9/G"_s);
    QVERIFY(t.w->browser().showsBuilt());
    QCOMPARE(shownShape(*t.w).indexOf(u"board differs"_s), -1);
    qunsetenv("PULSE_SERVER");
}

// The symbol, in any spelling the reader takes, ends on the very state that
// the buttons and the list give: the same buttons down, the same line in the
// list, the same variant on the board.
void TestFindWindow::aLibraryChordIsShownAsIfChosen_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("buttons"); // note letter, then the accidental step
    QTest::addColumn<QString>("type");    // the short name in the list

    QTest::newRow("F#m7b5") << u"F#m7b5"_s << u"F 1"_s << u"m7b5"_s;
    QTest::newRow("H7: the German H") << u"H7"_s << u"H 0"_s << u"7"_s;
    QTest::newRow("Bb13#11: the B button, shown first") << u"Bb13#11"_s << u"B 0"_s << u"13#11"_s;
    QTest::newRow("Ebmaj7: a flat") << u"Ebmaj7"_s << u"E -1"_s << u"maj7"_s;
    QTest::newRow("Cyrillic А and м") << u"Ам7"_s << u"A 0"_s << u"m7"_s;
    QTest::newRow("Cyrillic С, blanks around") << u"  Сm  "_s << u"C 0"_s << u"m"_s;
}

void TestFindWindow::aLibraryChordIsShownAsIfChosen()
{
    QFETCH(QString, text);
    QFETCH(QString, buttons);
    QFETCH(QString, type);
    const int line = shortNameLine(type);
    QVERIFY2(line >= 0, qPrintable(type));

    // By hand first, on a window of its own.
    QString byHand;
    ChordVariant variantByHand;
    {
        Window hand;
        const QStringList parts = buttons.split(u' ');
        const char letter = parts[0].at(0).toLatin1();
        if (letter == 'B')
            QTest::mouseClick(hand.w->ui.cbShowB, Qt::LeftButton);
        QTest::mouseClick(hand.noteButton(letter), Qt::LeftButton);
        QTest::mouseClick(hand.accidentalButton(parts[1].toInt()), Qt::LeftButton);
        hand.w->ui.cmbNames->assignIndex(line);
        hand.w->guarded([&] { hand.w->cmbNamesChange(); });
        byHand = hand.w->marks().toText();
        variantByHand = hand.w->browser().curVariant();
        QCOMPARE(hand.buttonsDown(), buttons);
    }

    Window t;
    t.find(text);
    QCOMPARE(t.buttonsDown(), buttons);
    QCOMPARE(t.w->ui.sbB->isVisible(), buttons.startsWith(u'B'));
    QCOMPARE(t.w->ui.cmbNames->itemIndex(), line);
    QCOMPARE(t.w->browser().chordLine(), line);
    QVERIFY(!t.w->browser().showsBuilt());
    QVERIFY(!t.w->marks().isEmpty());
    QCOMPARE(t.w->marks().toText(), byHand);
    QVERIFY(t.w->browser().curVariant() == variantByHand);
    QCOMPARE(t.line(), QString());
    QCOMPARE(t.w->find().caption(), QString());
    QVERIFY(t.f.dialogs.log.isEmpty());
}

// A slash chord: the program's voicings, captioned; the variant buttons step
// through every one of them and round again; the bass is on the lowest
// string that sounds.
void TestFindWindow::aSlashChordGetsBuiltVoicings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("bass");     // pitch class of the lowest string
    QTest::addColumn<QString>("root"); // the buttons then

    QTest::newRow("Cadd9/G") << u"Cadd9/G"_s << 7 << u"C 0"_s;
    QTest::newRow("D/F#") << u"D/F#"_s << 6 << u"D 0"_s;
    QTest::newRow("Am/G") << u"Am/G"_s << 7 << u"A 0"_s;
    QTest::newRow("a type the library lacks: Cmaj9#11") << u"Cmaj9#11"_s << 0 << u"C 0"_s;
}

void TestFindWindow::aSlashChordGetsBuiltVoicings()
{
    QFETCH(QString, text);
    QFETCH(int, bass);
    QFETCH(QString, root);
    Window t;
    const int listLine = t.w->ui.cmbNames->itemIndex();
    t.find(text);
    const chords::ChordBrowser &b = t.w->browser();
    QVERIFY(b.showsBuilt());
    QCOMPARE(t.w->find().caption(), u"построено программой"_s);
    QCOMPARE(t.line(), u"построено программой"_s);
    QCOMPARE(t.buttonsDown(), root);
    QCOMPARE(t.w->ui.cmbNames->itemIndex(), listLine); // the list is not moved to a type it lacks
    const int count = b.presentCount();
    QVERIFY2(count >= 1 && count <= 8, qPrintable(QString::number(count)));
    QCOMPARE(b.locchordN(), 1);

    // Next through all of them and back to the first; previous from there to the last.
    QStringList seen;
    for (int i = 0; i < count; ++i) {
        QVERIFY(!t.w->marks().isEmpty());
        const QString shape = shownShape(*t.w);
        QVERIFY2(bassShown(*t.w) == bass, qPrintable(shape));
        seen << shape;
        QTest::mouseClick(t.w->ui.btNext, Qt::LeftButton);
    }
    QCOMPARE(b.locchordN(), 1);
    QCOMPARE(shownShape(*t.w), seen.first());
    QCOMPARE(QSet<QString>(seen.begin(), seen.end()).size(), seen.size()); // no voicing twice
    QTest::mouseClick(t.w->ui.btPrev, Qt::LeftButton);
    QCOMPARE(b.locchordN(), count);
    QCOMPARE(shownShape(*t.w), seen.last());
    QVERIFY(b.showsBuilt());
    QCOMPARE(t.line(), u"построено программой"_s);
    QVERIFY(t.f.dialogs.log.isEmpty());
}

// Anything chosen with the buttons goes back to the library: the caption
// goes, the board shows the library's chord of the buttons and the list.
void TestFindWindow::theButtonsReturnToTheLibrary()
{
    Window t;
    t.find(u"Cadd9/G"_s);
    QVERIFY(t.w->browser().showsBuilt());
    const QString built = t.w->marks().toText();

    QTest::mouseClick(t.noteButton('D'), Qt::LeftButton);
    QVERIFY(!t.w->browser().showsBuilt());
    QCOMPARE(t.line(), QString());
    QCOMPARE(t.buttonsDown(), u"D 0"_s);
    QVERIFY(t.w->marks().toText() != built);

    // The same by hand on a fresh window.
    Window hand;
    QTest::mouseClick(hand.noteButton('D'), Qt::LeftButton);
    QCOMPARE(t.w->marks().toText(), hand.w->marks().toText());

    // The variant buttons step the library's variants again.
    QTest::mouseClick(t.w->ui.btNext, Qt::LeftButton);
    QTest::mouseClick(hand.w->ui.btNext, Qt::LeftButton);
    QCOMPARE(t.w->marks().toText(), hand.w->marks().toText());
}

// Seven tones for six strings: the nearest chord that a hand holds, and the
// word beside the caption; it goes when the library comes back.
void TestFindWindow::noPlayableShapeShowsTheNearestChord()
{
    Window t;
    t.find(u"C7(b9,#9,#11,b13)"_s);
    QVERIFY(t.w->browser().showsBuilt());
    QVERIFY(!t.w->marks().isEmpty());
    QCOMPARE(t.w->find().message(), u"Нет удобной аппликатуры"_s);
    QCOMPARE(t.line(), u"построено программой — Нет удобной аппликатуры"_s);
    QCOMPARE(bassShown(*t.w), 0);
    QTest::mouseClick(t.noteButton('E'), Qt::LeftButton);
    QCOMPARE(t.line(), QString());
    QVERIFY(t.f.dialogs.log.isEmpty());
}

// Junk: the reader's own message under the field, no box, and nothing else
// changes, whether a library chord or a built one is shown.
void TestFindWindow::junkLeavesTheBoard_data()
{
    QTest::addColumn<QString>("before"); // found first, or empty
    QTest::addColumn<QString>("text");

    QTest::newRow("a word") << QString() << u"Hello"_s;
    QTest::newRow("doubled seventh") << QString() << u"A77"_s;
    QTest::newRow("two qualities") << QString() << u"C7M7"_s;
    QTest::newRow("no root") << QString() << u"m7"_s;
    QTest::newRow("a word over a built chord") << u"Cadd9/G"_s << u"Hello"_s;
    QTest::newRow("junk over a library chord") << u"F#m7b5"_s << u"C7M7"_s;
}

void TestFindWindow::junkLeavesTheBoard()
{
    QFETCH(QString, before);
    QFETCH(QString, text);
    Window t;
    if (!before.isEmpty()) {
        QTest::mouseClick(t.w->ui.btNext, Qt::LeftButton);
        t.find(before);
        QTest::mouseClick(t.w->ui.btNext, Qt::LeftButton);
    }
    const QString board = t.w->marks().toText();
    const chords::ChordState state = t.w->browser().state();
    const bool built = t.w->browser().showsBuilt();
    const QString buttons = t.buttonsDown();
    const int listLine = t.w->ui.cmbNames->itemIndex();

    t.find(text);
    const ChordSymbolResult parsed = parseChordSymbol(text);
    QVERIFY(!parsed.symbol);
    QVERIFY(!parsed.error.isEmpty());
    QCOMPARE(t.w->find().message(), parsed.error);
    QVERIFY2(t.line().endsWith(parsed.error), qPrintable(t.line()));
    QCOMPARE(t.w->marks().toText(), board);
    QVERIFY(t.w->browser().state() == state);
    QCOMPARE(t.w->browser().showsBuilt(), built);
    QCOMPARE(t.buttonsDown(), buttons);
    QCOMPARE(t.w->ui.cmbNames->itemIndex(), listLine);
    QCOMPARE(t.w->find().edFind->text(), text); // the text stays to be put right
    QVERIFY(t.f.dialogs.log.isEmpty());

    // Typing again takes the message away.
    QTest::keyClick(t.w->find().edFind, Qt::Key_Backspace);
    QCOMPARE(t.w->find().message(), QString());
}

// The board tells assistive technology the chord as written, and
// "Копировать аккорд" names it so.
void TestFindWindow::aBuiltChordIsNamedAndCopiedAsWritten()
{
    Window t;
    t.find(u"Cadd9/G"_s);
    const int count = t.w->browser().presentCount();
    QAccessibleInterface *board = QAccessible::queryAccessibleInterface(t.w->ui.pnlGriff);
    QVERIFY(board != nullptr);
    QVERIFY2(board->text(QAccessible::Name).startsWith(u"Cadd9/G, построено программой, вариант 1 из %1"_s.arg(count)),
             qPrintable(board->text(QAccessible::Name)));

    QApplication::clipboard()->setText(u"before"_s);
    t.w->ui.miCopy->trigger();
    const QString frets = shownShape(*t.w);
    QCOMPARE(QApplication::clipboard()->text().section(u'\n', 0, 0), u"Cadd9/G "_s + frets);
}

QTEST_MAIN(TestFindWindow)
#include "tst_find_window.moc"
