// Listening to recordings: the chord model on sums of harmonics, the Viterbi
// decoders on hand-made tables, the written sequence, fitting, snapping, and
// the messages for bad input. One short render of the test songs goes end to
// end (tools/make_test_songs.py --short renders it).

#include "audiodecoder.h"
#include "beats.h"
#include "beatsnap.h"
#include "chordkinds.h"
#include "chordmodel.h"
#include "chordsymbol.h"
#include "chordtypes.h"
#include "chroma.h"
#include "fromrecording.h"
#include "namelist.h"
#include "recognizer.h"
#include "timedsequence.h"
#include "viterbi.h"

#include <QFile>
#include <QTest>

#include <cmath>
#include <numbers>

namespace {

constexpr int Rate = ListenRate;

double hz(double midi)
{
    return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0);
}

// A tone as a sum of six harmonics falling off by 0.6 each, with a gentle decay.
void addTone(std::vector<float> &out, double midi, double start, double length, double amp)
{
    const auto first = static_cast<size_t>(start * Rate);
    const auto count = static_cast<size_t>(length * Rate);
    if (out.size() < first + count)
        out.resize(first + count, 0.0f);
    const double f0 = hz(midi);
    for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / Rate;
        double v = 0;
        double a = amp;
        for (int h = 1; h <= 6 && f0 * h < Rate / 2.0; ++h, a *= 0.6)
            v += a * std::sin(2 * std::numbers::pi * f0 * h * t);
        out[first + i] += static_cast<float>(v * std::exp(-1.5 * t));
    }
}

// A click: a short burst of decaying noise.
void addClick(std::vector<float> &out, double start)
{
    const auto first = static_cast<size_t>(start * Rate);
    const size_t count = Rate / 50;
    if (out.size() < first + count)
        out.resize(first + count, 0.0f);
    unsigned seed = 12345u + static_cast<unsigned>(first);
    for (size_t i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        const double noise = static_cast<double>((seed >> 16) & 0x7fff) / 16384.0 - 1.0;
        out[first + i] += static_cast<float>(0.5 * noise * std::exp(-static_cast<double>(i) / (count / 6.0)));
    }
}

// A chord struck on every beat: its tones from a treble root, and the root in the bass.
void addChord(std::vector<float> &out, const ChordLabel &label, double start, double length, double period,
              double detune = 0)
{
    for (double t = start; t < start + length - 1e-6; t += period) {
        const double treble = 60 + label.root + detune;
        for (int i = 0; i < 12; ++i)
            if (labelTones(label) & toneBit(i))
                addTone(out, treble + i, t, period, 0.08);
        addTone(out, 36 + label.root + detune, t, period, 0.15);
    }
}

// A chord of the recogniser's kinds: "maj", "m", "7", "maj7", "m7".
ChordLabel chord(int root, std::string_view kind)
{
    return {root, chordTypeRow(kind)};
}

// Free decoding: every state stays with probability stay or changes.
std::vector<int> decodeFree(const std::vector<float> &e, int states, double stay, const std::vector<float> &cost = {})
{
    return viterbi(e, withChangeCost(stayOrChange(states, stay), cost));
}

// Fitting count chords in order: e has count + 1 columns, N last; the chord
// of each frame, −1 for N; empty when no path fits.
std::vector<int> inOrder(const std::vector<float> &e, int count, const std::vector<float> &cost = {},
                         float *score = nullptr)
{
    std::vector<int> path = viterbi(leftToRightEmissions(e, count), withChangeCost(leftToRight(count), cost), score);
    for (int &s : path)
        s = s >= 1 && s <= count ? s - 1 : -1;
    return path;
}

// Aligning a sequence as the program does: its chords planned, fitted, timed.
PlySequence alignSequence(const ListenFeatures &f, const PlySequence &untimed, const QStringList &names)
{
    const FitPlan plan = planFitting(untimed, names);
    return fittedSequence(untimed, plan, fitChords(f, plan.chords));
}

QStringList libraryNames()
{
    QFile f(QStringLiteral(VIRSALON_DATA_DIR "/cnamshrt.crd"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return parseNameList(f.readAll());
}

// A song of chords, one every `beatsPer` beats at 120 beats a minute, with clicks on the beats.
std::vector<float> song(const std::vector<ChordLabel> &chords, int beatsPer, double lead = 1.0)
{
    std::vector<float> s;
    const double period = 0.5;
    const double length = lead + static_cast<double>(chords.size()) * beatsPer * period + 1.0;
    s.resize(static_cast<size_t>(length * Rate), 0.0f);
    for (double t = lead; t < length - 1.0; t += period)
        addClick(s, t);
    for (size_t k = 0; k < chords.size(); ++k)
        addChord(s, chords[k], lead + static_cast<double>(k) * beatsPer * period, beatsPer * period, period);
    return s;
}

QString messageOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const AppError &e) {
        return e.message();
    }
    return QString();
}

} // namespace

