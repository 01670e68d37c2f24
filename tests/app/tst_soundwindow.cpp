// The sound box of the main window: the order of the calls to the media
// player (through a recording stand-in), the question at closing, the box
// going off when the media player cannot be had, a media player closed by
// the user coming back at the next start, and the whole play-along against a
// real mpv.
#include "apperror.h"
#include "controls.h"
#include "mpvcompanion.h"
#include "mpvtestkit.h"
#include "playerpart.h"
#include "sequenceplayer.h"
#include "testsupport.h"
#include "tfmmain.h"
#include "virtualclock.h"

#include <QElapsedTimer>
#include <QMap>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Interval 500, first delay 1000, no capo; three chords of 2 beats.
const QByteArray kSequence("500\r\n1000\r\n0\r\nCP0112R\r\nAP0212R\r\nGP0112R\r\n");
const QStringList kTickCalls{QStringLiteral("open 01.mp3")};
const QString kClosed = QStringLiteral("message: Проигрыватель закрыт. Музыка зазвучит снова при следующем «Пуск!».");

void click(QAbstractButton *b)
{
    QTest::mouseClick(b, Qt::LeftButton);
}

void clickItem(RadioGroup *g, int k)
{
    QTest::mouseClick(g->button(k), Qt::LeftButton, {}, QPoint(6, g->button(k)->height() / 2));
}

// The main window in player mode with "01.ply" and any media player.
struct SoundWindow {
    explicit SoundWindow(SoundCompanion &sound, const QByteArray &sequence = kSequence)
    {
        data.writeSampleChords();
        data.write(QStringLiteral("01.ply"), sequence);
        w = std::make_unique<TfmMain>(dialogs, clock, sound);
        w->show();
        QCoreApplication::processEvents();
        w->ui.miPlayer->trigger();
    }

    DataDir data;
    ScriptedDialogs dialogs;
    VirtualClock clock;
    std::unique_ptr<TfmMain> w;
};

// Player mode through the shared fixture, with its recording media player.
struct Recorded {
    Recorded()
    {
        f.data.writeSampleChords();
        f.data.write(QStringLiteral("01.ply"), kSequence);
        w = &f.shown();
        w->ui.miPlayer->trigger();
    }
    WindowFixture f{false};
    TfmMain *w = nullptr;
};

// A media player that cannot be had: each open is answered, from the event
// loop, with a failure.
class FailingStart final : public SoundCompanion {
public:
    void open(const QString &) override
    {
        calls.append(QStringLiteral("open"));
        QTimer::singleShot(0, &m_context, [this] {
            if (onFailure)
                onFailure(QStringLiteral("mpv is not there."));
        });
    }
    void play() override { calls.append(QStringLiteral("play")); }
    void pause() override { calls.append(QStringLiteral("pause")); }
    void rewind() override { calls.append(QStringLiteral("rewind")); }
    void quit() override { calls.append(QStringLiteral("quit")); }
    QStringList calls;

private:
    QObject m_context;
};

} // namespace

class TestSoundWindow : public QObject {
    Q_OBJECT
private slots:
    void init() { QLocale::setDefault(QLocale::c()); }
    void cleanup();

    void tickingCallsInOrder();
    void untickingSendsNothing();
    void tickingAgainStartsOverWithTheCurrentPath_data();
    void tickingAgainStartsOverWithTheCurrentPath();
    void oneByOneModeUnticksWithoutCalls();
    void callOrderThroughAPlayAlong();
    void closing_data();
    void closing();
    void failedStartUnticksAndSaysSoOnce();
    void missingMpvUnticksAndSaysHowToInstall();
    void playerClosedIsSaidOnceAndOpenedAtTheNextStart_data();
    void playerClosedIsSaidOnceAndOpenedAtTheNextStart();

    void playAlongWithRealMpv();
    void closedMpvComesBackInStepAtTheNextStart();
    void chordsWaitForMpvPausedFromOutside();

private:
    RecordingLauncher m_launcher;
};

