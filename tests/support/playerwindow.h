#pragma once

// Shared pieces of the player-mode window tests: the timing example, a
// timeline of what the user sees change, a box that lets the test look at the
// window while it is open, and the window in player mode on a sequence.

#include "testsupport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class FloatSpinEdit;
class QAbstractButton;
class QLineEdit;
class RadioGroup;
class SequenceReader;
class TfmMain;

inline const QString kNotFound = QStringLiteral("message: Файл не найден или неверный формат файла!");
inline const QString kEnd = QStringLiteral("message: Последовательность закончена!");

// The timing example: interval 500, first delay 1500, capo 2, chords of 1, 2
// and 4 beats without extra time.
inline const QByteArray kExample("500\r\n1500\r\n2\r\nDP0111R\r\nGP0112R\r\nAP0114R\r\n");

// The reader of the window's sequence, which the player owns: is it open, which line it read last.
[[nodiscard]] const SequenceReader &sequenceOf(const TfmMain &w);

// Writes down what the user sees change, with the time since the first
// action: boxes, the media player's play / pause / rewind, the start button's
// caption, and the board ("line N" when line N of the file was the last one
// read, "empty" when the board is empty, "line -1" when the file is closed).
class Timeline {
public:
    Timeline(VirtualClock &clock, TfmMain &w, ScriptedDialogs &dialogs, RecordingSound &sound);

    // A user's action now; the times that follow count from the first one.
    void act(const std::function<void()> &action);
    // Delivers every event that comes within ms from now.
    void run(long long ms);

    QStringList events;

private:
    [[nodiscard]] QString board() const;
    void note(long long at);

    VirtualClock &m_clock;
    TfmMain &m_w;
    ScriptedDialogs &m_dialogs;
    RecordingSound &m_sound;
    long long m_origin = 0;
    bool m_started = false;
    int m_boxes = 0;
    int m_calls = 0;
    QString m_caption;
    QString m_board;
};

// Passes every box on and lets the test look at the window while a plain
// message box is open.
class BoxWatch final : public Dialogs {
public:
    explicit BoxWatch(Dialogs &inner) : m_inner(inner) {}
    void message(const QString &text) override;
    void error(const QString &text) override { m_inner.error(text); }
    bool confirm(const QString &text) override { return m_inner.confirm(text); }
    std::optional<QString> openFile(const QString &startDir, const QString &filter,
                                    const QString &defaultSuffix) override
    {
        return m_inner.openFile(startDir, filter, defaultSuffix);
    }

    std::function<void(const QString &)> whileOpen;

private:
    Dialogs &m_inner;
};

void click(QAbstractButton *b);
// Clicks item k of a radio group as the user would.
void clickItem(RadioGroup *g, int k);
QLineEdit *editOf(FloatSpinEdit *e);
// Types text into the interval field as the user would, replacing what it held.
void typeInterval(TfmMain &w, const QString &text);

// The main window in player mode with "01.ply" holding the given text.
struct Player {
    explicit Player(const QByteArray &sequence);
    Timeline timeline() { return Timeline(*f.clock, *w, f.dialogs, f.sound); }

    WindowFixture f;
    TfmMain *w = nullptr;
};

// The main window in player mode on a copy of the program's data folder
// dataDir (chord library and sequences), with the sequence opened.
struct BundledPlayer {
    BundledPlayer(const QString &dataDir, const QString &sequence);

    WindowFixture f;
    TfmMain *w = nullptr;
};
