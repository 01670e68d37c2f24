/*
 * Adds three song items and a naming submenu to the File menu and runs them against the player.
 * Import and export each run within one handler: they read, ask through Dialogs, and then write,
 * so a throw before the save dialog writes nothing. Tap timing spans several calls. miTapClick
 * halts the player, starts the music and the recorder, and installs Tap as an event filter on the
 * application. The filter turns presses into tapPress calls. tapStop removes the filter, works out
 * the timing and saves the result. Tap keeps the state between those calls.
 */
#include "songspart.h"

#include "apperror.h"
#include "chordproexport.h"
#include "chordsymbol.h"
#include "controls.h"
#include "dialogs.h"
#include "guitar.h"
#include "playerpart.h"
#include "plywriter.h"
#include "safesave.h"
#include "sequenceplayer.h"
#include "sheetimport.h"
#include "songlibrary.h"
#include "songcommands.h"
#include "songwords.h"
#include "soundcompanion.h"
#include "taprecorder.h"
#include "windowhost.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>

namespace {

const QString kSheetFilter =
    QStringLiteral("Тексты с аккордами (*.cho *.chopro *.chordpro *.pro *.txt);;Все файлы (*)");
const QString kPlyFilter = QStringLiteral("Файлы последовательностей аккордов (*.ply);;Все файлы (*)");
const QString kChordProFilter = QStringLiteral("ChordPro (*.cho);;Все файлы (*)");
constexpr int ReportLinesShown = 25;

// Keeps the folder and the complete base name and swaps the last suffix: "/a/song.v2.txt" with
// "ply" gives "/a/song.v2.ply".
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
struct SongsPart::Tap : public QObject {
    Tap(SongsPart &part, const TimerFactory &clock) : p(part), recorder(clock) {}

    // The owning part; the filter reaches its host, its player buttons and its tap handlers
    // through it.
    SongsPart &p;
    TapRecorder recorder;
    // The sequence as read when the recording starts; its chord count limits how many presses are
    // recorded.
    PlySequence untimed;
    QString title;

    // The filter is installed on the application, so it sees events for every object. It passes
    // everything through unless the recorder is running.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!recorder.running())
            return false;
        switch (event->type()) {
        case QEvent::KeyPress: {
            const auto *key = static_cast<QKeyEvent *>(event);
            // Held keys repeat, and the repeats are swallowed, so holding Space counts as one
            // press rather than a run of them.
            if (key->isAutoRepeat())
                return isTapKey(key->key()) || key->key() == Qt::Key_Escape;
            if (isTapKey(key->key())) {
                // guarded turns an error from tapPress into a message box, so the exception does
                // not leave the event filter.
                p.m_host.guarded([this] { p.tapPress(); });
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                p.m_host.guarded([this] { p.tapStop(); });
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
            // Accepting ShortcutOverride makes Qt deliver the key as a KeyPress, which the case
            // above then takes.
            event->accept();
            return true;
        }
        case QEvent::KeyRelease: {
            const auto *key = static_cast<QKeyEvent *>(event);
            // The releases of these keys are swallowed as well, so no widget sees a release
            // without the press that went before it.
            return isTapKey(key->key()) || key->key() == Qt::Key_Escape;
        }
        // Presses and double-clicks on btPlay and btStop are swallowed, so the buttons' own click
        // handling never starts; the action comes on the release.
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            return watched == p.m_player.btPlay || watched == p.m_player.btStop;
        case QEvent::MouseButtonRelease:
            // Releasing btPlay counts as a tap press, and releasing btStop ends the recording.
            if (watched == p.m_player.btPlay) {
                p.m_host.guarded([this] { p.tapPress(); });
                return true;
            }
            if (watched == p.m_player.btStop) {
                p.m_host.guarded([this] { p.tapStop(); });
                return true;
            }
            return false;
        default:
            return false;
        }
    }