class TestListen : public QObject {
    Q_OBJECT

private slots:
    void synthesisedChordGivesItsLabel_data();
    void synthesisedChordGivesItsLabel();
    void tuningIsEstimated();
    void doubledTempoIsHalved_data();
    void doubledTempoIsHalved();
    void viterbiOnHandMadeTable_data();
    void viterbiOnHandMadeTable();
    void viterbiInOrderKeepsTheOrder();
    void viterbiInOrderNeedsAFramePerChord();
    void barsAreFoundWhereTheMusicFitsThem();
    void offBarChangeMovesToTheBarLine();
    void sequenceFromTimesReplaysEveryChange_data();
    void sequenceFromTimesReplaysEveryChange();
    void longChordBecomesRepeatedLines();
    void fittingKeepsTheOrderAndFindsTheChanges();
    void recognisingASynthesisedSong();
    void snappingMovesOnlyWithinAThirdOfABeat_data();
    void snappingMovesOnlyWithinAThirdOfABeat();
    void badInputGivesItsMessage_data();
    void badInputGivesItsMessage();
    void cancelledRunStops();
    void shortRenderEndToEnd();
    void processorsRefuseSizesTheyCannotWorkWith_data();
    void processorsRefuseSizesTheyCannotWorkWith();
    void jumpIsEveryArcFromTheOthers_data();
    void jumpIsEveryArcFromTheOthers();
    void everyKindBecomesItsLibraryType_data();
    void everyKindBecomesItsLibraryType();
};

void TestListen::synthesisedChordGivesItsLabel_data()
{
    QTest::addColumn<int>("root");
    QTest::addColumn<QString>("kind");
    QTest::newRow("C major") << 0 << QStringLiteral("maj");
    QTest::newRow("A minor") << 9 << QStringLiteral("m");
    QTest::newRow("G seventh") << 7 << QStringLiteral("7");
    QTest::newRow("F major seventh") << 5 << QStringLiteral("maj7");
    QTest::newRow("D minor seventh") << 2 << QStringLiteral("m7");
    QTest::newRow("E flat major") << 3 << QStringLiteral("maj");
    QTest::newRow("F sharp minor") << 6 << QStringLiteral("m");
    QTest::newRow("B seventh") << 11 << QStringLiteral("7");
    QTest::newRow("A flat major seventh") << 8 << QStringLiteral("maj7");
    QTest::newRow("C sharp minor seventh") << 1 << QStringLiteral("m7");
}

void TestListen::synthesisedChordGivesItsLabel()
{
    QFETCH(int, root);
    QFETCH(QString, kind);
    const ChordLabel expected = chord(root, kind.toStdString());
    std::vector<float> s;
    addChord(s, expected, 0.0, 4.0, 0.5);
    ChromaAnalyzer analyzer(Rate);
    analyzer.process(s.data(), static_cast<int>(s.size()));
    const Chromagram c = analyzer.chroma();
    std::vector<double> beats;
    for (double t = 0.5; t <= 3.5; t += 0.5)
        beats.push_back(t);
    const std::vector<ChromaFrame> frames = beatSynchronous(c, beats);
    const ChordModel model;
    const std::vector<int> states = model.decode(frames, ChordModel::loudLevel(c.frames));
    QCOMPARE(states.size(), beats.size() - 1);
    QCOMPARE(mirexLabel(ChordModel::label(states.front())), mirexLabel(expected));
    for (int st : states)
        QCOMPARE(mirexLabel(ChordModel::label(st)), mirexLabel(expected));
}

void TestListen::tuningIsEstimated()
{
    // A quarter of a semitone sharp: the estimate within 0.05 of it, the chord still found.
    std::vector<float> s;
    const ChordLabel dm = chord(2, "m");
    addChord(s, dm, 0.0, 4.0, 0.5, 0.25);
    ChromaAnalyzer analyzer(Rate);
    analyzer.process(s.data(), static_cast<int>(s.size()));
    const Chromagram c = analyzer.chroma();
    QVERIFY2(std::abs(c.tuningSemitones - 0.25) < 0.05, qPrintable(QString::number(c.tuningSemitones)));
    const std::vector<ChromaFrame> frames = beatSynchronous(c, {0.5, 1.5, 2.5, 3.5});
    for (int st : ChordModel().decode(frames, ChordModel::loudLevel(c.frames)))
        QCOMPARE(mirexLabel(ChordModel::label(st)), QStringLiteral("D:min"));
}

