// The program's pictures: each loads from the resources with its size, and each
// is the picture its name says (the right figure, colour and transparency).

#include "images.h"

#include <QImage>
#include <QtTest>

namespace {

QString describe(const QColor &c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QImage load(const QString &path)
{
    QImage img(path);
    return img.convertToFormat(QImage::Format_ARGB32);
}

// Number of pixels in the rectangle with more cover than minAlpha.
int coveredPixels(const QImage &img, const QRect &r, int minAlpha)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (img.pixelColor(x, y).alpha() > minAlpha)
                ++n;
    return n;
}

} // namespace

class TestResourcesImages : public QObject {
    Q_OBJECT

private slots:
    void loadsWithItsSize_data();
    void loadsWithItsSize();
    void marks();
    void capoBar();
    void glyphStrips_data();
    void glyphStrips();
    void accidentalsAreBlackSigns_data();
    void accidentalsAreBlackSigns();
    void helpIsOrange();
    void pathsOutsideTheirRangeAreEmpty();
};

void TestResourcesImages::loadsWithItsSize_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");

    QTest::newRow("black ball") << QStringLiteral(":/img/mark0.png") << QSize(25, 25);
    QTest::newRow("ring") << QStringLiteral(":/img/mark1.png") << QSize(25, 25);
    QTest::newRow("cross") << QStringLiteral(":/img/mark2.png") << QSize(25, 25);
    QTest::newRow("green ball") << QStringLiteral(":/img/mark3.png") << QSize(25, 25);
    QTest::newRow("red ball") << QStringLiteral(":/img/mark4.png") << QSize(25, 25);
    QTest::newRow("capo") << QStringLiteral(":/img/capo.png") << QSize(25, 155);
    QTest::newRow("left-right glyphs") << QStringLiteral(":/img/leftright.png") << QSize(88, 22);
    QTest::newRow("top-down glyphs") << QStringLiteral(":/img/topdown.png") << QSize(88, 22);
    QTest::newRow("double sharp") << QStringLiteral(":/img/acc_dsharp.png") << QSize(19, 19);
    QTest::newRow("sharp") << QStringLiteral(":/img/acc_sharp.png") << QSize(19, 19);
    QTest::newRow("natural") << QStringLiteral(":/img/acc_natural.png") << QSize(19, 19);
    QTest::newRow("flat") << QStringLiteral(":/img/acc_flat.png") << QSize(19, 19);
    QTest::newRow("double flat") << QStringLiteral(":/img/acc_dflat.png") << QSize(19, 19);
    QTest::newRow("help") << QStringLiteral(":/img/help.png") << QSize(25, 25);
}

void TestResourcesImages::loadsWithItsSize()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);

    const QImage img(path);
    QVERIFY2(!img.isNull(), qPrintable(path));
    QCOMPARE(img.size(), size);
    QVERIFY(img.hasAlphaChannel());
    // The corners are see-through, except on the cross, whose bars reach them.
    if (path != markImagePath(2))
        QCOMPARE(img.pixelColor(0, 0).alpha(), 0);
}

void TestResourcesImages::marks()
{
    // Body colours, taken right and below the centre, away from the highlight.
    const QColor black = load(markImagePath(0)).pixelColor(15, 15);
    QVERIFY2(black.alpha() == 255 && qGray(black.rgb()) < 70, qPrintable(describe(black)));
    const QColor green = load(markImagePath(3)).pixelColor(15, 15);
    QVERIFY2(green.alpha() == 255 && green.green() > 150 && green.red() < 80 && green.blue() < 80,
             qPrintable(describe(green)));
    const QColor red = load(markImagePath(4)).pixelColor(15, 15);
    QVERIFY2(red.alpha() == 255 && red.red() > 150 && red.green() < 60 && red.blue() < 60,
             qPrintable(describe(red)));

    // The highlight lies towards the upper left.
    const QImage ball = load(markImagePath(0));
    QVERIFY(qGray(ball.pixel(9, 9)) > qGray(ball.pixel(16, 16)) + 60);

    // The ring is open in the middle and about 21 pixels across.
    const QImage ring = load(markImagePath(1));
    QCOMPARE(ring.pixelColor(12, 12).alpha(), 0);
    QCOMPARE(ring.pixelColor(2, 12).alpha(), 255);
    QCOMPARE(ring.pixelColor(22, 12).alpha(), 255);
    QCOMPARE(ring.pixelColor(0, 12).alpha(), 0);

    // The cross runs corner to corner, white where the bars meet, open between them.
    const QImage cross = load(markImagePath(2));
    for (const QPoint &corner : {QPoint(0, 0), QPoint(24, 0), QPoint(0, 24), QPoint(24, 24)})
        QVERIFY2(cross.pixelColor(corner).alpha() > 0, qPrintable(describe(cross.pixelColor(corner))));
    QVERIFY(qGray(cross.pixel(12, 12)) > 230);
    QCOMPARE(cross.pixelColor(12, 1).alpha(), 0);
    QCOMPARE(cross.pixelColor(1, 12).alpha(), 0);
}

