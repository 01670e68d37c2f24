// Board positions written out in full, every line, string, cell, numeral and
// capo place, in every orientation.

#include "orientations.h"
#include "boardgeometry.h"

#include <QtTest>

#include <cstdlib>

using namespace board;

// Checks the layout functions against fixed pixel values for both horizontal and vertical
// mirroring.
class TestFretboardGeometry : public QObject {
    Q_OBJECT

private slots:
    void fretLines_data();
    void fretLines();
    void strings_data();
    void strings();
    void stringSpans_data();
    void stringSpans();
    void cells_data();
    void cells();
    void cellsSpanTheFretsAndSitOnTheirStrings_data();
    void cellsSpanTheFretsAndSitOnTheirStrings();
    void fretLabels_data();
    void fretLabels();
    void capo_data();
    void capo();
};

void TestFretboardGeometry::fretLines_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("lineX0");
    QTest::addColumn<int>("highlightX0");
    QTest::addColumn<int>("lineX1");
    QTest::addColumn<int>("highlightX1");

    // The line number, then its line x and highlight x unmirrored, then the same two values
    // mirrored.
    struct Row {
        int line, x0, h0, x1, h1;
    };
    const Row rows[] = {
        {1, 35, 34, 560, 559},   {2, 67, 66, 528, 527},   {3, 99, 98, 496, 495},
        {4, 131, 130, 464, 463}, {5, 163, 162, 432, 431}, {6, 195, 194, 400, 399},
        {7, 227, 226, 368, 367}, {8, 259, 258, 336, 335}, {9, 291, 290, 304, 303},
        {10, 323, 322, 272, 271}, {11, 355, 354, 240, 239}, {12, 387, 386, 208, 207},
        {13, 419, 418, 176, 175}, {14, 451, 450, 144, 143}, {15, 483, 482, 112, 111},
        {16, 515, 514, 80, 79},
    };
    for (const Row &r : rows) {
        // Row names must be unique; the first line is also tagged as the nut.
        const QByteArray name = r.line == 1 ? QByteArray("line 1 (nut)") : "line " + QByteArray::number(r.line);
        QTest::newRow(name.constData()) << r.line << r.x0 << r.h0 << r.x1 << r.h1;
    }
}

void TestFretboardGeometry::fretLines()
{
    QFETCH(int, line);
    QFETCH(int, lineX0);
    QFETCH(int, highlightX0);
    QFETCH(int, lineX1);
    QFETCH(int, highlightX1);

    QCOMPARE(fretLineX(line, false), lineX0);
    QCOMPARE(fretHighlightX(line, false), highlightX0);
    QCOMPARE(fretLineX(line, true), lineX1);
    QCOMPARE(fretHighlightX(line, true), highlightX1);
}

void TestFretboardGeometry::strings_data()
{
    QTest::addColumn<int>("s");
    QTest::addColumn<int>("penWidth");
    QTest::addColumn<int>("y0");
    QTest::addColumn<int>("highlightY0");
    QTest::addColumn<int>("y1");
    QTest::addColumn<int>("highlightY1");

    // Pen width is the string number plus 3. In both orientations the highlight sits 3 pixels
    // above the centre for string 6, 2 pixels above for strings 5 to 3, and 1 pixel above for
    // strings 2 and 1.
    QTest::newRow("string 6 (thickest)") << 6 << 9 << 13 << 10 << 149 << 146;
    QTest::newRow("string 5") << 5 << 8 << 40 << 38 << 122 << 120;
    QTest::newRow("string 4") << 4 << 7 << 68 << 66 << 94 << 92;
    QTest::newRow("string 3") << 3 << 6 << 94 << 92 << 67 << 65;
    QTest::newRow("string 2") << 2 << 5 << 122 << 121 << 39 << 38;
    QTest::newRow("string 1 (thinnest)") << 1 << 4 << 149 << 148 << 12 << 11;
}