void TestSoundWindow::cleanup()
{
    for (qint64 pid : std::as_const(m_launcher.pids))
        endProcess(pid);
    m_launcher.pids.clear();
    m_launcher.starts.clear();
    QLocale::setDefault(QLocale::c());
}

void TestSoundWindow::tickingCallsInOrder()
{
    Recorded r;
    QCOMPARE(r.w->playerPart().cbSound->isChecked(), false); // unticked at start
    click(r.w->playerPart().cbSound);
    QVERIFY(r.w->playerPart().cbSound->isChecked());
    QCOMPARE(r.f.sound.calls, kTickCalls);
    QCOMPARE(r.w->playerPart().l0->text(), QStringLiteral("01.mp3"));
    QVERIFY(r.f.dialogs.log.isEmpty());
}

void TestSoundWindow::untickingSendsNothing()
{
    Recorded r;
    click(r.w->playerPart().cbSound);
    click(r.w->playerPart().cbSound);
    QVERIFY(!r.w->playerPart().cbSound->isChecked());
    QCOMPARE(r.f.sound.calls, kTickCalls); // the media player is left playing
    QCOMPARE(r.w->playerPart().l0->text(), QStringLiteral("01.ply"));
}

void TestSoundWindow::tickingAgainStartsOverWithTheCurrentPath_data()
{
    QTest::addColumn<QString>("opened"); // a file chosen through "Открыть", relative to the data folder
    QTest::addColumn<QString>("expected");
    QTest::newRow("same sequence") << QString() << QStringLiteral("01.mp3");
    QTest::newRow("four-letter extension") << QStringLiteral("x.play") << QStringLiteral("x.pmp3");
    QTest::newRow("cyrillic name with blanks") << QStringLiteral("Мои песни.ply")
                                               << QStringLiteral("Мои песни.mp3");
}

void TestSoundWindow::tickingAgainStartsOverWithTheCurrentPath()
{
    QFETCH(QString, opened);
    QFETCH(QString, expected);
    Recorded r;
    click(r.w->playerPart().cbSound);
    click(r.w->playerPart().cbSound);
    QString expectedPath = expected;
    if (!opened.isEmpty()) {
        r.f.data.write(opened, kSequence);
        r.f.dialogs.openAnswers.push_back(r.f.data.filePath(opened));
        r.w->playerPart().miOpen->trigger();
        expectedPath = r.f.data.filePath(expected);
        // A sequence opened later does not change the file already listed.
        QCOMPARE(r.f.sound.calls.size(), kTickCalls.size());
    }
    r.f.sound.calls.clear();
    click(r.w->playerPart().cbSound);
    const QStringList again{QStringLiteral("open ") + expectedPath};
    QCOMPARE(r.f.sound.calls, again);
    QCOMPARE(r.w->playerPart().l0->text(), expectedPath);
}

void TestSoundWindow::oneByOneModeUnticksWithoutCalls()
{
    Recorded r;
    click(r.w->playerPart().cbSound);
    clickItem(r.w->playerPart().rgPlChoice, 1);
    QVERIFY(!r.w->playerPart().cbSound->isChecked());
    QVERIFY(r.w->playerPart().cbSound->isHidden());
    QCOMPARE(r.w->playerPart().l0->text(), QStringLiteral("01.ply"));
    QCOMPARE(r.f.sound.calls, kTickCalls);
    clickItem(r.w->playerPart().rgPlChoice, 0);
    QVERIFY(!r.w->playerPart().cbSound->isHidden());
    QVERIFY(!r.w->playerPart().cbSound->isChecked());
}

void TestSoundWindow::callOrderThroughAPlayAlong()
{
    Recorded r;
    click(r.w->playerPart().cbSound);
    click(r.w->playerPart().btPlay);
    r.f.clock->advance(4999);
    QCOMPARE(r.f.sound.calls.size(), kTickCalls.size()); // nothing during the count-in
    r.f.clock->advance(1);
    QCOMPARE(r.f.sound.calls.last(), QStringLiteral("play"));
    r.f.clock->advance(2000);
    click(r.w->playerPart().btStop);
    click(r.w->playerPart().btRev);
    click(r.w->playerPart().btPlay);
    r.f.clock->advance(5000);
    r.f.dialogs.confirmAnswers.push_back(true);
    r.w->close();

    const QStringList after{QStringLiteral("play"), QStringLiteral("pause"), QStringLiteral("rewind"),
                            QStringLiteral("play"), QStringLiteral("quit")};
    QCOMPARE(r.f.sound.calls, kTickCalls + after);
}