    // Must be switched off at each end of a recording; tapStop does this straight after it stops
    // the recorder.
    void listen(bool on)
    {
        if (on)
            QCoreApplication::instance()->installEventFilter(this);
        else
            QCoreApplication::instance()->removeEventFilter(this);
    }
};

// The recorder is built with the timer factory and takes its times from it.
SongsPart::SongsPart(QWidget *window, WindowHost &host, Dialogs &dialogs, TimerFactory &timers,
                     SoundCompanion &sound, PlayerPart &player)
    : m_window(window), m_host(host), m_dialogs(dialogs), m_sound(sound), m_player(player),
      m_tap(std::make_unique<Tap>(*this, timers))
{
}

SongsPart::~SongsPart() = default;

void SongsPart::addMenuItems(QMenu *file)
{
    miImport = new MenuItem(m_window, QStringLiteral("Импорт песни с аккордами…"));
    miImport->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    miTap = new MenuItem(m_window, QStringLiteral("Записать по нажатиям…"));
    miTap->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    miExport = new MenuItem(m_window, QStringLiteral("Экспорт в ChordPro…"));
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
    // With Guess checked and neither of the others, options.naming keeps the default of
    // SheetOptions.
    miNamingGuess->assignChecked(true);
    miImport->OnClick = [this] { miImportClick(); };
    miTap->OnClick = [this] { miTapClick(); };
    miExport->OnClick = [this] { miExportClick(); };
}

// ================================================================== import

void SongsPart::miImportClick()
{
    const QString home = m_host.startFolder();
    const std::optional<QString> chosen = m_dialogs.openFile(home, kSheetFilter, QStringLiteral("cho"));
    // The working directory goes back to the start folder after the dialog, whether or not a file
    // was chosen; if that fails, the handler ends with an error.
    if (!QDir::setCurrent(home))
        throw AppError(QStringLiteral("Cannot change to folder %1").arg(home));
    if (!chosen)
        return;
    const SongLibrary library = loadSongLibrary(home);
    const QByteArray sheetBytes = readWholeFile(*chosen);
    SheetOptions options;
    // German is tested last, so it overrides English if both are checked.
    if (miNamingEnglish->isChecked())
        options.naming = NoteNaming::English;
    if (miNamingGerman->isChecked())
        options.naming = NoteNaming::German;
    // A file of several songs: the user picks one.
    const QStringList songs = sheetSongTitles(sheetBytes);
    // One song, or none, skips the question and leaves options.song at its default.
    if (songs.size() > 1) {
        QStringList items;
        for (qsizetype k = 0; k < songs.size(); ++k)
            items.append(QStringLiteral("%1. %2").arg(k + 1).arg(songs[k].isEmpty() ? QStringLiteral("без названия")
                                                                                     : songs[k]));
        const std::optional<int> song =
            m_dialogs.chooseItem(QStringLiteral("В файле несколько песен. Какую импортировать?"), items);
        if (!song)
            return;
        // The items are numbered from 1 and the chosen index is shifted by one: picking the first
        // item, index 0, gives song 1.
        options.song = *song + 1;
    }
    // A fault names its line and ends the handler: nothing is written.
    const SheetImport sheet = importSheetFile(sheetBytes, *chosen, ChordMapper(library.shortNames), options);
    // The result is thrown away; this call only makes a sequence that cannot be written fail
    // before the report box and the save dialog.
    writePly(sheet.sequence); // a sequence the file cannot hold fails before any question

    QStringList shown = sheet.report.mid(0, ReportLinesShown);
    if (sheet.report.size() > ReportLinesShown)
        shown.insert(shown.size() - 1, QStringLiteral("… ещё строк: %1").arg(sheet.report.size() - ReportLinesShown));
    m_dialogs.message(QStringLiteral("Аккорды песни «%1»:\n").arg(QFileInfo(*chosen).fileName()) +
                      shown.join(QLatin1Char('\n')));

    const std::optional<QString> target = m_dialogs.saveFile(withSuffix(*chosen, QStringLiteral("ply")), kPlyFilter,
                                                             QStringLiteral("ply"));
    if (!target)
        return;
    // The words file beside it never replaces the sheet itself, and another
    // file only when the user says so.
    const QString wordsPath = wordsPathFor(*target);
    // A file that does not exist has an empty canonical path, so a words path not yet on disk
    // never counts as the sheet.
    const bool overSheet = QFileInfo(wordsPath).canonicalFilePath() == QFileInfo(*chosen).canonicalFilePath();
    // The question is asked only when the sheet has words, the path is not the sheet, and a file
    // already exists there, because && and || stop in that order.
    const bool withWords = sheet.words && !overSheet &&
                           (!QFileInfo::exists(wordsPath) ||
                            m_dialogs.confirm(QStringLiteral("Файл слов «%1» уже есть. Заменить его?")
                                                  .arg(QFileInfo(wordsPath).fileName())));
    saveImportedSong(*target, sheet, withWords, QFileInfo(*chosen).completeBaseName());
    m_player.useSequence(*target);
}

// ================================================================== tap to time

bool SongsPart::tapRecording() const
{
    return m_tap->recorder.running();
}

void SongsPart::miTapClick()
{
    // A second click while a recording runs does nothing.
    if (tapRecording())
        return;
    // The recording reads m_player.FPlay, the player's open sequence, so the window is put into
    // player mode first.
    if (!m_host.playerMode())
        m_host.enterPlayerMode();
    Tap &tap = *m_tap;
    tap.untimed = readPlyFile(m_player.FPlay);
    tap.title = QFileInfo(m_player.FPlay).completeBaseName();

    // The player's chain stands still while the presses are taken.
    m_player.player().halt();
    m_host.clearBoard();

    // The companion lists the sequence's own MP3 and plays it from its start.
    if (m_player.cbSound->isChecked())
        m_player.cbSoundClick();
    else
        m_player.cbSound->assignChecked(true);
    // Whichever branch made the companion list the MP3, rewind and then play start the music from
    // its beginning.
    m_sound.rewind();
    m_sound.play();
    tap.recorder.start();
    tap.listen(true);
}

void SongsPart::tapPress()
{
    if (!tapRecording())
        return;
    Tap &tap = *m_tap;
    // The number of presses so far is also the index of the next chord: after 0 presses, chord 0
    // is shown.
    const auto shown = static_cast<std::size_t>(tap.recorder.presses());
    // With 8 chords, the ninth press stops the recording instead of being recorded.
    if (shown >= tap.untimed.chords.size()) {
        tapStop(); // the press after the last chord ends it
        return;
    }
    tap.recorder.press();
    const PlyChord &c = tap.untimed.chords[shown];
    // The PLY chord's letter, accidental, type and variant are turned into the board's ChordLine
    // so the host can draw it.
    m_host.showSequenceChord(
        ChordLine{guitar::semitonesOf(c.letter), c.accidental, guitar::typeRecord(c.type), c.variant});
}

void SongsPart::tapStop()
{
    if (!tapRecording())
        return;
    Tap &tap = *m_tap;
    tap.recorder.stop();
    // The filter is removed at once, so from here on keys and buttons reach the player again, even
    // if the code below returns early.
    tap.listen(false);
    m_sound.rewind();
    // With no presses there is nothing to time; the message ends the recording and nothing is
    // saved.
    if (tap.recorder.presses() == 0) {
        m_dialogs.message(QStringLiteral("Не было ни одного нажатия: записывать нечего."));
        return;
    }
    // Optional: the press times are moved to the beats only when the window has wired the
    // callback.
    if (snapPresses)
        snapPresses(tap.recorder);
    // Each chord's beat count, in sequence order, goes to tapTiming together with the press times
    // and the stop time.
    std::vector<int> beats;
    for (const PlyChord &c : tap.untimed.chords)
        beats.push_back(c.beats);
    const TapTiming timing = tapTiming(tap.recorder.pressTimes(), tap.recorder.stopTime(), beats);
    // The bytes are built before the save dialog, so a sequence that cannot be written fails
    // before the user is asked.
    const QByteArray bytes = writePly(timedSequence(tap.untimed, timing));

    // The dialog offers the player's own sequence path, so accepting it overwrites the untimed
    // sequence.
    const std::optional<QString> target = m_dialogs.saveFile(m_player.FPlay, kPlyFilter, QStringLiteral("ply"));
    if (!target)
        return;
    writeWholeFile(*target, bytes);
    // The chord lines are the same, so the words go with them; a words file
    // already at the new place is replaced only when the user says so.
    const QString wordsHere = wordsPathFor(m_player.FPlay);
    const QString wordsThere = wordsPathFor(*target);
    const bool sameWords = QFileInfo(wordsThere).canonicalFilePath() == QFileInfo(wordsHere).canonicalFilePath();
    // The words go along only when the old sequence had a words file, the new words path is a
    // different file, and either nothing is there yet or the user agrees to replace it.
    if (QFileInfo::exists(wordsHere) && !sameWords
        && (!QFileInfo::exists(wordsThere)
            || m_dialogs.confirm(QStringLiteral("Файл слов «%1» уже есть. Заменить его?")
                                     .arg(QFileInfo(wordsThere).fileName()))))
        carryWords(m_player.FPlay, *target);
    m_dialogs.message(QStringLiteral("Записано нажатий: %1 из %2. Интервал %3 мс, первый аккорд через %4 мс; "
                                     "при воспроизведении аккорды сменятся не дальше %5 мс от нажатий.")
                          .arg(tap.recorder.presses())
                          .arg(tap.untimed.chords.size())
                          .arg(timing.interval)
                          .arg(timing.firstDelay)
                          .arg(timing.maxErrorMs));
    // The saved sequence becomes the player's and is opened again, so it plays with its new
    // timing.
    m_player.FPlay = *target;
    m_player.OpenSequence();
}

// ================================================================== export

void SongsPart::miExportClick()
{
    // The open sequence is the player's.
    if (!m_host.playerMode())
        m_host.enterPlayerMode();
    // The library is read from the start folder, not from the sequence's folder.
    const SongLibrary library = loadSongLibrary(m_host.startFolder());
    QString wordsProblem;
    const QByteArray sheet = exportSong(m_player.FPlay, library, wordsProblem);
    // The export still goes ahead with chords only; the message tells why the words were left out.
    if (!wordsProblem.isEmpty())
        m_dialogs.message(wordsProblem + QStringLiteral("\nВ ChordPro записаны только аккорды."));
    const std::optional<QString> target =
        m_dialogs.saveFile(withSuffix(m_player.FPlay, QStringLiteral("cho")), kChordProFilter, QStringLiteral("cho"));
    if (!target)
        return;
    writeWholeFile(*target, sheet);
}
