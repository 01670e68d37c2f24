/*
 * Maps each picture to its Qt resource path and loads it as a PNG.
 */
#include "images.h"

#include <QImageReader>

QString markImagePath(int k)
{
    // Indices 0..MarkImageCount−1 give mark0.png up to mark4.png, and any other index gives an
    // empty string.
    if (k < 0 || k >= MarkImageCount)
        return {};
    return QStringLiteral(":/img/mark%1.png").arg(k);
}

QString capoImagePath()
{
    return QStringLiteral(":/img/capo.png");
}

QString leftRightGlyphPath()
{
    return QStringLiteral(":/img/leftright.png");
}

QString topDownGlyphPath()
{
    return QStringLiteral(":/img/topdown.png");
}

QString accidentalImagePath(int step)
{
    switch (step) {
    case -2:
        return QStringLiteral(":/img/acc_dflat.png");
    case -1:
        return QStringLiteral(":/img/acc_flat.png");
    case 0:
        return QStringLiteral(":/img/acc_natural.png");
    case 1:
        return QStringLiteral(":/img/acc_sharp.png");
    case 2:
        return QStringLiteral(":/img/acc_dsharp.png");
    default:
        return {};
    }
}

QString helpImagePath()
{
    return QStringLiteral(":/img/help.png");
}

QImage loadImage(const QString &path)
{
    // With the format fixed to PNG and auto-detection off, only the PNG handler decodes. A path
    // that is no readable PNG gives a null image.
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}