void TestSoundWindow::closing_data()
{
    QTest::addColumn<bool>("tick");
    QTest::addColumn<bool>("toIdentifyMode");
    QTest::addColumn<bool>("oneByOne");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("closed");
    QTest::newRow("ticked, Yes") << true << false << false << true << true << true;
    QTest::newRow("ticked, No") << true << false << false << false << true << false;
    QTest::newRow("ticked, from identify mode") << true << true << false << true << true << true;
    QTest::newRow("never ticked") << false << false << false << true << false << false;
    QTest::newRow("unticked by one-by-one mode") << true << false << true << true << false << false;
}

void TestSoundWindow::closing()
{
    QFETCH(bool, tick);
    QFETCH(bool, toIdentifyMode);
    QFETCH(bool, oneByOne);
    QFETCH(bool, answer);
    QFETCH(bool, asked);
    QFETCH(bool, closed);
    Recorded r;
    if (tick)
        click(r.w->playerPart().cbSound);
    if (oneByOne)
        clickItem(r.w->playerPart().rgPlChoice, 1);
    if (toIdentifyMode)
        r.w->ui.miDef->trigger();
    r.f.dialogs.confirmAnswers.push_back(answer);
    r.w->close();

    QCOMPARE(r.f.dialogs.log.contains(QStringLiteral("confirm: Закрыть WinAmp?")), asked);
    QCOMPARE(r.f.dialogs.log.size(), asked ? 1 : 0);
    QCOMPARE(r.f.sound.calls.contains(QStringLiteral("quit")), closed);
    QVERIFY(!r.w->isVisible()); // the window closes whatever the answer
}

void TestSoundWindow::failedStartUnticksAndSaysSoOnce()
{
    FailingStart sound;
    SoundWindow s(sound);
    click(s.w->playerPart().cbSound);
    QTRY_VERIFY(!s.w->playerPart().cbSound->isChecked());
    QCOMPARE(s.dialogs.log, QStringList{QStringLiteral("error: mpv is not there.")});
    QCOMPARE(sound.calls, QStringList{QStringLiteral("open")});
    QCOMPARE(s.w->playerPart().l0->text(), QStringLiteral("01.ply"));

    // With the box off, the count-in starts no sound and closing asks nothing.
    click(s.w->playerPart().btPlay);
    s.clock.advance(6000);
    s.w->close();
    QCOMPARE(sound.calls, QStringList{QStringLiteral("open")});
    QCOMPARE(s.dialogs.log.size(), 1);
}

void TestSoundWindow::missingMpvUnticksAndSaysHowToInstall()
{
    QTemporaryDir sockets;
    MpvSettings settings;
    settings.program = QStringLiteral("/nonexistent/bin/mpv");
    settings.socketDir = sockets.filePath(QStringLiteral("s"));
    MpvCompanion sound(settings, std::make_unique<SharedLauncher>(m_launcher));
    SoundWindow s(sound);
    click(s.w->playerPart().cbSound);

    QTRY_VERIFY(!s.w->playerPart().cbSound->isChecked());
    QCOMPARE(s.dialogs.log, QStringList{QStringLiteral("error: ") + mpvNotStartedMessage(settings.program)});
    QVERIFY(s.dialogs.log[0].contains(QLatin1String("sudo apt install mpv")));
}

void TestSoundWindow::playerClosedIsSaidOnceAndOpenedAtTheNextStart_data()
{
    QTest::addColumn<bool>("ticked");  // the box is ticked when the media player goes
    QTest::addColumn<int>("reports");  // how often it is reported gone
    QTest::newRow("ticked, gone once") << true << 1;
    QTest::newRow("ticked, reported twice") << true << 2;
    QTest::newRow("unticked: nothing to say") << false << 1;
}

