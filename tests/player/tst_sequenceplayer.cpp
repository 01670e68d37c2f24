// The timed chain of player mode on its own, on a clock that moves only when
// the test moves it: one table row per trap a guitarist playing along fell
// into, and the chords following a stand-in for the media player whose
// music starts late, pauses and seeks.

#include "apperror.h"
#include "guitar.h"
#include "sequence.h"
#include "sequenceplayer.h"
#include "timer.h"
#include "virtualclock.h"

#include <QTest>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kEnd = u"Последовательность закончена!"_s;
const QString kMissing = u"Такого аккорда пока нет!"_s;

// Interval 500, first delay 1000, no capo; four chords of one beat.
const QByteArray kFour("500\r\n1000\r\n0\r\nCP0111R\r\nDP0111R\r\nEP0111R\r\nFP0111R\r\n");

// The chord library the view pretends to hold: chord types 1..3. Type 47
// opens the missing-chord box and keeps it open for BoxOpenMs.
constexpr int LibraryTypes = 3;
constexpr int LongBoxType = 47;
constexpr long long BoxOpenMs = 10000;

// Writes down what the player shows, with the clock time.
class RecordingView final : public PlayerView {
public:
    RecordingView(VirtualClock &clock, QStringList &events, const SequenceReader &reader)
        : m_clock(clock), m_events(events), m_reader(reader)
    {
    }
    void applyChordLine(const DecodedChordLine &line) override { m_chordN = line.chordN.value_or(m_chordN); }
    void drawChord() override
    {
        note(u"chord %1"_s.arg(m_reader.lineNumber()));
        const int type = guitar::recordType(m_chordN);
        if (m_chordN < 1 || type > LibraryTypes) {
            message(kMissing);
            if (type == LongBoxType)
                m_clock.advance(BoxOpenMs); // the box stays open; the clock goes on
        }
    }
    void setCaption(const QString &caption) override { note(u"caption "_s + caption); }
    void message(const QString &text) override { note(u"message "_s + text); }
    void clear() override { note(u"clear"_s); }

    void note(const QString &what) { m_events.append(QString::number(m_clock.now()) + u' ' + what); }

private:
    VirtualClock &m_clock;
    QStringList &m_events;
    const SequenceReader &m_reader;
    int m_chordN = 1;
};

// A stand-in for the media player and its music. play() starts the music
// StartLatencyMs late; the position moves with the clock while it plays. Like
// mpv it reports a change of position on its own clock ticks (every TickMs),
// and a pause, a resume or a seek made in its own window at once.
class MusicStandIn final : public SoundCompanion {
public:
    static constexpr int TickMs = 10;
    static constexpr long long StartLatencyMs = 150;

    MusicStandIn(VirtualClock &clock, QStringList &events, bool reports)
        : m_clock(clock), m_events(events), m_tick(clock.create())
    {
        if (!reports)
            return;
        m_tick->setInterval(TickMs);
        m_tick->onTimer = [this] { tick(); };
        m_tick->setEnabled(true);
    }

    void open(const QString &) override {}
    void play() override
    {
        note(u"play"_s);
        if (!m_playing) {
            m_playing = true;
            m_from = m_clock.now() + StartLatencyMs;
        }
    }
    void pause() override
    {
        note(u"pause"_s);
        halt();
    }
    void rewind() override
    {
        note(u"rewind"_s);
        halt();
        m_base = 0;
    }
    void quit() override {}

    // In the media player's own window.
    void userPause()
    {
        halt();
        report();
    }
    void userResume()
    {
        m_playing = true;
        m_from = m_clock.now();
        report();
    }
    void userSeek(double ms)
    {
        m_base = ms;
        if (m_playing)
            m_from = std::max(m_from, m_clock.now());
        report();
    }
    // It stops answering: no more reports.
    void fallSilent() { m_tick->setEnabled(false); }

    [[nodiscard]] double position() const
    {
        if (!m_playing || m_clock.now() <= m_from)
            return m_base;
        return m_base + static_cast<double>(m_clock.now() - m_from);
    }

