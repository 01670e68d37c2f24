// The rule that puts a chord variant's marks into the grid: the strings' notes
// and crosses, the capo fit, and the highlights in their order.

#include "boardtext.h"
#include "chordvariant.h"
#include "marksgrid.h"
#include "variantfixture.h"
#include "variantmarks.h"

#include <QtTest>

#include <initializer_list>

// Both types are registered as metatypes so QTest can hold them in data columns and QFETCH them
// back.
Q_DECLARE_METATYPE(ChordVariant)
Q_DECLARE_METATYPE(MarksResult)

class TestVariantMarks : public QObject {
    Q_OBJECT

private slots:
    void drawMarks_data();
    void drawMarks();
};

// Each row gives a variant, a capo value, the expected result and the expected board. Boards list
// string 6 on the top line down to string 1, one character per column 0..16, while the fret arrays
// list string 1 first, so {0, 1, 0, 2, 3, 255} is x32010 read backwards. On the boards, 'x' is a
// cross, 'g' green, 'r' red, 'o' a ball, 'O' a ring and '.' nothing. A note's column is base fret
// plus string fret: string 5 of C major gives 0 + 3, column 3.
void TestVariantMarks::drawMarks_data()
{
    QTest::addColumn<ChordVariant>("v");
    QTest::addColumn<int>("cap");
    QTest::addColumn<MarksResult>("result");
    QTest::addColumn<QString>("expected");

    // C major: x32010, the root on string 5.
    const ChordVariant cMajor = shape(0, {0, 1, 0, 2, 3, 255}, 5);
    // With capo 0, fret 0 is open and draws nothing, so strings 3 and 1 stay blank. String 4 at
    // fret 2 lands in column 2 and string 2 at fret 1 in column 1.
    QTest::newRow("no capo: open strings get no mark") << cMajor << 0 << MarksResult::Drawn << board({
        "x................", // 6
        "g..o.............", // 5
        "..o..............", // 4
        ".................", // 3
        ".o...............", // 2
        ".................", // 1
    });
    // Capo -1 stands for the selector with nothing chosen. Strings 3 and 1 at fret 0 now get a
    // ball in column 0, and the cross on string 6 and the green on string 5 keep that column.
    QTest::newRow("capo selector without selection, unmirrored: open strings get a ball")
        << cMajor << -1 << MarksResult::Drawn << board({
               "x................",
               "g..o.............",
               "..o..............",
               "o................",
               ".o...............",
               "o................",
           });

    // With the capo on fret 3: fret 3 sounds open, fret 4 is a ball.
    QTest::newRow("capo 3: fret 3 open, fret 4 a ball")
        << shape(0, {3, 4, 3, 5, 5, 3}, 6) << 3 << MarksResult::Drawn << board({
               "g................",
               ".....o...........",
               ".....o...........",
               ".................",
               "....o............",
               ".................",
           });
    // Strings are checked from string 1 upward. Strings 1 and 2 (frets 4 and 5) are drawn, but
    // string 3 at fret 2 lies below capo 3. The result is therefore DoesNotFitCapo: strings 3 to 6
    // stay blank and no green, red or ring mark appears.
    QTest::newRow("capo 3: a string at fret 2 gives way, nothing after it is drawn")
        << shape(0, {4, 5, 2, 5, 5, 3}, 6, 5, 1, 6) << 3 << MarksResult::DoesNotFitCapo << board({
               ".................",
               ".................",
               ".................",
               ".................",
               ".....o...........",
               "....o............",
           });
    // Base fret 2 plus string 1's fret 0 gives 2, below capo 3, so the first string checked
    // already gives way and the board stays empty.
    QTest::newRow("capo 3: base fret counts towards the capo")
        << shape(2, {0, 1, 2, 255, 255, 255}, 3) << 3 << MarksResult::DoesNotFitCapo << emptyBoard();
    // Strings muted with 255 keep their cross, and the rings at frets 1 and 0, both below capo 3,
    // are still drawn. String 2's ring in column 0 takes the place of its cross, while string 1
    // keeps its cross and shows the ring in column 1. String 5 at fret 3 equals the capo and shows
    // nothing.
    QTest::newRow("capo 3: muted strings and rings never make a variant give way")
        << shape(0, {255, 255, 255, 255, 3, 4}, 6, 0, 1, 1, 2, 0) << 3 << MarksResult::Drawn << board({
               "g...o............",
               ".................",
               "x................",
               "x................",
               "O................",
               "xO...............",
           });
    // Base 5 plus fret 2 on string 2 gives 7, one short of capo 8, so the variant gives way.
    // String 1 at 5 + 3 = 8 would be open and draw nothing, so the board stays empty.
    QTest::newRow("capo 8 (mirrored, no selection): fret 7 gives way")
        << shape(5, {3, 2, 4, 5, 5, 3}, 6) << 8 << MarksResult::DoesNotFitCapo << emptyBoard();
    // Base 8 plus fret 0 equals capo 8, so strings 1, 2 and 6 are open and only string 6's green
    // shows. Frets 1 and 2 land in columns 9 and 10.
    QTest::newRow("capo 8: frets 8 and up are drawn, 8 as open")
        << shape(8, {0, 0, 1, 2, 2, 0}, 6) << 8 << MarksResult::Drawn << board({
               "g................",
               "..........o......",
               "..........o......",
               ".........o.......",
               ".................",
               ".................",
           });

    // Only 255 gives a cross. String frets 16, 100 and 254 leave their rows blank, even though
    // base 0 plus 16 would be column 16, which the base-12 row below does draw.
    QTest::newRow("fret 255 a cross, 16..254 nothing")
        << shape(0, {255, 16, 254, 100, 2, 1}, 5) << 0 << MarksResult::Drawn << board({
               ".o...............",
               "g.o..............",
               ".................",
               ".................",
               ".................",
               "x................",
           });
    // Red and green both fall on string 6, and column 0 then holds the 'r' alone.
    QTest::newRow("red on the green string shows red only")
        << shape(0, {0, 0, 0, 2, 2, 0}, 6, 6) << 0 << MarksResult::Drawn << board({
               "r................",
               "..o..............",
               "..o..............",
               ".................",
               ".................",
               ".................",
           });
    QTest::newRow("red and green on different strings")
        << shape(0, {0, 0, 0, 2, 2, 0}, 6, 4) << 0 << MarksResult::Drawn << board({
               "g................",
               "..o..............",
               "r.o..............",
               ".................",
               ".................",
               ".................",
           });
    QTest::newRow("muted green string shows green, no cross")
        << shape(0, {0, 0, 0, 255, 255, 255}, 5) << 0 << MarksResult::Drawn << board({
               "x................",
               "g................",
               "x................",
               ".................",
               ".................",
               ".................",
           });
    // With base 2, string 3's fret 3 gives column 5, where its ring replaces the ball. String 1's
    // ring at offset 4 lands in column 6 beside its ball in column 3, because rings add the base
    // fret too.
    QTest::newRow("ring on a ball shows the ring only")
        << shape(2, {1, 2, 3, 3, 1, 255}, 5, 0, 3, 3, 1, 4) << 0 << MarksResult::Drawn << board({
               "x................",
               "g..o.............",
               ".....o...........",
               ".....O...........",
               "....o............",
               "...o..O..........",
           });
    // A ring at offset 0 on muted string 6 falls in column 0 and shows in place of the 'x'.
    QTest::newRow("ring in column 0 replaces the cross")
        << shape(0, {0, 1, 0, 2, 3, 255}, 5, 0, 6, 0) << 0 << MarksResult::Drawn << board({
               "O................",
               "g..o.............",
               "..o..............",
               ".................",
               ".o...............",
               ".................",
           });
    // With base 5 and capo 7, strings 1 and 2 at 5 + 2 = 7 are open. The ring on string 2 at 5 + 0
    // = 5 is still drawn, because rings are not held to the capo here.
    QTest::newRow("ring below the capo is drawn")
        << shape(5, {2, 2, 3, 4, 4, 255}, 5, 0, 2, 0) << 7 << MarksResult::Drawn << board({
               "x................",
               "g........o.......",
               ".........o.......",
               "........o........",
               ".....O...........",
               ".................",
           });
    // Red string 7 and ring strings 0 and 255 are outside 1..6 and draw nothing, so the board
    // matches the plain C major board.
    QTest::newRow("red and ring strings 0 and 7..255 draw nothing")
        << shape(0, {0, 1, 0, 2, 3, 255}, 5, 7, 0, 1, 255, 1) << 0 << MarksResult::Drawn << board({
               "x................",
               "g..o.............",
               "..o..............",
               ".................",
               ".o...............",
               ".................",
           });
    // A green string outside 1..6, here 0 and in the next row 9, draws no 'g'. String 5 keeps only
    // its ball in column 3.
    QTest::newRow("green string 0 draws no green ball")
        << shape(0, {0, 1, 0, 2, 3, 255}, 0) << 0 << MarksResult::Drawn << board({
               "x................",
               "...o.............",
               "..o..............",
               ".................",
               ".o...............",
               ".................",
           });
    QTest::newRow("green string 9 draws no green ball")
        << shape(0, {0, 1, 0, 2, 3, 255}, 9) << 0 << MarksResult::Drawn << board({
               "x................",
               "...o.............",
               "..o..............",
               ".................",
               ".o...............",
               ".................",
           });
    // Base 12 plus 4 reaches column 16 on strings 6, 5 and 1 and for string 2's ring. String 2 at
    // 12 + 5 = 17, string 3's ring at 17 and string 3 at 12 + 15 are dropped.
    QTest::newRow("column 16 is the last one drawn, past it nothing")
        << shape(12, {4, 5, 15, 3, 4, 4}, 6, 0, 3, 5, 2, 4) << 0 << MarksResult::Drawn << board({
               "g...............o",
               "................o",
               "...............o.",
               ".................",
               "................O",
               "................o",
           });
    // With base 255, frets 255 + 15 and rings 255 + 255 stay past the board instead of coming back
    // as small columns. Only the crosses and the green on string 3 remain.
    QTest::newRow("base fret 255 puts every ball far past the board")
        << shape(255, {15, 15, 0, 255, 255, 255}, 3, 0, 1, 255, 2, 255) << 0 << MarksResult::Drawn << board({
               "x................",
               "x................",
               "x................",
               "g................",
               ".................",
               ".................",
           });
}

// Each row runs drawMarks once and checks both the returned result and the full text of the grid.
void TestVariantMarks::drawMarks()
{
    QFETCH(ChordVariant, v);
    QFETCH(int, cap);
    QFETCH(MarksResult, result);
    QFETCH(QString, expected);

    // The starting grid comes from dirtyGrid, so every '.' in the expected board must be left
    // blank by drawMarks, whatever the grid held before.
    MarksGrid grid = dirtyGrid();
    QCOMPARE(::drawMarks(v, cap, grid), result);
    QCOMPARE(grid.toText(), expected);
}

QTEST_GUILESS_MAIN(TestVariantMarks)
#include "tst_variantmarks.moc"