void TestListen::doubledTempoIsHalved_data()
{
    QTest::addColumn<double>("period");
    QTest::addColumn<float>("evenStrength");
    QTest::addColumn<float>("oddStrength");
    QTest::addColumn<int>("keptFrom"); // −1: the grid stays as it was
    QTest::newRow("150 a minute, every other beat weak") << 0.4 << 1.0f << 0.3f << 0;
    QTest::newRow("the weak beats are the even ones") << 0.4 << 0.2f << 0.9f << 1;
    QTest::newRow("150 a minute, kick and snare alike") << 0.4 << 1.0f << 0.7f << -1;
    QTest::newRow("slow enough to be the tempo") << 0.5 << 1.0f << 0.2f << -1;
}

void TestListen::doubledTempoIsHalved()
{
    QFETCH(double, period);
    QFETCH(float, evenStrength);
    QFETCH(float, oddStrength);
    QFETCH(int, keptFrom);
    const double hop = 0.01;
    BeatGrid grid;
    grid.period = period;
    std::vector<float> onsets(static_cast<size_t>(40 * period / hop) + 10, 0.0f);
    for (int i = 0; i < 40; ++i) {
        grid.beats.push_back(0.2 + i * period);
        // A little late, as onsets are: within the reach around the beat.
        onsets[static_cast<size_t>(std::lround((0.2 + i * period) / hop)) + 2] = i % 2 ? oddStrength : evenStrength;
    }
    const BeatGrid out = halveDoubledTempo(grid, onsets, hop);
    if (keptFrom < 0) {
        QCOMPARE(out.period, grid.period);
        QCOMPARE(out.beats, grid.beats);
        return;
    }
    QCOMPARE(out.period, 2 * period);
    QCOMPARE(out.beats.size(), size_t(20));
    for (size_t i = 0; i < out.beats.size(); ++i)
        QCOMPARE(out.beats[i], grid.beats[2 * i + static_cast<size_t>(keptFrom)]);
}

void TestListen::viterbiOnHandMadeTable_data()
{
    QTest::addColumn<double>("stay");
    QTest::addColumn<QString>("expected");
    // Three states, seven frames. Frame 3 leans to state 2 alone; frames 4..6 to state 1.
    QTest::newRow("sticky: the lone frame is smoothed away") << 0.9 << QStringLiteral("0000111");
    QTest::newRow("loose: every frame its best state") << 0.34 << QStringLiteral("0002111");
}

void TestListen::viterbiOnHandMadeTable()
{
    QFETCH(double, stay);
    QFETCH(QString, expected);
    const std::vector<float> e = {
        0.0f, -3.0f, -3.0f, //
        0.0f, -3.0f, -3.0f, //
        0.0f, -3.0f, -3.0f, //
        -1.0f, -3.0f, 0.0f, //
        -3.0f, 0.0f, -3.0f, //
        -3.0f, 0.0f, -3.0f, //
        -3.0f, 0.0f, -3.0f, //
    };
    QString got;
    for (int s : decodeFree(e, 3, stay))
        got += QString::number(s);
    QCOMPARE(got, expected);
}

void TestListen::viterbiInOrderKeepsTheOrder()
{
    // Two chords; the frames favour chord 1 first, then chord 0, then N.
    // The path must still go through 0 and then 1, each at least one frame.
    const std::vector<float> e = {
        -2.0f, 0.0f, -5.0f, //
        -2.0f, 0.0f, -5.0f, //
        0.0f, -2.0f, -5.0f, //
        0.0f, -2.0f, -5.0f, //
        -5.0f, -5.0f, 0.0f, //
    };
    const std::vector<int> path = inOrder(e, 2);
    QCOMPARE(path.size(), size_t(5));
    int last = -1;
    bool seen0 = false;
    bool seen1 = false;
    for (int p : path) {
        if (p < 0)
            continue;
        QVERIFY(p >= last);
        last = p;
        seen0 |= p == 0;
        seen1 |= p == 1;
    }
    QVERIFY(seen0 && seen1);
    // The best such path: chord 0 in the first frame alone (−2), chord 1 for
    // the next three (0, −2, −2), N last (0): −6, better than giving chord 0
    // two frames (−8) or putting N first (−5 at once, and no better after).
    QCOMPARE(path, (std::vector<int>{0, 1, 1, 1, -1}));
    // A leading frame of N is taken when N fits it best.
    const std::vector<float> lead = {
        -5.0f, -5.0f, 0.0f, //
        0.0f, -5.0f, -5.0f, //
        -5.0f, 0.0f, -5.0f, //
    };
    QCOMPARE(inOrder(lead, 2), (std::vector<int>{-1, 0, 1}));
}

void TestListen::viterbiInOrderNeedsAFramePerChord()
{
    const std::vector<float> e(2 * 4, 0.0f); // two frames, three chords and N
    QVERIFY(inOrder(e, 3).empty());
}

