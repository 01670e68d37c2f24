#pragma once

// The words of the song in player mode, and the stage view.
//
//   a sequence opens (PlayerPart::sequenceOpened) → its words file is read
//        and checked (songs/songwords.h: loadSequenceWords); one that does not
//        fit says "Текст песни не совпадает с последовательностью: …" once,
//        and the chords play without words; the file is left as it is
//   the player draws chord k (PlayerListener::chordShown; k is the player's
//        shownChord()) → placeOf(k): its lyric line and the chord on it
//        → the panel shows that line, the chord marked, and the next line
//   "Сначала", another play mode (PlayerPart::sequenceRewound) → the first
//        line again, no chord marked
//
// The panel sits under the player's buttons, inside the player panel, so it
// is seen in player mode only; the window grows by panelHeight() while it is
// shown. Without words it is hidden and takes no room: the window keeps its
// size. Ctrl+Plus and Ctrl+Minus size its text (WordsTextSize in sp.ini).
//
// "Вид → Сцена" (F11): the stage view fills the screen with the chord's name,
// the board scaled and the current and next lines (stageview.h). Esc (or
// F11 again) leaves it; the pedal keys there press "Пуск!" as in the player.

#include "sequenceplayer.h"
#include "songwords.h"

#include <QColor>
#include <QObject>
#include <QPixmap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Dialogs;
class FormStorage;
class MenuItem;
class PlayerPart;
class QFont;
class QMenu;
class QPainter;
class QWidget;
class StageView;
class WindowHost;
class WordsPanel;

// ---- one lyric line laid out with its chords over it
// The line is cut before each chord; a piece starts at x and is at least
// as wide as its words, and as its chord and a gap when it has one, so that
// chords never run into one another.
struct WordsPiece {
    double x = 0;
    double width = 0;
    QString text;   // the words of the piece, may be empty
    int chord = -1; // index into the line's chords; -1 for the words before the first chord
};
std::vector<WordsPiece> layoutWordsLine(const WordsLine &line, const std::function<double(const QString &)> &textWidth,
                                        const std::function<double(const QString &)> &chordWidth, double gap);

// How a line is painted: the words' font (chords take it bold), the colours.
struct WordsStyle {
    QColor text;
    QColor chord;
    QColor marked;           // the sounding chord
    QColor markedBackground; // behind it
};
// Paints the line's chords over its words from top, left; the line is
// scaled down to fit width. Returns the height used.
double paintWordsLine(QPainter &p, const WordsLine &line, int marked, double left, double top, double width,
                      const QFont &font, const WordsStyle &style);

class WordsPart final : public QObject, private PlayerListener {
public:
    struct Services {
        QWidget *playerPanel = nullptr; // the panel goes in it, under the buttons
        QWidget *window = nullptr;      // parent of the menu items and of the stage view
        WindowHost *host = nullptr;
        Dialogs *dialogs = nullptr;
        PlayerPart *player = nullptr;
        std::function<FormStorage &()> settings; // the main window's store (made after the part)
        std::function<QPixmap()> board;          // the board as it is drawn now
        std::function<QString()> chordName;      // the name of the chord on the board, "Am"
        std::function<void()> layoutChanged;     // the panel was shown, hidden or resized
        // A chord of the words as it is played now (a key shift moves it),
        // given its text as written and the sequence's chord, from 1; unset:
        // as written.
        std::function<QString(const QString &written, int chord)> playedChord;
    };

    static constexpr int PanelTop = 142; // in the player panel: under its buttons
    static constexpr int PanelWidth = 665;
    static constexpr int DefaultTextSize = 12; // points
    static constexpr int MinTextSize = 8;
    static constexpr int MaxTextSize = 28;

    explicit WordsPart(Services services);
    ~WordsPart() override;
    WordsPart(const WordsPart &) = delete;
    WordsPart &operator=(const WordsPart &) = delete;

    // "Сцена" (F11) into the view menu.
    void addMenuItems(QMenu *view);

    // ---- from the player part
    void sequenceOpened();
    void sequenceRewound();
    // The chords are played in another key: the lines are shown again.
    void keyMoved() { refresh(); }

    // ---- what is shown
    [[nodiscard]] bool hasWords() const { return m_words.has_value(); }
    [[nodiscard]] const std::optional<SequenceWords> &words() const { return m_words; }
    // The room the panel takes under the player's buttons; 0 while hidden.
    [[nodiscard]] int panelHeight() const;
    // The lines shown, in the words file's inline form with the sounding chord
    // as "[>F<]": the current line, and the next under it after a line break;
    // empty without words.
    [[nodiscard]] QString shownText() const;
    [[nodiscard]] QWidget *panel() const;

    // ---- text size (Ctrl+Plus, Ctrl+Minus)
    [[nodiscard]] int textSize() const;
    void setTextSize(int points);

    // ---- the stage view
    void enterStage();
    void leaveStage();
    [[nodiscard]] StageView *stage() const { return m_stage.get(); }
    [[nodiscard]] bool onStage() const;
    MenuItem *miStage = nullptr;

private:
    void chordShown(const ChordLine &chord) override;
    void showLine(int line, int marked);
    void refresh();
    // The line with its chords as they are played now.
    [[nodiscard]] WordsLine played(const WordsLine &line) const;
    void readTextSize();

    Services m_s;
    WordsPanel *m_panel = nullptr;
    std::unique_ptr<StageView> m_stage;
    std::optional<SequenceWords> m_words;
    int m_line = -1;   // the lyric line shown, -1 for none
    int m_marked = -1; // its chord that sounds, -1 for none
    int m_textSize = DefaultTextSize;
    bool m_sizeRead = false;
};
