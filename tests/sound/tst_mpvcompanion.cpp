// The companion against a real mpv (no sound device, no window): what mpv's
// own properties say after each call, and the failures the user must hear of.
#include "apperror.h"
#include "mpvcompanion.h"
#include "mpvtestkit.h"

#include <QDir>
#include <QJsonDocument>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QLocalServer>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

// Each test gets a fresh temporary folder for sockets and recordings. Every player any companion
// starts goes through the one RecordingLauncher, so cleanup can end them all and tests can count
// launches.
class TestMpvCompanion : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void companionPathReplacesLastThreeCharacters_data();
    void companionPathReplacesLastThreeCharacters();
    void privateDir_data();
    void privateDir();
    void privateDirOfAnotherUserRefused();
    void playListText_data();
    void playListText();

    void listsOnlyTheCompanionFileWithoutPlaying_data();
    void listsOnlyTheCompanionFileWithoutPlaying();
    void listingAgainReplacesTheEntry();
    void playPauseStop();
    void playAfterTheEndStartsFromTheTop();
    void startReusesTheRunningPlayer();
    void laterCompanionFindsThePlayerLeftRunning();
    void playerClosedByTheUserIsStartedAgain();
    void staleSocketFileDoesNotBlockStart();
    void callsWithoutPlayerReturnQuietly_data();
    void callsWithoutPlayerReturnQuietly();
    void closeEndsThePlayer();
    void silentPlayerIsLetGoOnceWithoutWaiting();
    void musicIsReported();
    void playerThatCannotBeHad_data();
    void playerThatCannotBeHad();

private:
    MpvSettings settings() const;
    std::unique_ptr<MpvCompanion> companion(const MpvSettings &s);
    std::unique_ptr<MpvCompanion> companion() { return companion(settings()); }
    std::unique_ptr<MpvProbe> probe(const MpvCompanion &c);
    QString recording(const QString &name, int seconds = 10);
    // What a tick of the sound box does: start (or find) the player, then
    // list the file alone, loaded but not playing.
    static void startWithFile(MpvCompanion &c, const QString &file);

    std::unique_ptr<QTemporaryDir> m_tmp;
    // Kept across tests, so init empties its lists; starts then counts only this test's launches.
    RecordingLauncher m_launcher;
    // Some tests change the working directory into the temporary folder; it is restored before
    // that folder is removed.
    QString m_startDir;
};

void TestMpvCompanion::init()
{
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
    m_launcher.starts.clear();
    m_launcher.pids.clear();
    m_startDir = QDir::currentPath();
}

void TestMpvCompanion::cleanup()
{
    // Players are ended before the folder holding their sockets and files is deleted.
    for (qint64 pid : std::as_const(m_launcher.pids))
        endProcess(pid);
    QDir::setCurrent(m_startDir);
    m_tmp.reset();
}

MpvSettings TestMpvCompanion::settings() const
{
    MpvSettings s;
    s.extraArguments = quietMpvArguments();
    // Only the path is set; the folder is made by ensurePrivateDir or by the companion itself.
    s.socketDir = m_tmp->filePath(QStringLiteral("sock"));
    s.startTimeoutMs = 15000; // a busy machine may be slow to start mpv
    return s;
}

std::unique_ptr<MpvCompanion> TestMpvCompanion::companion(const MpvSettings &s)
{
    // Each companion gets its own SharedLauncher, but all forward to the one member recorder, so a
    // later companion's launches are counted with the first's.
    return std::make_unique<MpvCompanion>(s, std::make_unique<SharedLauncher>(m_launcher));
}

std::unique_ptr<MpvProbe> TestMpvCompanion::probe(const MpvCompanion &c)
{
    // Every call opens a new connection, independent of the companion's.
    return std::make_unique<MpvProbe>(c.socketPath());
}

void TestMpvCompanion::startWithFile(MpvCompanion &c, const QString &file)
{
    c.StartWinampAndWait();
    c.DeleteList();
    c.AddFileToListNow(QFile::encodeName(file));
}

