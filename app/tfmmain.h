#pragma once

// The main window: it builds the controls, hosts every handler and wires the
// parts. The chord state is the chord browser's (chords/chordbrowser.h); the
// window asks it and shows what it returns.
//
// Data flow:
//   identify panel (note, accidental, chord name, search mode)   player panel → SequencePlayer
//          │  click → handler (sbCClick, cmbNamesChange, …)              │ its own timers → a chord line,
//          │        → browser().chooseNote / chooseChord / …             │ decoded → ChordLine → showSequenceChord
//          ▼                                                            │ → browser().choose (+ refresh)
//   rgChoiceClick → browser().applySearchMode (devbase, locchordN)       │
//          ▼                                                            ▼
//   RefreshChord → browser().refresh(): the chord browser (chords/chordbrowser.h)
//                  owns the chord state and runs the pipeline on it:
//                  load (shape file "01.crd", transposed to shift1 + shift2)
//                → order (slots 1..6 by base fret)
//                → select (variants[locchordN] → curVariant; steps back from an empty slot)
//                → draw (marks grid; steps forward when the variant does not fit the capo)
//                the steps bounded to one pass over the eight slots
//              → showResult: the grid onto the board, and for a chord the shape file
//                lacks an empty board, "Такого аккорда пока нет!" and the list moved
//
//   mirror buttons / capo selector → ApplyOrientation → DrawBoard, PlaceCapo
//          (browser().setCapo) → RefreshChord
//   FS1 (settings store) restores the controls and the state when the window is
//   first shown, then FormShow draws the chord; FS1 saves at close.
//
// Handlers throw AppError (or any std::exception) on failure. Every entry
// from the event loop goes through guarded(), which hands the error to the one
// general error handler: a box titled "Вирсалон" with the message. Handlers
// that controls raise on an assignment from code are called directly (see
// controls.h), so their errors travel back to the handler that assigned.

#include "chordbrowser.h"
#include "chordchoice.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>

class BoardPanel;
class CheckBox;
class ComboList;
class Dialogs;
class FloatSpinEdit;
class FormStorage;
class MenuItem;
class QLabel;
class QPushButton;
class QWidget;
class TunerPart;
class PlayerView;
class RadioGroup;
class SequencePlayer;
class SoundCompanion;
class SpeedButton;
class TfmHelp;
class TimerFactory;
class MarksGrid;
class QMenu;
struct ChordLine;
namespace sound {
class ChordSounder;
}

class TfmMain : public QMainWindow {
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
    int leftRight = 0;  // 1: board mirrored left to right
    int topDown = 0;    // 1: board mirrored top to bottom
    QString homeDir;
    bool mirrorCapo = false;
    QString FPlay;
    bool fplayTaken = false; // FPlay read from the settings or chosen in this run
    // The sequence's reader, its line buffer and timing values (interval,
    // first delay) are the player's: see player below.

    // ------------------------------------------------------------ controls
    BoardPanel *pnlGriff = nullptr;
    std::unique_ptr<TunerPart> tunerPart; // "Вид → Тюнер" (tunerpart.h)
    QMenu *mnView = nullptr;
    SpeedButton *sbHelp = nullptr;
    SpeedButton *sbTopDown = nullptr;
    SpeedButton *sbLeftRight = nullptr;
    RadioGroup *rgCap = nullptr;
    QWidget *pnl01 = nullptr;
    QWidget *pnlDef = nullptr;
    QWidget *pnPlayer = nullptr;
    // identify panel
    SpeedButton *sbC = nullptr, *sbD = nullptr, *sbE = nullptr, *sbF = nullptr, *sbG = nullptr,
                *sbA = nullptr, *sbH = nullptr, *sbB = nullptr;
    SpeedButton *sbAdd = nullptr, *sbAd = nullptr, *sbAbk = nullptr, *sbAb = nullptr, *sbAdb = nullptr;
    CheckBox *cbShowB = nullptr;
    QLabel *Label1 = nullptr;
    ComboList *cmbNames = nullptr;
    CheckBox *cbShortNames = nullptr;
    QPushButton *btPrev = nullptr;
    QPushButton *btNext = nullptr;
    RadioGroup *rgChoice = nullptr;
    // player panel
    QLabel *l0 = nullptr;
    QLabel *lInt = nullptr;
    FloatSpinEdit *seTempo = nullptr;
    QPushButton *btPlay = nullptr;
    RadioGroup *rgPlChoice = nullptr;
    QPushButton *btStop = nullptr;
    QPushButton *btRev = nullptr;
    CheckBox *cbSound = nullptr;
    // menu
    MenuItem *miOpen = nullptr;
    MenuItem *miExit = nullptr;
    MenuItem *miCopy = nullptr;
    MenuItem *miDef = nullptr;
    MenuItem *miPlayer = nullptr;
    MenuItem *miHelp2 = nullptr;
    // non-visual
    std::shared_ptr<FormStorage> FS1; // its type is complete only in tfmmain_settings.cpp
    TfmHelp *fmHelp = nullptr; // the help window, made when first opened

