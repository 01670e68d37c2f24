#pragma once

// Thin wrappers over Qt widgets that behave the way the main window's handlers
// expect when a value is assigned from code:
//
//   RadioGroup::assignIndex   raises Click when the index changes
//   CheckBox::assignChecked   raises Click when the state changes
//   SpeedButton::assignDown   raises nothing (group rules still apply)
//   ComboList::assignIndex    raises nothing
//   MenuItem::assignChecked   raises nothing (radio group rules still apply)
//
// Each wrapper has one event, OnClick (OnChange for the list), set by the
// window to its handler. An assignment from code calls the handler directly,
// so an error in it travels back to the code that assigned. A user's action
// comes from the event loop and goes through EventEntry::run, which the window
// points at its general error handler, so no error crosses the event loop.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPixmap>
#include <QToolButton>
#include <QVector>

#include <functional>

class QRadioButton;

// The one way from the event loop into a handler.
class EventEntry {
public:
    using Runner = std::function<void(const std::function<void()> &)>;
    // The window's guard; without one, errors are written to the log.
    static void setRunner(Runner runner);
    static void run(const std::function<void()> &handler);
};

// A speed button: a flat 25 × 25 button that stays down. Buttons with the same
// non-zero group index form a group in which exactly one is down, unless the
// group allows all up (then it is a toggle of its own).
class SpeedButton : public QToolButton {
    Q_OBJECT
public:
    SpeedButton(QWidget *parent, int groupIndex, bool allowAllUp);

    int Tag = 0;

    [[nodiscard]] bool isDownState() const { return m_down; }
    // Puts the button down or up; a button put down releases the others of
    // its group; a group button without all-up cannot be released this way.
    void assignDown(bool down);

    // A strip of four equal glyphs: up, disabled, pressed while up, down.
    void setGlyphStrip(const QPixmap &strip);

    std::function<void()> OnClick;

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void userClick();
    void setDownState(bool down);

    int m_group;
    bool m_allowAllUp;
    bool m_down = false;
    QVector<QPixmap> m_glyphs;
};

// A radio group: a captioned frame with unlabelled or labelled radio items laid
// out in columns. ItemIndex is −1 (none) or 0..count−1.
//
// From the keyboard the group is one tab stop: Tab reaches its selected item
// (item 0 when none is selected). The arrow keys select the previous (Left,
// Up) or next (Right, Down) item and raise Click just as a mouse click on it
// does; they stop at the first and the last item. Space on the focused item
// is a click on it. The focused item shows a focus frame.
class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    RadioGroup(QWidget *parent, const QString &caption, const QStringList &items, int columns);

    [[nodiscard]] int itemIndex() const { return m_index; }
    [[nodiscard]] int count() const { return static_cast<int>(m_buttons.size()); }
    // Limits the index to −1..count−1; raises Click when the index changes.
    void assignIndex(int index);
    [[nodiscard]] QRadioButton *button(int k) const { return m_buttons.at(k); }

    std::function<void()> OnClick;

protected:
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutItems();
    void showIndex();
    // A user's choice of item k, by mouse or keyboard.
    void userSelect(int k);

    QVector<QRadioButton *> m_buttons;
    int m_columns;
    int m_index = -1;
};

// A check box whose click event also follows assignments from code.
class CheckBox : public QCheckBox {
    Q_OBJECT
public:
    CheckBox(QWidget *parent, const QString &caption);
    // Raises Click when the state changes.
    void assignChecked(bool checked);

    std::function<void()> OnClick;
};

// A drop-down list without typing. Change is raised only by the user.
class ComboList : public QComboBox {
    Q_OBJECT
public:
    explicit ComboList(QWidget *parent);
    [[nodiscard]] int itemIndex() const { return currentIndex(); }
    // −1 or an index outside the list leaves no selection; raises nothing.
    void assignIndex(int index);
    void replaceItems(const QStringList &items);

    std::function<void()> OnChange;
};

// A menu item. Items with the same non-zero radio group behave as radio items.
class MenuItem : public QAction {
    Q_OBJECT
public:
    MenuItem(QObject *parent, const QString &caption, int radioGroup = 0);
    // Checking a radio item unchecks the other items of its group; raises nothing.
    void assignChecked(bool checked);

    std::function<void()> OnClick;

private:
    int m_radioGroup;
};
