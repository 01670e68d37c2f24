#pragma once

// Finding a chord by its symbol in the main window ("Правка → Найти аккорд…",
// Ctrl+F): a field under the variant buttons of the identify panel.
//
//   Ctrl+F      → identify mode, naming and the tuner put away (uncover); the
//                 field takes the focus, its text selected
//   Enter       → chords::ChordFinder reads the symbol (any spelling a sheet's
//                 import reads, Cyrillic look-alike letters too):
//                 a chord of a library type → WindowHost::chooseChord: the
//                     note and accidental buttons and the name list move to
//                     it, as if chosen by hand;
//                 a slash chord, or a type the library lacks → the voicings
//                     the program builds, WindowHost::showBuiltChord; the line
//                     under the field says "построено программой" (and "Нет
//                     удобной аппликатуры" when the voicings leave out tones
//                     that no playable shape holds); "Следующий/Предыдущий"
//                     step through them;
//                 text that names no chord → the reader's message on the line
//                     under the field; the board stays as it was
//   a chord shown (chordShown, after every draw) → the caption follows the
//                 chord browser: choosing anything with the buttons returns to
//                 the library and the caption goes
//
// The finder reads the short name list in the start-up folder at the first find.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class MenuItem;
class QLabel;
class QLineEdit;
class QMenu;
class QWidget;
class WindowHost;
namespace chords {
class ChordBrowser;
class ChordFinder;
} // namespace chords

class FindPart final : public QObject {
public:
    // The field goes on the identify panel (ui.pnlDef).
    FindPart(QWidget *panel, WindowHost &host, const chords::ChordBrowser &browser);
    ~FindPart() override;
    FindPart(const FindPart &) = delete;
    FindPart &operator=(const FindPart &) = delete;

    // "Найти аккорд…" into the edit menu.
    void addMenuItems(QMenu *edit);
    // Puts away what lies over the identify panel (the naming list, the
    // tuner), so that the field can be seen; the window sets it.
    std::function<void()> uncover;

    MenuItem *miFind = nullptr;
    QLineEdit *edFind = nullptr;
    QLabel *lbFound = nullptr; // the line under the field: caption and message

    void miFindClick();
    // The symbol typed into the field, as Enter finds it.
    void find(const QString &text);
    // After each chord shown: the caption follows the chord browser.
    void chordShown();

    // "построено программой" while built voicings are shown, else empty.
    [[nodiscard]] QString caption() const { return m_caption; }
    // The reader's refusal, "Нет удобной аппликатуры", or empty.
    [[nodiscard]] QString message() const { return m_message; }

    // The field and its line in the identify panel's coordinates: below the
    // variant buttons (panel y 120..145), right of the accidental buttons.
    static constexpr int FieldTop = 152;
    static constexpr int FieldLeft = 184;
    static constexpr int FieldWidth = 289;

private:
    void showLine();

    WindowHost &m_host;
    const chords::ChordBrowser &m_browser;
    std::unique_ptr<chords::ChordFinder> m_finder;
    QString m_caption;
    QString m_message;
};
