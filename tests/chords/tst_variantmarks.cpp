// The rule that puts a chord variant's marks into the grid: the strings' notes
// and crosses, the capo fit, and the highlights in their order.

#include "chordvariant.h"
#include "marksgrid.h"
#include "variantmarks.h"

#include <QtTest>

#include <initializer_list>

Q_DECLARE_METATYPE(ChordVariant)
Q_DECLARE_METATYPE(MarksResult)

namespace {

// A variant from its fields; frets are given for strings 1..6 in that order.
ChordVariant variant(int baseFret, std::initializer_list<int> frets, int green, int red = 0,
                     int ring1String = 0, int ring1Fret = 0, int ring2String = 0, int ring2Fret = 0)
{
    ChordVariant v;
    v.baseFret = static_cast<std::uint8_t>(baseFret);
    std::size_t i = 0;
    for (int f : frets)
        v.stringFret.at(i++) = static_cast<std::uint8_t>(f);
    v.greenString = static_cast<std::uint8_t>(green);
    v.redString = static_cast<std::uint8_t>(red);
    v.ring1String = static_cast<std::uint8_t>(ring1String);
    v.ring1Fret = static_cast<std::uint8_t>(ring1Fret);
    v.ring2String = static_cast<std::uint8_t>(ring2String);
    v.ring2Fret = static_cast<std::uint8_t>(ring2Fret);
    v.present = 1;
    return v;
}

// The six lines of a board, string 6 first.
QString board(std::initializer_list<const char *> lines)
{
    QString text;
    for (const char *line : lines)
        text += QString::fromLatin1(line) + u'\n';
    return text;
}

const QString emptyBoard = board({
    ".................",
    ".................",
    ".................",
    ".................",
    ".................",
    ".................",
});

// A grid with a ring in every cell, so that a test sees whether drawing
// started from a clean grid.
MarksGrid dirtyGrid()
{
    MarksGrid g;
    for (int s = 1; s <= MarksGrid::Strings; ++s)
        for (int c = 0; c < MarksGrid::Columns; ++c)
            g.set(s, c, Mark::Ring);
    return g;
}

} // namespace

class TestVariantMarks : public QObject {
    Q_OBJECT

private slots:
    void drawMarks_data();
    void drawMarks();
};