QString TestMpvCompanion::recording(const QString &name, int seconds)
{
    const QString path = m_tmp->filePath(name);
    // Needed for names with folders, such as "my songs/01 a.mp3"; an empty result tells the caller
    // the write failed.
    QDir().mkpath(QFileInfo(path).absolutePath());
    return writeTestRecording(path, seconds) ? path : QString();
}

// ------------------------------------------------------------------ pure parts

void TestMpvCompanion::companionPathReplacesLastThreeCharacters_data()
{
    QTest::addColumn<QString>("sequence");
    QTest::addColumn<QString>("expected");
    QTest::newRow("full path") << QStringLiteral("/home/u/Songs/01.ply") << QStringLiteral("/home/u/Songs/01.mp3");
    QTest::newRow("relative default") << QStringLiteral("01.ply") << QStringLiteral("01.mp3");
    // Only the last three characters go: "x.play" keeps "x.p" and gains "mp3".
    QTest::newRow("four-letter extension keeps its first letter") << QStringLiteral("x.play")
                                                                  << QStringLiteral("x.pmp3");
    QTest::newRow("any last three characters") << QStringLiteral("song.txt") << QStringLiteral("song.mp3");
    QTest::newRow("cyrillic name") << QStringLiteral("/муз/Ёлка.ply") << QStringLiteral("/муз/Ёлка.mp3");
    QTest::newRow("exactly three characters") << QStringLiteral("ply") << QStringLiteral("mp3");
    // With fewer than three characters nothing is cut and "mp3" is appended.
    QTest::newRow("shorter than three loses nothing") << QStringLiteral("ab") << QStringLiteral("abmp3");
    QTest::newRow("empty") << QString() << QStringLiteral("mp3");
    // The emoji is two UTF-16 units, yet counts as one character: "a", emoji, "l", "y" loses its
    // last three and leaves "a".
    QTest::newRow("letter outside the basic plane not cut in half")
        << QStringLiteral("a\U0001F3B8ly") << QStringLiteral("amp3");
}

void TestMpvCompanion::companionPathReplacesLastThreeCharacters()
{
    QFETCH(QString, sequence);
    QFETCH(QString, expected);
    QCOMPARE(companionPath(sequence), expected);
}

void TestMpvCompanion::privateDir_data()
{
    // setup: 0 nothing there, 1 our folder with mode 0755, 2 a symbolic link
    // to a private folder, 3 a plain file
    QTest::addColumn<int>("setup");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("missing, with missing parents") << 0 << true;
    QTest::newRow("our folder open to others is tightened") << 1 << true;
    QTest::newRow("symbolic link refused") << 2 << false;
    QTest::newRow("plain file refused") << 3 << false;
}

void TestMpvCompanion::privateDir()
{
    QFETCH(int, setup);
    QFETCH(bool, accepted);
    // Two parent folders are missing, so setup 0 also tests that parents get created.
    QString dir = m_tmp->filePath(QStringLiteral("a/b/virsalon"));
    if (setup == 1) {
        QVERIFY(QDir().mkpath(dir));
        // Opened to others on purpose; acceptance must bring it down to 0700.
        QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0755) == 0);
    } else if (setup == 2) {
        const QString target = m_tmp->filePath(QStringLiteral("target"));
        QVERIFY(::mkdir(QFile::encodeName(target).constData(), 0700) == 0);
        dir = m_tmp->filePath(QStringLiteral("link"));
        // The link leads to a 0700 folder, so only the link itself can be the reason for refusal.
        QVERIFY(QFile::link(target, dir));
    } else if (setup == 3) {
        dir = m_tmp->filePath(QStringLiteral("file"));
        QFile f(dir);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }

    try {
        ensurePrivateDir(dir);
        QVERIFY2(accepted, "accepted a folder that must be refused");
    } catch (const AppError &e) {
        QVERIFY2(!accepted, qPrintable(e.message()));
        // A refusal must name the folder so the user can find it.
        QVERIFY2(e.message().contains(dir), qPrintable(e.message())); // says which folder
        return;
    }
    struct stat st {};
    // lstat does not follow links, so this checks the path itself is a real folder with exactly
    // mode 0700.
    QCOMPARE(::lstat(QFile::encodeName(dir).constData(), &st), 0);
    QVERIFY(S_ISDIR(st.st_mode));
    QCOMPARE(st.st_mode & 0777, 0700u);
}