void TestListen::barsAreFoundWhereTheMusicFitsThem()
{
    // Three chords of four frames from frame 1, after a frame of N; on the
    // last frame of each of the first two the next chord fits a little
    // better (a passing note). Bars of four from frame 1 cost those two
    // frames 0.5 each; any other bars cost a change off the lines (2).
    const float cols[4][4] = {{0.0f, -3.0f, -3.0f, -3.0f},   // chord 0 (N last)
                              {-3.0f, 0.0f, -3.0f, -3.0f},   // chord 1
                              {-3.0f, -3.0f, 0.0f, -3.0f},   // chord 2
                              {-0.5f, 0.0f, -3.0f, -3.0f}};  // chord 0, chord 1 a little better
    const int rows[13] = {-1, 0, 0, 0, 3, 1, 1, 1, 4, 2, 2, 2, 2};
    std::vector<float> e;
    for (int r : rows) {
        if (r < 0) {
            e.insert(e.end(), {-3.0f, -3.0f, -3.0f, 0.0f});
        } else if (r == 4) {
            e.insert(e.end(), {-3.0f, -0.5f, 0.0f, -3.0f}); // chord 1, chord 2 a little better
        } else {
            e.insert(e.end(), cols[r], cols[r] + 4);
        }
    }
    QCOMPARE(inOrder(e, 3), (std::vector<int>{-1, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 2}));
    const BarGuess bars = bestBars(13, {3, 4}, 2.0f, [&](const std::vector<float> &cost) {
        float score = 0;
        inOrder(e, 3, cost, &score);
        return score;
    });
    QCOMPARE(bars.length, 4);
    QCOMPARE(bars.phase, 1);
    QCOMPARE(inOrder(e, 3, barLineCost(13, 4, 1, 2.0f)),
             (std::vector<int>{-1, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2}));
}

void TestListen::offBarChangeMovesToTheBarLine()
{
    // Frame 3 fits chord 1 a little better than chord 0; with changes costing
    // 2 off the bar line at frame 4, the change waits for the line.
    const std::vector<float> e = {
        0.0f, -3.0f, -9.0f, //
        0.0f, -3.0f, -9.0f, //
        0.0f, -3.0f, -9.0f, //
        -1.0f, 0.0f, -9.0f, //
        -3.0f, 0.0f, -9.0f, //
        -3.0f, 0.0f, -9.0f, //
    };
    QCOMPARE(inOrder(e, 2), (std::vector<int>{0, 0, 0, 1, 1, 1}));
    const std::vector<float> cost = barLineCost(6, 4, 0, 2.0f);
    QCOMPARE(inOrder(e, 2, cost), (std::vector<int>{0, 0, 0, 0, 1, 1}));
    // The same for free decoding: three states, N last.
    QCOMPARE(decodeFree(e, 3, 0.9), (std::vector<int>{0, 0, 0, 1, 1, 1}));
    QCOMPARE(decodeFree(e, 3, 0.9, cost), (std::vector<int>{0, 0, 0, 0, 1, 1}));
}

void TestListen::sequenceFromTimesReplaysEveryChange_data()
{
    QTest::addColumn<int>("interval");
    QTest::addColumn<QList<qlonglong>>("starts");
    QTest::addColumn<qlonglong>("end");
    QTest::newRow("on the beat") << 500 << QList<qlonglong>{1000, 3000, 5000} << qlonglong(7000);
    QTest::newRow("drifting slower") << 500 << QList<qlonglong>{730, 2741, 4757, 6779} << qlonglong(8800);
    QTest::newRow("interval with a fraction lost") << 517 << QList<qlonglong>{0, 2068, 4137, 6206}
                                                   << qlonglong(8275);
    QTest::newRow("a change off the beat") << 600 << QList<qlonglong>{400, 1300, 3700} << qlonglong(6100);
}

void TestListen::sequenceFromTimesReplaysEveryChange()
{
    QFETCH(int, interval);
    QFETCH(QList<qlonglong>, starts);
    QFETCH(qlonglong, end);
    std::vector<TimedChord> chords;
    for (qlonglong s : starts)
        chords.push_back({PlyChord{'C', 0, 1, 1, 0, 0}, s});
    const PlySequence seq = sequenceFromTimes(interval, chords, end, 0, 4);
    QCOMPARE(seq.interval, interval);
    QCOMPARE(seq.firstDelay, int(starts.front()));
    QCOMPARE(seq.chords.size(), size_t(starts.size()));
    const std::vector<long long> replay = replayTimes(seq);
    for (qsizetype k = 0; k < starts.size(); ++k)
        QVERIFY2(std::llabs(replay[size_t(k)] - starts[k]) <= 5, qPrintable(QString::number(replay[size_t(k)])));
    QVERIFY(std::llabs(replay.back() - end) <= 5);
    for (const PlyChord &c : seq.chords) {
        QVERIFY(c.extraTime % 10 == 0);
        QVERIFY(c.extraTime >= 0 && c.beats >= 0 && c.beats <= MaxLineBeats);
    }
    // It makes a file the player reads back unchanged.
    QCOMPARE(readPly(writePly(seq)), seq);
}

