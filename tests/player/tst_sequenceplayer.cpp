// The timed chain of player mode on its own, on a clock that moves only when
// the test moves it: one table row per trap a guitarist playing along fell
// into, the chords following a stand-in for the media player whose music
// starts late, pauses and seeks, and timer events that come late.

#include "apperror.h"
#include "guitar.h"
#include "sequence.h"
#include "sequenceplayer.h"
#include "timer.h"
#include "virtualclock.h"

#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString kEnd = u"Последовательность закончена!"_s;
// RecordingView shows this message for a chord the pretend library lacks, at the same time as the
// chord's own line, before any box delay.
const QString kMissing = u"Такого аккорда пока нет!"_s;

// Interval 500, first delay 1000, no capo; four chords of one beat.
const QByteArray kFour("500\r\n1000\r\n0\r\nCP0111R\r\nDP0111R\r\nEP0111R\r\nFP0111R\r\n");

// The chord library the view pretends to hold: chord types 1..3. Type 47
// opens the missing-chord box and keeps it open for BoxOpenMs.
constexpr int LibraryTypes = 3;
// When the record of the drawn chord has this type, showChord advances the clock by BoxOpenMs
// while still inside the player's call. The player therefore gets control back ten seconds late
// and must skip the chords whose time passed.
constexpr int LongBoxType = 47;
constexpr long long BoxOpenMs = 10000;

// Writes down what the player shows, with the clock time: "chord N" when the
// chord of line N is drawn.
class RecordingView final : public PlayerView {
public:
    // Keeps references to the clock and the event list, so both must outlive the view; Rig
    // declares them before it.
    RecordingView(VirtualClock &clock, QStringList &events) : m_clock(clock), m_events(events) {}
    // The chord's line is noted first, then onDraw runs, then the missing-chord check runs. So in
    // the box rows the chord line carries its draw time and the box's ten seconds only show up in
    // later lines.
    void showChord(const ChordLine &chord) override
    {
        // A line without a record of its own is checked against the last record seen, which starts
        // at 1; lines with draw false only update it and note nothing.
        m_chordN = chord.firstRecord.value_or(m_chordN);
        if (!chord.draw)
            return;
        // The reader's line number is the file line, so with three header lines the first chord is
        // "chord 4"; Rig points reader at the player's reader before any chord is drawn.
        note(u"chord %1"_s.arg(reader->lineNumber()));
        if (onDraw)
            onDraw();
        const int type = guitar::recordType(m_chordN);
        // Either a record below 1 or a type above LibraryTypes shows kMissing. The chord-type rows
        // expect it for type 00, a negative type and 99 alike, and expect play to go on.
        if (m_chordN < 1 || type > LibraryTypes) {
            message(kMissing);
            if (type == LongBoxType)
                m_clock.advance(BoxOpenMs); // the box stays open; the clock goes on
        }
    }
    void setCaption(const QString &caption) override { note(u"caption "_s + caption); }
    void message(const QString &text) override { note(u"message "_s + text); }
    void clear() override { note(u"clear"_s); }

    // Stamps with now() at the moment of the call, so a line noted after the box's advance carries
    // the later time.
    void note(const QString &what) { m_events.append(QString::number(m_clock.now()) + u' ' + what); }

    const SequenceReader *reader = nullptr; // the player's
    std::function<void()> onDraw;           // after a chord was drawn

private:
    VirtualClock &m_clock;
    QStringList &m_events;
    // Starts at 1, so a drawn line that brings no record is checked against record 1 until some
    // line supplies one.
    int m_chordN = 1;
};

// A stand-in for the media player and its music. play() starts the music
// StartLatencyMs late; the position moves with the clock while it plays. Like
// mpv it reports a change of position on its own clock ticks (every TickMs),
// and a pause, a resume or a seek made in its own window at once.
class MusicStandIn final : public SoundCompanion {
public:
    // Period of the report timer; on a tick a report goes out only when none was sent yet or the
    // paused flag or the position changed since the last one.
    static constexpr int TickMs = 10;
    // play() sets m_from this far ahead, and position() stays at m_base until then. Play sent at
    // 5000 gives position 0 up to 5150 and 1000 at 6150, which is where the traps rows expect
    // chord 4.
    static constexpr long long StartLatencyMs = 150;

    // The report timer is always created, but it is wired and enabled only when reports is true.
    // Without it the player never hears from the music and keeps to its own timers. traps relies
    // on this when it checks that nothing is left due.
    MusicStandIn(TimerFactory &clock, QStringList &events, bool reports)
        : m_clock(clock), m_events(events), m_tick(clock.create())
    {
        if (!reports)
            return;
        m_tick->setInterval(TickMs);
        m_tick->onTimer = [this] { tick(); };
        m_tick->setEnabled(true);
    }

    void open(const QString &) override {}
    // A play while already playing is noted but changes nothing, so it does not restart the start
    // latency.
    void play() override
    {
        note(u"play"_s);
        if (!m_playing) {
            m_playing = true;
            m_from = m_clock.now() + StartLatencyMs;
        }
    }
    // halt() freezes the position at now, so a later play goes on from there after a new start
    // latency.
    void pause() override
    {
        note(u"pause"_s);
        halt();
    }
    // Freezes, then puts the position back to 0; m_wasPlaying keeps what halt saw, which setSpeed
    // uses.
    void rewind() override
    {
        note(u"rewind"_s);
        halt();
        m_base = 0;
    }
    void quit() override {}
    // Sets the position. While playing, m_from moves up to now unless the start latency is still
    // pending, so a seek sent before the music started keeps the 150 ms delay. Only seeks sent by
    // the player are noted.
    void seek(double ms) override
    {
        note(u"seek "_s + QString::number(ms));
        m_base = ms;
        if (m_playing)
            m_from = std::max(m_from, m_clock.now());
    }
    // Notes "loop A B", with "no" for an unset mark; musicComesRound compares these notes, e.g.
    // "loop 1500 2500".
    void setLoop(std::optional<double> a, std::optional<double> b) override
    {
        note(u"loop "_s + (a ? QString::number(*a) : u"no"_s) + u' ' + (b ? QString::number(*b) : u"no"_s));
        m_loopA = a;
        m_loopB = b;
    }
    // Freezes the position at now under the old factor, then resumes with the playing state halt()
    // saved, so the new factor counts only from now. Example: playing from 5150 at speed 1, speed
    // 0.75 at 6400 gives base 1250 and after that 1250 + 0.75 × (t − 6400). The max keeps a
    // pending start latency.
    void setSpeed(double factor) override
    {
        note(u"speed "_s + QString::number(factor));
        halt();
        m_playing = m_wasPlaying;
        m_from = std::max(m_from, m_clock.now());
        m_speed = factor;
    }

    // In the media player's own window.
    void userPause()
    {
        // Unlike pause(), the user's own actions are not noted in the list; they are reported to
        // the listener at once, without waiting for a tick.
        halt();
        report();
    }
    void userResume()
    {
        // Resumes from now with no start latency, unlike play(). Example: paused at 6800 at
        // position 1650 and resumed at 8800, the position reaches 2000 at 9150, where the pause
        // row expects chord 6.
        m_playing = true;
        m_from = m_clock.now();
        report();
    }
    void userSeek(double ms)
    {
        // Same position rule as seek(), but reported at once. A seek to 2100 at 6300 lets the
        // player show chord 6 at 6300 and chord 7 when 2500 is reached at 6700.
        m_base = ms;
        if (m_playing)
            m_from = std::max(m_from, m_clock.now());
        report();
    }
    // It stops answering: no more reports.
    void fallSilent() { m_tick->setEnabled(false); }

