// Timing a sequence by presses along its music, on the virtual clock.

#include "plywriter.h"
#include "sequence.h"
#include "taprecorder.h"
#include "virtualclock.h"

#include <QtTest>

using Lines = std::vector<std::vector<TapTiming::Line>>;
Q_DECLARE_METATYPE(Lines)

namespace {

// When each chord change comes in a replay of the file, in ms after the
// music starts: the first delay, then the hold times of the lines before,
// all as the player's reader decodes them. A chord's change is that of its
// first line.
std::vector<long long> replayTimes(const QByteArray &ply)
{
    SequenceReader reader;
    reader.bindBytes(ply);
    PlyLine line;
    int interval = 0;
    int delay = 0;
    readHeaderTimes(reader, line, PlayMode::Sequential, interval, delay);
    readHeaderCapo(reader, line);
    std::vector<long long> out;
    long long t = delay;
    while (!reader.atEnd()) {
        reader.readLine(line);
        prepareChordLine(line, reader.lineNumber());
        const DecodedChordLine d = decodeChordLine(line, reader.lineNumber());
        if (!d.ok())
            return {};
        out.push_back(t);
        t += holdTime(PlayMode::Sequential, interval, *d.beats, *d.extraTime, reader.lineNumber());
    }
    out.push_back(t); // the end of the last chord
    return out;
}

PlySequence untimedSong()
{
    PlySequence s;
    s.interval = 500;
    s.capo = 3;
    s.chords = {{'A', 0, 2, 1, 4, 0}, {'F', 0, 1, 2, 4, 0}, {'C', 0, 1, 1, 4, 0}, {'G', 0, 1, 1, 4, 0}};
    return s;
}

} // namespace

class TestTapRecorder : public QObject {
    Q_OBJECT
private slots:
    void timingFromPresses_data();
    void timingFromPresses();
    void replayStaysOnThePresses_data();
    void replayStaysOnThePresses();
    void recorderOnTheVirtualClock();
    void pressesOutsideTheRecordingCount();
    void refusesWhatIsNoRecording();
};

void TestTapRecorder::timingFromPresses_data()
{
    QTest::addColumn<QList<long long>>("starts");
    QTest::addColumn<long long>("end");
    QTest::addColumn<QList<int>>("beats");
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("firstDelay");
    QTest::addColumn<Lines>("lines");

    QTest::newRow("steady 600 ms, one bar of three")
        << QList<long long>{1234, 3634, 6034, 7834} << 10234LL << QList<int>{4, 4, 3, 4} << 600 << 1234
        << Lines{{{4, 0}}, {{4, 0}}, {{3, 0}}, {{4, 0}}};
    // A press 20 ms early makes the interval shorter, so that it still
    // counts four beats; the late ones keep their ms as extra time.
    QTest::newRow("late and early presses on 10 ms steps")
        << QList<long long>{777, 2787, 4767, 6777} << 8777LL << QList<int>{4, 4, 4, 4} << 495 << 777
        << Lines{{{4, 30}}, {{4, 0}}, {{4, 30}}, {{4, 20}}};
    QTest::newRow("a chord of 24 beats takes three lines")
        << QList<long long>{0, 2000, 4000} << 16000LL << QList<int>{4, 4, 4} << 500 << 0
        << Lines{{{4, 0}}, {{4, 0}}, {{9, 0}, {9, 0}, {6, 0}}};
    QTest::newRow("a single chord")
        << QList<long long>{250} << 2250LL << QList<int>{4} << 500 << 250 << Lines{{{4, 0}}};
    // The chord between two presses 3 ms apart is held the shortest time
    // the format has; the interval that misses the presses least is 498 ms
    // (4 ms and 3 ms off), not the median of 500 (0 and 7 ms off).
    QTest::newRow("presses within 10 ms hold 10 ms")
        << QList<long long>{100, 1100, 1103} << 2103LL << QList<int>{2, 0, 2} << 498 << 100
        << Lines{{{2, 0}}, {{0, 10}}, {{2, 0}}};
}

void TestTapRecorder::timingFromPresses()
{
    QFETCH(QList<long long>, starts);
    QFETCH(long long, end);
    QFETCH(QList<int>, beats);
    QFETCH(int, interval);
    QFETCH(int, firstDelay);
    QFETCH(Lines, lines);
    const TapTiming t = tapTiming({starts.begin(), starts.end()}, end, {beats.begin(), beats.end()});
    QCOMPARE(t.interval, interval);
    QCOMPARE(t.firstDelay, firstDelay);
    QCOMPARE(t.chords, lines);
}

void TestTapRecorder::replayStaysOnThePresses_data()
{
    QTest::addColumn<QList<long long>>("starts");
    QTest::addColumn<long long>("end");
    QTest::addColumn<QList<int>>("beats");
    QTest::addColumn<int>("within"); // ms the format allows for these presses

    QTest::newRow("on 10 ms steps: exact")
        << QList<long long>{777, 2787, 4767, 6777} << 8777LL << QList<int>{4, 4, 4, 4} << 1;
    QTest::newRow("presses to the ms")
        << QList<long long>{1001, 3023, 4987, 7004} << 9011LL << QList<int>{4, 4, 4, 4} << 5;
    QTest::newRow("a passing chord under a beat")
        << QList<long long>{1000, 3000, 3150, 5000} << 7000LL << QList<int>{4, 1, 4, 4} << 5;
    QList<long long> many;
    QList<int> fours;
    // A long song played with a loose hand: 200 chords, each 4 beats of
    // about 571 ms and off by up to 37 ms either way.
    long long t = 3217;
    for (int k = 0; k < 200; ++k) {
        many.append(t);
        fours.append(4);
        t += 4 * 571 + ((k * 37) % 75) - 37;
    }
    QTest::newRow("200 chords, loose hand") << many << t << fours << 5;
}

