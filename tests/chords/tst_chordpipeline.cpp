// The chord pipeline without a window: loading with its failure, transposing,
// ordering, selecting with the search modes, the capo fit and the bounded
// stepping, on small shape files written for each case.
#include "chordpipeline.h"
#include "guitar.h"
#include "shapefile.h"
#include "tempfolder.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <memory>

#include <vector>

namespace {

// Each offset list runs from the first string to the sixth and is added to the base fret given
// first, with −1 leaving a string unplayed; read from the sixth string, base 3 with offsets 0 2 2
// 2 0 gives x 3 5 5 5 3.
const ChordVariant kOpenC = shape(0, {0, 1, 0, 2, 3, -1}, 5, 4);   // x32010
const ChordVariant kAShape = shape(3, {0, 2, 2, 2, 0, -1}, 5, 4);  // x35553
const ChordVariant kEShape = shape(8, {0, 0, 1, 2, 2, 0}, 6, 5);   // 8 10 10 9 8 8
// Two semitones up, this base of 10 reaches 12, which counts as 0; the D row of the refresh data
// depends on this.
const ChordVariant kHigh = shape(10, {2, 3, 2, 0, -1, -1}, 4, 3);  // x x 10 12 13 12

// Chord 0: the E-shape, open C, A-shape and the shape at 10, in slots 1..4
// before ordering; chord 1: the E-shape only, in slot 7 (which ordering never
// moves); chord 2: nothing at all.
std::vector<VariantSlots> library()
{
    // An empty slot list with only index 6 filled puts the E-shape in slot 7 alone, so refreshing
    // or stepping chord 1 has to pass over empty slots to reach it.
    VariantSlots second = chordSlots({});
    second[6] = kEShape;
    // Three records in file order, so a chord index of 3 or more lies past the end, which the
    // missing-chord rows use.
    return {chordSlots({kEShape, kOpenC, kAShape, kHigh}), second, chordSlots({})};
}

// Renders the fret marks as text, so a row can compare the whole board and a failed check can
// print it.
QString board(const chords::RefreshResult &r)
{
    return r.marks.toText();
}

} // namespace

// Registers the enum with the meta-type system, which QTest::addColumn and QFETCH need for the
// search-mode column.
Q_DECLARE_METATYPE(chords::SearchMode)

class TestChordPipeline : public QObject {
    Q_OBJECT

    std::unique_ptr<TempFolder> m_folder; // the current folder, where the shape file is read

    // Every test that reads shapes writes this one file first, so no test depends on what an
    // earlier one left, not even after the missing-file test deletes it.
    void writeShapes(const QByteArray &bytes) { m_folder->write(QStringLiteral("01.crd"), bytes); }

private slots:
    // One temporary folder serves the whole run and is dropped in cleanupTestCase; each test
    // rewrites or removes the shape file inside it.
    void initTestCase() { m_folder = std::make_unique<TempFolder>(); }
    void cleanupTestCase() { m_folder.reset(); }

