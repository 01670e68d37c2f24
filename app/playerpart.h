#pragma once

// Player mode of the main window: the player panel, the sequence file, the
// sound companion's box, and the handlers of the buttons, each a call into
// SequencePlayer (player/sequenceplayer.h), which owns the timed chain, its
// timers, the sequence's reader and its timing values:
//
//   "Пуск!" / PageDown / Right arrow → btPlayClick → player().play(): count-in
//        "5" … "1" → music started (when "Подключить звук" is ticked) → lead-in
//        → chords, each held for its time → "Последовательность закончена!"
//   The player handles its timers' events itself; an error in one reaches
//   the window's general error handler. It shows through this part: the
//   start button's caption, and a chord line, as a ChordLine value, handed to
//   the window's board (WindowHost::showSequenceChord).
//
// The sound companion:
//   tick    → open(companion path): the media player is started if need be
//             (in the background) and lists that file alone; l0 keeps the path
//   untick  → l0 keeps FPlay; the media player is left alone and may play on
//   close   → with the box ticked: "Закрыть WinAmp?"; Yes → quit. At the end
//             of the session nothing is asked and the media player is left.
// The player sends play at the end of a count-in, pause on "Стоп" and rewind
// on "Сначала". The media player reports where its music stands; the player
// follows it while the box is ticked.
//  - A media player that cannot be had (it would not start, or stops
//    answering) unticks the box, with one message; the chords go on on the
//    timers.
//  - A media player closed by the user (or one that died) is said once,
//    "Проигрыватель закрыт…"; the box stays ticked as the user chose, the
//    chords go on on the timers, and the next "Пуск!" opens the companion
//    file again, so that the media player is up and listed by the end of the
//    count-in and the music comes back in step.
// The companion file is the sequence path with "mp3" in place of its last
// three characters, worked out anew at each tick; the media player is never
// asked whether it exists.

#include "sequenceplayer.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class CheckBox;
class Dialogs;
class FloatSpinEdit;
class FormStorage;
class MenuItem;
class QLabel;
class QMenu;
class QPushButton;
class QWidget;
class RadioGroup;
class SoundCompanion;
class TimerFactory;
class WindowHost;

class PlayerPart final : public QObject, private PlayerView {
public:
    // Builds the panel's controls on panel; menu items are parented to window.
    PlayerPart(QWidget *panel, QWidget *window, WindowHost &host, Dialogs &dialogs, TimerFactory &timers,
               SoundCompanion &sound);
    ~PlayerPart() override;
    PlayerPart(const PlayerPart &) = delete;
    PlayerPart &operator=(const PlayerPart &) = delete;

    // "Открыть" into the file menu (shown in player mode only).
    void addMenuItems(QMenu *file);

    [[nodiscard]] SequencePlayer &player() { return *m_player; }

    // ---- the panel
    QLabel *l0 = nullptr; // never shown: it keeps the path the media player lists
    QLabel *lInt = nullptr;
    FloatSpinEdit *seTempo = nullptr;
    QPushButton *btPlay = nullptr;
    RadioGroup *rgPlChoice = nullptr;
    QPushButton *btStop = nullptr;
    QPushButton *btRev = nullptr;
    CheckBox *cbSound = nullptr;
    MenuItem *miOpen = nullptr;

    // The sequence in use, and whether it was read from the settings or
    // chosen in this run.
    QString FPlay;
    bool fplayTaken = false;

    // ---- handlers
    void miOpenClick();
    void OpenSequence();
    void rgPlChoiceClick();
    void btPlayClick();
    void btStopClick();
    void btRevClick();
    void seTempoChange();
    void cbSoundClick();

    // Told when a sequence was opened, and when its header was read again
    // (opened, rewound, another play mode): the words follow it.
    std::function<void()> sequenceOpened;
    std::function<void()> sequenceRewound;

    // The end of the switch to player mode: the stored sequence taken once a
    // run, then opened (after the window is up when restored into the mode).
    void enter(FormStorage &store, bool firstShowing);
    // A sequence made elsewhere (an import, a recognition) becomes the one in
    // use and is opened in player mode.
    void useSequence(const QString &path);
    // The window closes: "Закрыть WinAmp?" while the box is ticked.
    void windowClosing();
    // The desktop session ends: the media player's closing is not said.
    void sessionEnding() { m_sessionEnding = true; }
    void save(FormStorage &store) const;
    // "Подключить звук" is ticked: the music carries the song.
    [[nodiscard]] bool soundOn() const;
    // Told each time the sequence's header was read (a sequence opened, the
    // play mode chosen, "Сначала"), after the capo row took the header's capo.
    std::function<void()> onHeaderRead;

private:
    // PlayerView: what the player shows.
    void showChord(const ChordLine &chord) override;
    void setCaption(const QString &caption) override;
    void message(const QString &text) override;
    void clear() override;

    void buildPanel(QWidget *panel);
    void connectSound();

    WindowHost &m_host;
    Dialogs &m_dialogs;
    SoundCompanion &m_sound;
    QWidget *m_panel;
    QWidget *m_window;
    std::unique_ptr<SequencePlayer> m_player;
    bool m_soundClosed = false;   // the media player was closed with the box ticked: "Пуск!" opens it again
    bool m_sessionEnding = false;
};