    // The position holds at m_base while paused or up to m_from, then grows with the clock times
    // m_speed. Example: base 0, m_from 5150, speed 1 gives 1000 at 6150.
    [[nodiscard]] double position() const
    {
        if (!m_playing || m_clock.now() <= m_from)
            return m_base;
        return m_base + static_cast<double>(m_clock.now() - m_from) * m_speed;
    }

    // Set by Rig once the player is built; every report goes to it, those from ticks and those
    // from the user actions alike. While it is empty, reports go nowhere.
    std::function<void(const MusicState &)> listener;

private:
    // The word "sound" marks the commands the player sent, which the tests pick out with " sound
    // ".
    void note(const QString &call) { m_events.append(QString::number(m_clock.now()) + u" sound "_s + call); }
    // The position must be read before m_playing is cleared, because position() returns m_base
    // alone once playing is false.
    void halt()
    {
        m_base = position();
        m_wasPlaying = m_playing;
        m_playing = false;
    }
    // The loop jump is handled before the state is built, so the report carries the position after
    // the jump. Example: loop 1500..2500 at speed 1 and a tick at position 2504 give base 1504
    // from now.
    void tick()
    {
        // Like mpv's A-B loop: at B back to A, the overshoot kept.
        if (m_loopA && m_loopB && m_playing && position() >= *m_loopB) {
            m_base = *m_loopA + (position() - *m_loopB);
            m_from = m_clock.now();
        }
        const MusicState s = state();
        if (!m_reported || s.paused != m_last.paused || s.positionMs != m_last.positionMs)
            report();
    }
    // Every state built here says answering and loaded; Rig's "mpv silent" sends a default
    // MusicState instead.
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
        // m_last is set before the listener runs, so the next tick compares against what was last
        // sent.
        m_last = state();
        m_reported = true;
        if (listener)
            listener(m_last);
    }

    // The clock seen as a timer factory: it gives now() and creates the report timer.
    TimerFactory &m_clock;
    QStringList &m_events;
    std::unique_ptr<Timer> m_tick;
    bool m_playing = false;
    long long m_from = 0; // clock time from which the position moves
    double m_base = 0;    // the position at m_from
    double m_speed = 1;
    // Playing state saved by halt(); setSpeed resumes from it.
    bool m_wasPlaying = false;
    // The jump in tick() happens only when both marks are set.
    std::optional<double> m_loopA;
    std::optional<double> m_loopB;
    // False until the first report, so the first tick always reports.
    bool m_reported = false;
    MusicState m_last;
};

// A player on a sequence in memory, its view and the stand-in music.
struct Rig {
    // The player's error handler rethrows inside guarded(), so an AppError raised during a timer
    // event shows up as an "error ..." line at the time it happened. The reader is bound, the
    // header times are read in Sequential mode and the capo is read before the sound flag is set
    // and the music listener is wired.
    Rig(const QByteArray &sequence, bool soundOn, bool musicReports)
        : sound(clock, events, musicReports), view(clock, events),
          player(clock, view, sound, [this](std::exception_ptr e) { guarded([e] { std::rethrow_exception(e); }); })
    {
        view.reader = &player.reader();
        player.reader().bindBytes(sequence);
        player.readHeaderTimes(PlayMode::Sequential);
        (void)player.readHeaderCapo();
        player.setSoundOn(soundOn);
        sound.listener = [this](const MusicState &s) { guarded([&] { player.musicChanged(s); }); };
    }

    // As the window's guard: an error ends the handler and is shown.
    void guarded(const std::function<void()> &f)
    {
        // Only AppError is caught and noted; any other exception leaves the handler and reaches
        // QTest.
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
        else if (action == u"halt")
            guarded([this] { player.halt(); });
        else if (action == u"[")
            guarded([this] { player.markLoopStart(); });
        else if (action == u"]")
            guarded([this] { player.markLoopEnd(); });
        else if (action == u"\\")
            guarded([this] { player.clearLoop(); });
        else if (action.startsWith(u"loop ")) {
            // "loop 2 3", "loop - 3": the marks, "-" unset.
            const QStringList marks = action.mid(5).split(u' ');
            // "-" gives an unset mark. A missing second mark reads as an empty string, which toInt
            // turns into 0.
            const auto mark = [](const QString &m) { return m == u"-" ? std::nullopt : std::optional<int>(m.toInt()); };
            guarded([&] { player.setLoop(mark(marks.value(0)), mark(marks.value(1))); });
        } else if (action.startsWith(u"tempo "))
            guarded([&] { player.setTempoPercent(action.mid(6).toInt()); });
        else if (action == u"mpv pause")
            sound.userPause();
        else if (action == u"mpv resume")
            sound.userResume();
        else if (action.startsWith(u"mpv seek "))
            sound.userSeek(action.mid(9).toDouble());
        else if (action == u"mpv silent") {
            // The companion's request timed out: it says so once.
            sound.fallSilent();
            // A default MusicState stands for the media player no longer answering. The silent row
            // then expects the chords at the same times as when the music kept reporting.
            guarded([this] { player.musicChanged(MusicState{}); });
        } else
            QFAIL(qPrintable(u"unknown action "_s + action));
    }

    QStringList events;
    VirtualClock clock;
    MusicStandIn sound;
    RecordingView view;
    SequencePlayer player;
};

// "5000 play" → (5000, "play").
std::pair<long long, QString> timed(const QString &entry)
{
    // Splits at the first blank only, so "6800 mpv pause" gives (6800, "mpv pause").
    const qsizetype blank = entry.indexOf(u' ');
    return {entry.left(blank).toLongLong(), entry.mid(blank + 1)};
}

// Captions expected from a count-in started at from: 5 down to 1 a second apart, then the final
// caption 5000 ms after from; countIn(9000) ends at 14000.
QStringList countIn(long long from)
{
    QStringList e;
    for (int k = 5; k >= 1; --k)
        e << QString::number(from + 1000LL * (5 - k)) + u" caption "_s + QString::number(k);
    e << QString::number(from + 5000) + u" caption Пуск!"_s;
    return e;
}

// Writes down what the player shows, at the moment the event that showed it
// was delivered.
class LateView final : public PlayerView {
public:
    // Stamps with delivered(), the time the clock delivered the current event, not now(). A row's
    // stamp is therefore the delivery time of the event that drew it, whatever the handler cost.
    LateView(const VirtualClock &clock, QStringList &events) : m_clock(clock), m_events(events) {}
    // Notes drawn chords only; there is no missing-chord check and no box, so the clock moves only
    // as the clock's lateness settings make it.
    void showChord(const ChordLine &chord) override
    {
        if (chord.draw)
            note(u"chord %1"_s.arg(reader->lineNumber()));
    }
    void setCaption(const QString &caption) override { note(u"caption "_s + caption); }
    void message(const QString &text) override { note(u"message "_s + text); }
    void clear() override { note(u"clear"_s); }

    const SequenceReader *reader = nullptr;

private:
    void note(const QString &what) { m_events.append(QString::number(m_clock.delivered()) + u' ' + what); }

    const VirtualClock &m_clock;
    QStringList &m_events;
};

} // namespace