void TestSoundWindow::playerClosedIsSaidOnceAndOpenedAtTheNextStart()
{
    QFETCH(bool, ticked);
    QFETCH(int, reports);
    Recorded r;
    click(r.w->playerPart().cbSound);
    if (!ticked)
        click(r.w->playerPart().cbSound);
    r.f.sound.calls.clear();
    for (int k = 0; k < reports; ++k)
        r.f.sound.onClosed(); // the user closed its window
    QCOMPARE(r.f.dialogs.log, ticked ? QStringList{kClosed} : QStringList{});
    QCOMPARE(r.w->playerPart().cbSound->isChecked(), ticked); // as the user chose

    // The next start opens the music again at once, so that the media player
    // is up by the end of the count-in; the one after that does not.
    click(r.w->playerPart().btPlay);
    QCOMPARE(r.f.sound.calls, ticked ? QStringList{QStringLiteral("open 01.mp3")} : QStringList{});
    r.f.clock->advance(5000);
    QCOMPARE(r.f.sound.calls,
             ticked ? (QStringList{QStringLiteral("open 01.mp3"), QStringLiteral("play")}) : QStringList{});
    r.f.clock->advance(20000);
    r.f.sound.calls.clear();
    click(r.w->playerPart().btPlay);
    r.f.clock->advance(5000);
    QCOMPARE(r.f.sound.calls,
             ticked ? (QStringList{QStringLiteral("rewind"), QStringLiteral("play")}) : QStringList{});
    QCOMPARE(r.f.dialogs.log.count(kClosed), ticked ? 1 : 0);
}

void TestSoundWindow::playAlongWithRealMpv()
{
    QTemporaryDir sockets;
    MpvSettings settings;
    settings.extraArguments = quietMpvArguments();
    settings.socketDir = sockets.filePath(QStringLiteral("s"));
    settings.startTimeoutMs = 15000;
    MpvCompanion sound(settings, std::make_unique<SharedLauncher>(m_launcher));
    SoundWindow s(sound);
    const QString mp3 = s.data.filePath(QStringLiteral("01.mp3"));
    QVERIFY(writeTestRecording(mp3, 10));

    click(s.w->playerPart().cbSound);
    QTRY_VERIFY_WITH_TIMEOUT(sound.musicState().loaded, 20000); // mpv started in the background
    QVERIFY2(s.dialogs.log.isEmpty(), qPrintable(s.dialogs.log.join(QLatin1Char('\n'))));
    QTRY_COMPARE(sound.pendingRequests(), 0); // requests go out without waiting; all answered now
    MpvProbe p(sound.socketPath());
    QVERIFY(p.connected());
    QCOMPARE(p.get(QStringLiteral("playlist-count")).toInteger(), 1);
    QCOMPARE(p.get(QStringLiteral("playlist/0/filename")).toString(), mp3);
    QTRY_COMPARE(p.get(QStringLiteral("path")).toString(), mp3);
    QCOMPARE(p.get(QStringLiteral("pause")).toBool(), true);

    click(s.w->playerPart().btPlay);
    s.clock.advance(4999);
    QCOMPARE(p.get(QStringLiteral("pause")).toBool(), true); // still counting in
    s.clock.advance(1);
    QTRY_COMPARE(sound.pendingRequests(), 0);
    QCOMPARE(p.get(QStringLiteral("pause")).toBool(), false);
    QTRY_VERIFY(p.get(QStringLiteral("time-pos")).toDouble() > 0.5);

    click(s.w->playerPart().btStop); // "Стоп"
    QTRY_COMPARE(sound.pendingRequests(), 0);
    QCOMPARE(p.get(QStringLiteral("pause")).toBool(), true);
    QVERIFY(p.get(QStringLiteral("time-pos")).toDouble() > 0.5);

    click(s.w->playerPart().btRev); // "Сначала"
    QTRY_COMPARE(sound.pendingRequests(), 0);
    QCOMPARE(p.get(QStringLiteral("pause")).toBool(), true);
    QTRY_VERIFY(std::abs(p.get(QStringLiteral("time-pos")).toDouble()) < 0.25);

    const qint64 pid = p.get(QStringLiteral("pid")).toInteger();
    QVERIFY(processRuns(pid));
    s.dialogs.confirmAnswers.push_back(true);
    s.w->close();
    QCOMPARE(s.dialogs.log, QStringList{QStringLiteral("confirm: Закрыть WinAmp?")});
    QTRY_VERIFY(!processRuns(pid));
    QCOMPARE(m_launcher.starts.size(), 1);
}

