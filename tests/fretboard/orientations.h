#pragma once

#include <QTest>

// The four orientations of the board as table rows: columns "lr" and "td".
inline void addOrientationRows()
{
    QTest::addColumn<bool>("lr");
    QTest::addColumn<bool>("td");
    QTest::newRow("plain") << false << false;
    QTest::newRow("mirrored left-right") << true << false;
    QTest::newRow("mirrored top-down") << false << true;
    QTest::newRow("mirrored both ways") << true << true;
}
