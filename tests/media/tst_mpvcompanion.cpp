// The companion against a real mpv (no sound device, no window): what mpv's
// own properties say after each call, and the failures the user must hear of;
// and against a stand-in mpv for the start that must not wait, a player that
// stays silent or goes, and quitting.
#include "apperror.h"
#include "mpvcompanion.h"
#include "mpvtestkit.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QLocalServer>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

using namespace Qt::StringLiterals;

// Qt Test fixture: every private slot is run as a test, with init() before it and cleanup() after
// it, once per data row. Each test gets a fresh temporary folder. All companions a test builds
// share the one recording launcher, so the test can count the players it started and end them.
class TestMpvCompanion : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    // companionPath drops the last three characters of a name and appends "mp3"; the rows cover
    // names shorter than three characters, empty names, and non-Latin names.
    void companionPathReplacesLastThreeCharacters_data();
    void companionPathReplacesLastThreeCharacters();
    void privateDir_data();
    void privateDir();
    void privateDirOfAnotherUserRefused();
    void playListText_data();
    void playListText();

    void listsOnlyTheCompanionFileWithoutPlaying_data();
    void listsOnlyTheCompanionFileWithoutPlaying();
    void openingAgainReplacesTheEntry();
    void playPauseRewind();
    void playAfterTheEndStartsFromTheTop();
    void openReusesTheRunningPlayer();
    void laterCompanionFindsThePlayerLeftRunning();
    void playerClosedByTheUserIsToldOnceAndOpenedAgain();
    void staleSocketFileDoesNotBlockStart();
    void callsWithoutPlayerReturnQuietly_data();
    void callsWithoutPlayerReturnQuietly();
    void quitEndsThePlayer_data();
    void quitEndsThePlayer();
    void silentPlayerIsLetGoOnceWithoutWaiting();
    void musicIsReported();
    void playerThatCannotBeHad_data();
    void playerThatCannotBeHad();

    // Against the stand-in.
    void startDoesNotWaitForThePlayer();
    void playerSilentAtItsStartIsEndedAndToldOnce();
    void playerGoneIsToldOnceAndCallsStayQuiet();
    void quitDoesNotWaitAndIsNoNews();
    void quitWhileStartingEndsThePlayer();
    void practiceCommandsGoOutInOrder();
    void practiceIsAskedAgainOfAPlayerStartedLater();
    void practiceCallsDoNotWaitForASilentPlayer();
    void playerWithoutRubberbandIsToldOnce();
    void practiceReachesARealPlayer();

private:
    // Settings for a real, quiet mpv whose socket folder lies inside this test's temporary folder.
    MpvSettings settings() const;
    // Builds a companion whose starts all go through m_launcher, so they are counted and later
    // ended.
    std::unique_ptr<MpvCompanion> companion(const MpvSettings &s);
    std::unique_ptr<MpvCompanion> companion() { return companion(settings()); }
    // Opens a second client on the companion's socket, to read mpv's properties independently of
    // the companion.
    std::unique_ptr<MpvProbe> probe(const MpvCompanion &c);
    QString recording(const QString &name, int seconds = 10);
    // What a tick of the sound box does, and waits for it here: the player
    // started (or found), the file listed alone, loaded but not playing.
    static bool openAndWait(MpvCompanion &c, const QString &file);

    // Replaced in init() for every test, so sockets, scripts and recordings never carry over from
    // one test to the next.
    std::unique_ptr<QTemporaryDir> m_tmp;
    // Outlives every companion, because each SharedLauncher only refers to it; emptied in init()
    // and its pids ended in cleanup().
    RecordingLauncher m_launcher;
    // Some tests change the current folder to resolve relative names; cleanup() restores this one.
    QString m_startDir;
};

void TestMpvCompanion::init()
{
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
    // Cleared for each test, so checks such as starts.size() == 1 count only this test's starts.
    m_launcher.starts.clear();
    m_launcher.pids.clear();
    m_startDir = QDir::currentPath();
}

void TestMpvCompanion::cleanup()
{
    // Ends every player this test started, including those a test leaves running on purpose.
    // endProcess sends TERM, then KILL, and waits a bounded time.
    for (qint64 pid : std::as_const(m_launcher.pids))
        endProcess(pid);
    // Restored before the temporary folder is removed, so the process is never left standing in a
    // deleted folder.
    QDir::setCurrent(m_startDir);
    // Deletes the folder, and with it the socket folder, the recordings and the scripts.
    m_tmp.reset();
}

MpvSettings TestMpvCompanion::settings() const
{
    MpvSettings s;
    s.extraArguments = quietMpvArguments();
    // The folder is not created here. Tests that need it beforehand call ensurePrivateDir, and
    // callsWithoutPlayerReturnQuietly checks that calls alone never create it.
    s.socketDir = m_tmp->filePath(QStringLiteral("sock"));
    s.startTimeoutMs = 15000; // a busy machine may be slow to start mpv
    return s;
}

std::unique_ptr<MpvCompanion> TestMpvCompanion::companion(const MpvSettings &s)
{
    // The companion owns the SharedLauncher, which forwards each start to m_launcher; the fixture
    // keeps the record.
    return std::make_unique<MpvCompanion>(s, std::make_unique<SharedLauncher>(m_launcher));
}

std::unique_ptr<MpvProbe> TestMpvCompanion::probe(const MpvCompanion &c)
{
    // Connects to the same path the companion uses, so the probe reaches the same mpv.
    return std::make_unique<MpvProbe>(c.socketPath());
}

bool TestMpvCompanion::openAndWait(MpvCompanion &c, const QString &file)
{
    c.open(file);
    // Twenty seconds is longer than the 15 s start timeout, so a slow start either succeeds or
    // fails before this loop gives up.
    QDeadlineTimer deadline(20000);
    // Polls every 10 ms while the start is under way or replies are still outstanding. qWait runs
    // the event loop, which is what lets the companion's socket work progress.
    while (!deadline.hasExpired() && (c.starting() || c.pendingRequests() > 0))
        QTest::qWait(10);
    // Counts as success only if mpv answers and every request has its reply. On a timeout, this
    // returns false.
    return c.answering() && c.pendingRequests() == 0;
}

