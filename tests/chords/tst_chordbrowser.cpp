// The chord browser, the one owner of the chord state: what each choice
// changes, how a chord line's partial choice is taken, and that a shape file
// that cannot be opened leaves the state as it was (the variant buttons
// included, which move the slot before the file is opened).
#include "apperror.h"
#include "chordbrowser.h"
#include "guitar.h"
#include "tempfolder.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <memory>

#include <functional>

namespace {

const ChordVariant kOpenC = shape(0, {0, 1, 0, 2, 3, -1}, 5, 4);  // x32010
const ChordVariant kAShape = shape(3, {0, 2, 2, 2, 0, -1}, 5, 4); // x35553
const ChordVariant kEShape = shape(8, {0, 0, 1, 2, 2, 0}, 6, 5);  // 8 10 10 9 8 8

// Chord 0: three shapes in slots 1..3 (ordered: open C, A-shape, E-shape);
// chord 1: the open C only.
QByteArray library()
{
    return shapeFileBytes({chordSlots({kEShape, kOpenC, kAShape}), chordSlots({kOpenC})});
}

// The state as one line, so that a failure shows all of it.
QString stateText(const chords::ChordBrowser &b)
{
    return QStringLiteral("shift1 %1 shift2 %2 chordN %3 slot %4 devbase %5 cap %6 base %7")
        .arg(b.shift1())
        .arg(b.shift2())
        .arg(b.chordN())
        .arg(b.locchordN())
        .arg(b.devbase())
        .arg(b.cap())
        .arg(b.curVariant().baseFret);
}

using Step = std::function<chords::RefreshResult(chords::ChordBrowser &)>;
using Choice = std::function<void(chords::ChordBrowser &)>;

// Voicings the program built for a chord, best first: deliberately not in
// the order of their base frets, which the shape file's chords are sorted by.
chords::BuiltChord builtChord()
{
    chords::BuiltChord c;
    c.name = QStringLiteral("Cadd9/G");
    c.shift1 = 7; // the buttons' root (G); the records are not moved by it
    c.shift2 = 0;
    c.variants = {kAShape, kOpenC, kEShape};
    for (ChordVariant &v : c.variants)
        v.present = 0; // the browser marks what it takes
    return c;
}

// The base frets of the variants shown along a run, with "-" for an empty board.
QString shownBases(const QList<chords::RefreshResult> &results, const QList<int> &bases)
{
    QStringList out;
    for (qsizetype i = 0; i < results.size(); ++i)
        out << (results[i].marks.isEmpty() ? QStringLiteral("-") : QString::number(bases[i]));
    return out.join(QLatin1Char(' '));
}

} // namespace

Q_DECLARE_METATYPE(ChordChoice)
Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(Choice)

class TestChordBrowser : public QObject {
    Q_OBJECT

    std::unique_ptr<TempFolder> m_folder; // the current folder, where the shape file is read

    void writeShapes(const QByteArray &bytes) { m_folder->write(QStringLiteral("01.crd"), bytes); }

private slots:
    void initTestCase() { m_folder = std::make_unique<TempFolder>(); }
    void cleanupTestCase() { m_folder.reset(); }

