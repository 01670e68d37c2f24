#pragma once

// The "Практика" menu of player mode: a loop, the tempo, the key, the capo,
// the next chord and plain triads, for the sequence the player part plays.
//
//   "[" "]" "\"          → SequencePlayer::markLoopStart / markLoopEnd / clearLoop
//                          (the player tells the media player its ab-loop)
//   "-" "=" "0"          → SequencePlayer::setTempoPercent (the media player's speed)
//   Ctrl+Up/Down, Ctrl+0 → the key shift −6…+6: the song read whole
//                          (practice/songchords), moved and spelled in its new
//                          key (practice/keyspelling); each chord line the
//                          player shows is changed to the moved chord through
//                          SequencePlayer::setChordAdjust, so the board, the
//                          strums and the captions all take it; with the sound
//                          on the media player shifts the music
//                          (SoundCompanion::setKeyShift; a refusal is said once)
//   Ctrl+K               → practice::suggestCapo, a choice through Dialogs;
//                          the capo row (WindowHost::showCapoItem) and, for
//                          this session, the sequence's capo: each chord then
//                          takes the board slot of its easiest variant
//                          (practice::easiestSlot), and the caption names the
//                          shape played
//   "Упростить аккорды"  → each chord's type shown as its plain triad
//   "Показывать следующий аккорд" → "Далее: G · 3" from the player's beats
//
// The single keys are shortcuts of the menu items; a field being edited (the
// interval field) takes the key for itself first. Tempo and key shift are
// kept per sequence file in the settings file (keys Practice1…Practice50);
// the loop is not kept.

#include "practiceview.h"
#include "sequenceplayer.h"
#include "keyspelling.h"
#include "songchords.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Dialogs;
class FormStorage;
class MenuItem;
class PlayerPart;
class QLabel;
class QMenu;
class QMenuBar;
class QKeySequence;
class QWidget;
class SoundCompanion;
class WindowHost;

class PracticePart final : public QObject, private PlayerListener {
public:
    // Labels go on the player panel; menu items are parented to window.
    PracticePart(QWidget *panel, QWidget *window, WindowHost &host, Dialogs &dialogs, PlayerPart &player,
                 SoundCompanion &sound, std::function<FormStorage &()> store);
    ~PracticePart() override;
    PracticePart(const PracticePart &) = delete;
    PracticePart &operator=(const PracticePart &) = delete;

    // The "Практика" menu, on the menu bar; shown in player mode only.
    void addMenu(QMenuBar *bar);
    void showMenu(bool playerMode);
    void save(FormStorage &store);

    // ---- the menu
    QMenu *menu = nullptr;
    MenuItem *miLoopStart = nullptr;
    MenuItem *miLoopEnd = nullptr;
    MenuItem *miLoopClear = nullptr;
    MenuItem *miSlower = nullptr;
    MenuItem *miFaster = nullptr;
    MenuItem *miNormalTempo = nullptr;
    MenuItem *miKeyUp = nullptr;
    MenuItem *miKeyDown = nullptr;
    MenuItem *miKeyOriginal = nullptr;
    MenuItem *miCapo = nullptr;
    MenuItem *miShowNext = nullptr;
    MenuItem *miSimplify = nullptr;

    // ---- the panel
    QLabel *lbPractice = nullptr; // "Темп 75 % · +2 · повтор 5–12"
    QLabel *lbChord = nullptr;    // "Cm (форма Am, каподастр 3)"
    QLabel *lbNext = nullptr;     // "Далее: G · 3"

    static constexpr int MaxKeyShift = 6;
    static constexpr int TempoStep = 5;
    [[nodiscard]] int keyShift() const { return m_shift; }
    void setKeyShift(int semitones);
    void setTempo(int percent);
    // The capo chosen for this session (fret 0..7), unset when none was.
    [[nodiscard]] std::optional<int> sessionCapo() const { return m_sessionCapo; }
    void chooseCapo(); // "Подобрать каподастр…"

    // A chord of the song's words as it is played now: as written, or with
    // the key moved, its root (and a slash bass) moved and spelled in the new
    // key. chord is the sequence's chord it stands for, from 1.
    [[nodiscard]] QString playedChordText(const QString &written, int chord) const;
    // The song's chords were moved to another key, or back.
    std::function<void()> keyMoved;

private:
    // PlayerListener
    void chordShown(const ChordLine &chord) override;
    void beat(int beatsLeft) override;
    void halted() override;
    void countInStep(int stepsLeft) override;

    void buildMenu(QWidget *window);
    MenuItem *item(QWidget *window, const QString &caption, const QKeySequence &key,
                   const std::function<void()> &handler);
    void headerRead();
    void loadSong();
    void moveSong();
    void adjust(ChordLine &line, int chord);
    void apply(ChordLine &line, int chord);
    void redrawShown();
    void refreshTexts();
    void remember();
    [[nodiscard]] const practice::SongChord *shownSongChord(int chord) const;
    [[nodiscard]] int displayType(const practice::SongChord &c) const;
    [[nodiscard]] QString nameOf(const practice::SongChord &c) const;
    [[nodiscard]] int capo() const;
    [[nodiscard]] int nextChord(int chord) const;

    WindowHost &m_host;
    Dialogs &m_dialogs;
    PlayerPart &m_playerPart;
    SequencePlayer &m_player;
    SoundCompanion &m_sound;
    std::function<FormStorage &()> m_store;

    QString m_path;                       // the sequence's absolute path, whose settings are in force
    std::optional<practice::Song> m_song; // as the file has it
    practice::Song m_moved;               // moved by m_shift
    practice::Key m_movedKey;             // the key m_moved is in
    QStringList m_names;                  // the short name list
    int m_shift = 0;
    std::optional<int> m_sessionCapo;
    QHash<QString, std::optional<int>> m_slots; // easiest slot by "root type capo"

    practice::KeptPractice m_kept;
    bool m_keptRead = false;
    int m_keptLines = 0; // how many lines were read

    ChordLine m_rawLine; // the chord line shown last, as the file has it
    int m_rawChord = 0;
    int m_beatsLeft = 0;
};