// QTest runs each slot; a slot ending in _data fills the table whose rows run through the slot of
// the same name without that suffix.
class TestSequencePlayer : public QObject {
    Q_OBJECT

private slots:
    void timersAtCreation();
    void traps_data();
    void traps();
    void withoutSoundTheTimersRunAsBefore();
    void lateEventsDoNotAddUp_data();
    void lateEventsDoNotAddUp();
    void pressWhilePlayingStartsANewCountIn();
    void holdTimeZeroStaysOnTheChord();
    void listenersAreToldTheCountInAndEachChordDrawn();
    void practiceOnTheTimers_data();
    void practiceOnTheTimers();
    void oneByOnePressesGoRoundTheLoop();
    void musicComesRoundWithTheChords_data();
    void musicComesRoundWithTheChords();
    void loopMusicTimesFollowTheFile();
    void beatsCountDown_data();
    void beatsCountDown();
    void beatsFollowTheMusicAtAnyTempo_data();
    void beatsFollowTheMusicAtAnyTempo();
    void chordAdjustReachesViewAndListeners();
};

namespace {

// Writes down the beats, chords and stops the listeners are told, with the clock time.
class BeatListener final : public PlayerListener {
public:
    // Like the views, keeps references to the clock and to the list it writes to.
    BeatListener(const VirtualClock &clock, QStringList &events) : m_clock(clock), m_events(events) {}
    // Keeps a copy of each line it is told, after any chord adjust, for
    // chordAdjustReachesViewAndListeners to inspect.
    void chordShown(const ChordLine &chord) override
    {
        lines.push_back(chord);
        note(u"shown"_s);
    }
    // The beat is noted before onBeat runs, so the check reads the music position at the moment of
    // the beat.
    void beat(int beatsLeft) override
    {
        note(u"beat "_s + QString::number(beatsLeft));
        if (onBeat)
            onBeat(beatsLeft);
    }
    void halted() override { note(u"halted"_s); }

    std::vector<ChordLine> lines;
    std::function<void(int)> onBeat;

private:
    void note(const QString &what) { m_events.append(QString::number(m_clock.now()) + u' ' + what); }

    const VirtualClock &m_clock;
    QStringList &m_events;
};

// Interval 500, first delay 1000: chords of 1, 2 and 4 beats, the last with 120 ms more.
const QByteArray kBeats("500\r\n1000\r\n0\r\nCP0111R\r\nDP0112R\r\nEP0114R0120\r\n");

} // namespace

// Before play the lead-in timer already holds kFour's first delay of 1000, while the count-in and
// chord timers still have interval 0, and none of them runs.
void TestSequencePlayer::timersAtCreation()
{
    Rig rig(kFour, false, false);
    QCOMPARE(rig.player.countInTimer().interval(), 0);
    QCOMPARE(rig.player.leadInTimer().interval(), 1000);
    QCOMPARE(rig.player.chordTimer().interval(), 0);
    QVERIFY(!rig.player.countInTimer().enabled());
    QVERIFY(!rig.player.leadInTimer().enabled());
    QVERIFY(!rig.player.chordTimer().enabled());
}

void TestSequencePlayer::traps_data()
{
    QTest::addColumn<QByteArray>("sequence");
    QTest::addColumn<bool>("sound");
    QTest::addColumn<bool>("music"); // the media player reports where its music stands
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QStringList>("expected");
    // The time the clock is run to after the last action.
    QTest::addColumn<long long>("until");

    const QString end = u"message "_s + kEnd;

    // Captions 5, 4 and 3 came at 0, 1000 and 2000. Stop at 2500 shows the final caption at once
    // and pauses the sound, although play was not yet sent; play goes out only at the count-in
    // end.
    QTest::newRow("stop-during-count-in-cancels-it")
        << kFour << true << false << QStringList{u"0 play"_s, u"2500 stop"_s}
        << (QStringList{u"0 clear"_s} + countIn(0).mid(0, 3)
            + QStringList{u"2500 caption Пуск!"_s, u"2500 sound pause"_s})
        << 20000LL;

    // The count-in ended at 5000 and chord 4 was due at 6000, so stopping at 5500 shows no chord.
    QTest::newRow("stop-during-lead-in-cancels-it")
        << kFour << false << false << QStringList{u"0 play"_s, u"5500 stop"_s}
        << (QStringList{u"0 clear"_s} + countIn(0) + QStringList{u"5500 sound pause"_s}) << 20000LL;

    // As with stop, but the sound is rewound rather than paused.
    QTest::newRow("rewind-during-count-in-cancels-it")
        << kFour << true << false << QStringList{u"0 play"_s, u"2500 rewind"_s}
        << (QStringList{u"0 clear"_s} + countIn(0).mid(0, 3)
            + QStringList{u"2500 caption Пуск!"_s, u"2500 sound rewind"_s})
        << 20000LL;

    // The lead-in is cancelled before chord 4; the sound gets a rewind.
    QTest::newRow("rewind-during-lead-in-cancels-it")
        << kFour << false << false << QStringList{u"0 play"_s, u"5500 rewind"_s}
        << (QStringList{u"0 clear"_s} + countIn(0) + QStringList{u"5500 sound rewind"_s}) << 20000LL;

    // Halted, the player leaves the music alone.
    QTest::newRow("halt-during-count-in-cancels-it")
        << kFour << true << false << QStringList{u"0 play"_s, u"2500 halt"_s}
        << (QStringList{u"0 clear"_s} + countIn(0).mid(0, 3) + QStringList{u"2500 caption Пуск!"_s}) << 20000LL;

    // Halt at 6700 comes after chords 4 and 5 at 6000 and 6500; chord 6, the end message and the
    // clear never come.
    QTest::newRow("halt-while-chords-play-stops-them")
        << kFour << false << false << QStringList{u"0 play"_s, u"6700 halt"_s}
        << (QStringList{u"0 clear"_s} + countIn(0) + QStringList{u"6000 chord 4"_s, u"6500 chord 5"_s})
        << 20000LL;

    // With first delay 0, chord 4 comes with the final caption at 5000; chord 5 holds two beats,
    // so the end comes at 5500 + 1000 = 6500.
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
        // Chord 5 is drawn at 6500 and the box holds the clock until 16500. Chord k is due at 6500
        // + 500 (k − 5), so chords 6 to 24 are past and skipped. Chord 25 is due exactly at 16500
        // and drawn, chord 26 follows at 17000 and the end at 17500.
        QTest::newRow("box-open-10-s-skips-the-chords-whose-time-passed")
            << text << false << false << QStringList{u"0 play"_s}
            << (QStringList{u"0 clear"_s} + countIn(0)
                + QStringList{u"6000 chord 4"_s, u"6500 chord 5"_s, u"6500 message "_s + kMissing,
                              u"16500 chord 25"_s, u"17000 chord 26"_s, u"17500 "_s + end, u"17500 clear"_s})
            << 30000LL;
    }

    // Three lines whose record the pretend library lacks: each row shows the missing message with
    // chord 5 and plays on to chord 6 and the end.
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

    // After the end at 8000, play at 9000 rewinds the music before a new count-in from 9000. The
    // music play comes with the final caption at 14000 and chord 4 after the first delay, at
    // 15000.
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
    // Play goes out at 5000 and the music moves from 5150. Chord 4 is due at music position 1000,
    // so at clock 6150, and every later chord keeps that 150 ms shift up to the end at 8150.
    QTest::newRow("music-starting-150-ms-late-takes-the-chords-along")
        << kFour << true << true << QStringList{u"0 play"_s}
        << (late + QStringList{u"6150 chord 4"_s, u"6650 chord 5"_s, u"7150 chord 6"_s, u"7650 chord 7"_s,
                               u"8150 "_s + end, u"8150 clear"_s})
        << 20000LL;

    // Paused at 6800 at position 1650, after chord 5 at 6650. Resumed at 8800, chord 6 (position
    // 2000) comes at 9150, and the end comes at 10150, two seconds later than without the pause.
    QTest::newRow("music-paused-2-s-in-its-own-window-the-chords-wait")
        << kFour << true << true << QStringList{u"0 play"_s, u"6800 mpv pause"_s, u"8800 mpv resume"_s}
        << (late + QStringList{u"6150 chord 4"_s, u"6650 chord 5"_s, u"9150 chord 6"_s, u"9650 chord 7"_s,
                               u"10150 "_s + end, u"10150 clear"_s})
        << 20000LL;

    // 2100 lies in chord 6's span from 2000 to 2500, so chord 6 shows at 6300 and chord 5 never
    // does; chord 7 follows 400 ms later.
    QTest::newRow("music-seeked-forward-the-chord-at-the-position-shows")
        << kFour << true << true << QStringList{u"0 play"_s, u"6300 mpv seek 2100"_s}
        << (late + QStringList{u"6150 chord 4"_s, u"6300 chord 6"_s, u"6700 chord 7"_s, u"7200 "_s + end,
                               u"7200 clear"_s})
        << 20000LL;

    // 1200 lies in chord 4's span from 1000 to 1500, so chord 4 shows again at 7300; chord 5
    // follows 300 ms later, at 7600, then one every 500.
    QTest::newRow("music-seeked-back-the-chords-go-back-with-it")
        << kFour << true << true << QStringList{u"0 play"_s, u"7300 mpv seek 1200"_s}
        << (late + QStringList{u"6150 chord 4"_s, u"6650 chord 5"_s, u"7150 chord 6"_s, u"7300 chord 4"_s,
                               u"7600 chord 5"_s, u"8100 chord 6"_s, u"8600 chord 7"_s, u"9100 "_s + end,
                               u"9100 clear"_s})
        << 20000LL;

    // From 6400 no report comes, and the expected chords stay on the same 150 ms-shifted times as
    // in the row that keeps reporting.
    QTest::newRow("media-player-falls-silent-the-chords-go-on-on-the-timers")
        << kFour << true << true << QStringList{u"0 play"_s, u"6400 mpv silent"_s}
        << (late + QStringList{u"6150 chord 4"_s, u"6650 chord 5"_s, u"7150 chord 6"_s, u"7650 chord 7"_s,
                               u"8150 "_s + end, u"8150 clear"_s})
        << 20000LL;

    // Halted, the music plays on and reports; no report brings a chord, not
    // even one of the music going back before the chord shown.
    QTest::newRow("halted-while-following-the-music-reports-bring-no-chord")
        << kFour << true << true << QStringList{u"0 play"_s, u"6800 halt"_s, u"7000 mpv seek 0"_s}
        << (late + QStringList{u"6150 chord 4"_s, u"6650 chord 5"_s}) << 20000LL;

    // Halt at 5100 comes during the lead-in, before the music starts at 5150; the row expects only
    // the count-in and the play.
    QTest::newRow("halted-in-the-lead-in-while-following-the-music-no-chord-comes")
        << kFour << true << true << QStringList{u"0 play"_s, u"5100 halt"_s} << late << 20000LL;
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
        // The clock is advanced by the difference from now(), so a row's entries must come in
        // rising time order.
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
    // If the music were followed, a seek to 2500 would bring chord 7 at once; the expected list
    // still has chord 6 at 7000.
    rig.act(u"mpv seek 2500"_s);
    rig.clock.advance(5000);
    QCOMPARE(rig.events, (QStringList{u"0 clear"_s} + countIn(0)
                          + QStringList{u"6000 chord 4"_s, u"6500 chord 5"_s, u"7000 chord 6"_s,
                                        u"7500 chord 7"_s, u"8000 message "_s + kEnd, u"8000 clear"_s}));
    QVERIFY(!rig.player.followingMusic());
}