void TestMpvCompanion::privateDirOfAnotherUserRefused()
{
    const QString dir = m_tmp->filePath(QStringLiteral("theirs"));
    QVERIFY(::mkdir(QFile::encodeName(dir).constData(), 0700) == 0);
    // Handing a folder to another owner works only with privilege; without it the test is skipped
    // rather than failed.
    if (::chown(QFile::encodeName(dir).constData(), 65534, 65534) != 0)
        QSKIP("giving a folder to another user needs root");
    QVERIFY_THROWS_EXCEPTION(AppError, ensurePrivateDir(dir));
}

void TestMpvCompanion::playListText_data()
{
    QTest::addColumn<QByteArray>("playlist"); // mpv's "playlist" property
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << QByteArray("[]") << QStringLiteral("Список воспроизведения:\n(пуст)");
    QTest::newRow("the companion file, current")
        << QByteArray(R"([{"filename":"/home/u/01.mp3","current":true,"playing":true,"id":1}])")
        << QStringLiteral("Список воспроизведения:\n▶ /home/u/01.mp3");
    QTest::newRow("failed entry, not current")
        << QByteArray(R"([{"filename":"/home/u/нет.mp3","id":2}])")
        << QStringLiteral("Список воспроизведения:\n   /home/u/нет.mp3");
    QTest::newRow("name with property syntax stays as it is")
        << QByteArray(R"([{"filename":"/a/${path}.mp3","current":true},{"filename":"/b.mp3"}])")
        << QStringLiteral("Список воспроизведения:\n▶ /a/${path}.mp3\n   /b.mp3");
}

void TestMpvCompanion::playListText()
{
    QFETCH(QByteArray, playlist);
    QFETCH(QString, expected);
    QCOMPARE(::playListText(QJsonDocument::fromJson(playlist).array()), expected);
}

// ------------------------------------------------------------------ with mpv

void TestMpvCompanion::listsOnlyTheCompanionFileWithoutPlaying_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << QStringLiteral("01.mp3");
    // Each row carries characters that a shell, mpv's option parser or mpv's property expansion
    // would treat specially.
    QTest::newRow("blanks") << QStringLiteral("my songs/01 a.mp3");
    QTest::newRow("quotes") << QStringLiteral("it's \"live\".mp3");
    QTest::newRow("semicolon") << QStringLiteral("a;quit;b.mp3");
    QTest::newRow("cyrillic") << QStringLiteral("Песни/Ёлка.mp3");
    QTest::newRow("property syntax") << QStringLiteral("${playlist}.mp3");
    QTest::newRow("leading dash") << QStringLiteral("--vo=x.mp3");
    QTest::newRow("all together") << QStringLiteral("Мой \"альбом\"; it's/01 $x.mp3");
}

void TestMpvCompanion::listsOnlyTheCompanionFileWithoutPlaying()
{
    QFETCH(QString, name);
    const QString file = recording(name);
    QVERIFY(!file.isEmpty());
    // The companion is handed the bare relative name, so the working directory must be the folder
    // holding the recording.
    QVERIFY(QDir::setCurrent(m_tmp->path()));

    auto c = companion();
    c->StartWinampAndWait();
    auto p = probe(*c);
    QVERIFY(p->connected());
    // Something listed before must go.
    QVERIFY(p->command(QJsonArray{QStringLiteral("loadfile"), recording(QStringLiteral("other.mp3")),
                                  QStringLiteral("append")}));
    c->DeleteList();
    c->AddFileToListNow(QFile::encodeName(name)); // relative to our folder, as "01.mp3" is
    // Requests go out asynchronously; waiting until none are pending means mpv has answered them
    // all.
    QTRY_COMPARE(c->pendingRequests(), 0);
    // The quiet arguments start mpv with no window, so this shows force-window is still off before
    // AmpVisible.
    QCOMPARE(p->get(QStringLiteral("force-window")).toBool(), false);
    c->AmpVisible();
    c->PlayListWindow();
    QTRY_COMPARE(c->pendingRequests(), 0); // the requests go out without waiting; mpv has answered them all

    QCOMPARE(p->get(QStringLiteral("playlist-count")).toInteger(), 1);
    // Listed under the recording's full path, though only a relative name was given.
    QCOMPARE(p->get(QStringLiteral("playlist/0/filename")).toString(), file);
    QTRY_COMPARE(p->get(QStringLiteral("path")).toString(), file); // mpv opened it
    // Listed and opened, but not playing.
    QCOMPARE(p->get(QStringLiteral("pause")).toBool(), true);
    QCOMPARE(p->get(QStringLiteral("force-window")).toBool(), true);
    // The name reached mpv only inside the command, never on its command line.
    QCOMPARE(m_launcher.starts.size(), 1);
    for (const QString &arg : std::as_const(m_launcher.starts[0].arguments))
        QVERIFY2(!arg.contains(QFileInfo(name).fileName()), qPrintable(arg));
}