    // Rows pick a chord, a transposition by shift1 and shift2, a starting slot and a capo, and
    // give the slot and base fret that end up shown. Slots are numbered after ordering by base
    // fret, so for chord 0 untransposed they hold bases 0, 3, 8 and 10. The board has one line per
    // string from the sixth down to the first, and the column is the fret.
    void refreshShowsTheChosenVariant_data()
    {
        QTest::addColumn<int>("chord");
        QTest::addColumn<int>("shift1");
        QTest::addColumn<int>("shift2");
        QTest::addColumn<int>("slot");
        QTest::addColumn<int>("cap");
        QTest::addColumn<int>("slotShown");
        QTest::addColumn<int>("baseShown"); // −1: nothing shown
        QTest::addColumn<QString>("marks");

        QTest::newRow("C: slot 1 after ordering is the open shape")
            << 0 << 0 << 0 << 1 << 0 << 1 << 0
            << QStringLiteral("x................\n"
                              "g..o.............\n"
                              "r.o..............\n"
                              ".................\n"
                              ".o...............\n"
                              ".................\n");
        QTest::newRow("C sharp: every shape a fret up") << 0 << 0 << 1 << 1 << 0 << 1 << 1
                                                        << QStringLiteral("x................\n"
                                                                          "g...o............\n"
                                                                          "r..o.............\n"
                                                                          ".o...............\n"
                                                                          "..o..............\n"
                                                                          ".o...............\n");
        // Two up, the bases become 2, 5, 10 and 12; 12 counts as 0, so the shape at 10 sorts first
        // and slot 1 shows it.
        QTest::newRow("D: the shape at 10 wraps to 0 and leads") << 0 << 2 << 0 << 1 << 0 << 1 << 0
                                                                 << QStringLiteral("x................\n"
                                                                                   "x................\n"
                                                                                   "g................\n"
                                                                                   "r.o..............\n"
                                                                                   "...o.............\n"
                                                                                   "..o..............\n");
        // One down, base 0 becomes 11 and the others become 2, 7 and 9, which leaves the A-shape
        // at 2 in slot 1.
        QTest::newRow("C flat: the open shape wraps to 11, the A-shape at 2 leads")
            << 0 << 0 << -1 << 1 << 0 << 1 << 2 << QString();
        QTest::newRow("slot 3 is the E-shape") << 0 << 0 << 0 << 3 << 0 << 3 << 8 << QString();
        // A variant whose base lies below the capo is passed over. Base 0 is under capo 3, so the
        // slot moves to 2, where base 3 sits on the capo and its strings at fret 3 draw no ball in
        // the neck.
        QTest::newRow("capo 3: the open shape gives way to the A-shape")
            << 0 << 0 << 0 << 1 << 3 << 2 << 3
            << QStringLiteral("x................\n"
                              "g................\n"
                              "r....o...........\n"
                              ".....o...........\n"
                              ".....o...........\n"
                              ".................\n");
        // Bases 0, 3 and 8 all lie under capo 9, so the search runs on to slot 4 and base 10.
        QTest::newRow("capo 9: only the shape at 10 fits") << 0 << 0 << 0 << 1 << 9 << 4 << 10 << QString();
        // Capo −1 means nothing is selected; compared with the first row at capo 0, the open
        // strings now draw a ball in the nut column.
        QTest::newRow("no selection in the capo row: open strings get a ball")
            << 0 << 0 << 0 << 1 << -1 << 1 << 0
            << QStringLiteral("x................\n"
                              "g..o.............\n"
                              "r.o..............\n"
                              "o................\n"
                              ".o...............\n"
                              "o................\n");
        // Chord 1 holds only slot 7, so the backward search from slot 2 has to cross slots 1 and
        // 8, both empty, before it finds base 8.
        QTest::newRow("empty slot 2 steps back to 1, wraps to 8, then down to 7")
            << 1 << 0 << 0 << 2 << 0 << 7 << 8 << QString();
        // A slot outside the range is taken as 1 before any stepping, so 42 ends at the same slot
        // 7 as the row above.
        QTest::newRow("slot number from a file outside 0..8 is made 1, then steps back")
            << 1 << 0 << 0 << 42 << 0 << 7 << 8 << QString();
        // A chord with no shapes is not a missing chord: the refresh gives no message, leaves the
        // slot at 1 and draws nothing.
        QTest::newRow("no present slot: the board stays empty") << 2 << 0 << 0 << 1 << 0 << 1 << -1 << QString();
        // Two down, the only shape has base 6, which is under capo 8. The stepping gives up
        // instead of circling the empty slots, and the board stays empty, so slotShown is never
        // compared.
        QTest::newRow("capo 8 above the only shape: the stepping ends, empty")
            << 1 << 0 << -2 << 7 << 8 << -1 << -1 << QString();
    }
    // Runs one refresh on the freshly written library and checks the state it leaves. When a
    // variant is shown, curVariant and prevVariant must be equal; when the board is empty, only
    // emptiness and a default prevVariant are checked.
    void refreshShowsTheChosenVariant()
    {
        QFETCH(int, chord);
        QFETCH(int, shift1);
        QFETCH(int, shift2);
        QFETCH(int, slot);
        QFETCH(int, cap);
        QFETCH(int, slotShown);
        QFETCH(int, baseShown);
        QFETCH(QString, marks);
        writeShapes(shapeFileBytes(library()));
        ShapeFile file(QStringLiteral("01.crd"));
        chords::ChordState s;
        s.shift1 = shift1;
        s.shift2 = shift2;
        // chordRecord turns the chord's index into the record number the state keeps. The other
        // tests set chordN to 1 directly for the chord whose slots 1 to 4 are filled.
        s.chordN = guitar::chordRecord(chord);
        s.locchordN = slot;
        s.cap = cap;
        const auto r = chords::refresh(file, s);
        QVERIFY(!r.missingChord);
        QVERIFY(r.message.isEmpty());
        if (baseShown < 0) {
            QVERIFY2(r.marks.isEmpty(), qPrintable(board(r)));
            QCOMPARE(s.prevVariant, ChordVariant{}); // nothing was drawn in full
            return;
        }
        QCOMPARE(s.locchordN, slotShown);
        QCOMPARE(int(s.curVariant.baseFret), baseShown);
        QCOMPARE(s.prevVariant, s.curVariant);
        QVERIFY(!r.marks.isEmpty());
        // An empty marks column skips the board comparison, so those rows check only the slot and
        // the base fret.
        if (!marks.isEmpty())
            QCOMPARE(board(r), marks);
    }

