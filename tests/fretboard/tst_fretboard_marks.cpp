// The marks grid: an empty start, its text form, and cells outside it.
// The rule that fills it from a chord variant is tested in tests/chords.

#include "boardtext.h"
#include "marksgrid.h"

#include <QtTest>

#include <initializer_list>

class TestFretboardMarks : public QObject {
    Q_OBJECT

private slots:
    void newGridIsEmpty();
    void textShowsStringSixFirstAndColumnZeroLeft();
    void cellsOutsideTheGridAreNeverTouched_data();
    void cellsOutsideTheGridAreNeverTouched();
};

void TestFretboardMarks::newGridIsEmpty()
{
    MarksGrid g;
    QVERIFY(g.isEmpty());
    QCOMPARE(g.toText(), emptyBoard());

    // dirtyGrid must come back non-empty; clear() then has to restore exactly the text of a new
    // grid.
    g = dirtyGrid();
    QVERIFY(!g.isEmpty());
    g.clear();
    QVERIFY(g.isEmpty());
    QCOMPARE(g.toText(), emptyBoard());
}

void TestFretboardMarks::textShowsStringSixFirstAndColumnZeroLeft()
{
    MarksGrid g;
    QVERIFY(g.set(6, 0, Mark::Green));
    QVERIFY(g.set(1, 16, Mark::Red));
    QVERIFY(g.set(3, 5, Mark::Black));
    QVERIFY(g.set(4, 1, Mark::Ring));
    QVERIFY(g.set(2, 0, Mark::Cross));
    // The rows run from string 6 down to string 1, with column 0 first. Each mark has its own
    // letter: g green, r red, o black, O ring, x cross, and a dot for none.
    QCOMPARE(g.toText(), board({
                             "g................", // 6
                             ".................", // 5
                             ".O...............", // 4
                             ".....o...........", // 3
                             "x................", // 2
                             "................r", // 1
                         }));
    QCOMPARE(g.at(3, 5), Mark::Black);
    // The Ring enumerator is fixed at 1, matching its picture number.
    QCOMPARE(static_cast<int>(g.at(4, 1)), 1); // the ring is picture 1
}

void TestFretboardMarks::cellsOutsideTheGridAreNeverTouched_data()
{
    QTest::addColumn<int>("s");
    QTest::addColumn<int>("c");

    // Rows cover one step past each edge, negative values and values far out of range.
    QTest::newRow("string 0") << 0 << 3;
    QTest::newRow("string 7") << 7 << 3;
    QTest::newRow("string -1") << -1 << 0;
    QTest::newRow("column -1") << 1 << -1;
    QTest::newRow("column 17") << 6 << 17;
    QTest::newRow("column 270") << 3 << 270;
    QTest::newRow("string 255, column 255") << 255 << 255;
}

void TestFretboardMarks::cellsOutsideTheGridAreNeverTouched()
{
    QFETCH(int, s);
    QFETCH(int, c);

    MarksGrid g;
    // set reports the refusal by returning false, and at() outside the grid answers None. The text
    // staying empty shows no in-range cell was written by wraparound.
    QVERIFY(!g.set(s, c, Mark::Black));
    QCOMPARE(g.at(s, c), Mark::None);
    QCOMPARE(g.toText(), emptyBoard());
}

QTEST_GUILESS_MAIN(TestFretboardMarks)
#include "tst_fretboard_marks.moc"