// The saved file replays every chord change within the format's limit of its
// press; the timing reports the largest miss, and the misses do not add up.
void TestTapRecorder::replayStaysOnThePresses()
{
    QFETCH(QList<long long>, starts);
    QFETCH(long long, end);
    QFETCH(QList<int>, beats);
    QFETCH(int, within);
    const TapTiming t = tapTiming({starts.begin(), starts.end()}, end, {beats.begin(), beats.end()});
    PlySequence untimed;
    for (qsizetype k = 0; k < starts.size(); ++k)
        untimed.chords.push_back({'E', 0, 2, 1, beats[k], 0});
    const PlySequence timed = timedSequence(untimed, t);
    const std::vector<long long> replay = replayTimes(writePly(timed));

    std::size_t line = 0;
    long long worst = 0;
    for (qsizetype k = 0; k < starts.size(); ++k) {
        QVERIFY(line < replay.size());
        worst = std::max(worst, std::llabs(replay[line] - starts[k]));
        line += t.chords[static_cast<std::size_t>(k)].size();
    }
    QCOMPARE(line + 1, replay.size());
    QCOMPARE(worst, static_cast<long long>(t.maxErrorMs));
    QVERIFY2(worst <= within, qPrintable(QStringLiteral("off by %1 ms").arg(worst)));
    // Rounded beats: no chord is short of a beat it was held for.
    for (qsizetype k = 0; k + 1 < starts.size(); ++k) {
        int b = 0;
        for (const auto &l : t.chords[static_cast<std::size_t>(k)])
            b += l.beats;
        const long long length = starts[k + 1] - starts[k];
        QVERIFY2(static_cast<long long>(b) * t.interval <= length + within &&
                     length - static_cast<long long>(b) * t.interval < t.interval + within,
                 qPrintable(QStringLiteral("chord %1: %2 beats of %3 ms for %4 ms").arg(k).arg(b).arg(t.interval).arg(length)));
    }
}

void TestTapRecorder::recorderOnTheVirtualClock()
{
    VirtualClock clock;
    clock.advance(40000); // the program has been running a while
    TapRecorder rec(clock);
    rec.start();
    QVERIFY(rec.running());
    for (long long step : {777LL, 2010LL, 1980LL, 2010LL}) {
        clock.advance(step);
        rec.press();
    }
    clock.advance(2000);
    rec.stop();
    QVERIFY(!rec.running());
    QCOMPARE(rec.pressTimes(), (std::vector<long long>{777, 2787, 4767, 6777}));
    QCOMPARE(rec.stopTime(), 8777LL);

    const PlySequence untimed = untimedSong();
    std::vector<int> beats;
    for (const PlyChord &c : untimed.chords)
        beats.push_back(c.beats);
    const TapTiming t = tapTiming(rec.pressTimes(), rec.stopTime(), beats);
    const QByteArray ply = writePly(timedSequence(untimed, t));
    // The notes, types, variants and capo of the sequence stay; the header
    // and the times are the presses'.
    QCOMPARE(ply, QByteArray("495\r\n777\r\n3\r\nAP0214R0030\r\nFP0124R0000\r\nCP0114R0030\r\nGP0114R0020\r\n"));
    const std::vector<long long> replay = replayTimes(ply);
    QCOMPARE(replay.size(), rec.pressTimes().size() + 1);
    for (std::size_t k = 0; k < rec.pressTimes().size(); ++k)
        QVERIFY(std::llabs(replay[k] - rec.pressTimes()[k]) <= 1);
    QCOMPARE(replay.back(), rec.stopTime());
}

void TestTapRecorder::pressesOutsideTheRecordingCount()
{
    VirtualClock clock;
    TapRecorder rec(clock);
    rec.press(); // before the start: nothing is recorded
    QCOMPARE(rec.presses(), 0);
    rec.start();
    clock.advance(100);
    rec.press();
    clock.advance(100);
    rec.stop();
    clock.advance(100);
    rec.press(); // after the stop
    QCOMPARE(rec.pressTimes(), std::vector<long long>{100});
    QCOMPARE(rec.stopTime(), 200LL);
    rec.start(); // a new recording forgets the old one
    QCOMPARE(rec.presses(), 0);
}

void TestTapRecorder::refusesWhatIsNoRecording()
{
    QVERIFY_THROWS_EXCEPTION(AppError, tapTiming({}, 1000, {}));
    QVERIFY_THROWS_EXCEPTION(AppError, tapTiming({500, 400}, 1000, {4, 4}));
    QVERIFY_THROWS_EXCEPTION(AppError, tapTiming({500}, 400, {4}));
}

QTEST_GUILESS_MAIN(TestTapRecorder)
#include "tst_taprecorder.moc"