QString TestMpvCompanion::recording(const QString &name, int seconds)
{
    // Names may contain subfolders (for example "my songs/01 a.mp3"), so the parent folder is
    // created first.
    const QString path = m_tmp->filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // An empty string signals that writing failed; callers that check it use
    // QVERIFY(!file.isEmpty()).
    return writeTestRecording(path, seconds) ? path : QString();
}

// ------------------------------------------------------------------ pure parts

void TestMpvCompanion::companionPathReplacesLastThreeCharacters_data()
{
    QTest::addColumn<QString>("sequence");
    QTest::addColumn<QString>("expected");
    QTest::newRow("full path") << QStringLiteral("/home/u/Songs/01.ply") << QStringLiteral("/home/u/Songs/01.mp3");
    QTest::newRow("relative default") << QStringLiteral("01.ply") << QStringLiteral("01.mp3");
    // Only three characters go, whatever the extension: "x.play" keeps "x.p" and gains "mp3".
    QTest::newRow("four-letter extension keeps its first letter") << QStringLiteral("x.play")
                                                                  << QStringLiteral("x.pmp3");
    QTest::newRow("any last three characters") << QStringLiteral("song.txt") << QStringLiteral("song.mp3");
    QTest::newRow("cyrillic name") << QStringLiteral("/муз/Ёлка.ply") << QStringLiteral("/муз/Ёлка.mp3");
    QTest::newRow("exactly three characters") << QStringLiteral("ply") << QStringLiteral("mp3");
    // With fewer than three characters, nothing is removed and "mp3" is simply appended: "ab"
    // becomes "abmp3".
    QTest::newRow("shorter than three loses nothing") << QStringLiteral("ab") << QStringLiteral("abmp3");
    QTest::newRow("empty") << QString() << QStringLiteral("mp3");
    // "a", U+1F3B8, "l", "y" is five UTF-16 units but four characters. The last three characters
    // are the emoji, "l" and "y", which leaves "amp3". Cutting three units instead would leave
    // half of a surrogate pair.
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
    // Only a missing folder (created with all its parents) and the test's own folder are accepted;
    // a link or a file is refused.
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
    // The parents "a/b" do not exist yet, so the first row also checks that they are created.
    QString dir = m_tmp->filePath(QStringLiteral("a/b/virsalon"));
    if (setup == 1) {
        QVERIFY(QDir().mkpath(dir));
        // The folder is made readable by others, so the mode check at the end shows it was
        // narrowed to 0700.
        QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0755) == 0);
    } else if (setup == 2) {
        const QString target = m_tmp->filePath(QStringLiteral("target"));
        // The link target itself is private, so the link alone is what makes the folder refused.
        QVERIFY(::mkdir(QFile::encodeName(target).constData(), 0700) == 0);
        dir = m_tmp->filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(target, dir));
    } else if (setup == 3) {
        dir = m_tmp->filePath(QStringLiteral("file"));
        // Creates an empty regular file where the folder should be; f closes it when the block
        // ends.
        QFile f(dir);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }

    try {
        // Either returns normally or throws AppError. The lines after the call in each branch
        // check that the outcome matches the row.
        ensurePrivateDir(dir);
        QVERIFY2(accepted, "accepted a folder that must be refused");
    } catch (const AppError &e) {
        QVERIFY2(!accepted, qPrintable(e.message()));
        QVERIFY2(e.message().contains(dir), qPrintable(e.message())); // says which folder
        return;
    }
    // lstat, not stat, is used so that a symbolic link would show up as a link. Reaching this
    // point means the folder was accepted.
    struct stat st {};
    QCOMPARE(::lstat(QFile::encodeName(dir).constData(), &st), 0);
    QVERIFY(S_ISDIR(st.st_mode));
    // Only the permission bits are compared: read, write and search for the owner alone.
    QCOMPARE(st.st_mode & 0777, 0700u);
}

void TestMpvCompanion::privateDirOfAnotherUserRefused()
{
    const QString dir = m_tmp->filePath(QStringLiteral("theirs"));
    QVERIFY(::mkdir(QFile::encodeName(dir).constData(), 0700) == 0);
    // Handing a folder to another uid fails without root, so in that case the test is skipped
    // rather than failed.
    if (::chown(QFile::encodeName(dir).constData(), 65534, 65534) != 0)
        QSKIP("giving a folder to another user needs root");
    // The folder's mode is already 0700, so only the other owner can be the reason for the
    // refusal.
    QVERIFY_THROWS_EXCEPTION(AppError, ensurePrivateDir(dir));
}

void TestMpvCompanion::playListText_data()
{
    QTest::addColumn<QByteArray>("playlist"); // mpv's "playlist" property
    QTest::addColumn<QString>("expected");
    // An empty list still gives the heading, followed by a placeholder line.
    QTest::newRow("empty") << QByteArray("[]") << QStringLiteral("Список воспроизведения:\n(пуст)");
    // The current entry is prefixed with "▶ ", while an entry that is not current gets three
    // blanks instead (next row).
    QTest::newRow("the companion file, current")
        << QByteArray(R"([{"filename":"/home/u/01.mp3","current":true,"playing":true,"id":1}])")
        << QStringLiteral("Список воспроизведения:\n▶ /home/u/01.mp3");
    QTest::newRow("failed entry, not current")
        << QByteArray(R"([{"filename":"/home/u/нет.mp3","id":2}])")
        << QStringLiteral("Список воспроизведения:\n   /home/u/нет.mp3");
    // "${path}" appears in the text exactly as mpv reported it; it is not expanded.
    QTest::newRow("name with property syntax stays as it is")
        << QByteArray(R"([{"filename":"/a/${path}.mp3","current":true},{"filename":"/b.mp3"}])")
        << QStringLiteral("Список воспроизведения:\n▶ /a/${path}.mp3\n   /b.mp3");
}

void TestMpvCompanion::playListText()
{
    QFETCH(QByteArray, playlist);
    QFETCH(QString, expected);
    // The rows hold valid JSON arrays; text that failed to parse would reach playListText as an
    // empty array.
    QCOMPARE(::playListText(QJsonDocument::fromJson(playlist).array()), expected);
}

// ------------------------------------------------------------------ with mpv