void TestSoundWindow::closedMpvComesBackInStepAtTheNextStart()
{
    // The user closes mpv's window while the box is ticked: it is said once,
    // the box stays ticked, and the next "Пуск!" has the music play again,
    // with the chords following it.
    QTemporaryDir sockets;
    MpvSettings settings;
    settings.extraArguments = quietMpvArguments();
    settings.socketDir = sockets.filePath(QStringLiteral("s"));
    settings.startTimeoutMs = 15000;
    MpvCompanion sound(settings, std::make_unique<SharedLauncher>(m_launcher));
    SoundWindow s(sound);
    QVERIFY(writeTestRecording(s.data.filePath(QStringLiteral("01.mp3")), 10));
    click(s.w->playerPart().cbSound);
    QTRY_VERIFY_WITH_TIMEOUT(sound.musicState().loaded, 20000);
    {
        MpvProbe user(sound.socketPath()); // its window's close box: mpv quits
        QVERIFY(user.command(QJsonArray{QStringLiteral("quit")}));
    }
    QTRY_VERIFY(!processRuns(m_launcher.pids.value(0)));
    QTRY_COMPARE(s.dialogs.log, QStringList{kClosed});
    QVERIFY(s.w->playerPart().cbSound->isChecked());

    click(s.w->playerPart().btPlay);
    // mpv comes up while the count-in runs (on the test's clock; mpv in real time).
    QTRY_VERIFY_WITH_TIMEOUT(sound.musicState().loaded, 20000);
    QTRY_COMPARE(sound.pendingRequests(), 0);
    s.clock.advance(5000); // the end of the count-in: the music starts
    QVERIFY(s.w->player().followingMusic()); // the chords keep to the music again
    QTRY_COMPARE(sound.pendingRequests(), 0);
    MpvProbe p(sound.socketPath());
    QCOMPARE(p.get(QStringLiteral("pause")).toBool(), false);
    QTRY_VERIFY(p.get(QStringLiteral("time-pos")).toDouble() > 0.3);
    QCOMPARE(m_launcher.starts.size(), 2);
    QCOMPARE(s.dialogs.log, QStringList{kClosed});
    s.dialogs.confirmAnswers.push_back(true);
    s.w->close();
}