void TestFretboardGeometry::strings()
{
    QFETCH(int, s);
    QFETCH(int, penWidth);
    QFETCH(int, y0);
    QFETCH(int, highlightY0);
    QFETCH(int, y1);
    QFETCH(int, highlightY1);

    QCOMPARE(stringPenWidth(s), penWidth);
    QCOMPARE(stringY(s, false), y0);
    QCOMPARE(stringHighlightY(s, false), highlightY0);
    QCOMPARE(stringY(s, true), y1);
    QCOMPARE(stringHighlightY(s, true), highlightY1);
}

void TestFretboardGeometry::stringSpans_data()
{
    QTest::addColumn<bool>("lr");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("highlightFrom");
    QTest::addColumn<int>("highlightTo");

    // Both spans start at the nut's line or highlight and overrun the far picture edge by 5 pixels
    // (600 against a width of 595, and −5).
    QTest::newRow("nut at the left") << false << 35 << 600 << 35 << 600;
    QTest::newRow("nut at the right") << true << 560 << -5 << 559 << -5;
}

void TestFretboardGeometry::stringSpans()
{
    QFETCH(bool, lr);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, highlightFrom);
    QFETCH(int, highlightTo);

    QCOMPARE(stringSpan(lr).from, from);
    QCOMPARE(stringSpan(lr).to, to);
    QCOMPARE(stringHighlightSpan(lr).from, highlightFrom);
    QCOMPARE(stringHighlightSpan(lr).to, highlightTo);
}

// Each row is one orientation with the Lefts of its columns and the Tops of its
// strings; every one of the 102 cells is checked.
void TestFretboardGeometry::cells_data()
{
    QTest::addColumn<bool>("lr");
    QTest::addColumn<bool>("td");
    QTest::addColumn<QList<int>>("lefts");
    QTest::addColumn<QList<int>>("tops");

    // Unmirrored, column c starts at 6 + 32c, 3 pixels right of line c; mirrored, at 563 − 32c.
    // Rows go from string 1 to 6, 27 pixels apart.
    const QList<int> left0{6, 38, 70, 102, 134, 166, 198, 230, 262, 294, 326, 358, 390, 422, 454, 486, 518};
    const QList<int> left1{563, 531, 499, 467, 435, 403, 371, 339, 307, 275, 243, 211, 179, 147, 115, 83, 51};
    const QList<int> top0{138, 111, 84, 57, 30, 3}; // strings 1..6
    const QList<int> top1{3, 30, 57, 84, 111, 138};

    QTest::newRow("plain") << false << false << left0 << top0;
    QTest::newRow("mirrored left-right") << true << false << left1 << top0;
    QTest::newRow("mirrored top-down") << false << true << left0 << top1;
    QTest::newRow("mirrored both ways") << true << true << left1 << top1;
}

void TestFretboardGeometry::cells()
{
    QFETCH(bool, lr);
    QFETCH(bool, td);
    QFETCH(QList<int>, lefts);
    QFETCH(QList<int>, tops);

    for (int s = 1; s <= StringCount; ++s) {
        for (int c = 0; c < ColumnCount; ++c) {
            // Every cell is 32 wide, the spacing of the fret lines, and 27 high, the spacing of
            // the strings.
            const QRect expected(lefts.at(c), tops.at(s - 1), 32, 27);
            const QRect actual = cellRect(s, c, lr, td);
            QVERIFY2(actual == expected,
                     qPrintable(QStringLiteral("cell (%1, %2) at Left %3, Top %4, %5 x %6")
                                    .arg(s).arg(c).arg(actual.x()).arg(actual.y()).arg(actual.width()).arg(actual.height())));
        }
    }
}

// The cells of columns 1..16 run from one line to the next, and a mark centred in
// its cell lies within a pixel of its string, in every orientation.
void TestFretboardGeometry::cellsSpanTheFretsAndSitOnTheirStrings_data()
{
    addOrientationRows();
}

