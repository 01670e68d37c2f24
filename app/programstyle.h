#pragma once

#include <QPixmap>
#include <QProxyStyle>

// The program's widget style: the platform's own, except that the few
// pictures the style reads from its own resources for the start-up window
// (the menu bar's overflow arrows, the group boxes' frame) are read as the
// PNG files they are. Left to itself the style lets every image format
// plugin guess at them first, loading them all (and the JPEG library) before
// the window can first be shown.
class ProgramStyle final : public QProxyStyle {
public:
    ProgramStyle();

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;

private:
    bool m_fusion = false;
    mutable QPixmap m_groupBoxFrame;
};
