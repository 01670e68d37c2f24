#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where the help window goes at its first opening: centred over the main
// window, both taken with their frames. The halving truncates toward zero, and
// a coordinate below 0 becomes 0, so the window never starts past the left or
// top edge of the desktop.
inline QPoint centredOver(const QRect &mainFrame, const QSize &helpFrame)
{
    const int left = mainFrame.left() + (mainFrame.width() - helpFrame.width()) / 2;
    const int top = mainFrame.top() + (mainFrame.height() - helpFrame.height()) / 2;
    return {left < 0 ? 0 : left, top < 0 ? 0 : top};
}