    // The grid of marks on the board (strings 1..6, columns 0..16).
    [[nodiscard]] const MarksGrid &marks() const;

    // ------------------------------------------------------------ handlers
    // Start-up and window
    void FormCreate();
    void FormShow();
    void FormClose();
    void sbHelpClick();
    void miExitClick();
    void miDefClick();
    void miPlayerClick();
    void miCopyClick();
    // Identify panel
    void sbCClick(SpeedButton *sender);
    void sbAbkClick(SpeedButton *sender);
    void cmbNamesChange();
    void cbShowBClick();
    void cbShortNamesClick();
    void btNextClick();
    void btPrevClick();
    void rgChoiceClick();
    // Chord pipeline
    void RefreshChord();
    // Takes a chord (a chord line of a sequence) and shows it, as RefreshChord does.
    void showChord(const ChordChoice &choice);
    // Board, orientation and capo
    void DrawBoard();
    void ClearMarks();
    void sbLeftRightClick();
    void sbTopDownClick();
    void rgCapClick();
    void ApplyOrientation();
    void PlaceCapo();
    // Settings
    void FS1RestorePlacement();
    void FS1SavePlacement();
    // The end of the desktop session or a termination signal: saves the
    // settings as a close of the window does, with no question asked and the
    // media player left alone. The caller then quits; a close of the window
    // that follows (quitting closes the windows) neither saves again nor
    // asks anything, and the help window's store saves at its destruction,
    // as after a close. From here on an error (a settings file that cannot
    // be written) goes to the error output instead of a box, which would
    // hold up the log-out.
    void sessionEnd();
    // Player
    void miOpenClick();
    void OpenSequence();
    void rgPlChoiceClick();
    void btPlayClick();
    void btStopClick();
    void btRevClick();
    void seTempoChange();
    // The timed chain: count-in, lead-in, chords, end, stop and rewind, on
    // timers of its own; it owns the sequence's reader and timing values.
    std::shared_ptr<SequencePlayer> player; // shared: made and typed by the player's part
    // A chord of a sequence line into the chord state, drawn by RefreshChord
    // unless chord.draw is false. The player's view and the tap recording show
    // their chords through it.
    void showSequenceChord(const ChordLine &chord);
    // Sound companion
    void cbSoundClick();
    // Songs: import, tap to time, export
    void miImportClick();  // a chord sheet into a sequence, saved and opened
    void miTapClick();     // plays the music and records a press at each chord change
    void tapPress();       // a press while recording: the next chord, or the end after the last
    void tapStop();        // ends a recording: the timing worked out and offered for saving
    [[nodiscard]] bool tapRecording() const;
    void miExportClick();  // the open sequence as a ChordPro sheet
    void buildSongMenu(class QMenu *file);
    MenuItem *miImport = nullptr;
    MenuItem *miTap = nullptr;
    MenuItem *miExport = nullptr;
    // "Названия нот при импорте": guessed from the sheet, English or German.
    MenuItem *miNamingGuess = nullptr;
    MenuItem *miNamingEnglish = nullptr;
    MenuItem *miNamingGerman = nullptr;
    std::shared_ptr<struct SongTap> songTap; // the recording in progress (tfmmain_songs.cpp)
    // Listening to recordings (tfmmain_listen.cpp)
    void miRecognizeClick(); // a recording's chords and beats into a sequence, saved and opened
    void miAlignClick();     // the open sequence fitted to its recording, saved and opened
    void buildListenMenu(class QMenu *file);
    bool saveListened(const QString &target, const QByteArray &bytes);
    void snapTapPresses(class TapRecorder &recorder); // from tapStop, when snapping is on
    MenuItem *miRecognize = nullptr;
    MenuItem *miAlign = nullptr;
    MenuItem *miSnap = nullptr;
    std::shared_ptr<class ListenWork> listenWork; // the window's (ThreadListenWork); the tests put in their own