void TestListen::longChordBecomesRepeatedLines()
{
    // 18 beats and a bit of one chord in 4/4: two bars, two bars, the rest.
    const PlyChord g{'G', 0, 1, 3, 0, 0};
    const PlySequence seq = sequenceFromTimes(500, {{g, 250}}, 250 + 18 * 500 + 120, 2, 4);
    QCOMPARE(seq.capo, 2);
    QCOMPARE(seq.chords.size(), size_t(3));
    QCOMPARE(seq.chords[0].beats, 8);
    QCOMPARE(seq.chords[1].beats, 8);
    QCOMPARE(seq.chords[2].beats, 2);
    QCOMPARE(seq.chords[2].extraTime, 120);
    // Nine beats still fit one line.
    QCOMPARE(sequenceFromTimes(500, {{g, 0}}, 9 * 500, 0, 4).chords.size(), size_t(1));
    for (const PlyChord &c : seq.chords) {
        QCOMPARE(c.letter, 'G');
        QCOMPARE(c.variant, 3);
    }
    // In 3/4, three bars a line.
    const PlySequence waltz = sequenceFromTimes(500, {{g, 0}}, 12 * 500, 0, 3);
    QCOMPARE(waltz.chords.size(), size_t(2));
    QCOMPARE(waltz.chords[0].beats, 9);
    QCOMPARE(waltz.chords[1].beats, 3);
}

void TestListen::fittingKeepsTheOrderAndFindsTheChanges()
{
    const QStringList names = libraryNames();
    QVERIFY(!names.isEmpty());
    const ChordMapper mapper(names);
    auto line = [&](const char *symbol, int beats) {
        const auto s = parseChordSymbol(QString::fromLatin1(symbol));
        const auto m = mapper.map(*s.symbol);
        return PlyChord{s.symbol->letter, s.symbol->accidental, m->type, 2, beats, 0};
    };
    // The recording: C, G, Am, F, four beats each after a second of clicks.
    const ListenFeatures f = listenSamples(song({chord(0, "maj"), chord(7, "maj"),
                                                 chord(9, "m"), chord(5, "maj")},
                                                4));
    PlySequence untimed;
    untimed.capo = 3;
    untimed.chords = std::vector<PlyChord>{line("C", 4), line("G", 2), line("G", 2), line("Am", 4), line("F", 4)};
    const PlySequence fitted = alignSequence(f, untimed, names);
    QCOMPARE(fitted.capo, 3);
    QVERIFY2(std::abs(fitted.interval - 500) <= 10, qPrintable(QString::number(fitted.interval)));
    // The same lines in the same order, variants kept.
    QCOMPARE(fitted.chords.size(), untimed.chords.size());
    for (size_t k = 0; k < untimed.chords.size(); ++k) {
        QCOMPARE(fitted.chords[k].letter, untimed.chords[k].letter);
        QCOMPARE(fitted.chords[k].type, untimed.chords[k].type);
        QCOMPARE(fitted.chords[k].variant, 2);
    }
    // The changes where the recording has them, within 100 ms: C at 1 s, G at
    // 3 s (its two lines share it), Am at 5 s, F at 7 s.
    const std::vector<long long> t = replayTimes(fitted);
    const std::vector<long long> expected = {1000, 3000, 4000, 5000, 7000};
    for (size_t k = 0; k < expected.size(); ++k)
        QVERIFY2(std::llabs(t[k] - expected[k]) <= 100, qPrintable(QStringLiteral("line %1 at %2").arg(k).arg(t[k])));
}

void TestListen::recognisingASynthesisedSong()
{
    const std::vector<ChordLabel> chords = {chord(2, "m7"), chord(7, "7"),
                                            chord(0, "maj7"), chord(9, "m")};
    const ListenFeatures f = listenSamples(song(chords, 4));
    const Recognition r = recognize(f);
    QVERIFY2(std::abs(r.period - 0.5) < 0.01, qPrintable(QString::number(r.period)));
    // Each chord is the label of the middle of its bar.
    for (size_t k = 0; k < chords.size(); ++k) {
        const double mid = 1.0 + (static_cast<double>(k) * 4 + 2) * 0.5;
        QString got;
        for (const ChordSpan &s : r.spans)
            if (mid >= s.start && mid < s.end)
                got = mirexLabel(s.label);
        QCOMPARE(got, mirexLabel(chords[k]));
    }
    const PlySequence seq = sequenceFromRecognition(r, ChordMapper(libraryNames()));
    QCOMPARE(seq.chords.size(), chords.size());
    QVERIFY2(std::abs(seq.firstDelay - 1000) <= 100, qPrintable(QString::number(seq.firstDelay)));
}