void TestMpvCompanion::listsOnlyTheCompanionFileWithoutPlaying_data()
{
    // Each name contains something that quoting could break: blanks, quotes, a semicolon, property
    // syntax, or a leading dash that a command line would read as an option.
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << QStringLiteral("01.mp3");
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
    // Makes the relative name resolve against the temporary folder; cleanup() restores the folder.
    QVERIFY(QDir::setCurrent(m_tmp->path()));

    auto c = companion();
    // A first open starts the player, so the open under test meets a player that already has a
    // list.
    QVERIFY(openAndWait(*c, recording(QStringLiteral("other.mp3"))));
    auto p = probe(*c);
    QVERIFY(p->connected());
    // Something else listed too must go.
    QVERIFY(p->command(QJsonArray{QStringLiteral("loadfile"), recording(QStringLiteral("third.mp3")),
                                  QStringLiteral("append")}));
    // Switched off, so the check further down shows that open turns it on again.
    QVERIFY(p->command(QJsonArray{QStringLiteral("set_property"), QStringLiteral("force-window"), false}));
    QVERIFY(openAndWait(*c, name)); // relative to our folder, as "01.mp3" is

    // One entry: both other.mp3 and the appended third.mp3 are gone.
    QCOMPARE(p->get(QStringLiteral("playlist-count")).toInteger(), 1);
    // The entry holds the absolute path, even though the name was given relative to the current
    // folder.
    QCOMPARE(p->get(QStringLiteral("playlist/0/filename")).toString(), file);
    QTRY_COMPARE(p->get(QStringLiteral("path")).toString(), file); // mpv opened it
    // Loaded but paused: opening never starts the music.
    QCOMPARE(p->get(QStringLiteral("pause")).toBool(), true);
    QCOMPARE(p->get(QStringLiteral("force-window")).toBool(), true);
    // The name reached mpv only inside the command, never on its command line.
    QCOMPARE(m_launcher.starts.size(), 1);
    // Checks the start arguments against the last part of the name only, because the temporary
    // folder is part of the path anyway.
    for (const QString &arg : std::as_const(m_launcher.starts[0].arguments))
        QVERIFY2(!arg.contains(QFileInfo(name).fileName()), qPrintable(arg));
}

void TestMpvCompanion::openingAgainReplacesTheEntry()
{
    const QString first = recording(QStringLiteral("a.mp3"));
    const QString second = recording(QStringLiteral("b.mp3"));
    auto c = companion();
    QVERIFY(openAndWait(*c, first));
    // Plays the first file, so the pause check after the second open shows that opening pauses
    // again.
    c->play();
    // Ticking again: another file.
    QVERIFY(openAndWait(*c, second));

    auto p = probe(*c);
    QCOMPARE(p->get(QStringLiteral("playlist-count")).toInteger(), 1);
    QCOMPARE(p->get(QStringLiteral("playlist/0/filename")).toString(), second);
    QCOMPARE(p->get(QStringLiteral("pause")).toBool(), true);
    // Replacing the entry does not start a new player.
    QCOMPARE(m_launcher.starts.size(), 1);
}

void TestMpvCompanion::playPauseRewind()
{
    const QString file = recording(QStringLiteral("song.mp3"));
    auto c = companion();
    QVERIFY(openAndWait(*c, file));
    auto p = probe(*c);
    // Waits until mpv has the file, so that play acts on a loaded file.
    QTRY_COMPARE(p->get(QStringLiteral("path")).toString(), file);

    c->play();
    // No pending requests means mpv has answered every command, so the property read next reflects
    // them.
    QTRY_COMPARE(c->pendingRequests(), 0);
    QCOMPARE(p->get(QStringLiteral("pause")).toBool(), false);
    // A position beyond 0.5 s shows that time actually moves.
    QTRY_VERIFY(p->get(QStringLiteral("time-pos")).toDouble() > 0.5); // it plays

    c->pause();
    QTRY_COMPARE(c->pendingRequests(), 0);
    QCOMPARE(p->get(QStringLiteral("pause")).toBool(), true);
    // Remembered in order to bound the position after the rewind and the new start.
    const double halted = p->get(QStringLiteral("time-pos")).toDouble();
    QVERIFY(halted > 0.5);

    c->rewind();
    QTRY_COMPARE(c->pendingRequests(), 0);
    QCOMPARE(p->get(QStringLiteral("pause")).toBool(), true);
    // A rewind keeps the pause and moves the position to within 0.25 s of the start.
    QTRY_VERIFY(std::abs(p->get(QStringLiteral("time-pos")).toDouble()) < 0.25); // back at the top

    c->play();
    QTRY_COMPARE(c->pendingRequests(), 0);
    QCOMPARE(p->get(QStringLiteral("pause")).toBool(), false);
    QTRY_VERIFY(p->get(QStringLiteral("time-pos")).toDouble() > 0.3);
    // Upper bound: after playing again, the position stays within 5 s of the point where the pause
    // held it.
    QVERIFY(p->get(QStringLiteral("time-pos")).toDouble() < halted + 5);
}

void TestMpvCompanion::playAfterTheEndStartsFromTheTop()
{
    // Long enough that, on a loaded machine, the music started again has not
    // reached its end once more before the check sees it running.
    const QString file = recording(QStringLiteral("short.mp3"), 10);
    auto c = companion();
    QVERIFY(openAndWait(*c, file));
    auto p = probe(*c);
    QTRY_COMPARE(p->get(QStringLiteral("path")).toString(), file);
    // The 10 s recording must report more than 9 s before a seek to 9.5 s makes sense.
    QTRY_VERIFY(p->get(QStringLiteral("duration")).toDouble() > 9.0);
    // Only once playback is set up (mpv then has a position) does a seek
    // hold; one sent earlier may be lost, and the music would start at 0.
    QTRY_VERIFY(p->get(QStringLiteral("time-pos")).isDouble());
    // A seek to 9.5 s leaves half a second, so the end comes quickly once play is called.
    QVERIFY(p->command(QJsonArray{QStringLiteral("seek"), 9.5, QStringLiteral("absolute")}));
    QTRY_VERIFY(p->get(QStringLiteral("time-pos")).toDouble() > 9.0);
    c->play();
    // mpv itself reports the end of the file.
    QTRY_COMPARE(p->get(QStringLiteral("eof-reached")).toBool(), true);
    QTRY_VERIFY(c->musicState().paused); // the companion has heard of the end too

    // Play after the end is the case under test.
    c->play();
    QTRY_COMPARE(p->get(QStringLiteral("eof-reached")).toBool(), false);
    QCOMPARE(p->get(QStringLiteral("pause")).toBool(), false);
    // Well below the 9.5 s the seek set, which shows the music did not resume from there.
    QVERIFY(p->get(QStringLiteral("time-pos")).toDouble() < 5.0); // from the top, not from 9.5 s
}