void TestFretboardGeometry::cellsSpanTheFretsAndSitOnTheirStrings()
{
    QFETCH(bool, lr);
    QFETCH(bool, td);

    for (int c = 1; c < ColumnCount; ++c) {
        // Removing BoardOrigin turns the cell into board coordinates, the same space fretLineX
        // uses.
        const QRect cell = cellRect(1, c, lr, td).translated(-BoardOrigin);
        // The line on the cell's left: line c unmirrored, line c + 1 mirrored.
        QCOMPARE(cell.left(), fretLineX(lr ? c + 1 : c, lr));
        // The right edge is the next line over, so neighbouring cells meet exactly on each fret
        // line.
        QCOMPARE(cell.left() + cell.width(), fretLineX(lr ? c : c + 1, lr));
    }
    for (int s = 1; s <= StringCount; ++s) {
        const QRect cell = cellRect(s, 0, lr, td).translated(-BoardOrigin);
        // The mark's vertical centre inside the cell is checked against the string's line,
        // allowing one pixel of rounding.
        const int markCentreY = cell.top() + MarkOffset.y() + MarkSize.height() / 2;
        QVERIFY2(std::abs(markCentreY - stringY(s, td)) <= 1,
                 qPrintable(QStringLiteral("string %1: mark centre y %2, string y %3")
                                .arg(s).arg(markCentreY).arg(stringY(s, td))));
    }
}

void TestFretboardGeometry::fretLabels_data()
{
    QTest::addColumn<int>("k");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("left0");
    QTest::addColumn<int>("left1");

    QTest::newRow("III under line 4") << 1 << QStringLiteral("III") << 129 << 464;
    QTest::newRow("V under line 6") << 2 << QStringLiteral("V") << 194 << 400;
    QTest::newRow("VII under line 8") << 3 << QStringLiteral("VII") << 256 << 335;
    QTest::newRow("IX under line 10") << 4 << QStringLiteral("IX") << 321 << 271;
    QTest::newRow("XII under line 13") << 5 << QStringLiteral("XII") << 416 << 175;
}

void TestFretboardGeometry::fretLabels()
{
    QFETCH(int, k);
    QFETCH(QString, caption);
    QFETCH(int, left0);
    QFETCH(int, left1);

    QCOMPARE(fretLabelCaption(k), caption);
    // Label lefts differ from their line's x by a few pixels, and the mirrored values come from
    // fretLabelLeft with lr true.
    QCOMPARE(fretLabelLeft(k, false), left0);
    QCOMPARE(fretLabelLeft(k, true), left1);
    // The label row is the same in every orientation.
    QCOMPARE(FretLabelTop, 168);
}

void TestFretboardGeometry::capo_data()
{
    QTest::addColumn<int>("cap");
    QTest::addColumn<int>("left0");
    QTest::addColumn<int>("left1");

    // Unmirrored the capo left is 10 + 32 × cap; mirrored it is 565 − 32 × cap.
    QTest::newRow("capo on fret 1") << 1 << 42 << 533;
    QTest::newRow("capo on fret 2") << 2 << 74 << 501;
    QTest::newRow("capo on fret 3") << 3 << 106 << 469;
    QTest::newRow("capo on fret 4") << 4 << 138 << 437;
    QTest::newRow("capo on fret 5") << 5 << 170 << 405;
    QTest::newRow("capo on fret 6") << 6 << 202 << 373;
    QTest::newRow("capo on fret 7") << 7 << 234 << 341;
}

void TestFretboardGeometry::capo()
{
    QFETCH(int, cap);
    QFETCH(int, left0);
    QFETCH(int, left1);

    QCOMPARE(capoLeft(cap, false), left0);
    QCOMPARE(capoLeft(cap, true), left1);

    // Unmirrored, the bar (picture x 3..21) is centred on the capo's column.
    const QRect column = cellRect(1, cap, false, false);
    // For cap 1 this is 42 + 12 = 54, and column 1 spans 38 + 32 / 2 = 54.
    const int barCentre = capoLeft(cap, false) + 3 + 9;
    QCOMPARE(barCentre, column.left() + column.width() / 2);
}

QTEST_GUILESS_MAIN(TestFretboardGeometry)
#include "tst_fretboard_geometry.moc"