void TestSequencePlayer::lateEventsDoNotAddUp_data()
{
    QTest::addColumn<QByteArray>("sequence");
    QTest::addColumn<int>("lag");
    QTest::addColumn<int>("cost");
    QTest::addColumn<QList<long long>>("ideal"); // when each chord is due, ms after the press
    QTest::addColumn<long long>("end");          // when the end message is due

    // Interval 500, first delay 1500, chords of 1, 2 and 4 beats.
    const QByteArray example("500\r\n1500\r\n2\r\nDP0111R\r\nGP0112R\r\nAP0114R\r\n");
    // The first delay 1500 after the count-in gives 6500; chord 4 holds one beat, giving 7000;
    // chord 5 holds two, giving 8000; chord 6 holds four, so the end comes at 10000.
    const QList<long long> exampleTimes{6500, 7000, 8000};
    QTest::newRow("on-time") << example << 0 << 0 << exampleTimes << 10000LL;
    QTest::newRow("each-event-7-ms-late") << example << 7 << 0 << exampleTimes << 10000LL;
    QTest::newRow("each-handler-takes-40-ms") << example << 0 << 40 << exampleTimes << 10000LL;
    QTest::newRow("late-and-slow") << example << 12 << 30 << exampleTimes << 10000LL;

    // 300 chords of varied lengths.
    QByteArray text("250\r\n700\r\n0\r\n");
    QList<long long> ideal;
    // Count-in 5000 plus the first delay 700.
    long long due = 5000 + 700;
    const QByteArray notes("CDEFGAH");
    // Each line is a note letter, "P01", a digit from 1 to 3, the beat count, "R" and four digits
    // of extra ms. Each chord's due time adds 250 × beats + extra; for k = 1, two beats and 10 ms
    // put the third chord 510 ms after the second.
    for (int k = 0; k < 300; ++k) {
        const int beats = 1 + k % 4;
        const int extra = (k % 3) * 10;
        text += notes[k % notes.size()];
        text += "P01";
        text += QByteArray::number(1 + k % 3) + QByteArray::number(beats) + "R" +
                QByteArray::number(extra).rightJustified(4, '0') + "\r\n";
        ideal.append(due);
        due += 250LL * beats + extra;
    }
    QTest::newRow("300-chords-each-event-9-ms-late-each-handler-25-ms") << text << 9 << 25 << ideal << due;
}

void TestSequencePlayer::lateEventsDoNotAddUp()
{
    QFETCH(QByteArray, sequence);
    QFETCH(int, lag);
    QFETCH(int, cost);
    QFETCH(QList<long long>, ideal);
    QFETCH(long long, end);

    // Each event is delivered lag ms after it was due, and each handler takes
    // cost ms: a busy event loop and slow drawing.
    VirtualClock clock;
    clock.setLateness(lag, cost);
    QStringList events;
    LateView view(clock, events);
    MusicStandIn sound(clock, events, false); // the sound is off: it is sent nothing
    // The handler only notes "error", so any failure shows in the list and breaks the comparison.
    SequencePlayer player(clock, view, sound, [&](std::exception_ptr) { events.append(u"error"_s); });
    view.reader = &player.reader();
    player.reader().bindBytes(sequence);
    player.readHeaderTimes(PlayMode::Sequential);
    (void)player.readHeaderCapo();

    player.play();
    // The loop ends only when advanceToNext() finds nothing due, so after the end the player must
    // leave no timer running.
    while (clock.advanceToNext()) {
    }
    // Every event is exactly as late as one event is: lateness never adds up.
    const auto at = [lag](long long ideal) { return QString::number(ideal + lag) + u' '; };
    // The clear and the first caption come from play() itself, called at 0, so they carry no lag.
    // Every later line comes from a timer event and carries exactly lag; with lag 7, chord 4 of
    // the example is stamped 6507.
    QStringList expected{u"0 clear"_s, u"0 caption 5"_s};
    for (int k = 4; k >= 1; --k)
        expected << at(1000LL * (5 - k)) + u"caption "_s + QString::number(k);
    expected << at(5000) + u"caption Пуск!"_s;
    for (qsizetype i = 0; i < ideal.size(); ++i)
        expected << at(ideal[i]) + u"chord "_s + QString::number(i + 4);
    expected << at(end) + u"message "_s + kEnd << at(end) + u"clear"_s;
    QCOMPARE(events, expected);
}

