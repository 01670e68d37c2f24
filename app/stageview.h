#pragma once

// The stage view: the whole screen for a player on stage, read from two
// metres. Top to bottom: the chord's name, large; the board as the window
// draws it, scaled; the current line of words with its chords, the sounding
// chord marked; the next line, dimmer. Without words the name and the board
// share the screen.
//
// Keys: Esc and F11 leave it; the pedal keys (PageDown, the Right arrow) do
// what they do in the player. What they do is the owner's (onLeave, onPedal).

#include "songwords.h"

#include <QPixmap>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

// Where the stage view puts its pieces on a screen of the size given, for a
// board picture of boardSize; all in pixels.
struct StageLayout {
    QRectF name;            // the chord's name, centred in it
    QRectF board;           // the board picture, its proportions kept
    QRectF words;           // the current line and the next under it; empty without words
    double namePixels = 0;  // the name's font size
    double wordsPixels = 0; // the words' font size
};
StageLayout stageLayout(QSize screen, QSize boardSize, bool withWords);

class StageView final : public QWidget {
public:
    struct Content {
        QString chordName;
        QPixmap board;
        std::optional<WordsLine> current;
        int marked = -1; // the sounding chord of the current line
        std::optional<WordsLine> next;
    };

    explicit StageView(QWidget *parent = nullptr);

    void setContent(Content content);
    [[nodiscard]] const Content &content() const { return m_content; }

    std::function<void()> onLeave;
    std::function<void()> onPedal;

protected:
    void paintEvent(QPaintEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    Content m_content;
};