    std::function<void(const MusicState &)> listener;

private:
    void note(const QString &call) { m_events.append(QString::number(m_clock.now()) + u" sound "_s + call); }
    void halt()
    {
        m_base = position();
        m_playing = false;
    }
    void tick()
    {
        const MusicState s = state();
        if (!m_reported || s.paused != m_last.paused || s.positionMs != m_last.positionMs)
            report();
    }
    [[nodiscard]] MusicState state() const
    {
        MusicState s;
        s.answering = true;
        s.loaded = true;
        s.paused = !m_playing;
        s.positionMs = position();
        return s;
    }
    void report()
    {
        m_last = state();
        m_reported = true;
        if (listener)
            listener(m_last);
    }

    VirtualClock &m_clock;
    QStringList &m_events;
    std::unique_ptr<Timer> m_tick;
    bool m_playing = false;
    long long m_from = 0; // clock time from which the position moves
    double m_base = 0;    // the position at m_from
    bool m_reported = false;
    MusicState m_last;
};

// A player on a sequence in memory, its view and the stand-in music.
struct Rig {
    Rig(const QByteArray &sequence, bool soundOn, bool musicReports)
        : sound(clock, events, musicReports), view(clock, events, reader),
          player(clock, view, sound, reader, line)
    {
        reader.bindBytes(sequence);
        int interval = 0, firstDelay = 0;
        readHeader(reader, line, PlayMode::Sequential, interval, firstDelay);
        player.interval = interval;
        player.firstDelay = firstDelay;
        player.setSoundOn(soundOn);
        sound.listener = [this](const MusicState &s) { guarded([&] { player.musicChanged(s); }); };
        player.countInTimerObject().onTimer = [this] { guarded([this] { player.countInTimer(); }); };
        player.leadInTimerObject().onTimer = [this] { guarded([this] { player.leadInTimer(); }); };
        player.chordTimerObject().onTimer = [this] { guarded([this] { player.chordTimer(); }); };
    }

    // As the window's guard: an error ends the handler and is shown.
    void guarded(const std::function<void()> &f)
    {
        try {
            f();
        } catch (const AppError &e) {
            view.note(u"error "_s + e.message());
        }
    }

    void act(const QString &action)
    {
        if (action == u"play")
            guarded([this] { player.play(); });
        else if (action == u"stop")
            guarded([this] { player.stop(); });
        else if (action == u"rewind")
            guarded([this] { player.rewind(); });
        else if (action == u"mpv pause")
            sound.userPause();
        else if (action == u"mpv resume")
            sound.userResume();
        else if (action.startsWith(u"mpv seek "))
            sound.userSeek(action.mid(9).toDouble());
        else if (action == u"mpv silent") {
            // The companion's request timed out: it says so once.
            sound.fallSilent();
            guarded([this] { player.musicChanged(MusicState{}); });
        } else
            QFAIL(qPrintable(u"unknown action "_s + action));
    }

    QStringList events;
    VirtualClock clock;
    SequenceReader reader;
    PlyLine line;
    MusicStandIn sound;
    RecordingView view;
    SequencePlayer player;
};

// "5000 play" → (5000, "play").
std::pair<long long, QString> timed(const QString &entry)
{
    const qsizetype blank = entry.indexOf(u' ');
    return {entry.left(blank).toLongLong(), entry.mid(blank + 1)};
}

QStringList countIn(long long from)
{
    QStringList e;
    for (int k = 5; k >= 1; --k)
        e << QString::number(from + 1000LL * (5 - k)) + u" caption "_s + QString::number(k);
    e << QString::number(from + 5000) + u" caption Пуск!"_s;
    return e;
}

} // namespace

class TestSequencePlayer : public QObject {
    Q_OBJECT

private slots:
    void traps_data();
    void traps();
    void withoutSoundTheTimersRunAsBefore();
};