void TestSequencePlayer::pressWhilePlayingStartsANewCountIn()
{
    // Chords keep coming during the new count-in; at its end the lead-in
    // reads one more line.
    Rig rig("500\r\n1500\r\n0\r\nCP0111R\r\nDP0111R\r\nEP0111R\r\nFP0111R\r\nGP0111R\r\nAP0111R\r\n"
            "HP0111R\r\nCP0111R\r\nDP0111R\r\nEP0111R\r\nFP0111R\r\nGP0111R\r\nAP0111R\r\nHP0111R\r\n"
            "CP0111R\r\nDP0111R\r\nEP0111R\r\nFP0111R\r\n",
            false, false);
    rig.act(u"play"_s);
    rig.clock.advance(6700);
    rig.act(u"play"_s);
    rig.clock.advance(6700);
    // Everything from the second press on. Captions run from 6700 a second apart while the chord
    // timer keeps its 500 ms phase from 6500. The final caption at 11700 starts the 1500 ms
    // lead-in, which ends at 13200 with chord 18, between the timer's 13000 and 13500.
    const qsizetype from = rig.events.indexOf(u"6700 clear"_s);
    QVERIFY(from > 0);
    QCOMPARE(rig.events.mid(from), (QStringList{
                                       u"6700 clear"_s,
                                       u"6700 caption 5"_s,
                                       u"7000 chord 5"_s,
                                       u"7500 chord 6"_s,
                                       u"7700 caption 4"_s,
                                       u"8000 chord 7"_s,
                                       u"8500 chord 8"_s,
                                       u"8700 caption 3"_s,
                                       u"9000 chord 9"_s,
                                       u"9500 chord 10"_s,
                                       u"9700 caption 2"_s,
                                       u"10000 chord 11"_s,
                                       u"10500 chord 12"_s,
                                       u"10700 caption 1"_s,
                                       u"11000 chord 13"_s,
                                       u"11500 chord 14"_s,
                                       u"11700 caption Пуск!"_s,
                                       u"12000 chord 15"_s,
                                       u"12500 chord 16"_s,
                                       u"13000 chord 17"_s,
                                       u"13200 chord 18"_s,
                                   }));
    // The lead-in's chord came with the same hold time, which changes
    // nothing on the running chord timer: it keeps its phase.
    QCOMPARE(rig.clock.nextDue(), 13500);
}

void TestSequencePlayer::holdTimeZeroStaysOnTheChord()
{
    // The first chord has a hold time of zero: it shows at 5100 (the count-in plus the 100 ms
    // first delay) and is still shown a minute later, while chord 5 never comes.
    Rig rig("500\r\n100\r\n0\r\nCP0110R0000\r\nDP0111R\r\n", false, false);
    rig.act(u"play"_s);
    rig.clock.advance(60000);
    QCOMPARE(rig.events.last(), u"5100 chord 4"_s);
    QCOMPARE(rig.clock.nextDue(), -1);
    QVERIFY(rig.player.chordTimer().enabled()); // enabled, and with interval 0 never firing
}

// The count-in clicks and the strums hang on these events: a step after its
// caption, a chord after it was drawn (after its box, when the library lacks
// it), and nothing for a chord whose time passed while a box was open, nor
// for a line that failed.
void TestSequencePlayer::listenersAreToldTheCountInAndEachChordDrawn()
{
    // Writes each count step and each chord under its name through the rig's view, so its lines
    // fall among the view's own lines in time order.
    struct Follower final : PlayerListener {
        Follower(Rig &r, const QString &who) : rig(r), name(who) {}
        void countInStep(int stepsLeft) override { rig.view.note(name + u" count "_s + QString::number(stepsLeft)); }
        void chordShown(const ChordLine &) override
        {
            rig.view.note(name + u" chord "_s + QString::number(rig.player.reader().lineNumber()));
        }
        Rig &rig;
        QString name;
    };
    QByteArray text("500\r\n1000\r\n0\r\nCP0111R\r\nCP4711R\r\n");
    for (int k = 6; k <= 26; ++k)
        text += "DP0111R\r\n";
    text += "    \r\n";
    Rig rig(text, false, false);
    Follower kept(rig, u"told"_s);
    Follower gone(rig, u"gone"_s);
    rig.player.addListener(&kept);
    rig.player.addListener(&gone);
    rig.player.addListener(&kept); // once is enough
    // gone is removed before play, so no "gone" line may appear.
    rig.player.removeListener(&gone);
    rig.act(u"play"_s);
    rig.clock.advance(30000);
    // The player is given only a pointer, and kept is destroyed before rig, so it is removed here.
    rig.player.removeListener(&kept);

    QStringList expected{u"0 clear"_s};
    for (int k = 5; k >= 1; --k) {
        const QString at = QString::number(1000LL * (5 - k)) + u' ';
        expected << at + u"caption "_s + QString::number(k) << at + u"told count "_s + QString::number(k);
    }
    expected << u"5000 caption Пуск!"_s << u"6000 chord 4"_s << u"6000 told chord 4"_s << u"6500 chord 5"_s
             << u"6500 message "_s + kMissing << u"16500 told chord 5"_s << u"16500 chord 25"_s
             << u"16500 told chord 25"_s << u"17000 chord 26"_s << u"17000 told chord 26"_s
             << u"17500 error Строка 27 последовательности пуста"_s;
    QCOMPARE(rig.events, expected);
}

// Interval 500, first delay 1000, no capo; six chords of one beat (lines 4..9).
// On the timers chord k comes at 6000 + 500 (k − 1); its time in the file,
// and in the music, is 1000 + 500 (k − 1).
const QByteArray kSix("500\r\n1000\r\n0\r\nCP0111R\r\nDP0111R\r\nEP0111R\r\nFP0111R\r\nGP0111R\r\nAP0111R\r\n");

