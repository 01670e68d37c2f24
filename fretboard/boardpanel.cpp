/*
 * Builds the panel's children and keeps them in step with the panel's state. The board picture and
 * the marks layer read the panel's image, marks grid and orientation flags by reference, so the
 * panel only changes those members and calls update() on the child. drawBoard() repaints and
 * resets everything, while showMarks() and clearMarks() touch only the layer. Each change to what
 * is read aloud ends in spokenTextChanged().
 */
#include "boardpanel.h"

#include "boardgeometry.h"
#include "boardpainter.h"
#include "images.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>

#include <functional>

namespace board {

// The painted board; it shows the panel's picture as it is.
class BoardPicture : public QWidget {
public:
    BoardPicture(const QImage &image, QWidget *parent) : QWidget(parent), m_image(image)
    {
        // The picture covers every pixel of the widget, so Qt need not clear the background before
        // each paint.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.drawImage(0, 0, m_image);
    }

private:
    const QImage &m_image;
};

// One transparent layer over the whole panel that paints each mark of the grid
// into its cell, instead of 102 separate picture widgets.
class MarksLayer : public QWidget {
public:
    MarksLayer(const MarksGrid &grid, const bool &lr, const bool &td, QWidget *parent)
        : QWidget(parent), m_grid(grid), m_lr(lr), m_td(td)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        // Loaded once per layer; the Mark value itself is the index into m_pictures.
        for (int k = 0; k < MarkImageCount; ++k)
            m_pictures.at(static_cast<std::size_t>(k)) = QPixmap::fromImage(loadImage(markImagePath(k)));
    }

    // Called after a paint that drew marks.
    std::function<void()> painted;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        for (int s = 1; s <= MarksGrid::Strings; ++s) {
            for (int c = 0; c < MarksGrid::Columns; ++c) {
                const Mark m = m_grid.at(s, c);
                // Skipping None first keeps its value of -1 from ever being used as an index.
                if (m == Mark::None)
                    continue;
                // The mark is centred in its cell.
                const QRect r(cellRect(s, c, m_lr, m_td).topLeft() + MarkOffset, MarkSize);
                if (r.intersects(event->rect()))
                    p.drawPixmap(r.topLeft(), m_pictures.at(static_cast<std::size_t>(m)));
            }
        }
        // The callback is left out for an empty grid, so it reports only paints that showed marks.
        if (!m_grid.isEmpty() && painted)
            painted();
    }

private:
    const MarksGrid &m_grid;
    const bool &m_lr;
    const bool &m_td;
    std::array<QPixmap, MarkImageCount> m_pictures;
};

// The board as assistive technology sees it: a picture whose name and
// description are the words the window put on the panel.
class BoardAccessible : public QAccessibleWidget {
public:
    explicit BoardAccessible(BoardPanel *panel) : QAccessibleWidget(panel, QAccessible::Graphic) {}

    QString text(QAccessible::Text t) const override
    {
        const auto *panel = static_cast<const BoardPanel *>(widget());
        switch (t) {
        case QAccessible::Name:
            return panel->spokenName();
        case QAccessible::Description:
            return panel->spokenDescription();
        default:
            return QAccessibleWidget::text(t);
        }
    }
};

QAccessibleInterface *boardAccessibleFactory(const QString &className, QObject *object)
{
    // Any other class gets nullptr and keeps Qt's own interface; only objects reported as
    // BoardPanel reach the cast in BoardAccessible::text().
    if (className == QLatin1String("BoardPanel") && object != nullptr && object->isWidgetType())
        return new BoardAccessible(static_cast<BoardPanel *>(object));
    return nullptr;
}

} // namespace board

using namespace board;

