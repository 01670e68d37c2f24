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
//        stops; tapTiming → "Сохранить как" (the sequence's own path, which
//        is the MP3's name with "ply") → the saved sequence opened
//   "Экспорт в ChordPro…"    the open sequence (with its words file when it fits)
//                            → exportSong → "Сохранить как"
//
// The chord library is read from the start-up folder. While a recording runs,
// an event filter on the application takes the presses, so the player's own
// handlers of "Пуск!" and "Стоп" do not run; the player is halted when the
// recording starts, so neither its timers nor the music's reports bring a
// chord meanwhile.

#include "tfmmain.h"

#include "apperror.h"
#include "chordproexport.h"
#include "chordsymbol.h"
#include "controls.h"
#include "dialogs.h"
#include "guitar.h"
#include "mpvcompanion.h"
#include "plywriter.h"
#include "sequenceplayer.h"
#include "sheetimport.h"
#include "songcommands.h"
#include "songwords.h"
#include "soundcompanion.h"
#include "taprecorder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>

namespace {

const QString kSheetFilter =
    QStringLiteral("Тексты с аккордами (*.cho *.chopro *.chordpro *.pro *.txt);;Все файлы (*)");
const QString kPlyFilter = QStringLiteral("Файлы последовательностей аккордов (*.ply);;Все файлы (*)");
const QString kChordProFilter = QStringLiteral("ChordPro (*.cho);;Все файлы (*)");
constexpr int ReportLinesShown = 25;

QByteArray readFileBytes(const QString &path)
{
    QFile f(path);
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly))
        throw cannotOpenFile(path);
    return f.readAll();
}

QString withSuffix(const QString &path, const QString &suffix)
{
    const QFileInfo info(path);
    return info.dir().filePath(info.completeBaseName() + QLatin1Char('.') + suffix);
}

bool isTapKey(int key)
{
    return key == Qt::Key_Space || key == Qt::Key_PageDown || key == Qt::Key_Right;
}

} // namespace

// The recording in progress: the presses, the sequence being timed, and the
// filter that takes the keys and the two buttons meanwhile.
struct SongTap : public QObject {
    SongTap(TfmMain &window, const TimerFactory &clock) : w(window), recorder(clock) {}

    TfmMain &w;
    TapRecorder recorder;
    PlySequence untimed;
    QString title;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!recorder.running())
            return false;
        switch (event->type()) {
        case QEvent::KeyPress: {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->isAutoRepeat())
                return isTapKey(key->key()) || key->key() == Qt::Key_Escape;
            if (isTapKey(key->key())) {
                w.guarded([this] { w.tapPress(); });
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                w.guarded([this] { w.tapStop(); });
                return true;
            }
            return false;
        }
        case QEvent::ShortcutOverride: {
            // The tap keys are the recording's, not the player's shortcuts
            // (PageDown and the Right arrow press "Пуск!" otherwise).
            const auto *key = static_cast<QKeyEvent *>(event);
            if (!isTapKey(key->key()) && key->key() != Qt::Key_Escape)
                return false;
            event->accept();
            return true;
        }
        case QEvent::KeyRelease: {
            const auto *key = static_cast<QKeyEvent *>(event);
            return isTapKey(key->key()) || key->key() == Qt::Key_Escape;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            return watched == w.btPlay || watched == w.btStop;
        case QEvent::MouseButtonRelease:
            if (watched == w.btPlay) {
                w.guarded([this] { w.tapPress(); });
                return true;
            }
            if (watched == w.btStop) {
                w.guarded([this] { w.tapStop(); });
                return true;
            }
            return false;
        default:
            return false;
        }
    }

    void listen(bool on)
    {
        if (on)
            QCoreApplication::instance()->installEventFilter(this);
        else
            QCoreApplication::instance()->removeEventFilter(this);
    }
};