void TestMpvCompanion::openReusesTheRunningPlayer()
{
    const QString file = recording(QStringLiteral("song.mp3"));
    auto c = companion();
    QVERIFY(openAndWait(*c, file));
    // mpv's own process id, read through the probe.
    const qint64 pid = probe(*c)->get(QStringLiteral("pid")).toInteger();
    QVERIFY(openAndWait(*c, file));
    QCOMPARE(m_launcher.starts.size(), 1);
    // Same process id, so it is the same mpv, not a restarted one.
    QCOMPARE(probe(*c)->get(QStringLiteral("pid")).toInteger(), pid);
}

void TestMpvCompanion::laterCompanionFindsThePlayerLeftRunning()
{
    const QString file = recording(QStringLiteral("song.mp3"));
    {
        // The block's end destroys the companion, as it is destroyed when the program ends.
        auto first = companion();
        QVERIFY(openAndWait(*first, file));
        first->play();
        QTRY_COMPARE(first->pendingRequests(), 0); // mpv has taken it
    } // the program ends, the user keeps mpv
    QCOMPARE(m_launcher.pids.size(), 1);
    // The player outlives the companion that started it.
    QVERIFY(processRuns(m_launcher.pids[0]));

    // A new companion with the same settings uses the same socket path, so it can reach the player
    // left running.
    auto later = companion();
    later->pause(); // "Стоп" with the box unticked still reaches it
    QTRY_COMPARE(later->pendingRequests(), 0);
    auto p = probe(*later);
    QCOMPARE(p->get(QStringLiteral("pause")).toBool(), true);
    // Open also reuses the player found on the socket; there is still only one start.
    QVERIFY(openAndWait(*later, file));
    QCOMPARE(m_launcher.starts.size(), 1);
}

void TestMpvCompanion::playerClosedByTheUserIsToldOnceAndOpenedAgain()
{
    const QString file = recording(QStringLiteral("song.mp3"));
    auto c = companion();
    int closed = 0;
    int failures = 0;
    // Counts the closed and failure reports, so that each is shown to come at most once.
    c->onClosed = [&] { ++closed; };
    c->onFailure = [&](const QString &) { ++failures; };
    QVERIFY(openAndWait(*c, file));
    {
        MpvProbe user(c->socketPath()); // the window's close box: mpv quits
        QVERIFY(user.command(QJsonArray{QStringLiteral("quit")}));
    }
    QTRY_VERIFY(!processRuns(m_launcher.pids.value(0)));
    // The player's own quit is reported through onClosed, exactly once.
    QTRY_COMPARE(closed, 1);
    QVERIFY(!c->musicState().answering);
    c->play(); // the connection is gone: quiet, and nothing is started
    c->rewind();
    // Neither play nor rewind started a player.
    QCOMPARE(m_launcher.starts.size(), 1);

    // Opening again brings a new player that takes the calls.
    QVERIFY(openAndWait(*c, file));
    // The second open started a second player.
    QCOMPARE(m_launcher.starts.size(), 2);
    auto p = probe(*c);
    QCOMPARE(p->get(QStringLiteral("playlist/0/filename")).toString(), file);
    // The player answering now is the one just started.
    QCOMPARE(p->get(QStringLiteral("pid")).toInteger(), m_launcher.pids.value(1));
    // No second close report, and the closed player never counted as a failure.
    QCOMPARE(closed, 1);
    QCOMPARE(failures, 0);
}

void TestMpvCompanion::staleSocketFileDoesNotBlockStart()
{
    const MpvSettings s = settings();
    // The folder must exist before a file can be put at the socket path.
    ensurePrivateDir(s.socketDir);
    auto c = companion(s);
    // An ordinary file at the socket path, as one left behind by a player that went.
    QFile stale(c->socketPath());
    QVERIFY(stale.open(QIODevice::WriteOnly)); // left behind, nobody listens
    stale.close();
    // Open still starts a player and gets an answer despite the file.
    QVERIFY(openAndWait(*c, recording(QStringLiteral("song.mp3"))));
    QCOMPARE(m_launcher.starts.size(), 1);
    QVERIFY(probe(*c)->connected());
}

void TestMpvCompanion::callsWithoutPlayerReturnQuietly_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<bool>("socketDirExists");
    // Each call gets two rows: one where the socket folder was never made, and one where the
    // folder exists but no player listens.
    for (const char *call : {"pause", "rewind", "play", "quit"}) {
        QTest::addRow("%s, never started", call) << QString::fromLatin1(call) << false;
        QTest::addRow("%s, player gone", call) << QString::fromLatin1(call) << true;
    }
}

void TestMpvCompanion::callsWithoutPlayerReturnQuietly()
{
    QFETCH(QString, call);
    QFETCH(bool, socketDirExists);
    const MpvSettings s = settings();
    // With the folder in place, the second row stands for a player that has gone.
    if (socketDirExists)
        ensurePrivateDir(s.socketDir);
    auto c = companion(s);
    int reports = 0;
    c->onFailure = [&](const QString &) { ++reports; };
    c->onClosed = [&] { ++reports; };
    // Maps a row's name to the companion call it stands for.
    const QHash<QString, std::function<void()>> calls{
        {QStringLiteral("pause"), [&] { c->pause(); }},
        {QStringLiteral("rewind"), [&] { c->rewind(); }},
        {QStringLiteral("play"), [&] { c->play(); }},
        {QStringLiteral("quit"), [&] { c->quit(); }},
    };
    QVERIFY(calls.contains(call));
    calls[call]();
    // None of these calls puts the companion into starting.
    QVERIFY(!c->starting());
    // Lets any report queued on the event loop arrive before the counts are checked.
    QCoreApplication::processEvents();
    QVERIFY(m_launcher.starts.isEmpty()); // only open starts a player
    // Calls without a player neither create the socket folder nor remove it.
    QCOMPARE(QFileInfo::exists(s.socketDir), socketDirExists);
    QCOMPARE(reports, 0);
}