void TestMpvCompanion::listingAgainReplacesTheEntry()
{
    const QString first = recording(QStringLiteral("a.mp3"));
    const QString second = recording(QStringLiteral("b.mp3"));
    auto c = companion();
    startWithFile(*c, first);
    // Playing before relisting shows that listing again pauses the new file.
    c->Play();
    // Ticking again: the same calls with another file.
    startWithFile(*c, second);
    QTRY_COMPARE(c->pendingRequests(), 0);

    auto p = probe(*c);
    QCOMPARE(p->get(QStringLiteral("playlist-count")).toInteger(), 1);
    QCOMPARE(p->get(QStringLiteral("playlist/0/filename")).toString(), second);
    QCOMPARE(p->get(QStringLiteral("pause")).toBool(), true);
    // Relisting reuses the running player; no second mpv is launched.
    QCOMPARE(m_launcher.starts.size(), 1);
}

void TestMpvCompanion::playPauseStop()
{
    const QString file = recording(QStringLiteral("song.mp3"));
    auto c = companion();
    startWithFile(*c, file);
    auto p = probe(*c);
    // Waits until mpv has opened the file before calling Play.
    QTRY_COMPARE(p->get(QStringLiteral("path")).toString(), file);

    c->Play();
    QTRY_COMPARE(c->pendingRequests(), 0);
    QCOMPARE(p->get(QStringLiteral("pause")).toBool(), false);
    // The recording lasts 10 s, so a position past 0.5 s means it is really playing.
    QTRY_VERIFY(p->get(QStringLiteral("time-pos")).toDouble() > 0.5); // it plays

    c->Pause();
    QTRY_COMPARE(c->pendingRequests(), 0);
    QCOMPARE(p->get(QStringLiteral("pause")).toBool(), true);
    // Kept to check later that Play after Stop restarts rather than jumping onward.
    const double halted = p->get(QStringLiteral("time-pos")).toDouble();
    QVERIFY(halted > 0.5);

    c->Stop();
    QTRY_COMPARE(c->pendingRequests(), 0);
    QCOMPARE(p->get(QStringLiteral("pause")).toBool(), true);
    // Stop both pauses and returns to the top of the music.
    QTRY_VERIFY(std::abs(p->get(QStringLiteral("time-pos")).toDouble()) < 0.25); // back at the top

    c->Play();
    QTRY_COMPARE(c->pendingRequests(), 0);
    QCOMPARE(p->get(QStringLiteral("pause")).toBool(), false);
    QTRY_VERIFY(p->get(QStringLiteral("time-pos")).toDouble() > 0.3);
    QVERIFY(p->get(QStringLiteral("time-pos")).toDouble() < halted + 5);
}