void TfmMain::buildSongMenu(QMenu *file)
{
    miImport = new MenuItem(this, QStringLiteral("Импорт песни с аккордами…"));
    miImport->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    miTap = new MenuItem(this, QStringLiteral("Записать по нажатиям…"));
    miTap->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    miExport = new MenuItem(this, QStringLiteral("Экспорт в ChordPro…"));
    miExport->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    file->addAction(miImport);
    file->addAction(miTap);
    file->addAction(miExport);
    // The naming of the notes in imported sheets, for this run of the program.
    QMenu *naming = file->addMenu(QStringLiteral("Названия нот при импорте"));
    miNamingGuess = new MenuItem(naming, QStringLiteral("Угадывать по песне"), 1);
    miNamingEnglish = new MenuItem(naming, QStringLiteral("Английские: B — си, Bb — си-бемоль"), 1);
    miNamingGerman = new MenuItem(naming, QStringLiteral("Немецкие: H — си, B — си-бемоль"), 1);
    naming->addAction(miNamingGuess);
    naming->addAction(miNamingEnglish);
    naming->addAction(miNamingGerman);
    miNamingGuess->assignChecked(true);
    miImport->OnClick = [this] { miImportClick(); };
    miTap->OnClick = [this] { miTapClick(); };
    miExport->OnClick = [this] { miExportClick(); };
    songTap = std::make_shared<SongTap>(*this, timerFactory);
}

// ================================================================== import

void TfmMain::miImportClick()
{
    const std::optional<QString> chosen = dialogs.openFile(homeDir, kSheetFilter, QStringLiteral("cho"));
    if (!QDir::setCurrent(homeDir))
        throw AppError(QStringLiteral("Cannot change to folder %1").arg(homeDir));
    if (!chosen)
        return;
    const SongLibrary library = loadSongLibrary(homeDir);
    const QByteArray sheetBytes = readFileBytes(*chosen);
    SheetOptions options;
    if (miNamingEnglish->isChecked())
        options.naming = NoteNaming::English;
    if (miNamingGerman->isChecked())
        options.naming = NoteNaming::German;
    // A file of several songs: the user picks one.
    const QStringList songs = sheetSongTitles(sheetBytes);
    if (songs.size() > 1) {
        QStringList items;
        for (qsizetype k = 0; k < songs.size(); ++k)
            items.append(QStringLiteral("%1. %2").arg(k + 1).arg(songs[k].isEmpty() ? QStringLiteral("без названия")
                                                                                     : songs[k]));
        const std::optional<int> song =
            dialogs.chooseItem(QStringLiteral("В файле несколько песен. Какую импортировать?"), items);
        if (!song)
            return;
        options.song = *song + 1;
    }
    // A fault names its line and ends the handler: nothing is written.
    const SheetImport sheet = importSheetFile(sheetBytes, *chosen, ChordMapper(library.shortNames), options);
    writePly(sheet.sequence); // a sequence the file cannot hold fails before any question

    QStringList shown = sheet.report.mid(0, ReportLinesShown);
    if (sheet.report.size() > ReportLinesShown)
        shown.insert(shown.size() - 1, QStringLiteral("… ещё строк: %1").arg(sheet.report.size() - ReportLinesShown));
    dialogs.message(QStringLiteral("Аккорды песни «%1»:\n").arg(QFileInfo(*chosen).fileName()) +
                    shown.join(QLatin1Char('\n')));

    const std::optional<QString> target = dialogs.saveFile(withSuffix(*chosen, QStringLiteral("ply")), kPlyFilter,
                                                           QStringLiteral("ply"));
    if (!target)
        return;
    // The words file beside it never replaces the sheet itself, and another
    // file only when the user says so.
    const QString wordsPath = wordsPathFor(*target);
    const bool overSheet = QFileInfo(wordsPath).canonicalFilePath() == QFileInfo(*chosen).canonicalFilePath();
    const bool withWords = sheet.words && !overSheet &&
                           (!QFileInfo::exists(wordsPath) ||
                            dialogs.confirm(QStringLiteral("Файл слов «%1» уже есть. Заменить его?")
                                                .arg(QFileInfo(wordsPath).fileName())));
    saveImportedSong(*target, sheet, withWords, QFileInfo(*chosen).completeBaseName());
    // The imported file is the one player mode opens: entering the mode opens
    // no other sequence first (a stored one that is gone would show its box).
    FPlay = *target;
    fplayTaken = true;
    if (miPlayer->isChecked())
        OpenSequence();
    else
        miPlayerClick();
}