void TestListen::snappingMovesOnlyWithinAThirdOfABeat_data()
{
    QTest::addColumn<qlonglong>("press");
    QTest::addColumn<qlonglong>("expected");
    // Beats every 600 ms from 1000; a third of a beat is 200 ms.
    QTest::newRow("on a beat") << qlonglong(1600) << qlonglong(1600);
    QTest::newRow("early, within a third") << qlonglong(1450) << qlonglong(1600);
    QTest::newRow("late, within a third") << qlonglong(1790) << qlonglong(1600);
    QTest::newRow("exactly a third late") << qlonglong(1800) << qlonglong(1600);
    QTest::newRow("just beyond a third") << qlonglong(1801) << qlonglong(1801);
    QTest::newRow("half way between beats") << qlonglong(1900) << qlonglong(1900);
    QTest::newRow("before the first beat, near it") << qlonglong(850) << qlonglong(1000);
    QTest::newRow("long before the first beat") << qlonglong(300) << qlonglong(300);
    QTest::newRow("after the last beat, near it") << qlonglong(2350) << qlonglong(2200);
}

void TestListen::snappingMovesOnlyWithinAThirdOfABeat()
{
    QFETCH(qlonglong, press);
    QFETCH(qlonglong, expected);
    const std::vector<long long> beats = {1000, 1600, 2200};
    QCOMPARE(snapToBeats({press}, beats, 600), (std::vector<long long>{expected}));
}

void TestListen::badInputGivesItsMessage_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("text, not audio") << QStringLiteral("text") << QStringLiteral("не является звукозаписью");
    QTest::newRow("empty file") << QStringLiteral("empty") << QStringLiteral("не является звукозаписью");
    QTest::newRow("MP3 cut off in the middle") << QStringLiteral("cut") << QStringLiteral("обрывается");
    QTest::newRow("silence") << QStringLiteral("silence") << QStringLiteral("В записи не найдено аккордов");
    QTest::newRow("a chord and no beat, shorter than two bars") << QStringLiteral("short")
                                                               << QStringLiteral("Запись короче двух тактов");
    QTest::newRow("fewer beats than chords to fit") << QStringLiteral("fit") << QStringLiteral("меньше долей");
}