void TestSequencePlayer::practiceOnTheTimers_data()
{
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QStringList>("expected"); // after the count-in
    QTest::addColumn<long long>("until");

    const QString end = u"message "_s + kEnd;
    QTest::newRow("loop-2-3-plays-from-its-start-and-goes-round-without-count-in")
        << QStringList{u"0 loop 2 3"_s, u"0 play"_s}
        << QStringList{u"5000 chord 5"_s, u"5500 chord 6"_s, u"6000 chord 5"_s, u"6500 chord 6"_s,
                       u"7000 chord 5"_s}
        << 7200LL;
    // A loop from chord 1 starts with the first delay, so chord 4 comes at 6000. Going round after
    // chord 2, chord 1 follows at 7000 with no delay in between.
    QTest::newRow("loop-from-chord-1-keeps-the-first-delay")
        << QStringList{u"0 loop 1 2"_s, u"0 play"_s}
        << QStringList{u"6000 chord 4"_s, u"6500 chord 5"_s, u"7000 chord 4"_s, u"7500 chord 5"_s} << 7700LL;
    // A loop given as 3 2 plays as 2..3.
    QTest::newRow("reversed-marks-are-swapped")
        << QStringList{u"0 loop 3 2"_s, u"0 play"_s}
        << QStringList{u"5000 chord 5"_s, u"5500 chord 6"_s, u"6000 chord 5"_s} << 6200LL;
    QTest::newRow("single-chord-loop")
        << QStringList{u"0 loop 3 3"_s, u"0 play"_s}
        << QStringList{u"5000 chord 6"_s, u"5500 chord 6"_s, u"6000 chord 6"_s} << 6200LL;
    QTest::newRow("loop-without-an-end-goes-round-at-the-file-end")
        << QStringList{u"0 loop 5 -"_s, u"0 play"_s}
        << QStringList{u"5000 chord 8"_s, u"5500 chord 9"_s, u"6000 chord 8"_s, u"6500 chord 9"_s} << 6700LL;
    // At 6600 chord 2 is shown and at 7600 chord 4, and these become the marks. After chord 4 at
    // 7500, chord 2 comes at 8000.
    QTest::newRow("marks-taken-from-the-chords-shown")
        << QStringList{u"0 play"_s, u"6600 ["_s, u"7600 ]"_s}
        << QStringList{u"6000 chord 4"_s, u"6500 chord 5"_s, u"7000 chord 6"_s, u"7500 chord 7"_s,
                       u"8000 chord 5"_s, u"8500 chord 6"_s, u"9000 chord 7"_s, u"9500 chord 5"_s}
        << 9700LL;
    // At 7600 only the end is set, to chord 2. At 7700 the start mark takes chord 4, which lies
    // behind the end, so the marks are swapped into 2..4 and the chords play as in the row before.
    QTest::newRow("start-marked-after-the-end-swaps-the-marks")
        << QStringList{u"0 play"_s, u"7600 loop - 2"_s, u"7700 ["_s}
        << QStringList{u"6000 chord 4"_s, u"6500 chord 5"_s, u"7000 chord 6"_s, u"7500 chord 7"_s,
                       u"8000 chord 5"_s, u"8500 chord 6"_s, u"9000 chord 7"_s, u"9500 chord 5"_s}
        << 9700LL;
    QTest::newRow("mark-before-the-start-takes-the-first-chord")
        << QStringList{u"0 ]"_s, u"0 play"_s}
        << QStringList{u"6000 chord 4"_s, u"6500 chord 4"_s, u"7000 chord 4"_s} << 7200LL;
    // Cleared at 6200, after the loop went round once at 6000, so chords 6 to 9 and the end
    // follow.
    QTest::newRow("clearing-the-loop-plays-on-to-the-end")
        << QStringList{u"0 loop 2 3"_s, u"0 play"_s, u"6200 \\"_s}
        << QStringList{u"5000 chord 5"_s, u"5500 chord 6"_s, u"6000 chord 5"_s, u"6500 chord 6"_s,
                       u"7000 chord 7"_s, u"7500 chord 8"_s, u"8000 chord 9"_s, u"8500 "_s + end,
                       u"8500 clear"_s}
        << 9000LL;
    // At 7200 chord 3 is shown, past the new loop 1..2. It finishes its beat, and chord 1 follows
    // at 7500 with no first delay.
    QTest::newRow("loop-set-behind-the-chord-shown-goes-back-at-the-next-chord")
        << QStringList{u"0 play"_s, u"7200 loop 1 2"_s}
        << QStringList{u"6000 chord 4"_s, u"6500 chord 5"_s, u"7000 chord 6"_s, u"7500 chord 4"_s,
                       u"8000 chord 5"_s, u"8500 chord 4"_s}
        << 8700LL;

    // The rest of the chord shown takes the new tempo; the chords after it
    // hold 500 / tempo.
    QTest::newRow("tempo-50-mid-chord-stretches-its-rest")
        << QStringList{u"0 play"_s, u"6250 tempo 50"_s}
        << QStringList{u"6000 chord 4"_s, u"6750 chord 5"_s, u"7750 chord 6"_s, u"8750 chord 7"_s,
                       u"9750 chord 8"_s, u"10750 chord 9"_s, u"11750 "_s + end, u"11750 clear"_s}
        << 12000LL;
    // At 6250, 250 ms of chord 4 are left. At 150 % they take 167 ms, so chord 5 comes at 6417,
    // and each later chord takes 333.3 ms. The stamps round the exact times 6750, 7083.3 and
    // 7416.7, so the rounding does not pile up.
    QTest::newRow("tempo-150-mid-chord-shortens-its-rest-without-drift")
        << QStringList{u"0 play"_s, u"6250 tempo 150"_s}
        << QStringList{u"6000 chord 4"_s, u"6417 chord 5"_s, u"6750 chord 6"_s, u"7083 chord 7"_s,
                       u"7417 chord 8"_s, u"7750 chord 9"_s, u"8083 "_s + end, u"8083 clear"_s}
        << 9000LL;
    // The count-in keeps its 5000 ms; the first delay becomes 1000 / 0.75 = 1333, so chord 4 comes
    // at 6333 and each chord takes 667.
    QTest::newRow("tempo-75-before-the-start-scales-the-first-delay-too")
        << QStringList{u"0 tempo 75"_s, u"0 play"_s}
        << QStringList{u"6333 chord 4"_s, u"7000 chord 5"_s, u"7667 chord 6"_s, u"8333 chord 7"_s,
                       u"9000 chord 8"_s, u"9667 chord 9"_s, u"10333 "_s + end, u"10333 clear"_s}
        << 11000LL;
    // At 5500 half of the 1000 ms lead-in is left. At 50 % it takes 1000, so chord 4 comes at 6500
    // and each chord after it takes 1000.
    QTest::newRow("tempo-change-in-the-lead-in-stretches-its-rest")
        << QStringList{u"0 play"_s, u"5500 tempo 50"_s}
        << QStringList{u"6500 chord 4"_s, u"7500 chord 5"_s, u"8500 chord 6"_s, u"9500 chord 7"_s,
                       u"10500 chord 8"_s, u"11500 chord 9"_s, u"12500 "_s + end, u"12500 clear"_s}
        << 13000LL;
    // 20 is raised to 50, so the first delay takes 2000 and chord 4 comes at 7000.
    QTest::newRow("tempo-below-50-is-50")
        << QStringList{u"0 tempo 20"_s, u"0 play"_s}
        << QStringList{u"7000 chord 4"_s, u"8000 chord 5"_s, u"9000 chord 6"_s, u"10000 chord 7"_s,
                       u"11000 chord 8"_s, u"12000 chord 9"_s, u"13000 "_s + end, u"13000 clear"_s}
        << 13500LL;
    // Chord 5 comes at 6750 at 50 %. By 7000, 250 clock ms have covered 125 ms of it, and the
    // remaining 375 ms at 100 % put chord 6 at 7375.
    QTest::newRow("tempo-back-to-100-mid-chord")
        << QStringList{u"0 play"_s, u"6250 tempo 50"_s, u"7000 tempo 100"_s}
        << QStringList{u"6000 chord 4"_s, u"6750 chord 5"_s, u"7375 chord 6"_s, u"7875 chord 7"_s,
                       u"8375 chord 8"_s, u"8875 chord 9"_s, u"9375 "_s + end, u"9375 clear"_s}
        << 10000LL;
    // The loop starts with the final caption, and each round takes one chord a second.
    QTest::newRow("loop-at-tempo-50-goes-round-at-the-tempo")
        << QStringList{u"0 tempo 50"_s, u"0 loop 2 3"_s, u"0 play"_s}
        << QStringList{u"5000 chord 5"_s, u"6000 chord 6"_s, u"7000 chord 5"_s, u"8000 chord 6"_s} << 8500LL;
}

