#pragma once

// Listening to recordings in the main window.
//
//   "Распознать аккорды по записи…"  open dialog (recordings) → off the window's
//        thread: decode → features → recognise → sequence of the library's
//        types → saved beside the recording under its name (.ply), asking
//        before it replaces a file → player mode with it opened
//   "Подогнать под запись"  the open sequence read whole, its recording found
//        as the sound companion finds it → off the thread: features → fitting
//        → saved over the sequence after asking → opened again
//   "Привязывать нажатия к долям"  (kept in sp.ini as "SnapTaps"): at the end
//        of tap to time the presses move to the recording's beats within a
//        third of a beat (snapTapPresses, which the window hands the songs part)
//
// A cancelled run, and any fault, write nothing; faults reach the window's
// error handler as the other menu items' do.

#include <QObject>

#include <memory>

class Dialogs;
class FormStorage;
class ListenWork;
class MenuItem;
class PlayerPart;
class QByteArray;
class QMenu;
class QString;
class QWidget;
class TapRecorder;
class WindowHost;

class ListenPart final : public QObject {
public:
    ListenPart(QWidget *window, WindowHost &host, Dialogs &dialogs, PlayerPart &player);
    ~ListenPart() override;
    ListenPart(const ListenPart &) = delete;
    ListenPart &operator=(const ListenPart &) = delete;

    void addMenuItems(QMenu *file);

    MenuItem *miRecognize = nullptr;
    MenuItem *miAlign = nullptr;
    MenuItem *miSnap = nullptr;
    // The long work's seam: the window's is a ThreadListenWork; the tests put in their own.
    std::shared_ptr<ListenWork> listenWork;

    void miRecognizeClick(); // a recording's chords and beats into a sequence, saved and opened
    void miAlignClick();     // the open sequence fitted to its recording, saved and opened
    void snapTapPresses(TapRecorder &recorder); // at the end of tap to time, when snapping is on

    void restore(FormStorage &store);
    void save(FormStorage &store) const;

private:
    bool saveListened(const QString &target, const QByteArray &bytes);

    WindowHost &m_host;
    Dialogs &m_dialogs;
    PlayerPart &m_player;
    QWidget *m_window;
};