// ================================================================== tap to time

bool TfmMain::tapRecording() const
{
    return songTap && songTap->recorder.running();
}

void TfmMain::miTapClick()
{
    if (tapRecording())
        return;
    if (!miPlayer->isChecked())
        miPlayerClick();
    SongTap &tap = *songTap;
    tap.untimed = readPlyFile(FPlay);
    tap.title = QFileInfo(FPlay).completeBaseName();

    // The player's chain stands still while the presses are taken.
    player->halt();
    ClearMarks();

    // The companion lists the sequence's own MP3 and plays it from its start.
    if (cbSound->isChecked())
        cbSoundClick();
    else
        cbSound->assignChecked(true);
    sound.rewind();
    sound.play();
    tap.recorder.start();
    tap.listen(true);
}

void TfmMain::tapPress()
{
    if (!tapRecording())
        return;
    SongTap &tap = *songTap;
    const auto shown = static_cast<std::size_t>(tap.recorder.presses());
    if (shown >= tap.untimed.chords.size()) {
        tapStop(); // the press after the last chord ends it
        return;
    }
    tap.recorder.press();
    const PlyChord &c = tap.untimed.chords[shown];
    showSequenceChord(ChordLine{guitar::semitonesOf(c.letter), c.accidental, guitar::typeRecord(c.type), c.variant});
}

void TfmMain::tapStop()
{
    if (!tapRecording())
        return;
    SongTap &tap = *songTap;
    tap.recorder.stop();
    tap.listen(false);
    sound.rewind();
    if (tap.recorder.presses() == 0) {
        dialogs.message(QStringLiteral("Не было ни одного нажатия: записывать нечего."));
        return;
    }
    snapTapPresses(tap.recorder);
    std::vector<int> beats;
    for (const PlyChord &c : tap.untimed.chords)
        beats.push_back(c.beats);
    const TapTiming timing = tapTiming(tap.recorder.pressTimes(), tap.recorder.stopTime(), beats);
    const QByteArray bytes = writePly(timedSequence(tap.untimed, timing));

    const std::optional<QString> target = dialogs.saveFile(FPlay, kPlyFilter, QStringLiteral("ply"));
    if (!target)
        return;
    writeWholeFile(*target, bytes);
    dialogs.message(QStringLiteral("Записано нажатий: %1 из %2. Интервал %3 мс, первый аккорд через %4 мс; "
                                   "при воспроизведении аккорды сменятся не дальше %5 мс от нажатий.")
                        .arg(tap.recorder.presses())
                        .arg(tap.untimed.chords.size())
                        .arg(timing.interval)
                        .arg(timing.firstDelay)
                        .arg(timing.maxErrorMs));
    FPlay = *target;
    OpenSequence();
}

// ================================================================== export

void TfmMain::miExportClick()
{
    // The open sequence is the player's.
    if (!miPlayer->isChecked())
        miPlayerClick();
    const SongLibrary library = loadSongLibrary(homeDir);
    QString wordsProblem;
    const QByteArray sheet = exportSong(FPlay, library, wordsProblem);
    if (!wordsProblem.isEmpty())
        dialogs.message(wordsProblem + QStringLiteral("\nВ ChordPro записаны только аккорды."));
    const std::optional<QString> target =
        dialogs.saveFile(withSuffix(FPlay, QStringLiteral("cho")), kChordProFilter, QStringLiteral("cho"));
    if (!target)
        return;
    writeWholeFile(*target, sheet);
}