void TestMpvCompanion::quitEndsThePlayer_data()
{
    QTest::addColumn<bool>("settled"); // all requests answered before the quit
    QTest::addColumn<bool>("dropped"); // the companion goes right after the quit (the program ends)
    // Three rows: quit with nothing outstanding, quit with requests still in flight, and quit
    // followed at once by the companion's destruction.
    QTest::newRow("quiet player") << true << false;
    QTest::newRow("right after the start, requests in flight") << false << false;
    QTest::newRow("the program ends right after the quit") << false << true;
}

void TestMpvCompanion::quitEndsThePlayer()
{
    QFETCH(bool, settled);
    QFETCH(bool, dropped);
    auto c = companion();
    int closed = 0;
    c->onClosed = [&] { ++closed; };
    c->open(recording(QStringLiteral("song.mp3")));
    // Waits up to 20 s for the real player to answer.
    QTRY_VERIFY_WITH_TIMEOUT(c->answering(), 20000);
    if (settled)
        QTRY_COMPARE(c->pendingRequests(), 0);
    // value(0) reads the single start's pid recorded by the launcher.
    const qint64 pid = m_launcher.pids.value(0);
    QVERIFY(processRuns(pid));
    c->quit(); // what is still in flight is answered into a connection about to go
    QVERIFY(!c->answering()); // nothing waited for
    if (dropped)
        c.reset();
    // The player goes in every row.
    QTRY_VERIFY(!processRuns(pid));
    if (!dropped) {
        // Quitting again, with nothing left to close, is quiet.
        c->quit();
        QCOMPARE(closed, 0); // asked for: no news
    }
    // Quitting never starts anything.
    QCOMPARE(m_launcher.starts.size(), 1);
}

void TestMpvCompanion::playerThatCannotBeHad_data()
{
    QTest::addColumn<QString>("program"); // a file name in the test folder, or an absolute path
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<bool>("started");
    // "started" tells whether a process came up at all. It decides which message is expected: "not
    // answering" or "not started".
    QTest::newRow("not installed") << QStringLiteral("/nonexistent/bin/mpv") << QByteArray() << false;
    QTest::newRow("not runnable") << QStringLiteral("mpv-not-executable") << QByteArray() << false;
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
    // A relative name is placed in the test folder: either as a plain file without execute
    // permission or as a script.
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
    // Short, so that the silent script, which sleeps 60 s, fails the start quickly.
    s.startTimeoutMs = 500;
    auto c = companion(s);
    QStringList messages;
    c->onFailure = [&](const QString &m) { messages << m; };

    c->open(QStringLiteral("song.mp3"));
    QVERIFY(messages.isEmpty()); // told from the event loop, not from inside the call
    QTRY_COMPARE(messages.size(), 1);
    // The expected message depends on whether the process started at all.
    QCOMPARE(messages[0], started ? mpvNotAnsweringMessage(s.program) : mpvNotStartedMessage(s.program));
    // Both kinds of message carry the install hint.
    QVERIFY(messages[0].contains(QLatin1String("sudo apt install mpv")));
    QCOMPARE(m_launcher.starts.size(), 1);
    // The failed start leaves the companion out of the starting state.
    QVERIFY(!c->starting());
    // A player that did not answer is not left behind.
    for (qint64 pid : std::as_const(m_launcher.pids))
        QTRY_VERIFY(!processRuns(pid));
    // The calls after a failed start stay quiet.
    c->pause();
    // After the failure, these calls neither report again nor start another player.
    c->rewind();
    c->play();
    // Gives any queued report time to arrive before the message count is checked.
    QTest::qWait(100);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(m_launcher.starts.size(), 1);
}

void TestMpvCompanion::silentPlayerIsLetGoOnceWithoutWaiting()
{
    // A "player" that takes the connection and never answers (a hung mpv).
    MpvSettings s = settings();
    // Short, so that the unanswered requests expire within the test.
    s.replyTimeoutMs = 300;
    // The folder must exist for the server to listen in it.
    ensurePrivateDir(s.socketDir);
    auto c = companion(s);
    QLocalServer hung;
    // The server accepts the connection but never reads or replies.
    QVERIFY(hung.listen(c->socketPath()));
    int told = 0;
    QString message;
    c->onFailure = [&](const QString &m) {
        ++told;
        message = m;
    };
    QList<MusicState> reports;
    // Records each state change, so that the last one can be checked.
    c->onMusic = [&](const MusicState &m) { reports.append(m); };

    c->play();
    c->pause();
    c->rewind();
    // The calls came back with their requests still unanswered: nothing waited for mpv.
    QVERIFY(c->pendingRequests() >= 3);
    QCOMPARE(told, 0);
    // Three unanswered requests produce a single report once the reply timeout passes.
    QTRY_COMPARE(told, 1);
    QCOMPARE(message, mpvNotAnsweringMessage(s.program));
    QVERIFY(!reports.isEmpty());
    // The final state reported shows the player as not answering.
    QVERIFY(!reports.last().answering);
    // The expired requests are dropped, not kept waiting.
    QCOMPARE(c->pendingRequests(), 0);

    // Still silent: said once only, until a start succeeds again.
    c->play();
    // A new request still goes out to the silent player.
    QVERIFY(c->pendingRequests() >= 1);
    QTRY_COMPARE(c->pendingRequests(), 0);
    // That request expires as well, but nothing more is reported.
    QCOMPARE(told, 1);
    // The silent player was never replaced by a start of its own.
    QVERIFY(m_launcher.starts.isEmpty());
}

void TestMpvCompanion::musicIsReported()
{
    const QString file = recording(QStringLiteral("song.mp3"));
    auto c = companion();
    QList<MusicState> reports;
    // Records every state change passed to onMusic.
    c->onMusic = [&](const MusicState &m) { reports.append(m); };
    QVERIFY(openAndWait(*c, file));
    QTRY_VERIFY(c->musicState().loaded);
    QVERIFY(c->musicState().answering);
    QVERIFY(c->musicState().paused);
    c->play();
    // positionMs may be empty; value_or(0) treats a missing position as not yet moved.
    QTRY_VERIFY(!c->musicState().paused && c->musicState().positionMs.value_or(0) > 300);
    c->pause();
    QTRY_VERIFY(c->musicState().paused);
    // -1 makes a missing position fail the check that follows.
    const double at = c->musicState().positionMs.value_or(-1);
    c->rewind();
    QTRY_VERIFY(c->musicState().positionMs.value_or(-1) < 250);
    QVERIFY(at > 300);
    QVERIFY(reports.size() >= 4); // every change came through onMusic
    // The last report carries the same position the companion holds now.
    QCOMPARE(reports.last().positionMs, c->musicState().positionMs);
}