BoardPanel::BoardPanel(QWidget *parent) : QFrame(parent)
{
    // The static local runs the lambda once per process, on the first panel made.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(boardAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(BevelWidth);
    setMidLineWidth(0);
    setFixedSize(PanelSize);

    // Created in stacking order: board, capo, marks, numerals.
    m_picture = new BoardPicture(m_image, this);
    m_picture->setGeometry(QRect(BoardOrigin, BoardSize));

    m_imCap = new QLabel(this);
    m_imCap->setObjectName(QStringLiteral("imCap"));
    m_imCap->setPixmap(QPixmap::fromImage(loadImage(capoImagePath())));
    // It starts at its hidden position; showCapo() moves it onto a fret.
    m_imCap->setGeometry(QRect(QPoint(CapoHiddenLeft, CapoTop), CapoSize));
    m_imCap->hide();

    m_layer = new MarksLayer(m_marks, m_lr, m_td, this);
    m_layer->painted = [this] { emit marksPainted(); };
    // The layer spans the whole panel, frame included, and lets mouse presses through to the
    // panel's mousePressEvent().
    m_layer->setGeometry(rect());

    for (int k = 1; k <= FretLabelCount; ++k) {
        auto *label = new QLabel(this);
        label->setObjectName(QStringLiteral("fretLabel%1").arg(k));
        m_fretLabels.at(static_cast<std::size_t>(k - 1)) = label;
    }

    // m_image is still null here, so this first call always paints the board.
    drawBoard(false, false);
}

void BoardPanel::drawBoard(bool leftRight, bool topDown)
{
    // The picture is painted again only when it would come out different:
    // a start-up asks for the same board several times over.
    const QColor background = palette().color(QPalette::Button);
    // For example, a second drawBoard(false, false) with the same Button colour finds a painted
    // image, the same flags and the same background, and skips paintBoard().
    if (m_image.isNull() || leftRight != m_lr || topDown != m_td || background != m_imageBackground) {
        paintBoard(m_image, leftRight, topDown, background);
        m_imageBackground = background;
    }
    // The flags are stored only after the comparison above, which needs the old values.
    m_lr = leftRight;
    m_td = topDown;
    m_marks.clear();

    for (int k = 1; k <= FretLabelCount; ++k) {
        QLabel *label = fretLabel(k);
        label->setText(fretLabelCaption(k));
        label->adjustSize();
        label->move(fretLabelLeft(k, leftRight), FretLabelTop);
    }

    m_picture->update();
    m_layer->update();
    spokenTextChanged();
}

void BoardPanel::showCapo(int cap, bool leftRight)
{
    if (cap == 0) {
        m_imCap->hide();
    } else if (cap >= 1 && cap <= 7) {
        m_imCap->move(capoLeft(cap, leftRight), CapoTop);
        m_imCap->show();
    }
}

bool BoardPanel::isCapoShown() const
{
    // isHidden() reflects only hide() and show() on the label, so the answer does not depend on
    // whether the panel itself is on screen yet.
    return !m_imCap->isHidden();
}

QRect BoardPanel::capoGeometry() const
{
    return m_imCap->geometry();
}

void BoardPanel::clearMarks()
{
    // An already empty grid causes no repaint and no accessibility events.
    if (m_marks.isEmpty())
        return;
    m_marks.clear();
    m_layer->update();
    spokenTextChanged();
}

void BoardPanel::showMarks(const MarksGrid &grid)
{
    // The comparison covers every cell, so an identical grid repaints nothing.
    if (grid == m_marks)
        return;
    m_marks = grid;
    m_layer->update();
    spokenTextChanged();
}

void BoardPanel::setSpokenText(std::function<QString()> name, std::function<QString()> description)
{
    m_spokenName = std::move(name);
    m_spokenDescription = std::move(description);
    spokenTextChanged();
}

void BoardPanel::spokenTextChanged()
{
    // Without an active assistive technology there is no one to notify.
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent named(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    QAccessibleEvent described(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&described);
}

QRect BoardPanel::cellGeometry(int s, int c) const
{
    if (!MarksGrid::contains(s, c))
        return {};
    return cellRect(s, c, m_lr, m_td);
}

void BoardPanel::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton) {
        // cellAt() gives no cell for points outside the cells; such presses, and other buttons, go
        // to QFrame.
        if (const std::optional<board::Cell> cell = board::cellAt(e->position().toPoint(), m_lr, m_td)) {
            emit cellClicked(cell->string, cell->column);
            e->accept();
            return;
        }
    }
    QFrame::mousePressEvent(e);
}

QLabel *BoardPanel::fretLabel(int k) const
{
    if (k < 1 || k > FretLabelCount)
        return nullptr;
    return m_fretLabels.at(static_cast<std::size_t>(k - 1));
}