void TestSequencePlayer::practiceOnTheTimers()
{
    QFETCH(QStringList, actions);
    QFETCH(QStringList, expected);
    QFETCH(long long, until);

    Rig rig(kSix, false, false);
    for (const QString &entry : actions) {
        const auto [at, action] = timed(entry);
        rig.clock.advance(at - rig.clock.now());
        rig.act(action);
    }
    rig.clock.advance(until - rig.clock.now());
    // Only the lines after the final caption are compared, so each row's count-in is taken as
    // given.
    const qsizetype start = rig.events.indexOf(u"5000 caption Пуск!"_s);
    QVERIFY(start > 0);
    QCOMPARE(rig.events.mid(start + 1), expected);
}

void TestSequencePlayer::oneByOnePressesGoRoundTheLoop()
{
    Rig rig(kSix, false, false);
    // The header is read again in OneByOne mode after Rig read it as Sequential; from here each
    // press shows one chord.
    rig.player.readHeaderTimes(PlayMode::OneByOne);
    (void)rig.player.readHeaderCapo();
    rig.player.setLoop(2, 3);
    QStringList shown;
    for (int press = 0; press < 5; ++press) {
        rig.act(u"play"_s);
        rig.clock.advance(100);
        // Keeps "chord N" from the last chord line; shownChord() counts chords from 1, three below
        // the file line.
        shown << rig.events.filter(u" chord "_s).last().section(u' ', 1);
        QCOMPARE(rig.player.shownChord(), shown.last().section(u' ', 1).toInt() - 3);
    }
    // The first press goes to the loop's start; after its end, back there.
    QCOMPARE(shown, (QStringList{u"chord 5"_s, u"chord 6"_s, u"chord 5"_s, u"chord 6"_s, u"chord 5"_s}));
    // Going round the loop, a press never reaches the end message.
    QVERIFY(rig.events.filter(kEnd).isEmpty());
}

void TestSequencePlayer::musicComesRoundWithTheChords_data()
{
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<int>("loopStart"); // 0: no loop
    QTest::addColumn<int>("passes");    // how often the loop's start at least comes
    QTest::addColumn<QStringList>("sent"); // what the media player is told, in order
    QTest::addColumn<long long>("until");

    // Loop 2..3 spans music times 1500 to 2500. Play sends the loop, seeks to its start, sends the
    // loop again and plays, in that order.
    QTest::newRow("loop-2-3-at-100")
        << QStringList{u"0 loop 2 3"_s, u"0 play"_s} << 2 << 5
        << QStringList{u"loop 1500 2500"_s, u"seek 1500"_s, u"loop 1500 2500"_s, u"play"_s} << 11000LL;
    // The tempo action sends speed 0.75 before play; loop 2..4 ends where chord 4 ends, at 3000.
    QTest::newRow("loop-2-4-at-75")
        << QStringList{u"0 tempo 75"_s, u"0 loop 2 4"_s, u"0 play"_s} << 2 << 5
        << QStringList{u"speed 0.75"_s, u"loop 1500 3000"_s, u"seek 1500"_s, u"loop 1500 3000"_s, u"play"_s}
        << 18000LL;
    // A loop from chord 1 seeks to 0, not to 1000, so the music plays the first delay before chord
    // 1, while the loop itself starts at 1000.
    QTest::newRow("loop-1-2-at-50-starts-with-the-first-delay")
        << QStringList{u"0 tempo 50"_s, u"0 loop 1 2"_s, u"0 play"_s} << 1 << 5
        << QStringList{u"speed 0.5"_s, u"loop 1000 2000"_s, u"seek 0"_s, u"loop 1000 2000"_s, u"play"_s}
        << 19000LL;
    // One chord looped: chord 3 spans 2000 to 2500.
    QTest::newRow("single-chord-loop-at-125")
        << QStringList{u"0 tempo 125"_s, u"0 loop 3 3"_s, u"0 play"_s} << 3 << 5
        << QStringList{u"speed 1.25"_s, u"loop 2000 2500"_s, u"seek 2000"_s, u"loop 2000 2500"_s, u"play"_s}
        << 8000LL;
    // A loop set while playing is sent alone, with no seek and no new play.
    QTest::newRow("loop-set-while-the-music-plays")
        << QStringList{u"0 play"_s, u"6700 loop 2 3"_s} << 2 << 3
        << QStringList{u"play"_s, u"loop 1500 2500"_s} << 10000LL;
    // Tempo changes while playing only send speeds.
    QTest::newRow("tempo-changed-mid-chord-while-the-music-plays")
        << QStringList{u"0 play"_s, u"6400 tempo 75"_s, u"7300 tempo 125"_s} << 0 << 0
        << QStringList{u"play"_s, u"speed 0.75"_s, u"speed 1.25"_s} << 12000LL;
}

void TestSequencePlayer::musicComesRoundWithTheChords()
{
    QFETCH(QStringList, actions);
    QFETCH(int, loopStart);
    QFETCH(int, passes);
    QFETCH(QStringList, sent);
    QFETCH(long long, until);

    // Each chord must come when the music stands at its time in the file,
    // within 2 ms (the stand-in reports every 10 ms; only rounding is left).
    constexpr double ToleranceMs = 2;
    Rig rig(kSix, true, true);
    QStringList late;
    int starts = 0;
    QList<int> order;
    // Runs at each draw and reads the shown chord, counted from 1, and the music position at that
    // moment; chord 3, for example, is due at 1000 + 500 × 2 = 2000 ms of the music.
    rig.view.onDraw = [&] {
        const int chord = rig.player.shownChord();
        const double due = 1000.0 + 500.0 * (chord - 1);
        const double at = rig.sound.position();
        if (std::abs(at - due) > ToleranceMs)
            late << u"chord %1 at %2 ms of the music, due at %3"_s.arg(chord).arg(at).arg(due);
        // Counts the rounds by how often the loop's start chord is drawn; with loopStart 0, no
        // chord matches.
        starts += chord == loopStart ? 1 : 0;
        order << chord;
    };
    for (const QString &entry : actions) {
        const auto [at, action] = timed(entry);
        rig.clock.advance(at - rig.clock.now());
        rig.act(action);
    }
    rig.clock.advance(until - rig.clock.now());
    QVERIFY2(late.isEmpty(), qPrintable(late.join(u'\n')));
    QVERIFY2(starts >= passes, qPrintable(rig.events.join(u'\n')));
    QVERIFY(rig.events.filter(u"error"_s).isEmpty());
    QStringList told;
    for (const QString &e : std::as_const(rig.events)) {
        // section(' ', 2) takes everything from the third word on, so "loop 1500 2500" stays
        // whole.
        if (e.contains(u" sound "_s))
            told << e.section(u' ', 2);
    }
    QCOMPARE(told, sent);
}

void TestSequencePlayer::loopMusicTimesFollowTheFile()
{
    // Chords of 1, 2 and 4 beats at 500 ms, first delay 1500, one with 120 ms extra.
    Rig rig("500\r\n1500\r\n0\r\nDP0111R\r\nGP0112R0120\r\nAP0114R\r\n", false, false);
    // Four times for three chords: the first delay 1500, then 1500 + 500 = 2000, then 2000 + 2 ×
    // 500 + 120 = 3120, then the end 3120 + 4 × 500 = 5120.
    QCOMPARE(rig.player.chordTimes(), (std::vector<long long>{1500, 2000, 3120, 5120}));
    QCOMPARE(rig.player.loopMusicTimes(), std::nullopt);
    rig.player.setLoop(2, std::nullopt);
    // An unset end runs to the end of the file, 5120.
    QCOMPARE(rig.player.loopMusicTimes(), (std::optional<std::pair<double, double>>{{2000.0, 5120.0}}));
    rig.player.setLoop(7, 9); // beyond the file: its last chord
    QCOMPARE(rig.player.loopMusicTimes(), (std::optional<std::pair<double, double>>{{3120.0, 5120.0}}));
    // The reader stands where it stood: the header read, the first chord next.
    QCOMPARE(rig.player.reader().lineNumber(), 3);
}