    void chooseChordFollowsTheSlotRule_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("chordN");
        QTest::newRow("first line: record 1") << 0 << 1;
        QTest::newRow("second line: record 9") << 1 << 9;
        QTest::newRow("line 12: record 97") << 12 << 97;
        QTest::newRow("no selection in the list: record -7") << -1 << -7;
    }
    void chooseChordFollowsTheSlotRule()
    {
        QFETCH(int, line);
        QFETCH(int, chordN);
        chords::ChordBrowser b;
        b.chooseChord(line);
        QCOMPARE(b.chordN(), chordN);
        QCOMPARE(b.chordLine(), line);
    }

    void chooseTakesTheFieldsThatAreSet_data()
    {
        QTest::addColumn<ChordChoice>("choice");
        QTest::addColumn<QString>("state");
        // Before each row: H flat, chord 2 (record 17), slot 3.
        QTest::newRow("nothing set: nothing changes")
            << ChordChoice{} << QStringLiteral("shift1 11 shift2 -1 chordN 17 slot 3 devbase 0 cap 0 base 0");
        QTest::newRow("a whole chord line")
            << ChordChoice{2, 1, 9, 5} << QStringLiteral("shift1 2 shift2 1 chordN 9 slot 5 devbase 0 cap 0 base 0");
        QTest::newRow("a line that failed at its variant: note, accidental and chord only")
            << ChordChoice{0, 0, 1, std::nullopt}
            << QStringLiteral("shift1 0 shift2 0 chordN 1 slot 3 devbase 0 cap 0 base 0");
        QTest::newRow("no note letter: the note stays")
            << ChordChoice{std::nullopt, 2, 25, 1}
            << QStringLiteral("shift1 11 shift2 2 chordN 25 slot 1 devbase 0 cap 0 base 0");
    }
    void chooseTakesTheFieldsThatAreSet()
    {
        QFETCH(ChordChoice, choice);
        QFETCH(QString, state);
        chords::ChordBrowser b;
        b.chooseNote(11);
        b.chooseAccidental(-1);
        b.chooseChord(2);
        b.choose(ChordChoice{std::nullopt, std::nullopt, std::nullopt, 3});
        b.choose(choice);
        QCOMPARE(stateText(b), state);
    }

    // Clicks in, state out: each row a run of the browser's operations.
    void operationsInSequence()
    {
        writeShapes(library());
        chords::ChordBrowser b;
        b.bindShapeFile(QStringLiteral("01.crd"));
        b.choose(ChordChoice{0, 0, 1, 1});
        QStringList seen;
        const auto note = [&](const chords::RefreshResult &r) {
            seen << stateText(b) + (r.marks.isEmpty() ? QStringLiteral(" empty") : QString());
        };
        note(b.refresh());
        note(b.next());
        note(b.next());
        note(b.next());     // slot 4 is empty: back to 1
        note(b.previous()); // 8, 7, 6, 5, 4 are empty: down to 3
        b.chooseAccidental(1);
        note(b.refresh()); // C sharp: every shape a fret up
        b.applySearchMode(chords::SearchMode::NearestPrevious, 0);
        b.setCapo(2);
        note(b.refresh());                     // the E-shape at 9 lies above the capo: it stays
        note(b.show(ChordChoice{0, 0, 9, 1})); // a chord line: chord 1, the open C alone, below the capo
        QCOMPARE(seen,
                 QStringList({
                     QStringLiteral("shift1 0 shift2 0 chordN 1 slot 1 devbase 0 cap 0 base 0"),
                     QStringLiteral("shift1 0 shift2 0 chordN 1 slot 2 devbase 0 cap 0 base 3"),
                     QStringLiteral("shift1 0 shift2 0 chordN 1 slot 3 devbase 0 cap 0 base 8"),
                     QStringLiteral("shift1 0 shift2 0 chordN 1 slot 1 devbase 0 cap 0 base 0"),
                     QStringLiteral("shift1 0 shift2 0 chordN 1 slot 3 devbase 0 cap 0 base 8"),
                     QStringLiteral("shift1 0 shift2 1 chordN 1 slot 3 devbase 0 cap 0 base 9"),
                     QStringLiteral("shift1 0 shift2 1 chordN 1 slot 3 devbase 9 cap 2 base 9"),
                     QStringLiteral("shift1 0 shift2 0 chordN 9 slot 1 devbase 9 cap 2 base 0 empty"),
                 }));
        QCOMPARE(b.presentCount(), 1);
    }

    void aShapeFileThatCannotBeOpenedLeavesTheState_data()
    {
        QTest::addColumn<Step>("step");
        QTest::newRow("refresh") << Step([](chords::ChordBrowser &b) { return b.refresh(); });
        QTest::newRow("next: the slot does not move") << Step([](chords::ChordBrowser &b) { return b.next(); });
        QTest::newRow("previous: the slot does not move") << Step([](chords::ChordBrowser &b) { return b.previous(); });
    }
    void aShapeFileThatCannotBeOpenedLeavesTheState()
    {
        QFETCH(Step, step);
        writeShapes(library());
        chords::ChordBrowser b;
        b.bindShapeFile(QStringLiteral("01.crd"));
        b.choose(ChordChoice{0, 0, 1, 2});
        b.refresh();
        const chords::ChordState before = b.state();
        QVERIFY(QFile::remove(m_folder->filePath(QStringLiteral("01.crd"))));
        QVERIFY_THROWS_EXCEPTION(AppError, step(b));
        QVERIFY2(b.state() == before, qPrintable(stateText(b)));
    }

    void aChordLineIsTakenEvenWhenItCannotBeShown()
    {
        QFile::remove(m_folder->filePath(QStringLiteral("01.crd")));
        chords::ChordBrowser b;
        b.bindShapeFile(QStringLiteral("01.crd"));
        QVERIFY_THROWS_EXCEPTION(AppError, b.show(ChordChoice{7, -1, 17, 4}));
        QCOMPARE(stateText(b), QStringLiteral("shift1 7 shift2 -1 chordN 17 slot 4 devbase 0 cap 0 base 0"));
    }

    void noShapeFileBoundIsFileNotFound()
    {
        writeShapes(library());
        chords::ChordBrowser b;
        QVERIFY(!b.hasShapeFile());
        try {
            b.refresh();
            QFAIL("a refresh without a shape file ran");
        } catch (const AppError &e) {
            QCOMPARE(e.message(), QStringLiteral("File not found"));
        }
        b.bindShapeFile(QStringLiteral("01.crd"));
        QVERIFY(b.hasShapeFile());
        b.choose(ChordChoice{0, 0, 1, 1});
        QVERIFY(!b.refresh().marks.isEmpty());
    }

    void resetForgetsEverythingButTheFile()
    {
        writeShapes(library());
        chords::ChordBrowser b;
        b.bindShapeFile(QStringLiteral("01.crd"));
        b.choose(ChordChoice{4, 1, 1, 2});
        b.setCapo(3);
        b.setDevbase(5);
        b.refresh();
        b.reset();
        QVERIFY(b.state() == chords::ChordState{});
        QVERIFY(b.hasShapeFile());
    }

    // A built chord is stepped through in the order it was given, wrapping
    // at both ends past the empty slots, untransposed by its root, with no
    // shape file read at all.
    void aBuiltChordIsSteppedThroughInItsOwnOrder()
    {
        QFile::remove(m_folder->filePath(QStringLiteral("01.crd")));
        chords::ChordBrowser b;
        b.bindShapeFile(QStringLiteral("01.crd")); // not there: a refresh of the file would throw
        QList<chords::RefreshResult> results;
        QList<int> bases;
        const auto note = [&](chords::RefreshResult r) {
            results << r;
            bases << b.curVariant().baseFret;
        };
        note(b.showBuilt(builtChord()));
        QVERIFY(b.showsBuilt());
        QCOMPARE(b.builtName(), QStringLiteral("Cadd9/G"));
        QCOMPARE(b.presentCount(), 3);
        QCOMPARE(stateText(b), QStringLiteral("shift1 7 shift2 0 chordN 0 slot 1 devbase 0 cap 0 base 3"));
        note(b.next());
        note(b.next());
        note(b.next());     // slot 4 is empty: back to 1
        note(b.previous()); // 8..4 are empty: down to 3
        note(b.previous());
        note(b.refresh());
        QCOMPARE(shownBases(results, bases), QStringLiteral("3 0 8 3 8 0 0"));
        QCOMPARE(b.locchordN(), 2);
        QVERIFY(b.curVariant() == kOpenC);
        QVERIFY(b.prevVariant() == kOpenC);
    }

    // Under a capo the variants that need a fret below it are skipped, as the
    // shape file's are; a capo above every variant leaves the board empty
    // after one pass. Shown: the first, then three times "next".
    void aBuiltChordUnderACapo_data()
    {
        QTest::addColumn<int>("cap");
        QTest::addColumn<bool>("openShapeOnly");
        QTest::addColumn<QString>("bases");
        QTest::newRow("no capo: every variant") << 0 << false << QStringLiteral("3 0 8 3");
        QTest::newRow("capo 2: the open shape skipped") << 2 << false << QStringLiteral("3 8 3 8");
        QTest::newRow("capo 5: the barre at 8 alone") << 5 << false << QStringLiteral("8 8 8 8");
        QTest::newRow("capo 8 (no selection): a barre at 8 still fits") << 8 << false << QStringLiteral("8 8 8 8");
        QTest::newRow("the open shape alone, capo 1: nothing fits") << 1 << true << QStringLiteral("- - - -");
    }
    void aBuiltChordUnderACapo()
    {
        QFETCH(int, cap);
        QFETCH(bool, openShapeOnly);
        QFETCH(QString, bases);
        chords::BuiltChord c = builtChord();
        if (openShapeOnly)
            c.variants = {kOpenC};
        chords::ChordBrowser b;
        b.setCapo(cap);
        QList<chords::RefreshResult> results;
        QList<int> shown;
        const auto note = [&](chords::RefreshResult r) {
            results << r;
            shown << b.curVariant().baseFret;
        };
        note(b.showBuilt(c));
        note(b.next());
        note(b.next());
        note(b.next());
        QCOMPARE(shownBases(results, shown), bases);
    }

    // What ends a built chord and what does not. Each row starts on the built
    // chord's second variant (the open shape, base 0), then makes one choice
    // and refreshes: a choice of a chord goes back to the shape file (chord 0
    // is open C, A-shape at 3, E-shape at 8, moved to the root chosen and
    // ordered again: at G they lie at 3, 7, 10).
    void choicesThatEndABuiltChord_data()
    {
        QTest::addColumn<Choice>("choice");
        QTest::addColumn<bool>("stillBuilt");
        QTest::addColumn<QString>("state");
        QTest::newRow("a note button: the library at that root")
            << Choice([](chords::ChordBrowser &b) { b.chooseNote(2); }) << false
            << QStringLiteral("shift1 2 shift2 0 chordN 1 slot 2 devbase 0 cap 0 base 5");
        QTest::newRow("an accidental button")
            << Choice([](chords::ChordBrowser &b) { b.chooseAccidental(1); }) << false
            << QStringLiteral("shift1 7 shift2 1 chordN 1 slot 2 devbase 0 cap 0 base 8");
        QTest::newRow("the name list")
            << Choice([](chords::ChordBrowser &b) { b.chooseChord(0); }) << false
            << QStringLiteral("shift1 7 shift2 0 chordN 1 slot 2 devbase 0 cap 0 base 7");
        QTest::newRow("a chord line of a sequence")
            << Choice([](chords::ChordBrowser &b) { b.choose(ChordChoice{0, 0, 1, 1}); }) << false
            << QStringLiteral("shift1 0 shift2 0 chordN 1 slot 1 devbase 0 cap 0 base 0");
        QTest::newRow("reset") << Choice([](chords::ChordBrowser &b) {
            b.reset();
            b.chooseChord(0);
        }) << false << QStringLiteral("shift1 0 shift2 0 chordN 1 slot 1 devbase 0 cap 0 base 0");
        QTest::newRow("an empty choice: still built")
            << Choice([](chords::ChordBrowser &b) { b.choose(ChordChoice{}); }) << true
            << QStringLiteral("shift1 7 shift2 0 chordN 1 slot 2 devbase 0 cap 0 base 0");
        QTest::newRow("a slot: of the built chord")
            << Choice([](chords::ChordBrowser &b) { b.chooseSlot(3); }) << true
            << QStringLiteral("shift1 7 shift2 0 chordN 1 slot 3 devbase 0 cap 0 base 8");
        QTest::newRow("the capo: of the built chord, the open shape skipped")
            << Choice([](chords::ChordBrowser &b) { b.setCapo(1); }) << true
            << QStringLiteral("shift1 7 shift2 0 chordN 1 slot 3 devbase 0 cap 1 base 8");
        QTest::newRow("nearest the nut: slot 1 of the built chord")
            << Choice([](chords::ChordBrowser &b) { b.applySearchMode(chords::SearchMode::NearestNut, 0); })
            << true << QStringLiteral("shift1 7 shift2 0 chordN 1 slot 1 devbase 0 cap 0 base 3");
    }
    void choicesThatEndABuiltChord()
    {
        QFETCH(Choice, choice);
        QFETCH(bool, stillBuilt);
        QFETCH(QString, state);
        writeShapes(library());
        chords::ChordBrowser b;
        b.bindShapeFile(QStringLiteral("01.crd"));
        b.choose(ChordChoice{0, 0, 1, 1});
        b.refresh();
        b.showBuilt(builtChord());
        b.next();
        QCOMPARE(b.curVariant().baseFret, std::uint8_t{0});
        choice(b);
        const chords::RefreshResult r = b.refresh();
        QCOMPARE(b.showsBuilt(), stillBuilt);
        QCOMPARE(stateText(b), state);
        QVERIFY(!r.marks.isEmpty());
        if (!stillBuilt)
            QCOMPARE(b.builtName(), QString());
    }

    // Nine voicings: the dictionary's eight slots take the first eight.
    void aBuiltChordTakesEightVariantsAtMost()
    {
        chords::BuiltChord c = builtChord();
        c.variants.clear();
        for (int base = 1; base <= 9; ++base)
            c.variants.push_back(shape(base, {0, 0, 1, 2, 2, 0}, 6));
        chords::ChordBrowser b;
        b.showBuilt(c);
        QCOMPARE(b.presentCount(), 8);
        b.previous(); // from slot 1 back to 8
        QCOMPARE(b.locchordN(), 8);
        QCOMPARE(b.curVariant().baseFret, std::uint8_t{8});
    }
};

QTEST_GUILESS_MAIN(TestChordBrowser)
#include "tst_chordbrowser.moc"