void TestMpvCompanion::playAfterTheEndStartsFromTheTop()
{
    // Long enough that, on a loaded machine, the music started again has not
    // reached its end once more before the check sees it running.
    const QString file = recording(QStringLiteral("short.mp3"), 10);
    auto c = companion();
    startWithFile(*c, file);
    auto p = probe(*c);
    QTRY_COMPARE(p->get(QStringLiteral("path")).toString(), file);
    // Confirms the full 10 s recording is loaded before seeking to 9.5 s.
    QTRY_VERIFY(p->get(QStringLiteral("duration")).toDouble() > 9.0);
    // Only once playback is set up (mpv then has a position) does a seek
    // hold; one sent earlier may be lost, and the music would start at 0.
    QTRY_VERIFY(p->get(QStringLiteral("time-pos")).isDouble());
    QVERIFY(p->command(QJsonArray{QStringLiteral("seek"), 9.5, QStringLiteral("absolute")}));
    QTRY_VERIFY(p->get(QStringLiteral("time-pos")).toDouble() > 9.0);
    c->Play();
    // Half a second from the end, so the music finishes quickly after Play.
    QTRY_COMPARE(p->get(QStringLiteral("eof-reached")).toBool(), true);
    QTRY_VERIFY(c->musicState().paused); // the companion has heard of the end too

    c->Play();
    QTRY_COMPARE(p->get(QStringLiteral("eof-reached")).toBool(), false);
    QCOMPARE(p->get(QStringLiteral("pause")).toBool(), false);
    // A second Play after the end starts again from 0, not from where the seek had put it.
    QVERIFY(p->get(QStringLiteral("time-pos")).toDouble() < 5.0); // from the top, not from 9.5 s
}

void TestMpvCompanion::startReusesTheRunningPlayer()
{
    auto c = companion();
    c->StartWinampAndWait();
    // mpv's own "pid" property names the process actually answering on the socket.
    const qint64 pid = probe(*c)->get(QStringLiteral("pid")).toInteger();
    c->StartWinampAndWait();
    QCOMPARE(m_launcher.starts.size(), 1);
    // The same pid after a second start shows the same process was reused.
    QCOMPARE(probe(*c)->get(QStringLiteral("pid")).toInteger(), pid);
}

void TestMpvCompanion::laterCompanionFindsThePlayerLeftRunning()
{
    const QString file = recording(QStringLiteral("song.mp3"));
    {
        auto first = companion();
        startWithFile(*first, file);
        first->Play();
    } // the program ends, the user keeps mpv
    // Destroying the companion did not end the player it started.
    QCOMPARE(m_launcher.pids.size(), 1);
    QVERIFY(processRuns(m_launcher.pids[0]));

    auto later = companion();
    // A new companion, never started, reaches the player through its socket.
    later->Pause(); // "Стоп" with the box unticked still reaches it
    QTRY_COMPARE(later->pendingRequests(), 0);
    auto p = probe(*later);
    QCOMPARE(p->get(QStringLiteral("pause")).toBool(), true);
    later->StartWinampAndWait();
    // Finding the running player counts as a start; nothing new is launched.
    QCOMPARE(m_launcher.starts.size(), 1);
}

void TestMpvCompanion::playerClosedByTheUserIsStartedAgain()
{
    const QString file = recording(QStringLiteral("song.mp3"));
    auto c = companion();
    c->StartWinampAndWait();
    {
        // A separate client sends "quit", as the user closing mpv would.
        MpvProbe user(c->socketPath());
        QVERIFY(user.command(QJsonArray{QStringLiteral("quit")}));
    }
    QTRY_VERIFY(!processRuns(m_launcher.pids.value(0)));
    c->Play(); // the connection is gone: quiet, and nothing is started
    c->Stop();
    QCOMPARE(m_launcher.starts.size(), 1);

    // Ticking again brings a new player that takes the calls.
    c->StartWinampAndWait();
    // Only an explicit start launches a replacement.
    QCOMPARE(m_launcher.starts.size(), 2);
    c->DeleteList();
    c->AddFileToListNow(QFile::encodeName(file));
    QTRY_COMPARE(c->pendingRequests(), 0);
    auto p = probe(*c);
    QCOMPARE(p->get(QStringLiteral("playlist/0/filename")).toString(), file);
    // The listing went to the second process, not the one that quit.
    QCOMPARE(p->get(QStringLiteral("pid")).toInteger(), m_launcher.pids.value(1));
}

void TestMpvCompanion::staleSocketFileDoesNotBlockStart()
{
    const MpvSettings s = settings();
    ensurePrivateDir(s.socketDir);
    auto c = companion(s);
    QFile stale(c->socketPath());
    // A plain file sits where the socket belongs, with no server behind it.
    QVERIFY(stale.open(QIODevice::WriteOnly)); // left behind, nobody listens
    stale.close();
    c->StartWinampAndWait();
    QCOMPARE(m_launcher.starts.size(), 1);
    // The start got past the stale file and left a player that accepts connections.
    QVERIFY(probe(*c)->connected());
}