void TestSequencePlayer::beatsCountDown_data()
{
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QStringList>("expected"); // the listener's beats and stops after the count-in
    QTest::addColumn<long long>("until");

    // Chord 1 has one beat, at 6000; chord 2 has two, at 6500 and 7000; chord 3 counts 4 down to 1
    // from 7500 to 9000. Its four beats plus 120 ms end at 9620, where halted comes.
    QTest::newRow("each-beat-at-100")
        << QStringList{u"0 play"_s}
        << QStringList{u"6000 beat 1"_s, u"6500 beat 2"_s, u"7000 beat 1"_s, u"7500 beat 4"_s, u"8000 beat 3"_s,
                       u"8500 beat 2"_s, u"9000 beat 1"_s, u"9620 halted"_s}
        << 12000LL;
    // At 6600 the rest of chord 5 stretches: its second beat is 400 ms of the
    // file away, 800 ms of the clock.
    QTest::newRow("tempo-50-mid-chord-stretches-the-beats")
        << QStringList{u"0 play"_s, u"6600 tempo 50"_s}
        << QStringList{u"6000 beat 1"_s, u"6500 beat 2"_s, u"7400 beat 1"_s, u"8400 beat 4"_s, u"9400 beat 3"_s,
                       u"10400 beat 2"_s, u"11400 beat 1"_s, u"12640 halted"_s}
        << 14000LL;
    // Stop at 7700 comes during chord 3's first beat: halted comes at once, and no further beat.
    QTest::newRow("stop-ends-the-beats")
        << QStringList{u"0 play"_s, u"7700 stop"_s}
        << QStringList{u"6000 beat 1"_s, u"6500 beat 2"_s, u"7000 beat 1"_s, u"7500 beat 4"_s, u"7700 halted"_s}
        << 12000LL;
    // The two-beat chord looped from the count-in end counts 2 and 1 in each round, one round a
    // second.
    QTest::newRow("loop-over-the-two-beat-chord")
        << QStringList{u"0 loop 2 2"_s, u"0 play"_s}
        << QStringList{u"5000 beat 2"_s, u"5500 beat 1"_s, u"6000 beat 2"_s, u"6500 beat 1"_s, u"7000 beat 2"_s}
        << 7200LL;
}

void TestSequencePlayer::beatsCountDown()
{
    QFETCH(QStringList, actions);
    QFETCH(QStringList, expected);
    QFETCH(long long, until);

    Rig rig(kBeats, false, false);
    QStringList heard;
    BeatListener listener(rig.clock, heard);
    rig.player.addListener(&listener);
    for (const QString &entry : actions) {
        const auto [at, action] = timed(entry);
        rig.clock.advance(at - rig.clock.now());
        rig.act(action);
    }
    rig.clock.advance(until - rig.clock.now());
    QCOMPARE(heard.filter(QRegularExpression(u"beat|halted"_s)), expected);
    // Once stopped, no beat is left to come.
    QCOMPARE(rig.player.beatTimer().enabled(), !expected.last().endsWith(u"halted"_s));
    rig.player.removeListener(&listener);
}

void TestSequencePlayer::beatsFollowTheMusicAtAnyTempo_data()
{
    QTest::addColumn<int>("tempo");
    // addRow formats like printf, so "%%" gives a single percent sign in the row name.
    QTest::addRow("50 %%") << 50;
    QTest::addRow("75 %%") << 75;
    QTest::addRow("125 %%") << 125;
}

void TestSequencePlayer::beatsFollowTheMusicAtAnyTempo()
{
    QFETCH(int, tempo);
    // Each beat must come when the music stands at its time in the file: the
    // chord's time plus 500 ms a beat passed, within 2 ms.
    Rig rig(kBeats, true, true);
    QStringList heard;
    BeatListener listener(rig.clock, heard);
    rig.player.addListener(&listener);
    const std::vector<long long> times = rig.player.chordTimes();
    QStringList late;
    QStringList counts;
    listener.onBeat = [&](int beatsLeft) {
        const int chord = rig.player.shownChord();
        // Beat counts of kBeats' three chords.
        const int beats = chord == 1 ? 1 : chord == 2 ? 2 : 4;
        // Example: chord 3 starts at 2500 in the music, so its beat with 2 left is due at 2500 +
        // 500 × 2 = 3500.
        const double due = static_cast<double>(times[static_cast<size_t>(chord - 1)]) + 500.0 * (beats - beatsLeft);
        if (std::abs(rig.sound.position() - due) > 2)
            late << u"chord %1 beat %2 at %3, due at %4"_s.arg(chord).arg(beatsLeft).arg(rig.sound.position()).arg(due);
        counts << QString::number(beatsLeft);
    };
    // The tempo is set before play, so the speed goes out before the music starts.
    rig.act(u"tempo "_s + QString::number(tempo));
    rig.act(u"play"_s);
    rig.clock.advance(20000);
    QVERIFY2(late.isEmpty(), qPrintable(late.join(u'\n')));
    // The count of beats does not depend on the tempo; only their clock times do.
    QCOMPARE(counts, (QStringList{u"1"_s, u"2"_s, u"1"_s, u"4"_s, u"3"_s, u"2"_s, u"1"_s}));
    rig.player.removeListener(&listener);
}

void TestSequencePlayer::chordAdjustReachesViewAndListeners()
{
    // The owner moves every chord up a tone and names chord 2 with type 2;
    // the view and the listeners get the chord as changed, the times stay.
    Rig rig(kSix, false, false);
    QStringList heard;
    BeatListener listener(rig.clock, heard);
    rig.player.addListener(&listener);
    QList<int> numbers;
    // Called with each chord as it comes, numbered from 1; changes to line reach the view and the
    // listeners. A line without a note is taken as 0 before the two semitones are added.
    rig.player.setChordAdjust([&](ChordLine &line, int chord) {
        numbers << chord;
        line.note = guitar::pitchClassOf(line.note.value_or(0) + 2);
        if (chord == 2)
            line.firstRecord = guitar::typeRecord(2);
    });
    rig.act(u"loop 2 3"_s);
    rig.act(u"play"_s);
    rig.clock.advance(6200);
    // Loop 2..3 from play: chord 2 at 5000, chord 3 at 5500 and chord 2 again at 6000, giving
    // three calls by 6200.
    QCOMPARE(numbers, (QList<int>{2, 3, 2}));
    QCOMPARE(rig.events.filter(u" chord "_s), (QStringList{u"5000 chord 5"_s, u"5500 chord 6"_s, u"6000 chord 5"_s}));
    QCOMPARE(listener.lines.size(), 3u);
    QCOMPARE(listener.lines[0].note, std::optional<int>(4)); // D → E
    QCOMPARE(listener.lines[0].firstRecord, std::optional<int>(guitar::typeRecord(2)));
    QCOMPARE(listener.lines[1].note, std::optional<int>(6)); // E → F sharp, semitone 6
    // Chord 3 is not renamed, so it keeps its line's own type-1 record.
    QCOMPARE(listener.lines[1].firstRecord, std::optional<int>(guitar::typeRecord(1)));
    // Reset to nullptr before numbers, which the adjust writes to, goes out of scope.
    rig.player.setChordAdjust(nullptr);
    rig.player.removeListener(&listener);
}

// Builds main() with a QCoreApplication, since no widget is needed.
QTEST_GUILESS_MAIN(TestSequencePlayer)
#include "tst_sequenceplayer.moc"