// ------------------------------------------------------------------ with the stand-in

void TestMpvCompanion::startDoesNotWaitForThePlayer()
{
    // The player comes up 400 ms after it was started. Opening returns at
    // once; what is asked meanwhile goes out in its order once it answers.
    const MpvSettings s = settings();
    ensurePrivateDir(s.socketDir);
    MpvCompanion probeOnly(s);
    StandInMpv mpv(probeOnly.socketPath());
    MpvCompanion c(s, std::make_unique<StandInLauncher>(mpv, 400));
    int ticks = 0;
    // At 20 ms per tick, 400 ms is about 20 ticks; requiring at least 10 shows the event loop was
    // not blocked while waiting.
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] { ++ticks; });
    ticker.start(20);

    QVERIFY(QDir::setCurrent(m_tmp->path()));
    c.open(QStringLiteral("01.mp3"));
    c.play();
    // The calls returned while the start was still under way.
    QVERIFY(c.starting());
    // The start was asked for, once.
    QCOMPARE(mpv.starts, 1);
    QVERIFY(!mpv.listening()); // the calls came back before the player was even there
    QVERIFY(mpv.commands.isEmpty());
    QTRY_VERIFY(c.answering());
    QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks))); // the event loop ran meanwhile
    QTRY_COMPARE(c.pendingRequests(), 0);
    const QString file = m_tmp->filePath(QStringLiteral("01.mp3"));
    // The relative "01.mp3" was sent as the absolute path inside the temporary folder.
    const qsizetype load = mpv.commands.indexOf(QStringLiteral("loadfile ") + file + QStringLiteral(" replace"));
    // load > 0 means at least one command, client_name, went before the listing.
    QVERIFY2(load > 0, qPrintable(mpv.commands.join(QLatin1Char('\n'))));
    QCOMPARE(mpv.commands.first(), QStringLiteral("client_name"));
    // Checks that "stop" appears nowhere after the listing.
    QVERIFY(mpv.commands.indexOf(QStringLiteral("stop")) < load);
    QVERIFY(mpv.commands.lastIndexOf(QStringLiteral("set_property pause false")) > load); // play, after the listing
    // The player was kept, not ended.
    QCOMPARE(mpv.terminated, 0);
}

void TestMpvCompanion::playerSilentAtItsStartIsEndedAndToldOnce()
{
    MpvSettings s = settings();
    // The start gives up after 600 ms without an answer.
    s.startTimeoutMs = 600;
    ensurePrivateDir(s.socketDir);
    MpvCompanion probeOnly(s);
    StandInMpv mpv(probeOnly.socketPath());
    mpv.silent = true;
    MpvCompanion c(s, std::make_unique<StandInLauncher>(mpv, 50));
    QStringList messages;
    c.onFailure = [&](const QString &m) { messages << m; };

    c.open(QStringLiteral("01.mp3"));
    c.play();
    QVERIFY(c.starting());
    // Exactly one message, the "not answering" one.
    QTRY_COMPARE(messages, QStringList{mpvNotAnsweringMessage(s.program)});
    QCOMPARE(mpv.terminated, 1); // not left to turn up later unasked
    QVERIFY(!c.starting());
    QVERIFY(!mpv.commands.contains(QStringLiteral("set_property pause false"))); // the waiting calls were dropped
    // A call after the failure neither reports again nor starts again.
    c.pause();
    QTest::qWait(100);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(mpv.starts, 1);
}

void TestMpvCompanion::playerGoneIsToldOnceAndCallsStayQuiet()
{
    const MpvSettings s = settings();
    ensurePrivateDir(s.socketDir);
    MpvCompanion probeOnly(s);
    StandInMpv mpv(probeOnly.socketPath());
    MpvCompanion c(s, std::make_unique<StandInLauncher>(mpv, 0));
    int closed = 0;
    int failures = 0;
    c.onClosed = [&] { ++closed; };
    c.onFailure = [&](const QString &) { ++failures; };
    QList<MusicState> reports;
    c.onMusic = [&](const MusicState &m) { reports.append(m); };
    c.open(QStringLiteral("01.mp3"));
    QTRY_VERIFY(c.answering());

    mpv.close(); // its window closed: it goes
    QTRY_COMPARE(closed, 1);
    // The last state reported shows the player as not answering.
    QVERIFY(!reports.isEmpty() && !reports.last().answering);
    // Remembered, so that later calls are shown to send nothing.
    const qsizetype sent = mpv.commands.size();
    c.play();
    c.rewind();
    QTest::qWait(100);
    QCOMPARE(closed, 1);
    QCOMPARE(failures, 0);
    // Nothing was sent after the player went.
    QCOMPARE(mpv.commands.size(), sent);
    // Calls other than open did not start a player again.
    QCOMPARE(mpv.starts, 1);

    // The next open starts it again.
    c.open(QStringLiteral("01.mp3"));
    QTRY_VERIFY(c.answering());
    QCOMPARE(mpv.starts, 2);
}

