/*
 * Adds the recognize, align and snap items to the file menu and runs them. Each long step goes
 * through listenWork, which runs it off the window's thread behind a progress dialog; a cancel
 * arrives as ListenCancelled, which these methods swallow before anything is written. Results are
 * written as .ply bytes by saveListened, which asks before replacing a file and then hands the
 * path to the player. Snapping reads the recording's beats and moves the tap recorder's presses
 * onto them, in milliseconds.
 */
#include "listenpart.h"

#include "apperror.h"
#include "controls.h"
#include "dialogs.h"
#include "formstorage.h"
#include "listenwork.h"
#include "mpvcompanion.h"
#include "playerpart.h"
#include "safesave.h"
#include "sequence.h"
#include "songcommands.h"
#include "songlibrary.h"
#include "taprecorder.h"
#include "windowhost.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>

#include <cmath>

namespace {

const QString kRecordingFilter =
    QStringLiteral("Звукозаписи (*.mp3 *.ogg *.flac *.wav *.m4a);;Все файлы (*)");
const QString kSnapTaps = QStringLiteral("SnapTaps");

} // namespace

ListenPart::ListenPart(QWidget *window, WindowHost &host, Dialogs &dialogs, PlayerPart &player)
    : listenWork(std::make_shared<ThreadListenWork>(window)), m_host(host), m_dialogs(dialogs), m_player(player),
      m_window(window)
{
}

ListenPart::~ListenPart() = default;

void ListenPart::addMenuItems(QMenu *file)
{
    // miSnap starts checked; restore may turn it off. snapTapPresses tests miSnap for null, so it
    // does nothing if this method has not run.
    miRecognize = new MenuItem(m_window, QStringLiteral("Распознать аккорды по записи…"));
    miRecognize->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    miAlign = new MenuItem(m_window, QStringLiteral("Подогнать под запись"));
    miAlign->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    miSnap = new MenuItem(m_window, QStringLiteral("Привязывать нажатия к долям записи"));
    miSnap->setCheckable(true);
    miSnap->setChecked(true);
    file->addAction(miRecognize);
    file->addAction(miAlign);
    file->addAction(miSnap);
    miRecognize->OnClick = [this] { miRecognizeClick(); };
    miAlign->OnClick = [this] { miAlignClick(); };
}

// Saves beside the recording under the song's name, asking before it replaces a file.
bool ListenPart::saveListened(const QString &target, const QByteArray &bytes)
{
    // Returns false when the user declines to replace, leaving the file and the player as they
    // were; otherwise writes first and only then opens the path in the player.
    if (QFileInfo::exists(target)
        && !m_dialogs.confirm(
            QStringLiteral("Файл %1 уже есть. Заменить его?").arg(QDir::toNativeSeparators(target))))
        return false;
    writeWholeFile(target, bytes);
    m_player.useSequence(target);
    return true;
}

void ListenPart::miRecognizeClick()
{
    const QString home = m_host.startFolder();
    const std::optional<QString> chosen = m_dialogs.openFile(home, kRecordingFilter, QStringLiteral("mp3"));
    // The current folder is set back to the start folder whether or not a file was chosen, and
    // failing to do so throws before anything else; the library is then read from that folder.
    if (!QDir::setCurrent(home))
        throw AppError(QStringLiteral("Cannot change to folder %1").arg(home));
    if (!chosen)
        return;
    const SongLibrary library = loadSongLibrary(home);
    const QString path = *chosen;
    PlySequence seq;
    try {
        // The work fills seq by reference; run returns normally only once the work is done, so seq
        // is complete here.
        listenWork->run(QStringLiteral("Распознаю аккорды: %1").arg(QFileInfo(path).fileName()),
                        [&](const ListenProgress &progress) {
                            seq = recognizeRecording(path, library.shortNames, progress).sequence;
                        });
    } catch (const ListenCancelled &) {
        return; // nothing is written
    }
    const QFileInfo info(path);
    // Example: /music/song.mp3 is saved as /music/song.ply; completeBaseName keeps inner dots, so
    // a.b.mp3 gives a.b.ply. Whether the user agreed to replace is not used further.
    saveListened(info.dir().filePath(info.completeBaseName() + QStringLiteral(".ply")), writePly(seq));
}

void ListenPart::miAlignClick()
{
    // Align works on the player's open sequence, so player mode is entered first and FPlay is read
    // after the switch.
    if (!m_host.playerMode())
        m_host.enterPlayerMode();
    const QString sequencePath = m_player.FPlay;
    const PlySequence untimed = readPly(readWholeFile(sequencePath));
    const QString recording = companionRecording(sequencePath);
    // Checked before the slow work starts, so a missing recording fails at once with the path
    // companionRecording returned.
    if (!QFileInfo(recording).isFile())
        throw AppError(QStringLiteral("Нет записи к последовательности: ни %1, ни того же имени с .ogg, .flac, "
                                      ".wav или .m4a")
                           .arg(QDir::toNativeSeparators(recording)));
    const SongLibrary library = loadSongLibrary(m_host.startFolder());
    PlySequence seq;
    try {
        listenWork->run(QStringLiteral("Подгоняю под запись: %1").arg(QFileInfo(recording).fileName()),
                        [&](const ListenProgress &progress) {
                            seq = alignRecording(recording, untimed, library.shortNames, progress).sequence;
                        });
    } catch (const ListenCancelled &) {
        return;
    }
    // The fitted sequence goes over the file it was read from, after the same replace question.
    saveListened(sequencePath, writePly(seq));
}

void ListenPart::snapTapPresses(TapRecorder &recorder)
{
    // Nothing to do when snapping is off, the menu was never made, or no key was pressed.
    if (!miSnap || !miSnap->isChecked() || recorder.presses() == 0)
        return;
    const QString recording = companionRecording(m_player.FPlay);
    if (!QFileInfo(recording).isFile())
        return; // no recording, no beats: the presses stay as they were
    BeatGrid grid;
    try {
        listenWork->run(QStringLiteral("Ищу доли в записи: %1").arg(QFileInfo(recording).fileName()),
                        [&](const ListenProgress &progress) { grid = listening::beatsOfFile(recording, progress); });
    } catch (const ListenCancelled &) {
        return; // the presses stay as they were
    }
    // A grid without a positive period gives nothing to snap to; the presses stay as they were.
    if (grid.period <= 0)
        return;
    std::vector<long long> beats;
    // Beats and period go from seconds to whole milliseconds for the recorder: a beat at 2.0004 s
    // becomes 2000, a period of 0.5 s becomes 500.
    for (double t : grid.beats)
        beats.push_back(std::llround(t * 1000.0));
    recorder.snapPresses(beats, std::llround(grid.period * 1000.0));
}

void ListenPart::restore(FormStorage &store)
{
    // A missing key reads as 1, so snapping stays on unless the file turned it off.
    miSnap->setChecked(store.ReadIntValue(kSnapTaps, 1) != 0);
}

void ListenPart::save(FormStorage &store) const
{
    // Snapping is on unless the file says otherwise: the key is written
    // once it is turned off, so a file that never had it stays as it was.
    if (!miSnap->isChecked() || store.ReadIntValue(kSnapTaps, -1) != -1)
        store.WriteIntValue(kSnapTaps, miSnap->isChecked() ? 1 : 0);
}