void TestVariantMarks::drawMarks_data()
{
    QTest::addColumn<ChordVariant>("v");
    QTest::addColumn<int>("cap");
    QTest::addColumn<MarksResult>("result");
    QTest::addColumn<QString>("expected");

    // C major: x32010, the root on string 5.
    const ChordVariant cMajor = variant(0, {0, 1, 0, 2, 3, 255}, 5);
    QTest::newRow("no capo: open strings get no mark") << cMajor << 0 << MarksResult::Drawn << board({
        "x................", // 6
        "g..o.............", // 5
        "..o..............", // 4
        ".................", // 3
        ".o...............", // 2
        ".................", // 1
    });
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
        << variant(0, {3, 4, 3, 5, 5, 3}, 6) << 3 << MarksResult::Drawn << board({
               "g................",
               ".....o...........",
               ".....o...........",
               ".................",
               "....o............",
               ".................",
           });
    QTest::newRow("capo 3: a string at fret 2 gives way, nothing after it is drawn")
        << variant(0, {4, 5, 2, 5, 5, 3}, 6, 5, 1, 6) << 3 << MarksResult::DoesNotFitCapo << board({
               ".................",
               ".................",
               ".................",
               ".................",
               ".....o...........",
               "....o............",
           });
    QTest::newRow("capo 3: base fret counts towards the capo")
        << variant(2, {0, 1, 2, 255, 255, 255}, 3) << 3 << MarksResult::DoesNotFitCapo << emptyBoard;
    QTest::newRow("capo 3: muted strings and rings never make a variant give way")
        << variant(0, {255, 255, 255, 255, 3, 4}, 6, 0, 1, 1, 2, 0) << 3 << MarksResult::Drawn << board({
               "g...o............",
               ".................",
               "x................",
               "x................",
               "O................",
               "xO...............",
           });
    QTest::newRow("capo 8 (mirrored, no selection): fret 7 gives way")
        << variant(5, {3, 2, 4, 5, 5, 3}, 6) << 8 << MarksResult::DoesNotFitCapo << emptyBoard;
    QTest::newRow("capo 8: frets 8 and up are drawn, 8 as open")
        << variant(8, {0, 0, 1, 2, 2, 0}, 6) << 8 << MarksResult::Drawn << board({
               "g................",
               "..........o......",
               "..........o......",
               ".........o.......",
               ".................",
               ".................",
           });

    QTest::newRow("fret 255 a cross, 16..254 nothing")
        << variant(0, {255, 16, 254, 100, 2, 1}, 5) << 0 << MarksResult::Drawn << board({
               ".o...............",
               "g.o..............",
               ".................",
               ".................",
               ".................",
               "x................",
           });
    QTest::newRow("red on the green string shows red only")
        << variant(0, {0, 0, 0, 2, 2, 0}, 6, 6) << 0 << MarksResult::Drawn << board({
               "r................",
               "..o..............",
               "..o..............",
               ".................",
               ".................",
               ".................",
           });
    QTest::newRow("red and green on different strings")
        << variant(0, {0, 0, 0, 2, 2, 0}, 6, 4) << 0 << MarksResult::Drawn << board({
               "g................",
               "..o..............",
               "r.o..............",
               ".................",
               ".................",
               ".................",
           });
    QTest::newRow("muted green string shows green, no cross")
        << variant(0, {0, 0, 0, 255, 255, 255}, 5) << 0 << MarksResult::Drawn << board({
               "x................",
               "g................",
               "x................",
               ".................",
               ".................",
               ".................",
           });
    QTest::newRow("ring on a ball shows the ring only")
        << variant(2, {1, 2, 3, 3, 1, 255}, 5, 0, 3, 3, 1, 4) << 0 << MarksResult::Drawn << board({
               "x................",
               "g..o.............",
               ".....o...........",
               ".....O...........",
               "....o............",
               "...o..O..........",
           });
    QTest::newRow("ring in column 0 replaces the cross")
        << variant(0, {0, 1, 0, 2, 3, 255}, 5, 0, 6, 0) << 0 << MarksResult::Drawn << board({
               "O................",
               "g..o.............",
               "..o..............",
               ".................",
               ".o...............",
               ".................",
           });
    QTest::newRow("ring below the capo is drawn")
        << variant(5, {2, 2, 3, 4, 4, 255}, 5, 0, 2, 0) << 7 << MarksResult::Drawn << board({
               "x................",
               "g........o.......",
               ".........o.......",
               "........o........",
               ".....O...........",
               ".................",
           });
    QTest::newRow("red and ring strings 0 and 7..255 draw nothing")
        << variant(0, {0, 1, 0, 2, 3, 255}, 5, 7, 0, 1, 255, 1) << 0 << MarksResult::Drawn << board({
               "x................",
               "g..o.............",
               "..o..............",
               ".................",
               ".o...............",
               ".................",
           });
    QTest::newRow("green string 0 draws no green ball")
        << variant(0, {0, 1, 0, 2, 3, 255}, 0) << 0 << MarksResult::Drawn << board({
               "x................",
               "...o.............",
               "..o..............",
               ".................",
               ".o...............",
               ".................",
           });
    QTest::newRow("green string 9 draws no green ball")
        << variant(0, {0, 1, 0, 2, 3, 255}, 9) << 0 << MarksResult::Drawn << board({
               "x................",
               "...o.............",
               "..o..............",
               ".................",
               ".o...............",
               ".................",
           });
    QTest::newRow("column 16 is the last one drawn, past it nothing")
        << variant(12, {4, 5, 15, 3, 4, 4}, 6, 0, 3, 5, 2, 4) << 0 << MarksResult::Drawn << board({
               "g...............o",
               "................o",
               "...............o.",
               ".................",
               "................O",
               "................o",
           });
    QTest::newRow("base fret 255 puts every ball far past the board")
        << variant(255, {15, 15, 0, 255, 255, 255}, 3, 0, 1, 255, 2, 255) << 0 << MarksResult::Drawn << board({
               "x................",
               "x................",
               "x................",
               "g................",
               ".................",
               ".................",
           });
}

void TestVariantMarks::drawMarks()
{
    QFETCH(ChordVariant, v);
    QFETCH(int, cap);
    QFETCH(MarksResult, result);
    QFETCH(QString, expected);

    MarksGrid grid = dirtyGrid();
    QCOMPARE(::drawMarks(v, cap, grid), result);
    QCOMPARE(grid.toText(), expected);
}

QTEST_GUILESS_MAIN(TestVariantMarks)
#include "tst_variantmarks.moc"
