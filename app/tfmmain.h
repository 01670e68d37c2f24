#pragma once

// The main window: it builds its own controls (the board, the capo selector,
// the mirror buttons, the identify panel, the mode menu; see maincontrols.h),
// hosts the identify panel's handlers and wires the parts, each a class of
// its own built from the services it needs:
//
//   PlayerPart  (playerpart.h)   the player panel, the sequence, the sound box → SequencePlayer
//   SongsPart   (songspart.h)    import, tap to time, export
//   ListenPart  (listenpart.h)   recognising and fitting recordings, snapping presses
//   HearPart    (hearpart.h)     "Слушать", the strums and count-in clicks of the player
//   NamingPart  (namingpart.h)   "Назвать аккорд"
//   WordsPart   (wordspart.h)    the song's words under the player, the stage view (F11)
//   FindPart    (findpart.h)     "Найти аккорд…": a typed symbol → a chord of the
//                                dictionary, or voicings the program builds
//   PracticePart (practicepart.h) "Практика": loop, tempo, key, capo, next chord
//
// A part reaches the window only through WindowHost (windowhost.h), which the
// window implements: the guard, the board, the modes and the start-up folder.
// The chord state is the chord browser's (chords/chordbrowser.h); the window
// asks it and shows what it returns.
//
// Data flow:
//   identify panel (note, accidental, chord name, search mode)   PlayerPart → SequencePlayer
//          │  click → handler (sbCClick, cmbNamesChange, …)              │ its own timers → a chord line,
//          │        → browser().chooseNote / chooseChord / …             │ decoded → ChordLine → showSequenceChord
//          ▼                                                            │ → browser().choose (+ refresh)
//   rgChoiceClick → browser().applySearchMode (devbase, locchordN)       │ (and the player's listeners:
//          ▼                                                            ▼  HearPart strums, clicks)
//   RefreshChord → browser().refresh(): the chord browser (chords/chordbrowser.h)
//                  owns the chord state and runs the pipeline on it:
//                  load (shape file "01.crd", transposed to shift1 + shift2)
//                → order (slots 1..6 by base fret)
//                → select (variants[locchordN] → curVariant; steps back from an empty slot)
//                → draw (marks grid; steps forward when the variant does not fit the capo)
//                the steps bounded to one pass over the eight slots
//              → showResult: the grid onto the board, and for a chord the shape file
//                lacks an empty board, "Такого аккорда пока нет!" and the list moved;
//                then NamingPart puts its own marks back while naming
//
//   mirror buttons / capo selector → ApplyOrientation → DrawBoard, PlaceCapo
//          (browser().setCapo) → RefreshChord
//   FS1 (settings store) restores the controls and the state when the window is
//   first shown (each part restores its own keys), then FormShow draws the
//   chord; FS1 saves at close.
//
// Handlers throw AppError (or any std::exception) on failure. Every entry
// from the event loop goes through guarded(), which hands the error to the one
// general error handler: a box titled "Вирсалон" with the message. Handlers
// that controls raise on an assignment from code are called directly (see
// controls.h), so their errors travel back to the handler that assigned.

#include "chordbrowser.h"
#include "chordchoice.h"
#include "maincontrols.h"
#include "windowhost.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class Dialogs;
class FindPart;
class FormStorage;
class HearPart;
class ListenPart;
class NamingPart;
class PlayerPart;
class PracticePart;
class SequencePlayer;
class SongsPart;
class TunerPart;
class WordsPart;
class SoundCompanion;
class TfmHelp;
class TimerFactory;

class TfmMain : public QMainWindow, public WindowHost {
    Q_OBJECT
public:
    TfmMain(Dialogs &dialogs, TimerFactory &timers, SoundCompanion &sound, QWidget *parent = nullptr);
    ~TfmMain() override;

    static constexpr int ClientWidth = 680;
    static constexpr int ClientHeightIdentify = 455;
    static constexpr int ClientHeightPlayer = 390;

    // ------------------------------------------------------------ state
    // The chord state (shift1, shift2, chordN, locchordN, devbase, cap, the
    // variants and the shape file) is the browser's; the window asks it.
    [[nodiscard]] chords::ChordBrowser &browser() { return m_browser; }
    [[nodiscard]] const chords::ChordBrowser &browser() const { return m_browser; }
    // The grid of marks on the board (strings 1..6, columns 0..16).
    [[nodiscard]] const MarksGrid &marks() const override;
    int leftRight = 0;  // 1: board mirrored left to right
    int topDown = 0;    // 1: board mirrored top to bottom
    bool mirrorCapo = false;
    QString homeDir;
    // Source of the time of day in milliseconds, for the random search mode.
    std::function<int()> timeOfDayMs;

    // ------------------------------------------------------------ controls and parts
    MainControls ui;
    std::shared_ptr<FormStorage> FS1; // the settings store of section "Main"
    TfmHelp *fmHelp = nullptr;        // the help window, made when first opened
    [[nodiscard]] PlayerPart &playerPart() { return *m_player; }
    [[nodiscard]] SequencePlayer &player() const; // the player part's
    [[nodiscard]] SongsPart &songs() { return *m_songs; }
    [[nodiscard]] ListenPart &listen() { return *m_listen; }
    [[nodiscard]] HearPart &hear() { return *m_hear; }
    [[nodiscard]] NamingPart &naming() { return *m_naming; }
    [[nodiscard]] TunerPart &tuner() { return *m_tuner; }
    [[nodiscard]] WordsPart &words() { return *m_words; }
    [[nodiscard]] FindPart &find() { return *m_find; }
    [[nodiscard]] PracticePart &practice() { return *m_practice; }