void TestMpvCompanion::quitDoesNotWaitAndIsNoNews()
{
    MpvSettings s = settings();
    // Short, so the wait further down is longer than any reply may take.
    s.replyTimeoutMs = 200;
    ensurePrivateDir(s.socketDir);
    MpvCompanion probeOnly(s);
    StandInMpv mpv(probeOnly.socketPath());
    MpvCompanion c(s, std::make_unique<StandInLauncher>(mpv, 0));
    int closed = 0;
    int failures = 0;
    c.onClosed = [&] { ++closed; };
    c.onFailure = [&](const QString &) { ++failures; };
    c.open(QStringLiteral("01.mp3"));
    QTRY_VERIFY(c.answering());
    // Starts from a quiet connection, so that the single pending request afterwards is the quit.
    QTRY_COMPARE(c.pendingRequests(), 0);
    mpv.silent = true; // a player slow to confirm
    c.quit();
    // Quit leaves the companion not answering at once, without waiting for mpv.
    QVERIFY(!c.answering());
    QCOMPARE(c.pendingRequests(), 1); // the quit: the connection stays until mpv has read it
    // The quit reaches the player.
    QTRY_VERIFY(mpv.commands.contains(QStringLiteral("quit")));
    c.play(); // nothing goes to a player on its way out
    QTest::qWait(300); // longer than a reply may take: a quit is never "not answering"
    // The play after the quit never reached the player.
    QCOMPARE(mpv.commands.count(QStringLiteral("set_property pause false")), 0);
    mpv.close(); // it goes
    // Closing the connection settles the pending quit.
    QTRY_COMPARE(c.pendingRequests(), 0);
    QCOMPARE(closed, 0); // asked for: no news
    // A quit that is never confirmed still raises no failure report.
    QCOMPARE(failures, 0);
}

void TestMpvCompanion::quitWhileStartingEndsThePlayer()
{
    const MpvSettings s = settings();
    ensurePrivateDir(s.socketDir);
    MpvCompanion probeOnly(s);
    StandInMpv mpv(probeOnly.socketPath());
    MpvCompanion c(s, std::make_unique<StandInLauncher>(mpv, 300));
    int reports = 0;
    c.onFailure = [&](const QString &) { ++reports; };
    c.onClosed = [&] { ++reports; };
    c.open(QStringLiteral("01.mp3"));
    QVERIFY(c.starting());
    // Quit during the start ends the pending player through its launcher.
    c.quit();
    QVERIFY(!c.starting());
    QCOMPARE(mpv.terminated, 1);
    QTest::qWait(500);
    QVERIFY(mpv.commands.isEmpty());
    // Neither a failure nor a close is reported.
    QCOMPARE(reports, 0);
}

// ------------------------------------------------------------------ practice

void TestMpvCompanion::practiceCommandsGoOutInOrder()
{
    const MpvSettings s = settings();
    ensurePrivateDir(s.socketDir);
    MpvCompanion probeOnly(s);
    StandInMpv mpv(probeOnly.socketPath());
    MpvCompanion c(s, std::make_unique<StandInLauncher>(mpv, 0));
    // An empty name still starts the player; the practice calls need only a player that answers.
    c.open(QString());
    QTRY_VERIFY(c.answering());
    QTRY_COMPARE(c.pendingRequests(), 0);
    const qsizetype from = mpv.commands.size();

    // Loop points are given in milliseconds: 1500 and 2750 ms go out as 1.5 and 2.75 s.
    c.setLoop(1500.0, 2750.0);
    c.seek(1500.0);
    c.setSpeed(0.75);
    // Each key change first removes the labelled filter and then adds a new one. Shift 2 gives a
    // pitch scale of 2^(2/12) ≈ 1.12246, shift -1 gives 2^(-1/12) ≈ 0.94387, and shift 0 only
    // removes it.
    c.setKeyShift(2);
    c.setKeyShift(-1);
    c.setKeyShift(0);
    // Clearing both loop points sends "no" for each.
    c.setLoop(std::nullopt, std::nullopt);
    QTRY_COMPARE(c.pendingRequests(), 0);
    // The expected sequence is exactly the calls above, in the same order, with nothing
    // interleaved.
    QCOMPARE(mpv.commands.mid(from), (QStringList{
                                         u"set_property ab-loop-a 1.5"_s,
                                         u"set_property ab-loop-b 2.75"_s,
                                         u"seek 1.5 absolute"_s,
                                         u"set_property speed 0.75"_s,
                                         u"af remove @virsalon-key"_s,
                                         u"af add @virsalon-key:rubberband=pitch-scale=1.12246204830937"_s,
                                         u"af remove @virsalon-key"_s,
                                         u"af add @virsalon-key:rubberband=pitch-scale=0.943874312681694"_s,
                                         u"af remove @virsalon-key"_s,
                                         u"set_property ab-loop-a no"_s,
                                         u"set_property ab-loop-b no"_s,
                                     }));
}

void TestMpvCompanion::practiceIsAskedAgainOfAPlayerStartedLater()
{
    // Asked before any mpv runs: nothing goes out and nothing is started;
    // the mpv started later is told what differs from its defaults.
    const MpvSettings s = settings();
    ensurePrivateDir(s.socketDir);
    MpvCompanion probeOnly(s);
    StandInMpv mpv(probeOnly.socketPath());
    MpvCompanion c(s, std::make_unique<StandInLauncher>(mpv, 0));
    // Asked before any player exists.
    c.setSpeed(1.25);
    c.setKeyShift(-3);
    c.setLoop(std::nullopt, 4000.0);
    // Practice settings alone start nothing.
    QCOMPARE(mpv.starts, 0);
    c.open(QString());
    QTRY_VERIFY(c.answering());
    QTRY_COMPARE(c.pendingRequests(), 0);
    // The new player is sent only what differs from its defaults: speed 1.25, a loop end of 4000
    // ms as "4", and shift -3 as a scale of 2^(-3/12) ≈ 0.84090.
    for (const QString &said : {u"set_property ab-loop-a no"_s, u"set_property ab-loop-b 4"_s,
                                u"set_property speed 1.25"_s,
                                u"af add @virsalon-key:rubberband=pitch-scale=0.840896415253715"_s})
        QVERIFY2(mpv.commands.contains(said), qPrintable(said + u" missing from\n"_s + mpv.commands.join(u'\n')));

    // Back to the defaults: the next mpv is told nothing of practice.
    c.setSpeed(1.0);
    // All three settings are set back to their defaults before the player goes.
    c.setKeyShift(0);
    c.setLoop(std::nullopt, std::nullopt);
    QTRY_COMPARE(c.pendingRequests(), 0);
    // The first player goes, so the next open starts another.
    mpv.close();
    QTRY_VERIFY(!c.answering());
    // Cleared, so the check below sees only what the second player was sent.
    mpv.commands.clear();
    c.open(QString());
    QTRY_VERIFY(c.answering());
    QTRY_COMPARE(c.pendingRequests(), 0);
    // Nothing about speed, filters or loops goes to a player when practice is at its defaults.
    QVERIFY2(mpv.commands.filter(u"speed"_s).isEmpty() && mpv.commands.filter(u"af "_s).isEmpty()
                 && mpv.commands.filter(u"ab-loop"_s).isEmpty(),
             qPrintable(mpv.commands.join(u'\n')));
}