void TestMpvCompanion::callsWithoutPlayerReturnQuietly_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<bool>("socketDirExists");
    for (const char *call : {"Pause", "Stop", "Play", "DeleteList", "AddFileToListNow", "AmpVisible",
                             "PlayListWindow", "CloseWinAmp"}) {
        // Without the socket folder, the companion has never had a player.
        QTest::addRow("%s, never started", call) << QString::fromLatin1(call) << false;
        // With the folder but nothing listening, the player is gone.
        QTest::addRow("%s, player gone", call) << QString::fromLatin1(call) << true;
    }
}

void TestMpvCompanion::callsWithoutPlayerReturnQuietly()
{
    QFETCH(QString, call);
    QFETCH(bool, socketDirExists);
    const MpvSettings s = settings();
    if (socketDirExists)
        ensurePrivateDir(s.socketDir);
    auto c = companion(s);
    const QHash<QString, std::function<void()>> calls{
        {QStringLiteral("Pause"), [&] { c->Pause(); }},
        {QStringLiteral("Stop"), [&] { c->Stop(); }},
        {QStringLiteral("Play"), [&] { c->Play(); }},
        {QStringLiteral("DeleteList"), [&] { c->DeleteList(); }},
        {QStringLiteral("AddFileToListNow"), [&] { c->AddFileToListNow("01.mp3"); }},
        {QStringLiteral("AmpVisible"), [&] { c->AmpVisible(); }},
        {QStringLiteral("PlayListWindow"), [&] { c->PlayListWindow(); }},
        {QStringLiteral("CloseWinAmp"), [&] { c->CloseWinAmp(); }},
    };
    QVERIFY(calls.contains(call));
    calls[call]();
    QVERIFY(m_launcher.starts.isEmpty()); // only StartWinampAndWait starts a player
    // The call must neither start mpv nor create the socket folder as a side effect.
    QCOMPARE(QFileInfo::exists(s.socketDir), socketDirExists);
}

void TestMpvCompanion::closeEndsThePlayer()
{
    auto c = companion();
    c->StartWinampAndWait();
    const qint64 pid = probe(*c)->get(QStringLiteral("pid")).toInteger();
    // A positive pid shows the probe got an answer.
    QVERIFY(pid > 0);
    QVERIFY(processRuns(pid));
    c->CloseWinAmp();
    // QTRY because the process ends asynchronously after CloseWinAmp returns.
    QTRY_VERIFY(!processRuns(pid));
    // Closing again, with nothing left to close, is quiet.
    c->CloseWinAmp();
    QCOMPARE(m_launcher.starts.size(), 1);
}

void TestMpvCompanion::playerThatCannotBeHad_data()
{
    QTest::addColumn<QString>("program"); // a file name in the test folder, or an absolute path
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<bool>("started");
    // The first two rows fail at launch and expect the "not started" message.
    QTest::newRow("not installed") << QStringLiteral("/nonexistent/bin/mpv") << QByteArray() << false;
    QTest::newRow("not runnable") << QStringLiteral("mpv-not-executable") << QByteArray() << false;
    // These two launch, but nothing answers on the socket, so the "not answering" message is
    // expected.
    QTest::newRow("ends at once") << QStringLiteral("mpv-ends") << QByteArray("#!/bin/sh\nexit 2\n") << true;
    QTest::newRow("never answers") << QStringLiteral("mpv-silent")
                                   << QByteArray("#!/bin/sh\nexec sleep 60\n") << true;
}

