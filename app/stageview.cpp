/*
 * Works out where the stage view's pieces go and draws them. stageLayout splits a screen into the
 * name, board and words rectangles and sets their font sizes. StageView works that layout out
 * again on each paint from its own size and the board pixmap's size, so setContent only stores the
 * content and asks for a repaint. Key presses go to the owner through onLeave and onPedal.
 */
#include "stageview.h"

#include "wordspart.h"

#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

StageLayout stageLayout(QSize screen, QSize boardSize, bool withWords)
{
    const double w = screen.width();
    const double h = screen.height();
    // The margin is one fortieth of the height, but at least 8 pixels: a height of 1080 gives 27.
    const double margin = std::max(8.0, h / 40);
    StageLayout layout;
    // Shares of the height: the name, the board, the words (two lines of
    // chords over words).
    const double nameShare = withWords ? 0.18 : 0.25;
    const double wordsShare = withWords ? 0.40 : 0.0;
    layout.name = QRectF(margin, margin, w - 2 * margin, h * nameShare);
    const double boardTop = layout.name.bottom() + margin;
    // For 1920×1080 with words: the name runs from 27 to 221.4, boardTop is 248.4, and boardBottom
    // is 1080−27−(432+27) = 594, which leaves a room 345.6 high.
    const double boardBottom = h - margin - (withWords ? h * wordsShare + margin : 0);
    QRectF room(margin, boardTop, w - 2 * margin, std::max(0.0, boardBottom - boardTop));
    // An empty board size or no room leaves layout.board empty, and paintEvent then draws no
    // board.
    if (!boardSize.isEmpty() && !room.isEmpty()) {
        // The smaller ratio keeps the board's proportions. The board is centred across the room
        // and placed against its top.
        const double scale = std::min(room.width() / boardSize.width(), room.height() / boardSize.height());
        const QSizeF size(boardSize.width() * scale, boardSize.height() * scale);
        layout.board = QRectF(room.center().x() - size.width() / 2, room.top(), size.width(), size.height());
    }
    if (withWords)
        layout.words = QRectF(margin, h - margin - h * wordsShare, w - 2 * margin, h * wordsShare);
    layout.namePixels = layout.name.height() * 0.8;
    // Four rows (two chord rows, two word rows) and a gap fill the words' share.
    layout.wordsPixels = withWords ? layout.words.height() / 5.2 : 0;
    return layout;
}

StageView::StageView(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("stageView"));
    setWindowTitle(QStringLiteral("Вирсалон — сцена"));
    setAccessibleName(QStringLiteral("Сцена"));
    setFocusPolicy(Qt::StrongFocus);
    // The program ends with its main window, whether the stage is up or not.
    setAttribute(Qt::WA_QuitOnClose, false);
}

void StageView::setContent(Content content)
{
    m_content = std::move(content);
    // The accessible description follows the chord's name, so assistive tools report the chord on
    // show.
    setAccessibleDescription(m_content.chordName);
    update();
}

void StageView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The words show only when there is a current line; a next line on its own is not drawn.
    const bool withWords = m_content.current.has_value();
    const StageLayout layout = stageLayout(size(), m_content.board.size(), withWords);

    QFont nameFont = font();
    nameFont.setBold(true);
    // A tiny window can round the size down to 0, which setPixelSize does not accept, so 1 is the
    // floor.
    nameFont.setPixelSize(std::max(1, static_cast<int>(layout.namePixels)));
    p.setFont(nameFont);
    p.setPen(Qt::white);
    p.drawText(layout.name, Qt::AlignCenter, m_content.chordName);

    if (!m_content.board.isNull() && !layout.board.isEmpty())
        p.drawPixmap(layout.board, m_content.board, QRectF(m_content.board.rect()));

    if (!withWords)
        return;
    QFont wordsFont = font();
    wordsFont.setPixelSize(std::max(1, static_cast<int>(layout.wordsPixels)));
    // The current line is drawn bright and the next one dimmer.
    const WordsStyle now{QColor(255, 255, 255), QColor(255, 210, 80), QColor(0, 0, 0), QColor(255, 210, 80)};
    const WordsStyle later{QColor(150, 150, 150), QColor(150, 130, 70), QColor(0, 0, 0), QColor(150, 130, 70)};
    const double half = layout.words.height() / 2;
    paintWordsLine(p, *m_content.current, m_content.marked, layout.words.left(), layout.words.top(),
                   layout.words.width(), wordsFont, now);
    // The next line goes in the lower half with marked set to −1, so none of its chords is marked.
    if (m_content.next)
        paintWordsLine(p, *m_content.next, -1, layout.words.left(), layout.words.top() + half, layout.words.width(),
                       wordsFont, later);
}

void StageView::keyPressEvent(QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_Escape:
    case Qt::Key_F11:
        // Esc and F11 are taken here and never passed on, even when no onLeave is set.
        if (onLeave)
            onLeave();
        return;
    case Qt::Key_PageDown:
    case Qt::Key_Right:
        if (onPedal)
            onPedal();
        return;
    default:
        // All other keys go to QWidget's default handling.
        QWidget::keyPressEvent(e);
    }
}
