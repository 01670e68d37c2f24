// The player's chords against a real mpv told to play at 75 %: the chords
// follow mpv's clock, so each still comes at its place in the music. Real
// timers, no window.

#include "mpvcompanion.h"
#include "mpvtestkit.h"
#include "sequenceplayer.h"
#include "timer.h"

#include <QElapsedTimer>
#include <QMap>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

class TimedView final : public PlayerView {
public:
    explicit TimedView(const QElapsedTimer &clock) : m_clock(clock) {}
    void showChord(const ChordLine &chord) override
    {
        if (chord.draw && !shownAt.contains(reader->lineNumber()))
            shownAt.insert(reader->lineNumber(), m_clock.elapsed());
    }
    void setCaption(const QString &) override {}
    void message(const QString &text) override { messages << text; }
    void clear() override {}

    QMap<int, long long> shownAt; // line → ms
    QStringList messages;
    const SequenceReader *reader = nullptr; // the player's

private:
    const QElapsedTimer &m_clock;
};

} // namespace

class TestPracticeMpv : public QObject {
    Q_OBJECT

private slots:
    void chordsKeepToTheMusicAt75Percent();

private:
    RecordingLauncher m_launcher;
};

void TestPracticeMpv::chordsKeepToTheMusicAt75Percent()
{
    if (QStandardPaths::findExecutable(u"mpv"_s).isEmpty())
        QSKIP("mpv is not installed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString music = dir.filePath(u"song.wav"_s);
    QVERIFY(writeTestRecording(music, 30));
    MpvSettings settings;
    settings.extraArguments = quietMpvArguments();
    settings.socketDir = dir.filePath(u"s"_s);
    settings.startTimeoutMs = 15000;
    settings.replyTimeoutMs = 5000; // a busy machine may answer slowly, and that is no silence
    MpvCompanion sound(settings, std::make_unique<SharedLauncher>(m_launcher));
    const auto endPlayers = qScopeGuard([this] {
        for (qint64 pid : std::as_const(m_launcher.pids))
            endProcess(pid);
    });

    // Interval 500, first delay 1000; twelve chords of one beat.
    QByteArray text("500\r\n1000\r\n0\r\n");
    for (int k = 0; k < 12; ++k)
        text += k % 2 == 0 ? "CP0111R\r\n" : "AP0211R\r\n";
    auto timers = makeQtTimerFactory();
    QElapsedTimer real;
    real.start();
    QStringList errors;
    TimedView view(real);
    SequencePlayer player(*timers, view, sound, [&](std::exception_ptr) { errors << u"error"_s; });
    view.reader = &player.reader();
    player.reader().bindBytes(text);
    player.readHeaderTimes(PlayMode::Sequential);
    (void)player.readHeaderCapo();
    sound.onMusic = [&](const MusicState &s) { player.musicChanged(s); };
    const auto detach = qScopeGuard([&] { sound.onMusic = nullptr; }); // before the player goes
    sound.open(music);
    player.setSoundOn(true);
    player.setTempoPercent(75);
    QTRY_VERIFY_WITH_TIMEOUT(sound.musicState().loaded, 20000);
    MpvProbe probe(sound.socketPath());
    QVERIFY(probe.connected());
    QTRY_COMPARE(probe.get(u"speed"_s).toDouble(), 0.75);

    bool followed = false;
    double musicAtFirstChord = -1;
    player.play();
    while (real.elapsed() < 60000 && view.messages.isEmpty()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        followed = followed || player.followingMusic();
        if (musicAtFirstChord < 0 && view.shownAt.contains(4))
            musicAtFirstChord = probe.get(u"time-pos"_s).toDouble() * 1000.0;
    }
    QVERIFY(errors.isEmpty());
    QVERIFY(followed);
    QCOMPARE(view.messages, QStringList{u"Последовательность закончена!"_s});
    QCOMPARE(view.shownAt.size(), 12);
    QString table = u"music at the first chord %1 ms\n"_s.arg(musicAtFirstChord, 0, 'f', 0);
    for (auto it = view.shownAt.cbegin(); it != view.shownAt.cend(); ++it)
        table += u"line %1 at %2 ms\n"_s.arg(it.key()).arg(it.value() - view.shownAt[4]);
    // The first chord comes 1000 ms into the music (its position read a little late at most).
    QVERIFY2(musicAtFirstChord > 850 && musicAtFirstChord < 1350, qPrintable(table));
    // Each chord 500 ms of music after the one before: 667 ms of the clock at
    // 75 % (at 100 % they would come 500 ms apart, 1.8 s early by the last).
    // mpv's reports on a loaded machine may come 0.2 s apart.
    for (int line = 5; line <= 15; ++line) {
        const double expected = 500.0 * (line - 4) / 0.75;
        QVERIFY2(std::abs(static_cast<double>(view.shownAt[line] - view.shownAt[4]) - expected) < 200,
                 qPrintable(table));
    }
    sound.quit();
}

QTEST_GUILESS_MAIN(TestPracticeMpv)
#include "tst_practice_mpv.moc"