void TestMpvCompanion::playerThatCannotBeHad()
{
    QFETCH(QString, program);
    QFETCH(QByteArray, script);
    QFETCH(bool, started);
    MpvSettings s = settings();
    // Relative program names become files written into the temporary folder.
    if (!QFileInfo(program).isAbsolute()) {
        s.program = m_tmp->filePath(program);
        if (script.isEmpty()) {
            QFile f(s.program);
            QVERIFY(f.open(QIODevice::WriteOnly)); // there, but not executable
        } else {
            QVERIFY(writeScript(s.program, script));
        }
    } else {
        s.program = program;
    }
    // Short, so the rows that never answer fail quickly.
    s.startTimeoutMs = 500;
    auto c = companion(s);

    QString message;
    try {
        c->StartWinampAndWait();
    } catch (const AppError &e) {
        message = e.message();
    }
    // The message depends only on whether launching itself succeeded.
    QCOMPARE(message, started ? mpvNotAnsweringMessage(s.program) : mpvNotStartedMessage(s.program));
    QVERIFY(message.contains(QLatin1String("sudo apt install mpv")));
    // Exactly one attempt; a failed start is not retried, and the recorder lists even launches
    // that did not start.
    QCOMPARE(m_launcher.starts.size(), 1);
    // A player that did not answer is not left behind.
    for (qint64 pid : std::as_const(m_launcher.pids))
        QTRY_VERIFY(!processRuns(pid));
    // The calls after a failed start stay quiet.
    c->Pause();
    c->Stop();
}

void TestMpvCompanion::silentPlayerIsLetGoOnceWithoutWaiting()
{
    // A "player" that takes the connection and never answers (a hung mpv).
    MpvSettings s = settings();
    s.replyTimeoutMs = 300;
    ensurePrivateDir(s.socketDir);
    auto c = companion(s);
    QLocalServer hung;
    // Listens on the companion's socket path but never reads or replies.
    QVERIFY(hung.listen(c->socketPath()));
    int told = 0;
    QString message;
    c->onNotAnswering = [&](const QString &m) {
        ++told;
        message = m;
    };
    QList<MusicState> reports;
    c->onMusic = [&](const MusicState &m) { reports.append(m); };

    c->Play();
    c->Pause();
    c->Stop();
    // The calls came back with their requests still unanswered: nothing waited for mpv.
    QVERIFY(c->pendingRequests() >= 3);
    QCOMPARE(told, 0);
    // The notice comes once, after replyTimeoutMs (300 ms) has passed with no answer.
    QTRY_COMPARE(told, 1);
    QCOMPARE(message, mpvNotAnsweringMessage(s.program));
    QVERIFY(!reports.isEmpty());
    // The last music report marks the player as not answering.
    QVERIFY(!reports.last().answering);
    // Timed-out requests are dropped, not kept waiting.
    QCOMPARE(c->pendingRequests(), 0);

    // Still silent: said once only, until a start succeeds again.
    c->Play();
    QVERIFY(c->pendingRequests() >= 1);
    // This request also times out, but no second notice follows.
    QTRY_COMPARE(c->pendingRequests(), 0);
    QCOMPARE(told, 1);
    // None of these calls launches mpv.
    QVERIFY(m_launcher.starts.isEmpty());
}

void TestMpvCompanion::musicIsReported()
{
    const QString file = recording(QStringLiteral("song.mp3"));
    auto c = companion();
    QList<MusicState> reports;
    c->onMusic = [&](const MusicState &m) { reports.append(m); };
    startWithFile(*c, file);
    // After listing, the music is loaded but paused.
    QTRY_VERIFY(c->musicState().loaded);
    QVERIFY(c->musicState().answering);
    QVERIFY(c->musicState().paused);
    c->Play();
    // Past 300 ms into the 10 s recording, the companion has seen playback advance.
    QTRY_VERIFY(!c->musicState().paused && c->musicState().positionMs.value_or(0) > 300);
    c->Pause();
    QTRY_VERIFY(c->musicState().paused);
    const double at = c->musicState().positionMs.value_or(-1);
    c->Stop();
    // After Stop the reported position returns near the start.
    QTRY_VERIFY(c->musicState().positionMs.value_or(-1) < 250);
    QVERIFY(at > 300);
    QVERIFY(reports.size() >= 4); // every change came through onMusic
    // The last report and musicState agree, so onMusic delivered the final change.
    QCOMPARE(reports.last().positionMs, c->musicState().positionMs);
}

QTEST_GUILESS_MAIN(TestMpvCompanion)
#include "tst_mpvcompanion.moc"