    // Hearing and naming chords (tfmmain_hear.cpp, tfmmain_naming.cpp):
    // "Слушать" strums the shown shape; the player strums each chord at its
    // onset and clicks the count-in when asked; "Вид → Назвать аккорд" turns
    // the board into an input whose shape is named in a list.
    void btListenClick(bool upward); // "Слушать" (F5; with Shift, or Shift+F5, upward)
    void chordOnset();               // the player drew a chord line's chord
    void countInStep(const QString &caption); // the player showed a count-in caption
    void miNameClick();              // "Назвать аккорд"
    void nameCellClick(int string, int column);
    void nameChosen(int row);        // a name of the list: that chord in the dictionary
    void namingRedraw();             // after each chord shown: naming mode keeps its own marks
    [[nodiscard]] bool namingActive() const;
    // The sound seam; by default the FluidSynth sounder, made on first use.
    void setChordSounder(sound::ChordSounder *sounder);
    [[nodiscard]] sound::ChordSounder &chordSounder();
    QPushButton *btListen = nullptr;
    MenuItem *miName = nullptr;
    MenuItem *miNylon = nullptr;
    MenuItem *miSteel = nullptr;
    MenuItem *miVoiceChords = nullptr;
    MenuItem *miCountClicks = nullptr;
    class QListWidget *lbNames = nullptr;
    std::shared_ptr<struct HearPart> hearPart;     // tfmmain_hear.cpp
    std::shared_ptr<struct NamingPart> namingPart; // tfmmain_naming.cpp

    // The general error handler: shows the message ("." appended when its
    // last character sorts after ".") and lets the program go on.
    void showError(const QString &message);
    // Runs one event handler; any error ends it and reaches showError.
    void guarded(const std::function<void()> &handler);

    // Source of the time of day in milliseconds, for the random search mode.
    std::function<int()> timeOfDayMs;

    Dialogs &dialogs;
    TimerFactory &timerFactory;
    SoundCompanion &sound;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void buildWindow();
    void buildMenu();
    void buildIdentifyPanel();
    void setClientHeight(int h);
    void connectHandlers();
    void nameControls(); // accessible names where a control's text does not name it

    // The window's pieces kept in files of their own.
    void buildPlayerPanel();     // tfmmain_player.cpp
    void enterPlayer();          // tfmmain_player.cpp: end of the switch to player mode
    void connectSound();         // tfmmain_sound.cpp: the media player's reports reach the player
    void attachSettings();       // tfmmain_settings.cpp: FS1 takes over show, close, destroy
    void settingsSetPath(const QString &iniPath); // tfmmain_settings.cpp: FS1's file
    void settingsOnShow();       // tfmmain_settings.cpp
    void settingsOnCloseQuery(); // tfmmain_settings.cpp
    void settingsOnDestroy();    // tfmmain_settings.cpp
    void buildHearMenu(QMenu *view);  // tfmmain_hear.cpp: instrument and player sounds
    void buildHearControls(QWidget *client); // tfmmain_hear.cpp: "Слушать", and the naming list
    void restoreSoundSettings();     // tfmmain_hear.cpp: from sp.ini, before the mode switch
    void saveSoundSettings();        // tfmmain_hear.cpp
    void createHelpWindow();     // tfmmain_help.cpp
    void destroyHelpWindow();    // tfmmain_help.cpp

    // Shows a pipeline run: its board, message and list selection.
    void showResult(const chords::RefreshResult &result);
    // The board's name and description for assistive technology.
    [[nodiscard]] QString shownChordName() const;
    [[nodiscard]] QString boardName() const;
    [[nodiscard]] QString boardDescription() const;

    chords::ChordBrowser m_browser;
    bool m_shownOnce = false;
    bool m_firstShowing = false;  // the restore and FormShow of the first showing run
    bool m_soundClosed = false;   // the media player was closed with the box ticked: "Пуск!" opens it again
    bool m_sessionEnding = false; // sessionEnd ran: errors are not shown in boxes
    bool m_closing = false;       // closed or the session ends: the saves at destruction follow
    QStringList m_saidWhileClosing; // errors shown since, each said once

    std::shared_ptr<PlayerView> m_playerView; // tfmmain_player.cpp
    std::shared_ptr<void> m_soundLink;        // tfmmain_sound.cpp: unhooks reports and the interval field at destruction
    std::unique_ptr<TfmHelp> m_helpWindow;
};
