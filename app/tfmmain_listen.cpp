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
//        third of a beat (snapTapPresses, called from tapStop)
//
// A cancelled run, and any fault, write nothing; faults reach the window's
// error handler as the other menu items' do.

#include "tfmmain.h"

#include "apperror.h"
#include "controls.h"
#include "dialogs.h"
#include "listenwork.h"
#include "mpvcompanion.h"
#include "sequence.h"
#include "songcommands.h"
#include "taprecorder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>

#include <cmath>

namespace {

const QString kRecordingFilter =
    QStringLiteral("Звукозаписи (*.mp3 *.ogg *.flac *.wav *.m4a);;Все файлы (*)");

QByteArray readSequenceFile(const QString &path)
{
    QFile f(path);
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly))
        throw cannotOpenFile(path);
    return f.readAll();
}

} // namespace

void TfmMain::buildListenMenu(QMenu *file)
{
    miRecognize = new MenuItem(this, QStringLiteral("Распознать аккорды по записи…"));
    miRecognize->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    miAlign = new MenuItem(this, QStringLiteral("Подогнать под запись"));
    miAlign->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    miSnap = new MenuItem(this, QStringLiteral("Привязывать нажатия к долям записи"));
    miSnap->setCheckable(true);
    miSnap->setChecked(true);
    file->addAction(miRecognize);
    file->addAction(miAlign);
    file->addAction(miSnap);
    miRecognize->OnClick = [this] { miRecognizeClick(); };
    miAlign->OnClick = [this] { miAlignClick(); };
    if (!listenWork)
        listenWork = std::make_shared<ThreadListenWork>(this);
}

// Saves beside the recording under the song's name, asking before it replaces a file.
bool TfmMain::saveListened(const QString &target, const QByteArray &bytes)
{
    if (QFileInfo::exists(target)
        && !dialogs.confirm(QStringLiteral("Файл %1 уже есть. Заменить его?").arg(QDir::toNativeSeparators(target))))
        return false;
    writeWholeFile(target, bytes);
    // The new file is the one player mode opens: entering the mode opens no
    // other sequence first (a stored one that is gone would show its box).
    FPlay = target;
    fplayTaken = true;
    if (miPlayer->isChecked())
        OpenSequence();
    else
        miPlayerClick();
    return true;
}

void TfmMain::miRecognizeClick()
{
    const std::optional<QString> chosen = dialogs.openFile(homeDir, kRecordingFilter, QStringLiteral("mp3"));
    if (!QDir::setCurrent(homeDir))
        throw AppError(QStringLiteral("Cannot change to folder %1").arg(homeDir));
    if (!chosen)
        return;
    const SongLibrary library = loadSongLibrary(homeDir);
    const QString path = *chosen;
    PlySequence seq;
    try {
        listenWork->run(QStringLiteral("Распознаю аккорды: %1").arg(QFileInfo(path).fileName()),
                        [&](const ListenProgress &progress) {
                            seq = recognizeRecording(path, library.shortNames, progress).sequence;
                        });
    } catch (const ListenCancelled &) {
        return; // nothing is written
    }
    const QFileInfo info(path);
    saveListened(info.dir().filePath(info.completeBaseName() + QStringLiteral(".ply")), writePly(seq));
}

void TfmMain::miAlignClick()
{
    if (!miPlayer->isChecked())
        miPlayerClick();
    const QString sequencePath = FPlay;
    const PlySequence untimed = readPly(readSequenceFile(sequencePath));
    const QString recording = companionRecording(sequencePath);
    if (!QFileInfo(recording).isFile())
        throw AppError(QStringLiteral("Нет записи к последовательности: ни %1, ни того же имени с .ogg, .flac, "
                                      ".wav или .m4a")
                           .arg(QDir::toNativeSeparators(recording)));
    const SongLibrary library = loadSongLibrary(homeDir);
    PlySequence seq;
    try {
        listenWork->run(QStringLiteral("Подгоняю под запись: %1").arg(QFileInfo(recording).fileName()),
                        [&](const ListenProgress &progress) {
                            seq = alignRecording(recording, untimed, library.shortNames, progress).sequence;
                        });
    } catch (const ListenCancelled &) {
        return;
    }
    saveListened(sequencePath, writePly(seq));
}

void TfmMain::snapTapPresses(TapRecorder &recorder)
{
    if (!miSnap || !miSnap->isChecked() || recorder.presses() == 0)
        return;
    const QString recording = companionRecording(FPlay);
    if (!QFileInfo(recording).isFile())
        return; // no recording, no beats: the presses stay as they were
    BeatGrid grid;
    try {
        listenWork->run(QStringLiteral("Ищу доли в записи: %1").arg(QFileInfo(recording).fileName()),
                        [&](const ListenProgress &progress) { grid = listening::beatsOfFile(recording, progress); });
    } catch (const ListenCancelled &) {
        return; // the presses stay as they were
    }
    if (grid.period <= 0)
        return;
    std::vector<long long> beats;
    for (double t : grid.beats)
        beats.push_back(std::llround(t * 1000.0));
    recorder.snapPresses(beats, std::llround(grid.period * 1000.0));
}
