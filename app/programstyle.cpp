/*
 * Reads the tool-bar extension arrows and the Fusion group-box frame straight from the common
 * style's resource folder, with the reader fixed to PNG. When a file cannot be read, it falls back
 * to the base style. The frame pixmap is read at its first paint and cached in a mutable member,
 * so const drawing can fill it.
 */
#include "programstyle.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QStyleOption>
#include <qdrawutil.h>

namespace {

const QString StyleImages = QStringLiteral(":/qt-project.org/styles/commonstyle/images/");

QImage readPng(const QString &path)
{
    QImageReader reader(path, "png");
    // Turning off detection makes the reader use only the PNG handler named.
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

// The arrows the common style draws, at the sizes it keeps.
QIcon pngIcon(const QString &pattern, std::initializer_list<int> sizes)
{
    QIcon icon;
    // Sizes that fail to read are skipped. An icon with none stays null and sends standardIcon to
    // the base style.
    for (int size : sizes) {
        const QImage image = readPng(pattern.arg(size));
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace

ProgramStyle::ProgramStyle()
{
    // Whether the base style is Fusion is decided once, at construction.
    m_fusion = baseStyle()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0;
}

QIcon ProgramStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption *option,
                                 const QWidget *widget) const
{
    QIcon icon;
    if (standardIcon == SP_ToolBarHorizontalExtensionButton) {
        const bool rightToLeft = option ? option->direction == Qt::RightToLeft : QGuiApplication::isRightToLeft();
        icon = rightToLeft ? pngIcon(StyleImages + QStringLiteral("toolbar-ext-h-rtl-%1.png"), {8, 16, 32})
                           : pngIcon(StyleImages + QStringLiteral("toolbar-ext-h-%1.png"), {8, 16, 32});
    } else if (standardIcon == SP_ToolBarVerticalExtensionButton) {
        icon = pngIcon(StyleImages + QStringLiteral("toolbar-ext-v-%1.png"), {5, 10, 20});
    }
    // Where the files are not where this Qt keeps them, the style finds them itself.
    return icon.isNull() ? QProxyStyle::standardIcon(standardIcon, option, widget) : icon;
}

void ProgramStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                 const QWidget *widget) const
{
    if (element == PE_FrameGroupBox && m_fusion) {
        // A failed read leaves the pixmap null, so each later paint tries again and then falls
        // back.
        if (m_groupBoxFrame.isNull())
            m_groupBoxFrame = QPixmap::fromImage(readPng(StyleImages + QStringLiteral("fusion_groupbox.png")));
        if (!m_groupBoxFrame.isNull()) {
            // The frame begins below the title line, or a little below the
            // top when there is neither a title nor a check box.
            constexpr int TopMargin = 3;
            const auto *box = qobject_cast<const QGroupBox *>(widget);
            // With a title, a font height of 13 and an indicator height of 12, the frame starts 16
            // pixels down.
            const int top = box && !box->isCheckable() && box->title().isEmpty()
                ? TopMargin
                : qMax(pixelMetric(PM_ExclusiveIndicatorHeight), option->fontMetrics.height()) + TopMargin;
            // The 6-pixel margins keep the picture's corners unscaled while its edges and middle
            // stretch.
            qDrawBorderPixmap(painter, option->rect.adjusted(0, top, 0, 0), QMargins(6, 6, 6, 6), m_groupBoxFrame);
            return;
        }
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}
