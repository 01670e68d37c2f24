#pragma once

// Songs in the main window: importing a chord sheet, timing a sequence by
// presses along its music, exporting a sequence as a ChordPro sheet.
//
//   "Импорт песни…"          open dialog → (a file of several songs: which one?) →
//                            importSheetFile with the naming of "Названия нот при
//                            импорте" → report box → "Сохранить как"
//                            (.ply beside the sheet) → player mode with it opened
//   "Записать по нажатиям…"  player mode; the open sequence read whole; the sound
//                            companion lists the sequence's MP3 and plays it from
//                            the start; TapRecorder notes the start
//        press ("Пуск!", Space, PageDown, Right) → tapPress: the next chord drawn
//        press after the last chord, "Стоп" or Esc → tapStop: the companion
//        stops; the presses snapped to the recording's beats (snapPresses,
//        wired by the window to the listening part); tapTiming →
//        "Сохранить как" (the sequence's own path, which is the MP3's name
//        with "ply") → the saved sequence opened
//   "Экспорт в ChordPro…"    the open sequence → exportChordPro → "Сохранить как"
//
// The chord library is read from the start-up folder. While a recording runs,
// an event filter on the application takes the presses, so the player's own
// handlers of "Пуск!" and "Стоп" do not run; the player is halted when the
// recording starts, so neither its timers nor the music's reports bring a
// chord meanwhile.

#include <QObject>

#include <functional>
#include <memory>

class Dialogs;
class MenuItem;
class PlayerPart;
class QMenu;
class QWidget;
class SoundCompanion;
class TapRecorder;
class TimerFactory;
class WindowHost;

class SongsPart final : public QObject {
public:
    SongsPart(QWidget *window, WindowHost &host, Dialogs &dialogs, TimerFactory &timers, SoundCompanion &sound,
              PlayerPart &player);
    ~SongsPart() override;
    SongsPart(const SongsPart &) = delete;
    SongsPart &operator=(const SongsPart &) = delete;

    // The items and the naming submenu into the file menu.
    void addMenuItems(QMenu *file);

    MenuItem *miImport = nullptr;
    MenuItem *miTap = nullptr;
    MenuItem *miExport = nullptr;
    // "Названия нот при импорте": guessed from the sheet, English or German.
    MenuItem *miNamingGuess = nullptr;
    MenuItem *miNamingEnglish = nullptr;
    MenuItem *miNamingGerman = nullptr;

    void miImportClick(); // a chord sheet into a sequence, saved and opened
    void miTapClick();    // plays the music and records a press at each chord change
    void tapPress();      // a press while recording: the next chord, or the end after the last
    void tapStop();       // ends a recording: the timing worked out and offered for saving
    [[nodiscard]] bool tapRecording() const;
    void miExportClick(); // the open sequence as a ChordPro sheet

    // Moves the presses of a finished recording to the music's beats.
    std::function<void(TapRecorder &)> snapPresses;

private:
    struct Tap;

    QWidget *m_window;
    WindowHost &m_host;
    Dialogs &m_dialogs;
    SoundCompanion &m_sound;
    PlayerPart &m_player;
    std::unique_ptr<Tap> m_tap;
};
