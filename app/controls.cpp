/*
 * Widgets that pair Qt controls with plain callbacks. SpeedButton, RadioGroup, CheckBox, ComboList
 * and MenuItem each keep a handler that user actions send through EventEntry::run. EventEntry::run
 * hands it to a process-wide runner when one is set, and otherwise calls it and logs any
 * std::exception. Programmatic setters change state without the runner: RadioGroup and CheckBox
 * call their handler directly through raiseEvent, while SpeedButton, ComboList and MenuItem
 * setters call none. SpeedButton and MenuItem groups are linked only by shared group numbers among
 * direct children of one parent.
 */
#include "controls.h"

#include <QDebug>
#include <algorithm>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStyleOptionToolButton>
#include <QStylePainter>

// ---------------------------------------------------------------- EventEntry

namespace {
// A function-local static, so the runner is created on first use and shared by every widget in the
// process.
EventEntry::Runner &runner()
{
    static EventEntry::Runner r;
    return r;
}

// Calls the handler with no runner and no catch, so an exception reaches the setter's caller.
void raiseEvent(const std::function<void()> &handler)
{
    if (handler)
        handler();
}
} // namespace

void EventEntry::setRunner(Runner r)
{
    runner() = std::move(r);
}

void EventEntry::run(const std::function<void()> &handler)
{
    if (!handler)
        return;
    // With a runner installed, calling the handler and handling its errors is left entirely to it.
    if (runner()) {
        runner()(handler);
        return;
    }
    try {
        handler();
    } catch (const std::exception &e) {
        qWarning("%s", e.what());
    }
}

// ---------------------------------------------------------------- SpeedButton

SpeedButton::SpeedButton(QWidget *parent, int groupIndex, bool allowAllUp)
    : QToolButton(parent), m_group(groupIndex), m_allowAllUp(allowAllUp)
{
    // A checkable 25×25 button that never takes focus; its pressed look is driven by the mouse
    // handlers below.
    setFixedSize(25, 25);
    setCheckable(true);
    setAutoRaise(false);
    setFocusPolicy(Qt::NoFocus);
}

void SpeedButton::setDownState(bool down)
{
    // m_down is the logical state. QAbstractButton's down flag is used only for the pressed look
    // while the mouse is held.
    m_down = down;
    setChecked(down);
    update();
}

void SpeedButton::assignDown(bool down)
{
    if (down == m_down)
        return;
    if (!down) {
        // One button of a group without all-up always stays down.
        if (m_group != 0 && !m_allowAllUp)
            return;
        setDownState(false);
        return;
    }
    // Pressing a button with a nonzero group releases every other direct child of the parent that
    // has the same group number.
    if (m_group != 0 && parentWidget() != nullptr) {
        for (auto *peer : parentWidget()->findChildren<SpeedButton *>(Qt::FindDirectChildrenOnly)) {
            if (peer != this && peer->m_group == m_group)
                peer->setDownState(false);
        }
    }
    setDownState(true);
}

void SpeedButton::userClick()
{
    // A group button with all-up toggles, and one without it only goes down. A group-0 button
    // changes no state and just reports the click.
    if (m_group != 0 && m_allowAllUp)
        assignDown(!m_down);
    else if (m_group != 0)
        assignDown(true);
    EventEntry::run(OnClick);
}

void SpeedButton::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton) {
        setDown(true); // pressed look only
        e->accept();
        return;
    }
    QToolButton::mousePressEvent(e);
}

void SpeedButton::mouseReleaseEvent(QMouseEvent *e)
{
    // Only a release that follows a left press here counts. setChecked(m_down) keeps the checked
    // flag equal to the logical state, and a release outside the button reports no click.
    if (e->button() == Qt::LeftButton && isDown()) {
        setDown(false);
        setChecked(m_down);
        if (rect().contains(e->position().toPoint()))
            userClick();
        e->accept();
        return;
    }
    QToolButton::mouseReleaseEvent(e);
}