    // ------------------------------------------------------------ handlers
    void RefreshChord();
    // Takes a chord (a chord line of a sequence) and shows it, as RefreshChord does.
    void showChord(const ChordChoice &choice);
    // Board, orientation and capo
    void DrawBoard();
    void ClearMarks();
    void ApplyOrientation();
    void PlaceCapo();
    void cmbNamesChange();
    void miDefClick();
    void miPlayerClick();
    void sbHelpClick();
    // The end of the desktop session or a termination signal: saves the
    // settings as a close of the window does, with no question asked and the
    // media player left alone. The caller then quits; a close of the window
    // that follows (quitting closes the windows) neither saves again nor
    // asks anything, and the help window's store saves at its destruction,
    // as after a close. From here on an error (a settings file that cannot
    // be written) goes to the error output instead of a box, which would
    // hold up the log-out.
    void sessionEnd();

    // The general error handler: shows the message ("." appended when its
    // last character sorts after ".") and lets the program go on.
    void showError(const QString &message) override;
    // Runs one event handler; any error ends it and reaches showError.
    void guarded(const std::function<void()> &handler) override;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    // WindowHost: what the parts ask of the window.
    [[nodiscard]] QString startFolder() const override { return homeDir; }
    void showSequenceChord(const ChordLine &chord) override;
    void redrawChord() override { RefreshChord(); }
    void clearBoard() override { ClearMarks(); }
    void showCapoItem(int item) override;
    void showCapoFret(int fret) override { showCapoItem(chords::capoFret(fret, leftRight != 0)); }
    [[nodiscard]] bool playerMode() const override;
    void enterPlayerMode() override { miPlayerClick(); }
    void enterIdentifyMode() override { miDefClick(); }
    void chooseChord(char letter, int accidental, int line) override;
    void showBuiltChord(const chords::BuiltChord &chord) override;
    void pressRootButtons(char letter, int accidental);

    // tfmmain_build.cpp: the controls, the parts and the menu.
    void buildWindow();
    void buildBoard(QWidget *client);
    void buildParts(QWidget *client);
    void buildMenu();
    void buildIdentifyPanel();
    void setClientHeight(int h);
    void connectHandlers();
    void nameControls(); // accessible names where a control's text does not name it

    // Start-up and window
    void FormCreate();
    void FormShow();
    void FormClose();
    void miExitClick();
    void miCopyClick();
    // Identify panel
    void sbCClick(SpeedButton *sender);
    void sbAbkClick(SpeedButton *sender);
    void cbShowBClick();
    void cbShortNamesClick();
    void btNextClick();
    void btPrevClick();
    void rgChoiceClick();
    // Mirror buttons and capo selector
    void sbLeftRightClick();
    void sbTopDownClick();
    void rgCapClick();

    // tfmmain_settings.cpp: FS1 takes over show, close, destroy.
    void attachSettings();
    void FS1RestorePlacement();
    void FS1SavePlacement();
    void settingsOnShow();

    // Shows a pipeline run: its board, message and list selection.
    void showResult(const chords::RefreshResult &result);
    // The board's name and description for assistive technology.
    [[nodiscard]] QString shownChordName() const;
    // The short name of the chord type shown ("m7"): the list's line when it
    // shows the short names, else the short list's (read once); empty without.
    [[nodiscard]] QString shownShortName() const;
    [[nodiscard]] QString boardName() const;
    [[nodiscard]] QString boardDescription() const;

    Dialogs &m_dialogs;
    TimerFactory &m_timers;
    SoundCompanion &m_sound;
    chords::ChordBrowser m_browser;
    bool m_shownOnce = false;
    bool m_firstShowing = false;  // the restore and FormShow of the first showing run
    bool m_sessionEnding = false; // sessionEnd ran: errors are not shown in boxes
    bool m_closing = false;       // closed or the session ends: the saves at destruction follow
    QStringList m_saidWhileClosing; // errors shown since, each said once
    mutable std::optional<QStringList> m_shortNames; // the short list, read when first needed

    // The parts, in the order they are made; they go in the reverse order,
    // before the window's widgets.
    std::unique_ptr<PlayerPart> m_player;
    std::unique_ptr<HearPart> m_hear;
    std::unique_ptr<NamingPart> m_naming;
    std::unique_ptr<SongsPart> m_songs;
    std::unique_ptr<ListenPart> m_listen;
    std::unique_ptr<TunerPart> m_tuner; // "Вид → Тюнер"
    std::unique_ptr<WordsPart> m_words; // the words panel, "Вид → Сцена"
    std::unique_ptr<FindPart> m_find;   // "Правка → Найти аккорд…"
    std::unique_ptr<PracticePart> m_practice; // "Практика"
    std::unique_ptr<TfmHelp> m_helpWindow;
};
