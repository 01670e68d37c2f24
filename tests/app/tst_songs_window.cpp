// The songs' menu items on the real main window: import a sheet, time it by
// presses along the music on the virtual clock, export it as ChordPro.

#include "controls.h"
#include "marksgrid.h"
#include "playerpart.h"
#include "sequence.h"
#include "sequenceplayer.h"
#include "songspart.h"
#include "soundcompanion.h"
#include "testsupport.h"
#include "tfmmain.h"
#include "wordspart.h"
#include "timer.h"
#include "virtualclock.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

namespace {

QByteArray crlf(const char *text)
{
    return QByteArray(text).replace("\n", "\r\n");
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The main window on the bundled chord library, with a sheet to import.
struct Songs {
    Songs()
    {
        for (const char *name : {"01.crd", "cnamshrt.crd", "cnamlong.crd"}) {
            const QString n = QString::fromLatin1(name);
            f.data.write(n, fileBytes(QStringLiteral(VIRSALON_DATA_DIR "/") + n));
        }
        f.data.write(QStringLiteral("01.ply"), crlf("500\n0\n0\nGP0114R\n"));
        f.data.write(QStringLiteral("song.cho"),
                     "{title: Своя}\n{tempo: 120}\n{capo: 1}\n[Am]Раз [F]два\n[C]три [G/B]четыре\n");
        w = &f.shown();
    }

    // Imports song.cho and saves it as song.ply.
    void import()
    {
        f.dialogs.openAnswers.push_back(f.data.filePath(QStringLiteral("song.cho")));
        f.dialogs.saveAnswers.push_back(f.data.filePath(QStringLiteral("song.ply")));
        w->songs().miImport->trigger();
    }

    // Note, accidental and chord type on the board (the variant is the
    // pipeline's: with the capo on fret 1 an open shape steps on).
    [[nodiscard]] QString shown() const
    {
        const chords::ChordBrowser &chord = w->browser();
        return QStringLiteral("%1 %2 %3").arg(chord.shift1()).arg(chord.shift2()).arg(chord.chordLine() + 1);
    }

    WindowFixture f{false};
    TfmMain *w = nullptr;
};

// Stands in for the media player's reports of its music: from a Play on, the
// position moves with the clock; a Stop takes it back to its start and halts
// it. A report every 10 ms, as mpv's position reports come.
struct MusicReports {
    explicit MusicReports(WindowFixture &fixture) : f(fixture) {}

    void report()
    {
        const long long now = f.clock->now();
        for (; seen < f.sound.calls.size(); ++seen) {
            const QString &call = f.sound.calls.at(seen);
            if (call == QLatin1String("play") && !from)
                from = now;
            else if (call == QLatin1String("rewind"))
                from.reset();
        }
        MusicState music;
        music.answering = true;
        music.loaded = true;
        music.paused = !from;
        music.positionMs = from ? static_cast<double>(now - *from) : 0.0;
        f.sound.onMusic(music);
    }
    // Moves the clock on by ms (timer events delivered), reporting as it goes.
    void run(long long ms)
    {
        for (long long t = 0; t < ms; t += 10) {
            f.clock->advance(10);
            report();
        }
    }

    WindowFixture &f;
    qsizetype seen = 0;
    std::optional<long long> from; // clock time at which the music stood at its start
};

const QByteArray kImported = crlf("500\n0\n1\nAP0214R0000\nFP0114R0000\nCP0114R0000\nGP0114R0000\n");

} // namespace

class TestSongsWindow : public QObject {
    Q_OBJECT
private slots:
    void init() { QLocale::setDefault(QLocale::c()); }
    void menuItems();
    void importSavesAndOpensTheSequence();
    void importOpensOnlyTheImportedSequence();
    void badSheetWritesNothing();
    void tapToTimeWithKeysAndButton();
    void stopEndsEarlyAndKeepsTheRest();
    void tappedSequenceKeepsItsWords();
    void playerButtonsAreTheRecordersMeanwhile();
    void musicReportsBringNoChordWhileRecording_data();
    void musicReportsBringNoChordWhileRecording();
    void exportWritesTheOpenSequence();
    void fullDiskKeepsTheFileAndSaysSo_data();
    void fullDiskKeepsTheFileAndSaysSo();
    void namingMenuAndTheChoiceOfASong();
};

void TestSongsWindow::menuItems()
{
    Songs s;
    QCOMPARE(s.w->songs().miImport->text(), QStringLiteral("Импорт песни с аккордами…"));
    QCOMPARE(s.w->songs().miTap->text(), QStringLiteral("Записать по нажатиям…"));
    QCOMPARE(s.w->songs().miExport->text(), QStringLiteral("Экспорт в ChordPro…"));
    QCOMPARE(s.w->songs().miImport->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_I));
    QCOMPARE(s.w->songs().miTap->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
    QCOMPARE(s.w->songs().miExport->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
    // In the "Файл" menu, after "Открыть" and before "Выход".
    QList<QAction *> file;
    for (QObject *o : s.w->playerPart().miOpen->associatedObjects()) {
        if (auto *menu = qobject_cast<QMenu *>(o))
            file = menu->actions();
    }
    const qsizetype open = file.indexOf(s.w->playerPart().miOpen);
    QVERIFY(open >= 0);
    QCOMPARE(file.mid(open + 1, 3), (QList<QAction *>{s.w->songs().miImport, s.w->songs().miTap, s.w->songs().miExport}));
    QVERIFY(file.indexOf(s.w->ui.miExit) > open + 3);
}

void TestSongsWindow::importSavesAndOpensTheSequence()
{
    Songs s;
    s.import();
    QCOMPARE(fileBytes(s.f.data.filePath(QStringLiteral("song.ply"))), kImported);
    QVERIFY(s.w->ui.miPlayer->isChecked());
    QCOMPARE(s.w->playerPart().FPlay, s.f.data.filePath(QStringLiteral("song.ply")));
    QCOMPARE(s.w->browser().cap(), 1); // the header was read: the capo of the sheet
    const QStringList expected = {
        QStringLiteral("open: ") + s.f.data.path() +
            QStringLiteral(" | Тексты с аккордами (*.cho *.chopro *.chordpro *.pro *.txt);;Все файлы (*)"),
        QStringLiteral("message: Аккорды песни «song.cho»:\n"
                       "строка 4: Am → A m (тип 2)\n"
                       "строка 4: F → F maj (тип 1)\n"
                       "строка 5: C → C maj (тип 1)\n"
                       "строка 5: G/B → G maj (тип 1): бас B не показывается\n"
                       "формат: ChordPro\n"
                       "названия нот английские: B — си, Bb — си-бемоль\n"
                       "аккордов: 4, строк последовательности: 4, интервал 500 мс, каподастр 1"),
        QStringLiteral("save: ") + s.f.data.filePath(QStringLiteral("song.ply")) +
            QStringLiteral(" | Файлы последовательностей аккордов (*.ply);;Все файлы (*)"),
    };
    QCOMPARE(s.f.dialogs.log.mid(0, 3), expected);
}

void TestSongsWindow::importOpensOnlyTheImportedSequence()
{
    // From identify mode, with the stored sequence gone: player mode opens
    // the imported file and says nothing of the other.
    Songs s;
    QVERIFY(!s.w->ui.miPlayer->isChecked());
    QVERIFY(QFile::remove(s.f.data.filePath(QStringLiteral("01.ply"))));
    s.import();
    QVERIFY(s.w->ui.miPlayer->isChecked());
    QCOMPARE(s.w->playerPart().FPlay, s.f.data.filePath(QStringLiteral("song.ply")));
    QCOMPARE(s.f.dialogs.log.size(), 3); // open, the report, save: no box after it
    QCOMPARE(s.w->browser().cap(), 1);
}

void TestSongsWindow::badSheetWritesNothing()
{
    Songs s;
    s.f.data.write(QStringLiteral("bad.cho"), "[Am]раз\n[Hm]два [Ля]три\n");
    s.f.dialogs.openAnswers.push_back(s.f.data.filePath(QStringLiteral("bad.cho")));
    s.f.dialogs.saveAnswers.push_back(s.f.data.filePath(QStringLiteral("bad.ply")));
    s.w->songs().miImport->trigger();
    QVERIFY(!QFile::exists(s.f.data.filePath(QStringLiteral("bad.ply"))));
    QCOMPARE(s.f.dialogs.log.size(), 2);
    QVERIFY2(s.f.dialogs.log[1].startsWith(QStringLiteral("error: Строка 2: «Ля» — не аккорд")),
             qPrintable(s.f.dialogs.log[1]));
    QCOMPARE(s.f.dialogs.saveAnswers.size(), std::size_t(1)); // never asked where to save
}

void TestSongsWindow::tapToTimeWithKeysAndButton()
{
    Songs s;
    s.import();
    s.f.dialogs.log.clear();
    s.f.sound.calls.clear();
    s.w->songs().miTap->trigger();
    QVERIFY(s.w->songs().tapRecording());
    const QString mp3 = s.f.data.filePath(QStringLiteral("song.mp3"));
    QCOMPARE(s.f.sound.calls, (QStringList{QStringLiteral("open ") + mp3, QStringLiteral("rewind"),
                                           QStringLiteral("play")}));

    // Each press shows the next chord at once.
    s.f.clock->advance(777);
    QTest::keyClick(s.w, Qt::Key_Space);
    QCOMPARE(s.shown(), QStringLiteral("9 0 2"));
    s.f.clock->advance(2010);
    QTest::keyClick(s.w, Qt::Key_PageDown);
    QCOMPARE(s.shown(), QStringLiteral("5 0 1"));
    s.f.clock->advance(1980);
    QTest::mouseClick(s.w->playerPart().btPlay, Qt::LeftButton);
    QCOMPARE(s.shown(), QStringLiteral("0 0 1"));
    s.f.clock->advance(2010);
    QTest::keyClick(s.w, Qt::Key_Right);
    QCOMPARE(s.shown(), QStringLiteral("7 0 1"));
    QCOMPARE(s.w->playerPart().btPlay->text(), QStringLiteral("Пуск!")); // no count-in started

    // The press after the last chord ends it and offers to save over the
    // sequence, beside its MP3.
    s.f.dialogs.saveAnswers.push_back(s.f.data.filePath(QStringLiteral("song.ply")));
    s.f.clock->advance(2000);
    QTest::keyClick(s.w, Qt::Key_Space);
    QVERIFY(!s.w->songs().tapRecording());
    QCOMPARE(s.f.sound.calls.last(), QStringLiteral("rewind"));
    QCOMPARE(s.f.dialogs.log.first(), QStringLiteral("save: ") + s.f.data.filePath(QStringLiteral("song.ply")) +
                                          QStringLiteral(" | Файлы последовательностей аккордов (*.ply);;Все файлы (*)"));
    const QByteArray saved = fileBytes(s.f.data.filePath(QStringLiteral("song.ply")));
    QCOMPARE(saved, crlf("495\n777\n1\nAP0214R0030\nFP0114R0000\nCP0114R0030\nGP0114R0020\n"));
    QCOMPARE(s.f.dialogs.log.last(),
             QStringLiteral("message: Записано нажатий: 4 из 4. Интервал 495 мс, первый аккорд через 777 мс; "
                            "при воспроизведении аккорды сменятся не дальше 0 мс от нажатий."));
    // The saved sequence is the open one again.
    QCOMPARE(s.w->player().interval(), 495);
    QCOMPARE(s.w->player().firstDelay(), 777);
}

void TestSongsWindow::stopEndsEarlyAndKeepsTheRest()
{
    Songs s;
    s.import();
    s.w->songs().miTap->trigger();
    s.f.clock->advance(1000);
    QTest::keyClick(s.w, Qt::Key_Space);
    s.f.clock->advance(2000);
    QTest::keyClick(s.w, Qt::Key_Space);
    s.f.clock->advance(2000);
    s.f.dialogs.saveAnswers.push_back(s.f.data.filePath(QStringLiteral("short.ply")));
    QTest::mouseClick(s.w->playerPart().btStop, Qt::LeftButton);
    QVERIFY(!s.w->songs().tapRecording());
    // Two chords timed, the two not reached keep their four beats.
    QCOMPARE(fileBytes(s.f.data.filePath(QStringLiteral("short.ply"))),
             crlf("500\n1000\n1\nAP0214R0000\nFP0114R0000\nCP0114R0000\nGP0114R0000\n"));
    QCOMPARE(s.w->playerPart().FPlay, s.f.data.filePath(QStringLiteral("short.ply")));
}

void TestSongsWindow::tappedSequenceKeepsItsWords()
{
    Songs s;
    // A sheet under another name than the sequence: its words are written beside the sequence.
    s.f.data.write(QStringLiteral("lied.cho"), fileBytes(s.f.data.filePath(QStringLiteral("song.cho"))));
    s.f.dialogs.openAnswers.push_back(s.f.data.filePath(QStringLiteral("lied.cho")));
    s.f.dialogs.saveAnswers.push_back(s.f.data.filePath(QStringLiteral("neu.ply")));
    s.w->songs().miImport->trigger();
    const QByteArray words = fileBytes(s.f.data.filePath(QStringLiteral("neu.cho")));
    QVERIFY(words.contains("{x_virsalon_at: 1 2}"));
    QVERIFY(s.w->words().hasWords());

    const auto tapInto = [&](const QString &name) {
        s.w->songs().miTap->trigger();
        s.f.dialogs.saveAnswers.push_back(s.f.data.filePath(name));
        for (int press = 0; press < 5; ++press) { // the fifth ends the recording
            s.f.clock->advance(1000);
            QTest::keyClick(s.w, Qt::Key_Space);
        }
        QVERIFY(!s.w->songs().tapRecording());
    };
    // Timed under a new name: the words go with it, and the panel shows them.
    s.f.dialogs.log.clear();
    tapInto(QStringLiteral("timed.ply"));
    QCOMPARE(fileBytes(s.f.data.filePath(QStringLiteral("timed.cho"))), words);
    QCOMPARE(s.w->playerPart().FPlay, s.f.data.filePath(QStringLiteral("timed.ply")));
    QVERIFY(s.w->words().hasWords());
    // Timed again over a name whose words file is another's: asked, and a No keeps that file.
    s.f.data.write(QStringLiteral("other.cho"), "{x_virsalon_at: 1}\n[C]чужое\n");
    s.f.dialogs.confirmAnswers.push_back(false);
    tapInto(QStringLiteral("other.ply"));
    QVERIFY(s.f.dialogs.log.contains(QStringLiteral("confirm: Файл слов «other.cho» уже есть. Заменить его?")));
    QCOMPARE(fileBytes(s.f.data.filePath(QStringLiteral("other.cho"))), QByteArray("{x_virsalon_at: 1}\n[C]чужое\n"));
    // That file does not fit the sequence: said once, and the words stay off.
    QVERIFY(!s.w->words().hasWords());
    QCOMPARE(s.f.dialogs.log.filter(QStringLiteral("Текст песни не совпадает")).size(), 1);
}

void TestSongsWindow::playerButtonsAreTheRecordersMeanwhile()
{
    Songs s;
    s.import();
    s.w->songs().miTap->trigger();
    s.f.sound.calls.clear();
    s.f.clock->advance(500);
    QTest::mouseClick(s.w->playerPart().btPlay, Qt::LeftButton);
    // The player's own start would count in from 5 and arm its timer.
    QCOMPARE(s.w->playerPart().btPlay->text(), QStringLiteral("Пуск!"));
    QVERIFY(!s.w->player().countInTimer().enabled());
    QCOMPARE(s.f.clock->nextDue(), -1LL);
    // Esc ends the recording; cancelling the save writes nothing.
    QTest::keyClick(s.w, Qt::Key_Escape);
    QVERIFY(!s.w->songs().tapRecording());
    QCOMPARE(s.f.sound.calls, QStringList{QStringLiteral("rewind")});
    QCOMPARE(fileBytes(s.f.data.filePath(QStringLiteral("song.ply"))), kImported);
    // Afterwards the keys are the window's again.
    QTest::keyClick(s.w, Qt::Key_Space);
    QVERIFY(!s.w->songs().tapRecording());
}

void TestSongsWindow::musicReportsBringNoChordWhileRecording_data()
{
    QTest::addColumn<int>("recordAt"); // ms after the press of "Пуск!"
    QTest::addColumn<int>("lineShown"); // the line the reader stands at when the recording starts
    // The first chord is due 1500 ms into the music, which starts at 5000.
    QTest::newRow("recording-started-in-the-lead-in") << 5500 << 3;
    QTest::newRow("recording-started-while-chords-play") << 7000 << 4;
}

void TestSongsWindow::musicReportsBringNoChordWhileRecording()
{
    QFETCH(int, recordAt);
    QFETCH(int, lineShown);
    Songs s;
    TfmMain &w = *s.w;
    s.f.data.write(QStringLiteral("01.ply"), crlf("500\n1500\n0\nGP0114R\nCP0114R\nDP0114R\n"));
    w.ui.miPlayer->trigger();
    w.playerPart().cbSound->assignChecked(true);
    MusicReports music(s.f);
    music.report(); // listed, at its start
    QTest::mouseClick(w.playerPart().btPlay, Qt::LeftButton);
    music.run(recordAt);
    QVERIFY(w.player().followingMusic());
    QCOMPARE(w.player().reader().lineNumber(), lineShown);

    // The recording plays the music from its start again, and it reports as it
    // plays; no press is made, so no chord may show.
    const QStringList boxes = s.f.dialogs.log;
    w.songs().miTap->trigger();
    QVERIFY(w.songs().tapRecording());
    for (int step = 0; step < 1000; ++step) {
        music.run(10);
        QVERIFY2(w.marks().isEmpty(), qPrintable(QStringLiteral("a chord at %1").arg(s.f.clock->now())));
        QCOMPARE(w.player().reader().lineNumber(), lineShown);
        QCOMPARE(s.f.clock->nextDue(), -1LL); // no timer of the player armed
    }
    QCOMPARE(w.playerPart().btPlay->text(), QStringLiteral("Пуск!"));
    QCOMPARE(s.f.dialogs.log, boxes); // no end message either
    QTest::keyClick(&w, Qt::Key_Escape);
    QVERIFY(!w.songs().tapRecording());
}

void TestSongsWindow::exportWritesTheOpenSequence()
{
    Songs s;
    s.import();
    s.f.dialogs.log.clear();
    const QString cho = s.f.data.filePath(QStringLiteral("song-out.cho"));
    s.f.dialogs.saveAnswers.push_back(cho);
    s.w->songs().miExport->trigger();
    QCOMPARE(s.f.dialogs.log, QStringList{QStringLiteral("save: ") + s.f.data.filePath(QStringLiteral("song.cho")) +
                                          QStringLiteral(" | ChordPro (*.cho);;Все файлы (*)")});
    const QByteArray sheet = fileBytes(cho);
    QVERIFY(sheet.startsWith("{title: song}\n{capo: 1}\n{tempo: 120}\n{time: 4/4}\n{define: Am base-fret 1 frets x 0 2 2 1 0}\n"));
    QVERIFY(sheet.contains("\n| Am . . . | F . . . | C . . . | G . . . |\n{end_of_grid}\n"));
}

void TestSongsWindow::fullDiskKeepsTheFileAndSaysSo_data()
{
    QTest::addColumn<QString>("item");   // the menu item whose save finds the disk full
    QTest::addColumn<QString>("target"); // the file it saves, already there
    QTest::newRow("tap recording saved over its sequence") << QStringLiteral("tap") << QStringLiteral("song.ply");
    QTest::newRow("import saved over a sequence") << QStringLiteral("import") << QStringLiteral("song.ply");
    QTest::newRow("export over a sheet") << QStringLiteral("export") << QStringLiteral("song-out.cho");
}

void TestSongsWindow::fullDiskKeepsTheFileAndSaysSo()
{
    QFETCH(QString, item);
    QFETCH(QString, target);
    Songs s;
    s.import();
    const QString path = s.f.data.filePath(target);
    if (!QFile::exists(path))
        s.f.data.write(target, "{title: the old one}\n");
    const QByteArray before = fileBytes(path);
    const QString openBefore = s.w->playerPart().FPlay;
    const QStringList filesBefore = QDir(s.f.data.path()).entryList(QDir::Hidden | QDir::Files, QDir::Name);
    s.f.dialogs.log.clear();

    FullDisk disk(4); // a few bytes fit, then no more
    if (item == QStringLiteral("tap")) {
        s.w->songs().miTap->trigger();
        for (int k = 0; k < 4; ++k) {
            s.f.clock->advance(1000);
            QTest::keyClick(s.w, Qt::Key_Space);
        }
        s.f.dialogs.saveAnswers.push_back(path);
        QTest::keyClick(s.w, Qt::Key_Space); // the press after the last chord ends it
    } else if (item == QStringLiteral("import")) {
        s.f.dialogs.openAnswers.push_back(s.f.data.filePath(QStringLiteral("song.cho")));
        s.f.dialogs.saveAnswers.push_back(path);
        s.w->songs().miImport->trigger();
    } else {
        s.f.dialogs.saveAnswers.push_back(path);
        s.w->songs().miExport->trigger();
    }

    QVERIFY(disk.refused > 0);
    QCOMPARE(fileBytes(path), before);
    const QString error = QStringLiteral("error: Не удалось сохранить файл «%1»: на диске нет места.").arg(path);
    QCOMPARE(s.f.dialogs.log.filter(QStringLiteral("error: ")), QStringList{error});
    QCOMPARE(s.f.dialogs.log.last(), error); // nothing reported success after it
    QCOMPARE(s.w->playerPart().FPlay, openBefore);
    QCOMPARE(QDir(s.f.data.path()).entryList(QDir::Hidden | QDir::Files, QDir::Name), filesBefore); // no temporary file left
}

// "Названия нот при импорте" sets the naming for the imports that follow; a
// file of several songs asks which one, and a cancel writes nothing.
void TestSongsWindow::namingMenuAndTheChoiceOfASong()
{
    Songs s;
    QVERIFY(s.w->songs().miNamingGuess->isChecked());
    QVERIFY(!s.w->songs().miNamingEnglish->isChecked() && !s.w->songs().miNamingGerman->isChecked());
    QCOMPARE(s.w->songs().miNamingGerman->text(), QStringLiteral("Немецкие: H — си, B — си-бемоль"));
    s.f.data.write(QStringLiteral("two.cho"), "{title: Первая}\n[C]раз\n{new_song}\n{title: Вторая}\n[H7]два [B]три\n");
    const QString two = s.f.data.filePath(QStringLiteral("two.cho"));
    const QString ply = s.f.data.filePath(QStringLiteral("two.ply"));
    const QString question =
        QStringLiteral("choose: В файле несколько песен. Какую импортировать? | 1. Первая | 2. Вторая");

    // Cancelled: nothing asked after it.
    s.f.dialogs.openAnswers.push_back(two);
    s.w->songs().miImport->trigger();
    QCOMPARE(s.f.dialogs.log.mid(1), QStringList{question});
    QVERIFY(!QFile::exists(ply));

    // The second song, its naming guessed from its H: B is B flat.
    s.f.dialogs.log.clear();
    s.f.dialogs.openAnswers.push_back(two);
    s.f.dialogs.chooseAnswers.push_back(1);
    s.f.dialogs.saveAnswers.push_back(ply);
    s.w->songs().miImport->trigger();
    QCOMPARE(s.f.dialogs.log.at(1), question);
    QVERIFY2(s.f.dialogs.log.at(2).contains(QStringLiteral("названия нот немецкие")), qPrintable(s.f.dialogs.log.at(2)));
    QCOMPARE(fileBytes(ply), crlf("500\n0\n0\nHP0314R0000\nBP0114R0000\n"));

    // English chosen in the menu: B is B natural.
    s.w->songs().miNamingEnglish->trigger();
    QVERIFY(s.w->songs().miNamingEnglish->isChecked());
    QVERIFY(!s.w->songs().miNamingGuess->isChecked());
    s.f.dialogs.openAnswers.push_back(two);
    s.f.dialogs.chooseAnswers.push_back(1);
    s.f.dialogs.saveAnswers.push_back(ply);
    s.w->songs().miImport->trigger();
    QCOMPARE(fileBytes(ply), crlf("500\n0\n0\nHP0314R0000\nHP0114R0000\n"));
}

QTEST_MAIN(TestSongsWindow)
#include "tst_songs_window.moc"