void TestSoundWindow::chordsWaitForMpvPausedFromOutside()
{
    // Twenty chords of 500 ms after a first delay of 1000 ms, against a real
    // mpv. Mid-song another client pauses mpv for a second; the chords wait
    // and keep in step with the music afterwards. The virtual clock is moved
    // along with the real time, as mpv's music moves in real time.
    QByteArray text("500\r\n1000\r\n0\r\n");
    for (int k = 0; k < 20; ++k)
        text += k % 2 == 0 ? "CP0111R\r\n" : "AP0211R\r\n";
    QTemporaryDir sockets;
    MpvSettings settings;
    settings.extraArguments = quietMpvArguments();
    settings.socketDir = sockets.filePath(QStringLiteral("s"));
    settings.startTimeoutMs = 15000;
    settings.replyTimeoutMs = 5000; // a busy machine may answer slowly, and that is no silence
    MpvCompanion sound(settings, std::make_unique<SharedLauncher>(m_launcher));
    SoundWindow s(sound, text);
    QVERIFY(writeTestRecording(s.data.filePath(QStringLiteral("01.mp3")), 30));
    click(s.w->playerPart().cbSound);
    QTRY_VERIFY_WITH_TIMEOUT(sound.musicState().loaded, 20000); // mpv started in the background
    QVERIFY2(s.dialogs.log.isEmpty(), qPrintable(s.dialogs.log.join(QLatin1Char('\n'))));
    MpvProbe p(sound.socketPath());
    QVERIFY(p.connected());

    QElapsedTimer real;
    real.start();
    const long long origin = s.clock.now();
    const auto keepPace = [&] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        const long long target = origin + real.elapsed();
        if (target > s.clock.now())
            s.clock.advance(target - s.clock.now());
    };
    // The moments (ms of the clock) each chord line was drawn, and the pause.
    QMap<int, long long> shownAt;
    int lastLine = s.w->player().reader().lineNumber();
    long long pausedAt = -1;
    long long resumedAt = -1;
    bool followed = false;
    double musicAtFirstChord = -1;

    click(s.w->playerPart().btPlay);
    const QString end = QStringLiteral("message: Последовательность закончена!");
    while (real.elapsed() < 40000 && !s.dialogs.log.contains(end)) {
        keepPace();
        followed = followed || s.w->player().followingMusic();
        if (s.w->player().reader().isOpen() && s.w->player().reader().lineNumber() > lastLine) {
            lastLine = s.w->player().reader().lineNumber();
            shownAt.insert(lastLine, s.clock.now());
            if (lastLine == 4)
                musicAtFirstChord = p.get(QStringLiteral("time-pos")).toDouble() * 1000.0;
            if (lastLine == 10) { // mid-song: mpv is paused from outside
                QVERIFY(p.command(QJsonArray{QStringLiteral("set_property"), QStringLiteral("pause"), true}));
                pausedAt = origin + real.elapsed();
            }
        }
        if (pausedAt >= 0 && resumedAt < 0 && origin + real.elapsed() - pausedAt >= 1000) {
            QVERIFY(p.command(QJsonArray{QStringLiteral("set_property"), QStringLiteral("pause"), false}));
            resumedAt = origin + real.elapsed();
        }
    }
    QVERIFY(followed);
    QVERIFY(resumedAt > 0);
    QCOMPARE(s.dialogs.log, QStringList{end});
    QCOMPARE(shownAt.size(), 20);
    QString table = QStringLiteral("paused %1..%2, music at the first chord %3 ms\n")
                        .arg(pausedAt - shownAt[4])
                        .arg(resumedAt - shownAt[4])
                        .arg(musicAtFirstChord, 0, 'f', 0);
    for (auto it = shownAt.cbegin(); it != shownAt.cend(); ++it)
        table += QStringLiteral("line %1 at %2 ms\n").arg(it.key()).arg(it.value() - shownAt[4]);
    qInfo("%s", qPrintable(table));
    // The first chord comes 1000 ms into the music (mpv's position is read a little late at most).
    QVERIFY2(musicAtFirstChord > 850 && musicAtFirstChord < 1250, qPrintable(table));
    // Each chord 500 ms after the one before, counted on the music: the chord
    // due while mpv was paused waits for exactly as long as the pause lasted.
    // On a loaded machine (the sanitizer build beside other work) mpv's
    // position reports come irregularly, up to about 0.2 s apart; a chord that
    // did not wait for the pause would be a whole second off.
    const long long pause = resumedAt - pausedAt;
    for (int line = 5; line <= 23; ++line) {
        long long expected = 500LL * (line - 4);
        if (line > 10)
            expected += pause;
        QVERIFY2(std::abs((shownAt[line] - shownAt[4]) - expected) < 200, qPrintable(table));
    }
    // Nothing was drawn while the music stood still.
    for (const long long at : std::as_const(shownAt))
        QVERIFY2(at <= pausedAt || at >= resumedAt, qPrintable(table));
    s.dialogs.confirmAnswers.push_back(true);
    s.w->close();
}

QTEST_MAIN(TestSoundWindow)
#include "tst_soundwindow.moc"
