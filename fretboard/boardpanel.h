#pragma once

// The board panel of the main window: the painted fretboard, the capo picture
// over it, the chord's marks over the capo, and the five fret numerals under
// the board.
//
// Children, bottom to top:
//   board picture   at (3, 3), 595 × 162, repainted by drawBoard()
//   imCap           the capo picture, 25 × 155 at Top 8, Left 5, hidden until
//                   showCapo() places it (the marks stay over it)
//   marks layer     paints each mark of the grid in its 32 × 27 cell
//   fret numerals   "III" … "XII" at Top 168
// Positions are panel coordinates (see boardgeometry.h).

#include "marksgrid.h"

#include <QColor>
#include <QFrame>
#include <QImage>
#include <QRect>
#include <QString>

#include <array>
#include <functional>

class QLabel;

namespace board {
class BoardPicture;
class MarksLayer;
} // namespace board

class BoardPanel : public QFrame {
    Q_OBJECT
public:
    explicit BoardPanel(QWidget *parent = nullptr);

    // Repaints the board for the orientation, lays the cells out for it,
    // empties them and moves the numerals.
    void drawBoard(bool leftRight, bool topDown);

    void clearMarks();
    void showMarks(const MarksGrid &grid);
    [[nodiscard]] const MarksGrid &marks() const { return m_marks; }

    // Cell of string s (1..6) and column c (0..16) for the orientation of the
    // last drawBoard(); an empty rectangle outside those ranges.
    [[nodiscard]] QRect cellGeometry(int s, int c) const;

    [[nodiscard]] const QImage &boardImage() const { return m_image; }
    // The capo on fret cap (1..7) for the orientation given, which may be
    // ahead of the board's (a mirror places the capo before the board is
    // repainted); 0 hides it; any other value leaves it where it is.
    void showCapo(int cap, bool leftRight);
    [[nodiscard]] bool isCapoShown() const;
    [[nodiscard]] QRect capoGeometry() const;
    // Numeral k (1..5); nullptr outside that range.
    [[nodiscard]] QLabel *fretLabel(int k) const;

    [[nodiscard]] bool leftRight() const { return m_lr; }
    [[nodiscard]] bool topDown() const { return m_td; }

    // What assistive technology reads for the board (see BoardAccessible in
    // the .cpp): a name such as "C, Мажорное трезвучие, вариант 1 из 5" and a
    // description of the strings. The texts are made when they are asked for,
    // by the functions the window gives; the window calls spokenTextChanged()
    // whenever the chord or the board changes.
    void setSpokenText(std::function<QString()> name, std::function<QString()> description);
    void spokenTextChanged();
    [[nodiscard]] QString spokenName() const { return m_spokenName ? m_spokenName() : QString(); }
    [[nodiscard]] QString spokenDescription() const
    {
        return m_spokenDescription ? m_spokenDescription() : QString();
    }

signals:
    // The marks layer has painted a grid that holds marks.
    void marksPainted();
    // A click of the left button on the cell of string s (1..6), column c (0..16).
    void cellClicked(int s, int c);

protected:
    void mousePressEvent(QMouseEvent *e) override;

private:
    QImage m_image;
    QColor m_imageBackground; // the colour m_image was last painted on
    MarksGrid m_marks;
    bool m_lr = false;
    bool m_td = false;
    std::function<QString()> m_spokenName;
    std::function<QString()> m_spokenDescription;

    board::BoardPicture *m_picture = nullptr;
    QLabel *m_imCap = nullptr;
    board::MarksLayer *m_layer = nullptr;
    std::array<QLabel *, 5> m_fretLabels{};
};