void TestListen::badInputGivesItsMessage()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QString got;
    if (kind == u"text") {
        got = messageOf([] { listenBytes("[chords]\nAm F C G\n", QStringLiteral("song.mp3")); });
    } else if (kind == u"empty") {
        got = messageOf([] { listenBytes(QByteArray(), QStringLiteral("song.mp3")); });
    } else if (kind == u"cut") {
        QFile f(QStringLiteral(VIRSALON_FIXTURES_DIR "/chord-a-minor-4s.mp3"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray whole = f.readAll();
        // The whole file decodes; half of it is refused.
        QVERIFY(messageOf([&] { listenBytes(whole, QStringLiteral("a.mp3")); }).isEmpty());
        got = messageOf([&] { listenBytes(whole.left(whole.size() / 2), QStringLiteral("a.mp3")); });
    } else if (kind == u"silence") {
        got = messageOf([] { recognize(listenSamples(std::vector<float>(20 * Rate, 0.0f))); });
    } else if (kind == u"short") {
        std::vector<float> s;
        addTone(s, 57, 0, 3.0, 0.3);
        got = messageOf([&] { recognize(listenSamples(s)); });
    } else if (kind == u"fit") {
        const ListenFeatures f = listenSamples(song({chord(0, "maj"), chord(7, "maj")}, 4));
        PlySequence many;
        many.chords.assign(40, PlyChord{'C', 0, 1, 1, 1, 0});
        for (size_t i = 0; i < many.chords.size(); ++i)
            many.chords[i].letter = "CDEFGAH"[i % 7];
        got = messageOf([&] { alignSequence(f, many, libraryNames()); });
    }
    QVERIFY2(got.contains(message), qPrintable(got));
}

void TestListen::cancelledRunStops()
{
    QFile f(QStringLiteral(VIRSALON_FIXTURES_DIR "/chord-a-minor-4s.mp3"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    int asked = 0;
    bool cancelled = false;
    try {
        listenBytes(bytes, QStringLiteral("a.mp3"), [&](double) { return ++asked < 1; });
    } catch (const ListenCancelled &) {
        cancelled = true;
    }
    QVERIFY(asked >= 1);
    QVERIFY(cancelled);
}

void TestListen::shortRenderEndToEnd()
{
    // A render of tools/make_test_songs.py --short: six bars of C G Am F at 120
    // beats a minute on guitar, bass and drums after a bar of drums alone.
    const QString path = QStringLiteral(VIRSALON_FIXTURES_DIR "/pop-120-short.ogg");
    const ListenFeatures f = listenFile(path);
    const Recognition r = recognize(f);
    QVERIFY2(std::abs(60.0 / r.period - 120.0) < 3, qPrintable(QString::number(60.0 / r.period)));
    // The chords from the lab file, at the middle of each bar, majmin.
    const double lead = 0.5;
    const QStringList expected = {QStringLiteral("C:maj"), QStringLiteral("G:maj"), QStringLiteral("A:min"),
                                  QStringLiteral("F:maj"), QStringLiteral("C:maj"), QStringLiteral("G:maj")};
    int right = 0;
    for (int bar = 0; bar < expected.size(); ++bar) {
        const double mid = lead + (bar + 1) * 2.0 + 1.0;
        for (const ChordSpan &s : r.spans)
            if (mid >= s.start && mid < s.end) {
                QString l = mirexLabel(s.label);
                l.replace(QStringLiteral("maj7"), QStringLiteral("maj")).replace(QStringLiteral("min7"), QStringLiteral("min"));
                if (l.endsWith(u":7"))
                    l = l.chopped(1) + QStringLiteral("maj");
                right += l == expected[bar];
            }
    }
    // Every bar right; the first change within a tenth of a second of 2.5 s.
    QCOMPARE(right, int(expected.size()));
    const PlySequence seq = sequenceFromRecognition(r, ChordMapper(libraryNames()));
    QVERIFY2(std::abs(seq.firstDelay - 2500) <= 100, qPrintable(QString::number(seq.firstDelay)));
}

void TestListen::processorsRefuseSizesTheyCannotWorkWith_data()
{
    QTest::addColumn<QString>("processor");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("hop");
    QTest::addColumn<bool>("refused");
    QTest::newRow("chroma at the listening rate") << QStringLiteral("chroma") << ListenRate << 4096 << 1024 << false;
    QTest::newRow("chroma at 44.1 kHz, window 8192") << QStringLiteral("chroma") << 44100 << 8192 << 2048 << false;
    QTest::newRow("chroma, no rate") << QStringLiteral("chroma") << 0 << 4096 << 1024 << true;
    QTest::newRow("chroma, C#7 above half the rate") << QStringLiteral("chroma") << 4000 << 4096 << 1024 << true;
    QTest::newRow("chroma, window not a power of two") << QStringLiteral("chroma") << ListenRate << 4000 << 1000 << true;
    QTest::newRow("chroma, hop longer than the window") << QStringLiteral("chroma") << ListenRate << 4096 << 4097 << true;
    QTest::newRow("chroma, no hop") << QStringLiteral("chroma") << ListenRate << 4096 << 0 << true;
    QTest::newRow("beats at the listening rate") << QStringLiteral("beats") << ListenRate << 512 << 128 << false;
    QTest::newRow("beats, rate under 1 kHz") << QStringLiteral("beats") << 500 << 512 << 128 << true;
    QTest::newRow("beats, window not a power of two") << QStringLiteral("beats") << ListenRate << 500 << 128 << true;
    QTest::newRow("beats, hop longer than the window") << QStringLiteral("beats") << ListenRate << 512 << 1024 << true;
    QTest::newRow("decoder, no rate") << QStringLiteral("decoder") << 0 << 0 << 0 << true;
    QTest::newRow("decoder, 1 MHz") << QStringLiteral("decoder") << 1000000 << 0 << 0 << true;
}

void TestListen::processorsRefuseSizesTheyCannotWorkWith()
{
    QFETCH(QString, processor);
    QFETCH(int, rate);
    QFETCH(int, window);
    QFETCH(int, hop);
    QFETCH(bool, refused);
    QString message = QStringLiteral("(none)");
    try {
        if (processor == u"chroma") {
            ChromaAnalyzer analyzer(rate, {window, hop});
            // One that is made works: a second of A minor gives frames.
            std::vector<float> s;
            addTone(s, 57, 0, 1.0, 0.3);
            analyzer.process(s.data(), static_cast<int>(s.size()));
            QVERIFY(analyzer.frames() > 0);
        } else if (processor == u"beats") {
            BeatTracker tracker(rate, {window, hop});
            const std::vector<float> s(static_cast<size_t>(rate), 0.0f);
            tracker.process(s.data(), static_cast<int>(s.size()));
            QVERIFY(!tracker.onsets().empty());
        } else {
            QFile f(QStringLiteral(VIRSALON_FIXTURES_DIR "/chord-a-minor-4s.mp3"));
            QVERIFY(f.open(QIODevice::ReadOnly));
            AudioDecoder::decodeBytes(f.readAll(), QStringLiteral("a.mp3"), rate, [](const float *, int) {});
        }
    } catch (const AppError &e) {
        message = e.message();
    }
    QVERIFY2(refused == (message != u"(none)"), qPrintable(message));
}

void TestListen::jumpIsEveryArcFromTheOthers_data()
{
    QTest::addColumn<int>("states");
    QTest::addColumn<int>("levels");
    QTest::addColumn<bool>("barLines");
    QTest::addColumn<bool>("twins");
    // Few levels, and two states that always score alike, make ties: they
    // must break as the full list of arcs breaks them.
    QTest::newRow("61 states, smooth") << 61 << 1000 << false << false;
    QTest::newRow("61 states, bar lines") << 61 << 1000 << true << false;
    QTest::newRow("61 states, twins") << 61 << 1000 << true << true;
    QTest::newRow("5 states, ties everywhere") << 5 << 3 << false << true;
    QTest::newRow("5 states, ties and bar lines") << 5 << 3 << true << true;
    QTest::newRow("2 states") << 2 << 4 << true << false;
}

void TestListen::jumpIsEveryArcFromTheOthers()
{
    // stayOrChange keeps the changes as one jump; listing every arc from
    // every other state instead must give the same path and score.
    QFETCH(int, states);
    QFETCH(int, levels);
    QFETCH(bool, barLines);
    QFETCH(bool, twins);
    const double stay = 0.9;
    const Transitions loop = stayOrChange(states, stay);
    Transitions listed;
    listed.states = states;
    listed.into.resize(static_cast<size_t>(states));
    for (int s = 0; s < states; ++s) {
        listed.into[static_cast<size_t>(s)].push_back({s, loop.into[static_cast<size_t>(s)].front().logP});
        for (int from = 0; from < states; ++from)
            if (from != s)
                listed.into[static_cast<size_t>(s)].push_back({from, loop.jump});
    }
    unsigned seed = 2024u + static_cast<unsigned>(states * levels);
    const size_t frames = 200;
    std::vector<float> e(frames * static_cast<size_t>(states));
    for (float &v : e) {
        seed = seed * 1103515245u + 12345u;
        v = -3.0f * static_cast<float>((seed >> 16) % static_cast<unsigned>(levels)) / static_cast<float>(levels);
    }
    if (twins) // states 0 and 1 emit alike in every frame
        for (size_t t = 0; t < frames; ++t)
            e[t * static_cast<size_t>(states) + 1] = e[t * static_cast<size_t>(states)];
    const std::vector<float> cost = barLines ? barLineCost(frames, 4, 1, 2.0f) : std::vector<float>{};
    float jumpScore = 0;
    float listedScore = 0;
    const std::vector<int> byJump = viterbi(e, withChangeCost(loop, cost), &jumpScore);
    const std::vector<int> byArcs = viterbi(e, withChangeCost(listed, cost), &listedScore);
    QCOMPARE(byJump.size(), frames);
    QCOMPARE(byJump, byArcs);
    QCOMPARE(jumpScore, listedScore);
}

void TestListen::everyKindBecomesItsLibraryType_data()
{
    QTest::addColumn<int>("root");
    for (int root = 0; root < 12; ++root)
        QTest::addRow("root %d", root) << root;
}

void TestListen::everyKindBecomesItsLibraryType()
{
    // Each kind the recogniser knows, on every root, is the library's type of
    // that name, the root spelled as a sheet writes it: what reading the
    // chord's text would have given.
    QFETCH(int, root);
    const QStringList names = libraryNames();
    QVERIFY(!names.isEmpty());
    const ChordMapper mapper(names);
    static const char *const spelled[] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
    for (const ChordKind &kind : chordKinds()) {
        const std::string_view symbol = chordTypes()[static_cast<size_t>(kind.type)].symbol;
        const QString text = QLatin1String(spelled[root])
                             + (symbol == "maj" ? QString() : QString::fromLatin1(symbol.data(), qsizetype(symbol.size())));
        const ChordSymbolResult read = parseChordSymbol(text);
        QVERIFY2(read.symbol, qPrintable(text));
        const auto expected = mapper.map(*read.symbol);
        QVERIFY(expected);
        const std::optional<ChordShape> shape = shapeOfType(kind.type);
        QVERIFY2(shape && *shape == read.symbol->shape, qPrintable(text));
        // Two beats of the chord after a beat of nothing.
        Recognition r;
        r.period = 0.5;
        r.spans = {{0.0, 0.5, ChordLabel{}}, {0.5, 1.5, ChordLabel{root, kind.type}}};
        const PlySequence seq = sequenceFromRecognition(r, mapper);
        QCOMPARE(seq.chords.size(), size_t(1));
        QCOMPARE(seq.chords[0].letter, read.symbol->letter);
        QCOMPARE(seq.chords[0].accidental, read.symbol->accidental);
        QCOMPARE(seq.chords[0].type, expected->type);
        QCOMPARE(findChordType(names[seq.chords[0].type - 1].trimmed()), &chordTypes()[static_cast<size_t>(kind.type)]);
        QCOMPARE(seq.firstDelay, 500);
    }
}

QTEST_GUILESS_MAIN(TestListen)
#include "tst_listen.moc"