void SpeedButton::setGlyphStrip(const QPixmap &strip)
{
    m_glyphs.clear();
    // The strip is cut into four equal frames, left to right: a 100-pixel strip gives four
    // 25-pixel glyphs, and any remainder on the right is dropped.
    const int w = strip.width() / 4;
    for (int k = 0; k < 4; ++k)
        m_glyphs.append(strip.copy(k * w, 0, w, strip.height()));
    update();
}

void SpeedButton::paintEvent(QPaintEvent *e)
{
    if (m_glyphs.isEmpty()) {
        QToolButton::paintEvent(e);
        return;
    }
    QStylePainter p(this);
    QStyleOptionToolButton opt;
    initStyleOption(&opt);
    // The style draws the button frame with icon and text removed, so only the glyph appears on
    // it.
    opt.icon = QIcon();
    opt.text.clear();
    p.drawComplexControl(QStyle::CC_ToolButton, opt);
    // glyph 1 up, 3 pressed while up, 4 down
    const QPixmap &g = m_down ? m_glyphs[3] : (isDown() ? m_glyphs[2] : m_glyphs[0]);
    p.drawPixmap((width() - g.width()) / 2, (height() - g.height()) / 2, g);
}

// ---------------------------------------------------------------- RadioGroup

namespace {

// A radio item that frames itself while it has the focus, whatever the style
// does for keyboard focus.
class RadioItem : public QRadioButton {
public:
    using QRadioButton::QRadioButton;

protected:
    void paintEvent(QPaintEvent *e) override
    {
        QRadioButton::paintEvent(e);
        if (!hasFocus())
            return;
        // Around the caption, or around the whole item when it has none.
        QStyleOptionButton button;
        initStyleOption(&button);
        QRect frame = style()->subElementRect(QStyle::SE_RadioButtonFocusRect, &button, this);
        if (text().isEmpty() || !frame.isValid())
            frame = rect().adjusted(0, 0, -1, -1);
        QPainter p(this);
        p.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(frame);
    }
};

} // namespace

// m_columns is kept at least 1, so layoutItems never divides by zero.
RadioGroup::RadioGroup(QWidget *parent, const QString &caption, const QStringList &items, int columns)
    : QGroupBox(caption, parent), m_columns(columns < 1 ? 1 : columns)
{
    setAccessibleName(caption);
    for (int k = 0; k < items.size(); ++k) {
        auto *b = new RadioItem(items.at(k), this);
        // Exclusivity is kept by showIndex rather than by Qt, which allows the group to have no
        // selection at all.
        b->setAutoExclusive(false);
        // An unlabelled item is named by its place in the group.
        b->setAccessibleName(items.at(k).isEmpty() ? QStringLiteral("%1: %2").arg(caption).arg(k)
                                                   : items.at(k));
        // The group filters each item's key presses, so the arrow keys move the selection.
        b->installEventFilter(this);
        connect(b, &QRadioButton::clicked, this, [this, k] { userSelect(k); });
        m_buttons.append(b);
    }
    showIndex();
}

void RadioGroup::userSelect(int k)
{
    if (k == m_index) {
        // A non-exclusive checkable item unchecks itself on a second click; showIndex checks it
        // again.
        showIndex(); // choosing the selected item changes nothing
        return;
    }
    m_index = k;
    showIndex();
    EventEntry::run(OnClick);
}

bool RadioGroup::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QGroupBox::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    int step = 0;
    switch (key->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        step = -1;
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        step = 1;
        break;
    default:
        return QGroupBox::eventFilter(watched, event);
    }
    // Arrow keys pressed with Ctrl, Alt or Meta are left to normal handling.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return QGroupBox::eventFilter(watched, event);
    // Without a selection the first key selects an end of the group.
    const int to = m_index >= 0 ? m_index + step : (step > 0 ? 0 : count() - 1);
    if (to < 0 || to >= count())
        return true; // at an end: the key is used up, nothing changes
    m_buttons[to]->setFocus(Qt::TabFocusReason);
    userSelect(to);
    return true;
}