void TestSequencePlayer::traps_data()
{
    QTest::addColumn<QByteArray>("sequence");
    QTest::addColumn<bool>("sound");
    QTest::addColumn<bool>("music"); // the media player reports where its music stands
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<long long>("until");

    const QString end = u"message "_s + kEnd;

    QTest::newRow("stop-during-count-in-cancels-it")
        << kFour << true << false << QStringList{u"0 play"_s, u"2500 stop"_s}
        << (QStringList{u"0 clear"_s} + countIn(0).mid(0, 3)
            + QStringList{u"2500 caption Пуск!"_s, u"2500 sound pause"_s})
        << 20000LL;

    QTest::newRow("stop-during-lead-in-cancels-it")
        << kFour << false << false << QStringList{u"0 play"_s, u"5500 stop"_s}
        << (QStringList{u"0 clear"_s} + countIn(0) + QStringList{u"5500 sound pause"_s}) << 20000LL;

    QTest::newRow("first-delay-0-brings-the-first-chord-at-the-count-in-end")
        << QByteArray("500\r\n0\r\n0\r\nCP0111R\r\nDP0112R\r\n") << false << false << QStringList{u"0 play"_s}
        << (QStringList{u"0 clear"_s} + countIn(0)
            + QStringList{u"5000 chord 4"_s, u"5500 chord 5"_s, u"6500 "_s + end, u"6500 clear"_s})
        << 20000LL;

    {
        // A box open for 10 s while chord 5 is drawn; chords 6..26 follow, 500 ms each.
        QByteArray text("500\r\n1000\r\n0\r\nCP0111R\r\nCP4711R\r\n");
        for (int k = 6; k <= 26; ++k)
            text += "DP0111R\r\n";
        QTest::newRow("box-open-10-s-skips-the-chords-whose-time-passed")
            << text << false << false << QStringList{u"0 play"_s}
            << (QStringList{u"0 clear"_s} + countIn(0)
                + QStringList{u"6000 chord 4"_s, u"6500 chord 5"_s, u"6500 message "_s + kMissing,
                              u"16500 chord 25"_s, u"17000 chord 26"_s, u"17500 "_s + end, u"17500 clear"_s})
            << 30000LL;
    }

    for (const auto &[name, line] : {std::pair{"chord-type-00-plays-on", "Eb0011R"},
                                     std::pair{"negative-chord-type-plays-on", "E#-111R"},
                                     std::pair{"chord-type-99-plays-on", "E#9911R"}}) {
        QTest::newRow(name) << QByteArray("500\r\n1000\r\n0\r\nCP0111R\r\n") + line + "\r\nDP0111R\r\n" << false
                            << false << QStringList{u"0 play"_s}
                            << (QStringList{u"0 clear"_s} + countIn(0)
                                + QStringList{u"6000 chord 4"_s, u"6500 chord 5"_s, u"6500 message "_s + kMissing,
                                              u"7000 chord 6"_s, u"7500 "_s + end, u"7500 clear"_s})
                            << 20000LL;
    }

    QTest::newRow("line-of-blanks-is-a-blank-line")
        << QByteArray("500\r\n1000\r\n0\r\nCP0111R\r\n    \r\nDP0111R\r\n") << false << false
        << QStringList{u"0 play"_s}
        << (QStringList{u"0 clear"_s} + countIn(0)
            + QStringList{u"6000 chord 4"_s, u"6500 error Строка 5 последовательности пуста"_s})
        << 20000LL;

    QTest::newRow("next-start-after-the-end-brings-the-music-back-first")
        << kFour << true << false << QStringList{u"0 play"_s, u"9000 play"_s}
        << (QStringList{u"0 clear"_s} + countIn(0)
            + QStringList{u"5000 sound play"_s, u"6000 chord 4"_s, u"6500 chord 5"_s, u"7000 chord 6"_s,
                          u"7500 chord 7"_s, u"8000 "_s + end, u"8000 clear"_s, u"9000 clear"_s,
                          u"9000 sound rewind"_s}
            + countIn(9000) + QStringList{u"14000 sound play"_s, u"15000 chord 4"_s})
        << 15200LL;

    // The music starts 150 ms after Play: the chords start with it.
    const QStringList late = QStringList{u"0 clear"_s} + countIn(0) + QStringList{u"5000 sound play"_s};
    QTest::newRow("music-starting-150-ms-late-takes-the-chords-along")
        << kFour << true << true << QStringList{u"0 play"_s}
        << (late + QStringList{u"6150 chord 4"_s, u"6650 chord 5"_s, u"7150 chord 6"_s, u"7650 chord 7"_s,
                               u"8150 "_s + end, u"8150 clear"_s})
        << 20000LL;

    QTest::newRow("music-paused-2-s-in-its-own-window-the-chords-wait")
        << kFour << true << true << QStringList{u"0 play"_s, u"6800 mpv pause"_s, u"8800 mpv resume"_s}
        << (late + QStringList{u"6150 chord 4"_s, u"6650 chord 5"_s, u"9150 chord 6"_s, u"9650 chord 7"_s,
                               u"10150 "_s + end, u"10150 clear"_s})
        << 20000LL;

    QTest::newRow("music-seeked-forward-the-chord-at-the-position-shows")
        << kFour << true << true << QStringList{u"0 play"_s, u"6300 mpv seek 2100"_s}
        << (late + QStringList{u"6150 chord 4"_s, u"6300 chord 6"_s, u"6700 chord 7"_s, u"7200 "_s + end,
                               u"7200 clear"_s})
        << 20000LL;

    QTest::newRow("music-seeked-back-the-chords-go-back-with-it")
        << kFour << true << true << QStringList{u"0 play"_s, u"7300 mpv seek 1200"_s}
        << (late + QStringList{u"6150 chord 4"_s, u"6650 chord 5"_s, u"7150 chord 6"_s, u"7300 chord 4"_s,
                               u"7600 chord 5"_s, u"8100 chord 6"_s, u"8600 chord 7"_s, u"9100 "_s + end,
                               u"9100 clear"_s})
        << 20000LL;

    QTest::newRow("media-player-falls-silent-the-chords-go-on-on-the-timers")
        << kFour << true << true << QStringList{u"0 play"_s, u"6400 mpv silent"_s}
        << (late + QStringList{u"6150 chord 4"_s, u"6650 chord 5"_s, u"7150 chord 6"_s, u"7650 chord 7"_s,
                               u"8150 "_s + end, u"8150 clear"_s})
        << 20000LL;
}