void TestMpvCompanion::practiceCallsDoNotWaitForASilentPlayer()
{
    MpvSettings s = settings();
    // Short, so the requests sent to the hung server expire quickly.
    s.replyTimeoutMs = 300;
    ensurePrivateDir(s.socketDir);
    auto c = companion(s);
    QLocalServer hung; // takes the connection and never answers
    QVERIFY(hung.listen(c->socketPath()));
    int told = 0;
    c->onFailure = [&](const QString &) { ++told; };

    c->setLoop(1000.0, 2000.0);
    c->setSpeed(0.5);
    c->setKeyShift(4);
    c->seek(1000.0);
    // The calls came back with their requests unanswered: nothing waited for mpv.
    QVERIFY(c->pendingRequests() >= 6);
    QCOMPARE(told, 0);
    // All six requests expire, with a single report.
    QTRY_COMPARE(told, 1);
    // The expired requests are dropped.
    QCOMPARE(c->pendingRequests(), 0);
}

void TestMpvCompanion::playerWithoutRubberbandIsToldOnce()
{
    const MpvSettings s = settings();
    ensurePrivateDir(s.socketDir);
    MpvCompanion probeOnly(s);
    StandInMpv mpv(probeOnly.socketPath());
    // Every command that begins with "af add" is answered as failed, as by an mpv without the
    // filter.
    mpv.refuse = QStringList{u"af add"_s};
    MpvCompanion c(s, std::make_unique<StandInLauncher>(mpv, 0));
    QStringList refused;
    int failures = 0;
    c.onRefused = [&](const QString &m) { refused << m; };
    c.onFailure = [&](const QString &) { ++failures; };
    c.open(QString());
    QTRY_VERIFY(c.answering());

    // Two key changes are both refused, yet only one refused message is expected.
    c.setKeyShift(2);
    c.setKeyShift(3);
    c.setSpeed(0.75);
    QTRY_COMPARE(c.pendingRequests(), 0);
    // The message passes mpv's own error text along, and it comes only once.
    QCOMPARE(refused, QStringList{keyShiftRefusedMessage(u"error running command"_s)});
    QVERIFY(refused.first().startsWith(u"Сдвиг тональности записи недоступен: "_s));
    // The music plays on: the player is kept, and what it can do it does.
    QCOMPARE(failures, 0);
    // The refusal is no failure: the player is kept and still answers.
    QVERIFY(c.answering());
    // Commands the player can carry out still reach it.
    QVERIFY(mpv.commands.contains(u"set_property speed 0.75"_s));
}

void TestMpvCompanion::practiceReachesARealPlayer()
{
    const QString file = recording(QStringLiteral("song.mp3"));
    auto c = companion();
    QStringList refused;
    c->onRefused = [&](const QString &m) { refused << m; };
    QVERIFY(openAndWait(*c, file));
    auto p = probe(*c);
    QTRY_COMPARE(p->get(QStringLiteral("path")).toString(), file);

    c->setLoop(1000.0, 3500.0);
    c->setSpeed(0.75);
    c->setKeyShift(-2);
    QTRY_COMPARE(c->pendingRequests(), 0);
    // 1000 ms becomes 1.0 s in mpv's property.
    QCOMPARE(p->get(QStringLiteral("ab-loop-a")).toDouble(), 1.0);
    QCOMPARE(p->get(QStringLiteral("ab-loop-b")).toDouble(), 3.5);
    QCOMPARE(p->get(QStringLiteral("speed")).toDouble(), 0.75);
    QCOMPARE(p->get(QStringLiteral("audio-pitch-correction")).toBool(), true); // left at its default
    // An mpv without rubberband sends a refused message; the rest of the test then cannot apply.
    if (!refused.isEmpty())
        QSKIP(qPrintable(u"this mpv has no rubberband filter: "_s + refused.first()));
    // Reads the scale from the first filter entry. The parameter comes back as text and is
    // converted to a number; a filter with any other name gives 0, which fails the comparison.
    const auto scaleOf = [](const QJsonArray &af) {
        const QJsonObject entry = af.first().toObject();
        return entry.value(u"name"_s).toString() == u"rubberband"_s
            ? entry.value(u"params"_s).toObject().value(u"pitch-scale"_s).toString().toDouble()
            : 0.0;
    };
    const QJsonArray af = p->get(QStringLiteral("af")).toArray();
    QCOMPARE(af.size(), 1);
    // Shift -2 should give 2^(-2/12) ≈ 0.890899; the tolerance is 1e-9.
    QVERIFY2(std::abs(scaleOf(af) - std::pow(2.0, -2.0 / 12.0)) < 1e-9, qPrintable(QString::number(scaleOf(af))));

    // The shift changed: still one entry, with the new scale; at 0, none.
    c->setKeyShift(5);
    QTRY_COMPARE(c->pendingRequests(), 0);
    const QJsonArray af5 = p->get(QStringLiteral("af")).toArray();
    QCOMPARE(af5.size(), 1);
    // Shift 5 gives 2^(5/12) ≈ 1.33484, replacing the earlier entry rather than adding a second
    // one.
    QVERIFY(std::abs(scaleOf(af5) - std::pow(2.0, 5.0 / 12.0)) < 1e-9);
    c->setKeyShift(0);
    c->setLoop(std::nullopt, std::nullopt);
    QTRY_COMPARE(c->pendingRequests(), 0);
    // Shift 0 leaves no filter at all.
    QCOMPARE(p->get(QStringLiteral("af")).toArray().size(), 0);
    // A cleared loop point reads back from mpv as the string "no", not as a number.
    QCOMPARE(p->get(QStringLiteral("ab-loop-a")).toString(), u"no"_s);
    QCOMPARE(p->get(QStringLiteral("ab-loop-b")).toString(), u"no"_s);
}

// A main without a GUI; it still provides the event loop that the sockets and timers in these
// tests depend on.
QTEST_GUILESS_MAIN(TestMpvCompanion)
#include "tst_mpvcompanion.moc"