void TestResourcesImages::capoBar()
{
    const QImage capo = load(capoImagePath());
    const int middleY = 77;
    // Bar from x 3 to 21: see-through outside, dark at the long edges, cream in the middle.
    QCOMPARE(capo.pixelColor(2, middleY).alpha(), 0);
    QCOMPARE(capo.pixelColor(22, middleY).alpha(), 0);
    QCOMPARE(capo.pixelColor(3, middleY).alpha(), 255);
    QCOMPARE(capo.pixelColor(21, middleY).alpha(), 255);
    QVERIFY(qGray(capo.pixel(3, middleY)) < 40);
    QVERIFY(qGray(capo.pixel(21, middleY)) < 40);
    const QColor stripe = capo.pixelColor(12, middleY);
    QVERIFY2(std::abs(stripe.red() - 237) < 12 && std::abs(stripe.green() - 223) < 12
                 && std::abs(stripe.blue() - 215) < 12,
             qPrintable(describe(stripe)));
    // From y 2 to y 152, with rounded ends.
    QCOMPARE(capo.pixelColor(12, 1).alpha(), 0);
    QVERIFY(capo.pixelColor(12, 2).alpha() > 0);
    QVERIFY(capo.pixelColor(12, 152).alpha() > 0);
    QCOMPARE(capo.pixelColor(12, 153).alpha(), 0);
    QCOMPARE(capo.pixelColor(3, 2).alpha(), 0);
    QCOMPARE(capo.pixelColor(21, 152).alpha(), 0);
}

// Glyph 1 (up) and glyph 4 (down) are arrows in opposite directions; glyphs 2
// and 3 are blank. An arrow's head is much wider than its shaft, which tells
// which way it points.
void TestResourcesImages::glyphStrips_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("horizontal");

    QTest::newRow("left-right: right arrow, then left arrow") << leftRightGlyphPath() << true;
    QTest::newRow("top-down: up arrow, then down arrow") << topDownGlyphPath() << false;
}

void TestResourcesImages::glyphStrips()
{
    QFETCH(QString, path);
    QFETCH(bool, horizontal);

    const QImage strip = load(path);
    QCOMPARE(coveredPixels(strip, QRect(22, 0, 44, 22), 0), 0);

    // The solid cross-section (shadow left out) of glyph g across its axis,
    // at a given position along it.
    auto across = [&](int glyph, int along) {
        const int left = 22 * glyph;
        const QRect line = horizontal ? QRect(left + along, 0, 1, 22) : QRect(left, along, 22, 1);
        return coveredPixels(strip, line, 200);
    };
    // The cross-sections three tenths and seven tenths along the arrow.
    auto nearAndFar = [&](int glyph) {
        int lo = 22;
        int hi = -1;
        for (int i = 0; i < 22; ++i) {
            if (across(glyph, i) > 0) {
                lo = std::min(lo, i);
                hi = std::max(hi, i);
            }
        }
        return std::pair{across(glyph, lo + (hi - lo) * 3 / 10), across(glyph, lo + (hi - lo) * 7 / 10)};
    };
    const auto [upNear, upFar] = nearAndFar(0);
    const auto [downNear, downFar] = nearAndFar(3);
    const QString counts = QStringLiteral("up %1 / %2, down %3 / %4").arg(upNear).arg(upFar).arg(downNear).arg(downFar);
    // Right and down arrows are wider towards the far end (right, bottom), left
    // and up arrows towards the near one.
    if (horizontal)
        QVERIFY2(upFar > upNear && downNear > downFar, qPrintable(counts));
    else
        QVERIFY2(upNear > upFar && downFar > downNear, qPrintable(counts));

    // Pale sea-green in the middle of the arrow.
    const QColor body = strip.pixelColor(12, 10);
    QVERIFY2(std::abs(body.red() - 170) < 15 && std::abs(body.green() - 215) < 15 && std::abs(body.blue() - 205) < 15,
             qPrintable(describe(body)));
}

void TestResourcesImages::accidentalsAreBlackSigns_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("path");

    QTest::newRow("double flat") << -2 << QStringLiteral(":/img/acc_dflat.png");
    QTest::newRow("flat") << -1 << QStringLiteral(":/img/acc_flat.png");
    QTest::newRow("natural") << 0 << QStringLiteral(":/img/acc_natural.png");
    QTest::newRow("sharp") << 1 << QStringLiteral(":/img/acc_sharp.png");
    QTest::newRow("double sharp") << 2 << QStringLiteral(":/img/acc_dsharp.png");
}

void TestResourcesImages::accidentalsAreBlackSigns()
{
    QFETCH(int, step);
    QFETCH(QString, path);

    QCOMPARE(accidentalImagePath(step), path);
    const QImage img = load(path);
    int solid = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.alpha() > 0)
                QVERIFY2(qGray(c.rgb()) < 30, qPrintable(describe(c)));
            if (c.alpha() > 200)
                ++solid;
        }
    }
    QVERIFY2(solid >= 25, qPrintable(QString::number(solid)));
}

void TestResourcesImages::helpIsOrange()
{
    const QImage img = load(helpImagePath());
    int orange = 0;
    int covered = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.alpha() < 255)
                continue;
            ++covered;
            if (c.red() > 200 && c.green() > 80 && c.green() < 210 && c.blue() < 90)
                ++orange;
        }
    }
    QVERIFY2(covered > 60 && orange * 2 > covered, qPrintable(QStringLiteral("%1 of %2").arg(orange).arg(covered)));
}

void TestResourcesImages::pathsOutsideTheirRangeAreEmpty()
{
    QVERIFY(markImagePath(-1).isEmpty());
    QVERIFY(markImagePath(5).isEmpty());
    QVERIFY(accidentalImagePath(3).isEmpty());
    QVERIFY(accidentalImagePath(-3).isEmpty());
}

QTEST_GUILESS_MAIN(TestResourcesImages)
#include "tst_resources_images.moc"