void TestSequencePlayer::traps()
{
    QFETCH(QByteArray, sequence);
    QFETCH(bool, sound);
    QFETCH(bool, music);
    QFETCH(QStringList, actions);
    QFETCH(QStringList, expected);
    QFETCH(long long, until);

    Rig rig(sequence, sound, music);
    for (const QString &entry : actions) {
        const auto [at, action] = timed(entry);
        rig.clock.advance(at - rig.clock.now());
        rig.act(action);
    }
    rig.clock.advance(until - rig.clock.now());
    QCOMPARE(rig.events, expected);
    if (!music) // nothing is left running once the sequence has stopped or ended
        QVERIFY(rig.clock.nextDue() < 0 || rig.clock.nextDue() > until);
}

void TestSequencePlayer::withoutSoundTheTimersRunAsBefore()
{
    // The music reports, but the sound is off: the chords keep to the timers.
    Rig rig(kFour, false, true);
    rig.act(u"play"_s);
    rig.clock.advance(7100);
    rig.act(u"mpv seek 2500"_s);
    rig.clock.advance(5000);
    QCOMPARE(rig.events, (QStringList{u"0 clear"_s} + countIn(0)
                          + QStringList{u"6000 chord 4"_s, u"6500 chord 5"_s, u"7000 chord 6"_s,
                                        u"7500 chord 7"_s, u"8000 message "_s + kEnd, u"8000 clear"_s}));
    QVERIFY(!rig.player.followingMusic());
}

QTEST_GUILESS_MAIN(TestSequencePlayer)
#include "tst_sequenceplayer.moc"