void RadioGroup::assignIndex(int index)
{
    // Out-of-range indexes are clamped to -1..count()-1, so assignIndex(99) on 3 items selects
    // item 2 and raises OnClick if the selection changed.
    if (index < -1)
        index = -1;
    if (index > count() - 1)
        index = count() - 1;
    if (index == m_index) {
        showIndex();
        return;
    }
    m_index = index;
    showIndex();
    raiseEvent(OnClick);
}

void RadioGroup::showIndex()
{
    // Only the selected item (or the first, when none is) takes the Tab key.
    const int tabStop = m_index >= 0 ? m_index : 0;
    for (int k = 0; k < count(); ++k) {
        m_buttons[k]->setChecked(k == m_index);
        m_buttons[k]->setFocusPolicy(k == tabStop ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

void RadioGroup::resizeEvent(QResizeEvent *e)
{
    QGroupBox::resizeEvent(e);
    layoutItems();
}

void RadioGroup::layoutItems()
{
    // Items fill the columns top to bottom, left to right, below the caption;
    // column k starts 8 + k · (width − 16) / columns from the left edge.
    const int n = count();
    if (n == 0)
        return;
    // Columns are filled first: 5 items in 2 columns give 3 rows, with items 0–2 in column 0 and
    // 3–4 in column 1.
    const int rows = (n + m_columns - 1) / m_columns;
    const QRect area = contentsRect();
    const int top = area.top();
    const int colWidth = (width() - 16) / m_columns;
    // Kept at least 1, so a box shorter than its rows still places every item.
    const int rowHeight = std::max(1, (area.bottom() + 1 - top) / rows);
    for (int k = 0; k < n; ++k) {
        const int col = k / rows;
        const int row = k % rows;
        auto *b = m_buttons[k];
        const int h = b->sizeHint().height();
        // Captioned items span the column width; unlabelled ones keep their natural width.
        const int w = b->text().isEmpty() ? b->sizeHint().width() : colWidth;
        b->setGeometry(8 + col * colWidth, top + row * rowHeight + (rowHeight - h) / 2, w, h);
    }
}

// ---------------------------------------------------------------- CheckBox

CheckBox::CheckBox(QWidget *parent, const QString &caption) : QCheckBox(caption, parent)
{
    // Only user clicks go through the runner; assignChecked below raises the handler directly.
    connect(this, &QCheckBox::clicked, this, [this] { EventEntry::run(OnClick); });
}

void CheckBox::assignChecked(bool checked)
{
    if (checked == isChecked())
        return;
    setChecked(checked);
    raiseEvent(OnClick);
}

// ---------------------------------------------------------------- ComboList

ComboList::ComboList(QWidget *parent) : QComboBox(parent)
{
    setEditable(false);
    // activated fires only on a user's choice, so assignIndex and replaceItems never run OnChange.
    connect(this, &QComboBox::activated, this, [this] { EventEntry::run(OnChange); });
}

void ComboList::assignIndex(int index)
{
    // Any index outside the list clears the selection.
    setCurrentIndex(index >= 0 && index < count() ? index : -1);
}

void ComboList::replaceItems(const QStringList &items)
{
    clear();
    addItems(items);
}

// ---------------------------------------------------------------- MenuItem

MenuItem::MenuItem(QObject *parent, const QString &caption, int radioGroup)
    : QAction(caption, parent), m_radioGroup(radioGroup)
{
    setCheckable(radioGroup != 0);
    connect(this, &QAction::triggered, this, [this] {
        if (m_radioGroup != 0)
            assignChecked(true); // a radio item stays checked when chosen again
        EventEntry::run(OnClick);
    });
}

void MenuItem::assignChecked(bool checked)
{
    // Checking an item of a radio group unchecks the other direct children of the same parent that
    // share its group number. Unchecking touches only this item.
    if (checked && m_radioGroup != 0 && parent() != nullptr) {
        for (auto *peer : parent()->findChildren<MenuItem *>(Qt::FindDirectChildrenOnly)) {
            if (peer != this && peer->m_radioGroup == m_radioGroup)
                peer->setChecked(false);
        }
    }
    setChecked(checked);
}