    // Slot 0 shows whatever prevVariant holds, here a shape that chord 1 does not even contain.
    // The slot stays 0 and is not moved to 1.
    void slotZeroShowsTheVariantDrawnLast()
    {
        writeShapes(shapeFileBytes(library()));
        ShapeFile file(QStringLiteral("01.crd"));
        chords::ChordState s;
        s.chordN = 1;
        s.locchordN = 0;
        s.prevVariant = kHigh;
        chords::refresh(file, s);
        QCOMPARE(s.curVariant, kHigh);
        QCOMPARE(s.locchordN, 0);
    }

    // nameIndex is the line of the name list the refresh points to. A chord past the end points to
    // the last chord, index 2; a cut inside chord 1 points to chord 0; −1 is used when not even
    // one chord can be read.
    void missingChordEmptiesTheBoard_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("chord");
        QTest::addColumn<int>("nameIndex");
        const QByteArray whole = shapeFileBytes(library());
        QTest::newRow("chord beyond the end: the list goes to the last chord") << whole << 3 << 2;
        QTest::newRow("file cut in the middle of the chord") << whole.left(16 + 128 + 70) << 1 << 0;
        QTest::newRow("file shorter than one chord: no line") << whole.left(100) << 0 << -1;
        QTest::newRow("empty file") << QByteArray() << 0 << -1;
    }
    // A missing chord clears curVariant and the board but keeps prevVariant. chordN stays as
    // requested rather than moving to the chord that nameIndex names.
    void missingChordEmptiesTheBoard()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, chord);
        QFETCH(int, nameIndex);
        writeShapes(bytes);
        ShapeFile file(QStringLiteral("01.crd"));
        chords::ChordState s;
        s.chordN = guitar::chordRecord(chord);
        s.locchordN = 1;
        s.curVariant = kEShape; // an earlier chord
        s.prevVariant = kEShape;
        const auto r = chords::refresh(file, s);
        QVERIFY(r.missingChord);
        QCOMPARE(r.message, QStringLiteral("Такого аккорда пока нет!"));
        QCOMPARE(r.nameIndex, nameIndex);
        QVERIFY(r.marks.isEmpty());
        QCOMPARE(s.curVariant, ChordVariant{});
        QCOMPARE(s.prevVariant, kEShape); // the last drawn stays known
        QCOMPARE(s.chordN, guitar::chordRecord(chord));
    }

    // The shape file is removed so that ShapeFile cannot read it; the refresh must throw and leave
    // every state field as it was. The tests after this one write the file again before they read
    // it.
    void missingFileThrowsAndLeavesTheState()
    {
        QFile::remove(m_folder->filePath(QStringLiteral("01.crd")));
        ShapeFile file(QStringLiteral("01.crd"));
        chords::ChordState s;
        s.chordN = 1;
        s.locchordN = 2;
        const chords::ChordState before = s;
        QVERIFY_THROWS_EXCEPTION(std::exception, chords::refresh(file, s));
        QVERIFY(s == before);
    }

    // Chord record 1 fills slots 1 to 4 after ordering. Forward stepping returns to 1 from the
    // first empty slot or from 8, and backward stepping from 1 wraps to 8 and walks down past the
    // empty slots.
    void stepping_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<int>("to");
        QTest::newRow("next from 1 is 2") << 1 << true << 2;
        QTest::newRow("next from 4 wraps at the empty slot 5") << 4 << true << 1;
        QTest::newRow("next from 8 wraps") << 8 << true << 1;
        QTest::newRow("previous from 2 is 1") << 2 << false << 1;
        QTest::newRow("previous from 1 tries 8 and passes down to 4") << 1 << false << 4;
    }
    void stepping()
    {
        QFETCH(int, from);
        QFETCH(bool, forward);
        QFETCH(int, to);
        writeShapes(shapeFileBytes(library()));
        ShapeFile file(QStringLiteral("01.crd"));
        chords::ChordState s;
        s.chordN = 1;
        s.locchordN = from;
        // The refresh loads the state before the step. The slot is then set back so each row
        // starts where its name says, even from 8, which is empty for this chord.
        chords::refresh(file, s);
        s.locchordN = from; // the slot as left by the refresh, maybe stepped
        const auto r = forward ? chords::stepNext(file, s) : chords::stepPrevious(file, s);
        QCOMPARE(s.locchordN, to);
        QVERIFY(!r.marks.isEmpty());
    }

    // The state starts with curVariant at base 8, devbase 5 and slot 3. NearestNut resets both
    // values to the nut, NearestPrevious copies the shown base fret into devbase, and the other
    // two modes change neither value.
    void searchModes_data()
    {
        QTest::addColumn<chords::SearchMode>("mode");
        QTest::addColumn<int>("timeOfDay");
        QTest::addColumn<int>("devbase");
        QTest::addColumn<int>("slot");
        QTest::newRow("nearest the nut: slot 1, devbase 0") << chords::SearchMode::NearestNut << 0 << 0 << 1;
        QTest::newRow("nearest the previous: devbase from the variant shown, slot kept")
            << chords::SearchMode::NearestPrevious << 0 << 8 << 3;
        QTest::newRow("in order: nothing changes") << chords::SearchMode::InOrder << 0 << 5 << 3;
        QTest::newRow("no item selected: nothing changes") << chords::SearchMode::None << 0 << 5 << 3;
    }
    void searchModes()
    {
        QFETCH(chords::SearchMode, mode);
        QFETCH(int, timeOfDay);
        QFETCH(int, devbase);
        QFETCH(int, slot);
        chords::ChordState s;
        s.devbase = 5;
        s.locchordN = 3;
        s.curVariant = kEShape;
        chords::applySearchMode(mode, s, timeOfDay);
        QCOMPARE(s.devbase, devbase);
        QCOMPARE(s.locchordN, slot);
    }

    // Equal time values must give equal picks. Over the 385 times from 0 to 4992 in steps of 13,
    // every pick must stay in range, and all five slots from 1 to 5 must turn up at least once.
    void randomModeIsTheSameWithinAMillisecondAndStaysInRange()
    {
        chords::ChordState a;
        chords::ChordState b;
        chords::applySearchMode(chords::SearchMode::Random, a, 4711);
        chords::applySearchMode(chords::SearchMode::Random, b, 4711);
        QCOMPARE(a.devbase, b.devbase);
        QCOMPARE(a.locchordN, b.locchordN);
        QSet<int> slotsSeen;
        for (int t = 0; t < 5000; t += 13) {
            chords::ChordState s;
            chords::applySearchMode(chords::SearchMode::Random, s, t);
            QVERIFY(s.devbase >= 1 && s.devbase <= 12);
            QVERIFY(s.locchordN >= 1 && s.locchordN <= 5);
            slotsSeen.insert(s.locchordN);
        }
        QCOMPARE(slotsSeen.size(), 5);
    }

    // The rows fit item unchanged with the nut at the left, and 7 minus item when mirrored: 7−4 is
    // 3, 7−7 is 0 and 7−(−1) is 8. So "no selection" reads −1 unmirrored but 8 mirrored.
    void capoFretFollowsTheMirror_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<bool>("mirrored");
        QTest::addColumn<int>("cap");
        QTest::newRow("item 3, nut at the left") << 3 << false << 3;
        QTest::newRow("item 4, mirrored: still fret 3") << 4 << true << 3;
        QTest::newRow("item 7, mirrored: no capo") << 7 << true << 0;
        QTest::newRow("no selection") << -1 << false << -1;
        QTest::newRow("no selection, mirrored") << -1 << true << 8;
    }
    void capoFretFollowsTheMirror()
    {
        QFETCH(int, item);
        QFETCH(bool, mirrored);
        QFETCH(int, cap);
        QCOMPARE(chords::capoFret(item, mirrored), cap);
    }
};

// Runs the slots in declaration order under a QCoreApplication, since nothing here draws on
// screen.
QTEST_GUILESS_MAIN(TestChordPipeline)
#include "tst_chordpipeline.moc"
