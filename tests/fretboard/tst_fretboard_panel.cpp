// The board panel: its parts, where marks, capo and numerals land in each
// orientation, and what is painted over what.

#include "orientations.h"
#include "boardgeometry.h"
#include "boardpanel.h"
#include "boardpainter.h"

#include <QLabel>
#include <QtTest>

using namespace board;

namespace {

MarksGrid gridWith(std::initializer_list<std::tuple<int, int, Mark>> marks)
{
    MarksGrid g;
    for (const auto &[s, c, m] : marks)
        g.set(s, c, m);
    return g;
}

// The middle of the mark in cell (s, c), slightly below and right of centre,
// away from the highlight of a ball.
QPoint markBody(const BoardPanel &panel, int s, int c)
{
    return panel.cellGeometry(s, c).topLeft() + MarkOffset + QPoint(15, 15);
}

bool isGreen(const QColor &c)
{
    return c.green() > 120 && c.green() > c.red() + 80 && c.green() > c.blue() + 80;
}

bool isRed(const QColor &c)
{
    return c.red() > 120 && c.red() > c.green() + 80 && c.red() > c.blue() + 80;
}

bool isDark(const QColor &c)
{
    return c.red() < 90 && c.green() < 90 && c.blue() < 90;
}

bool isCream(const QColor &c)
{
    return std::abs(c.red() - 237) < 25 && std::abs(c.green() - 223) < 25 && std::abs(c.blue() - 215) < 25;
}

QString describe(const QColor &c)
{
    return QStringLiteral("rgb(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

} // namespace

class TestFretboardPanel : public QObject {
    Q_OBJECT

private slots:
    void init();

    void panelParts();
    void orientations_data();
    void cellsFollowTheOrientation_data() { orientations_data(); }
    void cellsFollowTheOrientation();
    void cornerCellsOfTheFullyMirroredBoard();
    void cellsOutsideTheGridHaveNoGeometry();
    void fretLabels_data();
    void fretLabels();
    void drawBoardPaintsTheOrientation_data() { orientations_data(); }
    void drawBoardPaintsTheOrientation();
    void drawBoardFollowsEveryChange();
    void drawBoardEmptiesTheCells_data() { orientations_data(); }
    void drawBoardEmptiesTheCells();
    void marksArePaintedInTheirCells_data() { orientations_data(); }
    void marksArePaintedInTheirCells();
    void clearMarksLeavesTheBareBoard();
    void marksLieOverTheCapoAndTheCapoOverTheBoard();
    void showCapoPlacesOrHidesThePicture_data();
    void showCapoPlacesOrHidesThePicture();

private:
    std::unique_ptr<BoardPanel> m_panel;
};

void TestFretboardPanel::init()
{
    m_panel = std::make_unique<BoardPanel>();
}

void TestFretboardPanel::panelParts()
{
    BoardPanel &p = *m_panel;
    // The frame is 3 pixels wide on every side, so the contents are the size less 6 each way: 601
    // - 6 = 595 wide and 190 - 6 = 184 high, starting at (3, 3).
    QCOMPARE(p.size(), QSize(601, 190));
    QCOMPARE(p.frameShape(), QFrame::Panel);
    QCOMPARE(p.frameShadow(), QFrame::Raised);
    QCOMPARE(p.lineWidth(), 3);
    QCOMPARE(p.midLineWidth(), 0);
    QCOMPARE(p.contentsRect(), QRect(3, 3, 595, 184));

    // The board picture is as wide as the contents, 595, but only 162 high; the rows left below it
    // take the fret numerals, which sit at y 168.
    QCOMPARE(p.boardImage().size(), QSize(595, 162));

    auto *imCap = p.findChild<QLabel *>(QStringLiteral("imCap"));
    QVERIFY(imCap);
    QCOMPARE(imCap->parentWidget(), &p);
    // Before any showCapo call the capo picture is hidden but already placed at x 5; the last row
    // of showCapoPlacesOrHidesThePicture_data relies on this.
    QCOMPARE(p.capoGeometry(), QRect(5, 8, 25, 155));
    QVERIFY(!p.isCapoShown());
    QCOMPARE(imCap->pixmap().size(), QSize(25, 155));

    QVERIFY(p.marks().isEmpty());
    // Only numerals 1 to 5 exist, one per row of fretLabels_data, so indexes 0 and 6 give no
    // label.
    QCOMPARE(p.fretLabel(0), nullptr);
    QCOMPARE(p.fretLabel(6), nullptr);
}

void TestFretboardPanel::orientations_data()
{
    // The rows give the lr and td columns, and four other _data slots reuse them.
    addOrientationRows();
}

void TestFretboardPanel::cellsFollowTheOrientation()
{
    QFETCH(bool, lr);
    QFETCH(bool, td);

    // Start from another orientation so that a stale layout shows.
    m_panel->drawBoard(!lr, !td);
    // A second call with different flags must lay the cells out again; a layout left from the
    // first call would fail the comparison with cellRect.
    m_panel->drawBoard(lr, td);
    QCOMPARE(m_panel->leftRight(), lr);
    QCOMPARE(m_panel->topDown(), td);
    // Strings count from 1 and columns from 0, so the loops cover strings 1 to StringCount and
    // columns 0 to ColumnCount - 1.
    for (int s = 1; s <= StringCount; ++s)
        for (int c = 0; c < ColumnCount; ++c)
            QCOMPARE(m_panel->cellGeometry(s, c), cellRect(s, c, lr, td));
}

void TestFretboardPanel::cornerCellsOfTheFullyMirroredBoard()
{
    m_panel->drawBoard(true, true);
    // With both flags set, string 1 at column 0 lands at the top right and string 6 at column 16
    // near the lower left; every cell is 32 by 27.
    QCOMPARE(m_panel->cellGeometry(1, 0), QRect(563, 3, 32, 27));
    QCOMPARE(m_panel->cellGeometry(6, 16), QRect(51, 138, 32, 27));
}

void TestFretboardPanel::cellsOutsideTheGridHaveNoGeometry()
{
    // String 0, string 7, column -1 and column 17 each lie outside the grid, so each returns a
    // null rectangle rather than a clamped cell.
    QVERIFY(m_panel->cellGeometry(0, 0).isNull());
    QVERIFY(m_panel->cellGeometry(7, 3).isNull());
    QVERIFY(m_panel->cellGeometry(1, -1).isNull());
    QVERIFY(m_panel->cellGeometry(1, 17).isNull());
}

void TestFretboardPanel::fretLabels_data()
{
    QTest::addColumn<bool>("lr");
    QTest::addColumn<int>("k");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("left");

    QTest::newRow("III, nut at the left") << false << 1 << QStringLiteral("III") << 129;
    QTest::newRow("V, nut at the left") << false << 2 << QStringLiteral("V") << 194;
    QTest::newRow("VII, nut at the left") << false << 3 << QStringLiteral("VII") << 256;
    QTest::newRow("IX, nut at the left") << false << 4 << QStringLiteral("IX") << 321;
    QTest::newRow("XII, nut at the left") << false << 5 << QStringLiteral("XII") << 416;
    QTest::newRow("III, nut at the right") << true << 1 << QStringLiteral("III") << 464;
    QTest::newRow("V, nut at the right") << true << 2 << QStringLiteral("V") << 400;
    QTest::newRow("VII, nut at the right") << true << 3 << QStringLiteral("VII") << 335;
    QTest::newRow("IX, nut at the right") << true << 4 << QStringLiteral("IX") << 271;
    QTest::newRow("XII, nut at the right") << true << 5 << QStringLiteral("XII") << 175;
}

void TestFretboardPanel::fretLabels()
{
    QFETCH(bool, lr);
    QFETCH(int, k);
    QFETCH(QString, caption);
    QFETCH(int, left);

    // The first call uses the opposite nut side and the other string order, so the positions
    // checked below come from a fresh layout after both flags change.
    m_panel->drawBoard(!lr, false);
    m_panel->drawBoard(lr, true);
    QLabel *label = m_panel->fretLabel(k);
    QVERIFY(label);
    QCOMPARE(label->parentWidget(), m_panel.get());
    QCOMPARE(label->text(), caption);
    // Only x depends on the nut side; y stays 168 whatever td is.
    QCOMPARE(label->pos(), QPoint(left, 168));
    // Sized to its text.
    QCOMPARE(label->size(), label->sizeHint());
    QVERIFY(label->width() > 0);
}

void TestFretboardPanel::drawBoardPaintsTheOrientation()
{
    QFETCH(bool, lr);
    QFETCH(bool, td);

    m_panel->drawBoard(lr, td);
    QImage expected;
    // paintBoard renders the reference picture with the panel's Button colour, and the comparison
    // requires every pixel to match.
    paintBoard(expected, lr, td, m_panel->palette().color(QPalette::Button));
    QCOMPARE(m_panel->boardImage(), expected);

    // And that is what the panel shows at (3, 3).
    const QImage shown = m_panel->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int x = fretHighlightX(4, lr) + BoardOrigin.x();
    QCOMPARE(shown.pixelColor(x, 30 + BoardOrigin.y()), FretHighlightColor);
    const int y = stringY(6, td) + BoardOrigin.y();
    QCOMPARE(shown.pixelColor(300, y), StringColor);
}

void TestFretboardPanel::drawBoardFollowsEveryChange()
{
    // The picture is kept between calls that would paint it the same: every
    // change of orientation or colour must still reach it.
    const std::pair<bool, bool> steps[] = {{false, false}, {false, false}, {true, false}, {true, true},
                                           {false, true}, {false, false}, {true, true}};
    for (const auto &[lr, td] : steps) {
        m_panel->drawBoard(lr, td);
        QImage expected;
        paintBoard(expected, lr, td, m_panel->palette().color(QPalette::Button));
        QCOMPARE(m_panel->boardImage(), expected);
    }
    // Only the colour changes here, so a picture kept by orientation alone would show the old
    // colour.
    QPalette palette = m_panel->palette();
    palette.setColor(QPalette::Button, QColor(200, 180, 140));
    m_panel->setPalette(palette);
    m_panel->drawBoard(true, true); // same orientation as before, new colour
    QImage expected;
    paintBoard(expected, true, true, QColor(200, 180, 140));
    QCOMPARE(m_panel->boardImage(), expected);
}

void TestFretboardPanel::drawBoardEmptiesTheCells()
{
    QFETCH(bool, lr);
    QFETCH(bool, td);

    // The marks lie in two opposite corners and in the middle, so a clear that touched only part
    // of the grid would leave one of them behind.
    m_panel->showMarks(gridWith({{1, 0, Mark::Green}, {6, 16, Mark::Black}, {3, 5, Mark::Ring}}));
    QVERIFY(!m_panel->marks().isEmpty());
    m_panel->drawBoard(lr, td);
    QVERIFY(m_panel->marks().isEmpty());
}

void TestFretboardPanel::marksArePaintedInTheirCells()
{
    QFETCH(bool, lr);
    QFETCH(bool, td);

    m_panel->drawBoard(lr, td);
    // Strings 5 and 4 share column 0, so a mark drawn one string off would land in the other's
    // cell and fail a colour check.
    const MarksGrid grid = gridWith({{5, 0, Mark::Green}, {4, 0, Mark::Red}, {1, 16, Mark::Black}, {2, 3, Mark::Black}});
    m_panel->showMarks(grid);
    // showMarks keeps the grid it is given, so marks() returns the same grid.
    QCOMPARE(m_panel->marks(), grid);

    const QImage shown = m_panel->grab().toImage();
    const QColor green = shown.pixelColor(markBody(*m_panel, 5, 0));
    const QColor red = shown.pixelColor(markBody(*m_panel, 4, 0));
    const QColor black16 = shown.pixelColor(markBody(*m_panel, 1, 16));
    const QColor black3 = shown.pixelColor(markBody(*m_panel, 2, 3));
    QVERIFY2(isGreen(green), qPrintable(describe(green)));
    QVERIFY2(isRed(red), qPrintable(describe(red)));
    QVERIFY2(isDark(black16), qPrintable(describe(black16)));
    QVERIFY2(isDark(black3), qPrintable(describe(black3)));

    // The neighbouring empty cells show the bare board.
    const QColor beside = shown.pixelColor(markBody(*m_panel, 6, 0) - QPoint(10, 10));
    // String 6 at column 0 holds no mark, and 10 pixels up and left of its body point must show
    // exactly the bare Button colour.
    QCOMPARE(beside, m_panel->palette().color(QPalette::Button));
}

void TestFretboardPanel::clearMarksLeavesTheBareBoard()
{
    // The bare picture is the panel as init leaves it, with no drawBoard call made.
    const QImage bare = m_panel->grab().toImage();
    m_panel->showMarks(gridWith({{5, 0, Mark::Green}, {3, 2, Mark::Cross}, {2, 7, Mark::Ring}}));
    QVERIFY(m_panel->grab().toImage() != bare);
    m_panel->clearMarks();
    QVERIFY(m_panel->marks().isEmpty());
    // After clearMarks the grab must match the first grab pixel for pixel, so no trace of the
    // cross or the ring may remain.
    QCOMPARE(m_panel->grab().toImage(), bare);
}

void TestFretboardPanel::marksLieOverTheCapoAndTheCapoOverTheBoard()
{
    m_panel->drawBoard(false, false);
    m_panel->showCapo(3, false);
    // The mark goes in column 3, the capo's own column, so it tests what lies over what.
    m_panel->showMarks(gridWith({{2, 3, Mark::Black}}));

    const QImage shown = m_panel->grab().toImage();
    // The capo's stripe, between strings 4 and 3, where no mark lies.
    const int stripeX = capoLeft(3, false) + 12;
    const int betweenStrings = (stringY(4, false) + stringY(3, false)) / 2 + BoardOrigin.y();
    const QColor stripe = shown.pixelColor(stripeX, betweenStrings);
    QVERIFY2(isCream(stripe), qPrintable(describe(stripe)));
    // The mark in the capo's column covers the capo.
    const QColor mark = shown.pixelColor(markBody(*m_panel, 2, 3));
    QVERIFY2(isDark(mark), qPrintable(describe(mark)));
}

void TestFretboardPanel::showCapoPlacesOrHidesThePicture_data()
{
    QTest::addColumn<QList<int>>("caps");   // showCapo calls in turn
    QTest::addColumn<bool>("mirrored");      // the orientation handed in
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("left");
    // Each fret moves the capo 32 pixels: unmirrored, fret 1 is at 42 and fret 7 at 42 + 6 * 32 =
    // 234; mirrored, fret 1 is at 533 and fret 7 at 533 - 6 * 32 = 341.
    QTest::newRow("fret 1") << QList<int>{1} << false << true << 42;
    QTest::newRow("fret 7") << QList<int>{7} << false << true << 234;
    QTest::newRow("fret 1 mirrored") << QList<int>{1} << true << true << 533;
    QTest::newRow("fret 7 mirrored") << QList<int>{7} << true << true << 341;
    // Cap 0 hides the picture but leaves it at fret 3's place, 42 + 2 * 32 = 106.
    QTest::newRow("fret 3, then none hides it") << QList<int>{3, 0} << false << false << 106;
    QTest::newRow("no selection leaves it where it was") << QList<int>{3, -1} << false << true << 106;
    // Cap 8 counts as no selection here and leaves the capo at mirrored fret 2, 533 - 32 = 501.
    QTest::newRow("no selection mirrored leaves it too") << QList<int>{2, 8} << true << true << 501;
    QTest::newRow("never placed: no selection keeps it hidden at 5") << QList<int>{-1} << false << false << 5;
}

void TestFretboardPanel::showCapoPlacesOrHidesThePicture()
{
    QFETCH(QList<int>, caps);
    QFETCH(bool, mirrored);
    QFETCH(bool, shown);
    QFETCH(int, left);
    // The board is always unmirrored here, so any mirroring of the capo comes only from the flag
    // passed to showCapo.
    m_panel->drawBoard(false, false); // the board itself stays unmirrored
    for (int cap : caps)
        m_panel->showCapo(cap, mirrored);
    QCOMPARE(m_panel->isCapoShown(), shown);
    // The capo's top and size are constants, so only its left edge changes from row to row.
    QCOMPARE(m_panel->capoGeometry(), QRect(left, CapoTop, CapoSize.width(), CapoSize.height()));
}

QTEST_MAIN(TestFretboardPanel)
#include "tst_fretboard_panel.moc"
