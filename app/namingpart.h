#pragma once

// Naming a chord in the main window ("Вид → Назвать аккорд"):
//
//   turned on  → the shape starts as the variant shown (all strings muted
//                when nothing is shown); the list lies over the identify
//                panel's controls
//   board click (BoardPanel::cellClicked, string and column)
//              → chords::toggleShapeCell → redraw:
//                chords::ChordNamer names the shape (capo applied), best first;
//                chords::shapeMarks draws it as a chord is drawn; the list
//                shows "<program's short name> — <long name>  [English]", or
//                "аккорд не найден"
//   a name chosen (Enter or a double click)
//              → the chord browser shows that root and type, on the slot whose
//                fingering is the shape when the library has one; the identify
//                panel's controls follow; naming ends
//   a chord shown (a capo or a mirror while naming) → redraw puts the shape's
//                marks back over the chord drawn
//
// The names come from the name lists in the start-up folder, read once.

#include "chordnamer.h"

#include <QObject>

#include <memory>
#include <optional>
#include <vector>

class MenuItem;
class QListWidget;
class QMenu;
class QWidget;
class WindowHost;
struct MainControls;
namespace chords {
class ChordBrowser;
}

class NamingPart final : public QObject {
public:
    // The list goes on the identify panel (ui.pnlDef) and answers clicks on the board.
    NamingPart(QWidget *window, WindowHost &host, chords::ChordBrowser &browser, MainControls &ui);
    ~NamingPart() override;
    NamingPart(const NamingPart &) = delete;
    NamingPart &operator=(const NamingPart &) = delete;

    // "Назвать аккорд" into the view menu.
    void addMenuItems(QMenu *view);

    MenuItem *miName = nullptr;
    QListWidget *lbNames = nullptr;

    [[nodiscard]] bool active() const;
    // The shape being named as the board shows it; unset when naming is off.
    [[nodiscard]] std::optional<chords::ShapeFrets> shownShape() const;

    void miNameClick();
    void nameCellClick(int string, int column);
    void nameChosen(int row); // a name of the list: that chord in the dictionary
    void redraw();            // after each chord shown: naming keeps its own marks

    // The list in the identify panel's coordinates: below the mirror button's
    // row (panel y 0..27), left of "Слушать" (panel x from 576).
    static constexpr int ListTop = 32;
    static constexpr int ListWidth = 560;

private:
    QWidget *m_window;
    QWidget *m_panel = nullptr; // the list's, over the identify panel
    WindowHost &m_host;
    chords::ChordBrowser &m_browser;
    MainControls &m_ui;
    chords::ShapeFrets m_frets{-1, -1, -1, -1, -1, -1};
    std::unique_ptr<chords::ChordNamer> m_namer;
    std::vector<chords::ChordName> m_names;
};
