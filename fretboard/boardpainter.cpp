#include "boardpainter.h"

#include "boardgeometry.h"

#include <QPainter>

namespace board {

namespace {

// A horizontal line that covers its starting pixel and stops one pixel short
// of its end, whichever way it runs (the painter itself always covers the
// left end and leaves out the right one).
void drawRow(QPainter &p, int from, int to, int y)
{
    if (from <= to)
        p.drawLine(from, y, to, y);
    else
        p.drawLine(to + 1, y, from + 1, y);
}

} // namespace

void paintBoard(QImage &image, bool lr, bool td, const QColor &background)
{
    if (image.size() != BoardSize || image.format() != QImage::Format_RGB32)
        image = QImage(BoardSize, QImage::Format_RGB32);

    // Later steps paint over earlier ones: strings lie over the fret wires.
    image.fill(background);

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);

    p.setPen(QPen(FretColor, FretPenWidth, Qt::SolidLine, Qt::FlatCap));
    for (int i = 1; i <= LineCount; ++i) {
        const int x = fretLineX(i, lr);
        p.drawLine(x, FretTop, x, FretBottom);
    }

    p.setPen(QPen(FretHighlightColor, 1, Qt::SolidLine, Qt::FlatCap));
    for (int i = 1; i <= LineCount; ++i) {
        const int x = fretHighlightX(i, lr);
        p.drawLine(x, FretTop, x, FretBottom);
    }

    const Span strings = stringSpan(lr);
    for (int s = StringCount; s >= 1; --s) {
        p.setPen(QPen(StringColor, stringPenWidth(s), Qt::SolidLine, Qt::FlatCap));
        const int y = stringY(s, td);
        drawRow(p, strings.from, strings.to, y);
    }

    const Span highlights = stringHighlightSpan(lr);
    p.setPen(QPen(StringHighlightColor, 1, Qt::SolidLine, Qt::FlatCap));
    for (int s = StringCount; s >= 1; --s) {
        const int y = stringHighlightY(s, td);
        drawRow(p, highlights.from, highlights.to, y);
    }
}

} // namespace board
