// The painted board, checked pixel by pixel against the layout.

#include "orientations.h"
#include "boardgeometry.h"
#include "boardpainter.h"

#include <QtTest>

using namespace board;

namespace {

// Background passed to paintBoard; the tests tell painted pixels from empty ones by comparing
// against it.
const QColor background(212, 208, 200);

QColor pixel(const QImage &img, int x, int y)
{
    return img.pixelColor(x, y);
}

QString describe(const QColor &c)
{
    return QStringLiteral("rgb(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

// Board x in the middle of fret column c, where no fret line lies.
int columnMiddleX(int c, bool lr)
{
    // The midpoint of lines c and c + 1 works in either orientation because averaging ignores
    // their order. For example, column 1 unmirrored gives (35 + 67) / 2 = 51.
    return (fretLineX(c, lr) + fretLineX(c + 1, lr)) / 2;
}

// A y that lies between strings in both vertical orientations.
constexpr int clearY = 27;

} // namespace

// Compares two colours and, on mismatch, reports the place with both values written out as rgb.
#define QCOMPARE_COLOR(actual, expected, where)                                                         \
    QVERIFY2((actual) == (expected), qPrintable(QStringLiteral("%1: %2, expected %3")                  \
                                                    .arg(where, describe(actual), describe(expected))))

class TestFretboardPainter : public QObject {
    Q_OBJECT

private slots:
    void orientations_data();
    // Each painter test reuses the one orientation table, so every check runs in all four
    // orientations.
    void fretLinesAndHighlights_data() { orientations_data(); }
    void fretLinesAndHighlights();
    void stringsAndHighlights_data() { orientations_data(); }
    void stringsAndHighlights();
    void stringsStartAtTheNut_data() { orientations_data(); }
    void stringsStartAtTheNut();
    void repaintingGivesTheSamePicture_data() { orientations_data(); }
    void repaintingGivesTheSamePicture();
    void imageIsMadeBoardSized();
};

void TestFretboardPainter::orientations_data()
{
    addOrientationRows();
}

void TestFretboardPainter::fretLinesAndHighlights()
{
    QFETCH(bool, lr);
    QFETCH(bool, td);

    QImage img;
    // The image starts empty; paintBoard itself sizes it, as imageIsMadeBoardSized checks.
    paintBoard(img, lr, td, background);

    for (int i = 1; i <= LineCount; ++i) {
        const int x = fretLineX(i, lr);
        const QString where = QStringLiteral("line %1").arg(i);
        // Four pixels wide around x: x − 2 .. x + 1, the highlight on x − 1.
        QCOMPARE_COLOR(pixel(img, x - 3, clearY), background, where + QStringLiteral(", left of it"));
        QCOMPARE_COLOR(pixel(img, x - 2, clearY), FretColor, where);
        QCOMPARE_COLOR(pixel(img, fretHighlightX(i, lr), clearY), FretHighlightColor, where + QStringLiteral(" highlight"));
        QCOMPARE(fretHighlightX(i, lr), x - 1);
        QCOMPARE_COLOR(pixel(img, x, clearY), FretColor, where);
        QCOMPARE_COLOR(pixel(img, x + 1, clearY), FretColor, where);
        QCOMPARE_COLOR(pixel(img, x + 2, clearY), background, where + QStringLiteral(", right of it"));
        // Lines run from y 8 down towards 155 and not beyond.
        QCOMPARE_COLOR(pixel(img, x, FretTop - 1), background, where + QStringLiteral(", above the top"));
        QCOMPARE_COLOR(pixel(img, x, FretTop), FretColor, where + QStringLiteral(", at the top"));
        QCOMPARE_COLOR(pixel(img, fretHighlightX(i, lr), FretTop), FretHighlightColor,
                       where + QStringLiteral(" highlight, at the top"));
        QCOMPARE_COLOR(pixel(img, x, FretBottom + 1), background, where + QStringLiteral(", below the bottom"));
    }
}

void TestFretboardPainter::stringsAndHighlights()
{
    QFETCH(bool, lr);
    QFETCH(bool, td);

    QImage img;
    paintBoard(img, lr, td, background);

    // Three columns, sampled at their middles where no fret line crosses, spread along the neck.
    for (int c : {1, 7, 15}) {
        const int x = columnMiddleX(c, lr);
        for (int s = 1; s <= StringCount; ++s) {
            const QString where = QStringLiteral("string %1 at x %2").arg(s).arg(x);
            const int y = stringY(s, td);
            QCOMPARE_COLOR(pixel(img, x, y), StringColor, where);
            QCOMPARE_COLOR(pixel(img, x, stringHighlightY(s, td)), StringHighlightColor,
                           where + QStringLiteral(", highlight"));

            // The band of the string is exactly its pen width, the highlight inside it.
            int top = y;
            // Walking up and down from the string's centre until the background appears finds the
            // painted band. Its height must equal the pen width, which also proves the highlight
            // lies inside the band.
            while (top > 0 && pixel(img, x, top - 1) != background)
                --top;
            int bottom = y;
            while (bottom < img.height() - 1 && pixel(img, x, bottom + 1) != background)
                ++bottom;
            QVERIFY2(bottom - top + 1 == stringPenWidth(s),
                     qPrintable(QStringLiteral("%1: band y %2..%3, pen width %4")
                                    .arg(where).arg(top).arg(bottom).arg(stringPenWidth(s))));
        }
    }
}

// In front of the nut (column 0) the strings are not painted; on the far side
// they run to the picture's edge.
void TestFretboardPainter::stringsStartAtTheNut()
{
    QFETCH(bool, lr);
    QFETCH(bool, td);

    QImage img;
    paintBoard(img, lr, td, background);

    const int nut = fretLineX(1, lr);
    // Five pixels on the open-string side of the nut, inside column 0.
    const int outside = lr ? nut + 5 : nut - 5;
    // The far picture edge: x 0 when mirrored, the last column otherwise.
    const int farEdge = lr ? 0 : BoardSize.width() - 1;
    for (int s = 1; s <= StringCount; ++s) {
        const int y = stringY(s, td);
        const QString where = QStringLiteral("string %1").arg(s);
        QCOMPARE_COLOR(pixel(img, outside, y), background, where + QStringLiteral(" in front of the nut"));
        QCOMPARE_COLOR(pixel(img, nut, y), StringColor, where + QStringLiteral(" on the nut"));
        QCOMPARE_COLOR(pixel(img, farEdge, y), StringColor, where + QStringLiteral(" at the far edge"));
        QCOMPARE_COLOR(pixel(img, farEdge, stringHighlightY(s, td)), StringHighlightColor,
                       where + QStringLiteral(" highlight at the far edge"));
    }
    // A y between strings, to show column 0 carries no other painting either.
    QCOMPARE_COLOR(pixel(img, outside, 80), background, QStringLiteral("open-string column"));
}

// The whole picture is painted anew: what an earlier orientation painted does
// not show through.
void TestFretboardPainter::repaintingGivesTheSamePicture()
{
    QFETCH(bool, lr);
    QFETCH(bool, td);

    QImage fresh;
    paintBoard(fresh, lr, td, background);

    QImage reused;
    // A different background and both orientations flipped, then a partial flip. Any pixel not
    // repainted in the final call would differ from the fresh image.
    paintBoard(reused, !lr, !td, Qt::magenta);
    paintBoard(reused, lr, !td, background);
    paintBoard(reused, lr, td, background);
    // QImage equality compares every pixel, so a single leftover shows up.
    QCOMPARE(reused, fresh);
}

void TestFretboardPainter::imageIsMadeBoardSized()
{
    // A wrong-sized image with an alpha channel must be replaced by a board-sized one without
    // alpha.
    QImage img(10, 10, QImage::Format_ARGB32);
    paintBoard(img, false, false, background);
    QCOMPARE(img.size(), QSize(595, 162));
    QVERIFY(!img.hasAlphaChannel());
    QCOMPARE_COLOR(pixel(img, 594, 161), background, QStringLiteral("bottom right corner"));
}

QTEST_GUILESS_MAIN(TestFretboardPainter)
#include "tst_fretboard_painter.moc"
