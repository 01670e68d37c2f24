// The tuner's core: the estimator on notes made from numbers, the locker
// that turns estimates into readings, the names of notes and strings, the WAV
// reader and the report of --tune.

#include "apperror.h"
#include "pitchtracker.h"
#include "pulsesource.h"
#include "tunerengine.h"
#include "stringsynth.h"
#include "tunereport.h"
#include "tuning.h"
#include "wavfile.h"

#include <QTest>

#include <cmath>
#include <numbers>
#include <atomic>
#include <random>
#include <thread>

using namespace tuner;

namespace {

// Sample rate of every signal built here, and of track() unless a test passes another.
constexpr double Rate = 44100.0;

// Signed distance in cents: 880 against 440 gives +1200, 110 against 220 gives -1200.
double cents(double hz, double reference)
{
    return 1200.0 * std::log2(hz / reference);
}

// A sum of sines with the given amplitudes of partials 1, 2, 3 ... of f0,
// steady, with a little noise: the note spelled out partial by partial.
std::vector<float> partialSum(double f0, std::initializer_list<double> amplitudes, double seconds, double noise = 1e-4)
{
    // Length is seconds * Rate, truncated: 1.6 s gives 70560 samples.
    std::vector<float> out(std::size_t(seconds * Rate));
    // A fixed seed makes every run add the same noise, so failures repeat.
    std::mt19937 random(5);
    std::normal_distribution<double> gauss(0.0, noise);
    int n = 1;
    for (double a : amplitudes) {
        // Phase step per sample of partial n: with f0 = 82.41 and n = 2 it turns at 164.82 Hz.
        const double w = 2 * std::numbers::pi * n * f0 / Rate;
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] += float(a * std::sin(w * double(i) + n));
        ++n;
    }
    // Noise is added once, after all partials, with standard deviation `noise`.
    for (float &v : out)
        v += float(gauss(random));
    return out;
}

// Feeds the audio to a fresh tracker and keeps every reading it emits, valid or not.
std::vector<PitchReading> track(const std::vector<float> &audio, double rate = Rate)
{
    PitchTracker tracker(rate);
    std::vector<PitchReading> readings;
    // Blocks of odd sizes: hops must not depend on how the audio comes.
    std::size_t at = 0, block = 333;
    while (at < audio.size()) {
        // The last block is cut to whatever is left.
        const std::size_t n = std::min(block, audio.size() - at);
        tracker.push(std::span<const float>(audio).subspan(at, n), readings);
        at += n;
        block = block == 333 ? 1500 : 333;
    }
    return readings;
}

// The valid readings made between two times.
std::vector<double> readingsBetween(const std::vector<PitchReading> &readings, double from, double to)
{
    std::vector<double> hz;
    for (const PitchReading &r : readings) {
        // Both ends are inclusive. Invalid readings are dropped, so the count can be lower than
        // the number of hops in the window.
        if (r.valid() && r.time >= from && r.time <= to)
            hz.push_back(r.hz);
    }
    return hz;
}

// Delivers the samples in 10 ms blocks from a thread of its own, then fails
// (as a sound server that goes away) when told to.
class FakeSource final : public SampleSource {
public:
    // failAtEnd decides whether fail() is called once the last block has gone out.
    explicit FakeSource(std::vector<float> samples, bool failAtEnd)
        : m_samples(std::move(samples)), m_failAtEnd(failAtEnd)
    {
    }
    // Joins the delivery thread before the members it reads are destroyed.
    ~FakeSource() override { stop(); }
    // A single input is offered; the error pointer is never written.
    std::vector<AudioInput> inputs(QString *) override { return {{QStringLiteral("fake"), QStringLiteral("Fake")}}; }
    bool start(const QString &input, const Deliver &deliver, const Fail &fail, QString *error) override
    {
        // The input name "missing" makes start refuse with a message, which exercises the engine's
        // error path.
        if (input == u"missing") {
            *error = QStringLiteral("no such input");
            return false;
        }
        // The flag is cleared before the thread starts, so a source that has been stopped can
        // start again.
        m_stopping = false;
        // The thread takes copies of deliver and fail. It sends 480 samples at a time, which is 10
        // ms at the 48000 Hz that sampleRate() reports.
        m_thread = std::thread([this, deliver, fail] {
            // The loop ends when the samples run out or stop() sets the flag. The last block may
            // be shorter than 480.
            for (std::size_t at = 0; at < m_samples.size() && !m_stopping; at += 480)
                deliver(std::span<const float>(m_samples).subspan(at, std::min<std::size_t>(480, m_samples.size() - at)));
            // Failure is reported only if nobody stopped the source, so stop() itself never causes
            // a failure message.
            if (m_failAtEnd && !m_stopping)
                fail(QStringLiteral("server gone"));
        });
        return true;
    }
    void stop() override
    {
        // The flag is set before the join, so the loop exits after its current block rather than
        // delivering everything.
        m_stopping = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // Must agree with the 480-sample blocks for them to be 10 ms.
    [[nodiscard]] double sampleRate() const override { return 48000; }

private:
    std::vector<float> m_samples;
    bool m_failAtEnd;
    // Atomic because stop() writes it on the test's thread while the delivery thread reads it.
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

} // namespace

// Qt Test runs each private slot as a test. For a slot with a matching _data slot, it runs once
// per row that the _data slot adds.
class TstTuner : public QObject {
    Q_OBJECT

private slots:
    void estimatorReadsNotes_data();
    void estimatorReadsNotes();
    void nothingIsReadFromSilenceOrNoise_data();
    void nothingIsReadFromSilenceOrNoise();
    void readingsStopWhenTheNoteDies();
    void lockerDropsAWildFrameAndFollowsANewNote();
    void readingsAreTheSameWhateverTheBlocks();
    void refusesBadSettings();
    void engineHearsOnTheSourcesThread();
    void pulseWithoutAServerSaysWhy();

    void noteNames_data();
    void noteNames();
    void nearestNoteForReferences_data();
    void nearestNoteForReferences();
    void stringsOfPresets_data();
    void stringsOfPresets();
    void referenceIsSnapped_data();
    void referenceIsSnapped();

    void wavRoundTrips_data();
    void wavRoundTrips();
    void wavErrorsSayWhere_data();
    void wavErrorsSayWhere();

    void reportLines();
    void reportOfSilenceAndOfAShortFile();
};

// ------------------------------------------------------------- estimator

void TstTuner::estimatorReadsNotes_data()
{
    QTest::addColumn<std::vector<float>>("audio");
    QTest::addColumn<double>("truth"); // Hz
    QTest::addColumn<QString>("note");

    // Builds a 1.6 s pluck from frequency, inharmonicity b, fundamental level in dB and harmonic
    // step; every other PluckSpec field keeps its default.
    auto pluck = [](double hz, double b, double fundamentalDb, int step = 1) {
        PluckSpec s;
        s.hz = hz;
        s.inharmonicity = b;
        s.fundamentalDb = fundamentalDb;
        s.harmonicStep = step;
        s.seconds = 1.6;
        return s;
    };
    // MIDI 40 at A4 = 440, which noteName gives as E2. The truth column takes soundingHz(spec)
    // rather than the nominal hz.
    const PluckSpec e2 = pluck(noteHz(40, 440), 1.5e-4, -12);
    QTest::newRow("open E2, weak fundamental") << pluckedString(e2, Rate) << soundingHz(e2) << "E2";
    // The octave guard: the 2nd and 3rd harmonics louder than the fundamental.
    QTest::newRow("E2 with 2nd and 3rd harmonics 10 dB over the fundamental")
        << partialSum(82.41, {0.1, 0.32, 0.32, 0.1, 0.05}, 1.6) << 82.41 << "E2";
    // Partial 1 has amplitude 0, yet partials 2 to 5 only repeat together every 1/82.41 s, so the
    // period is still that of E2.
    QTest::newRow("E2 with no fundamental at all")
        << partialSum(82.41, {0.0, 0.5, 0.4, 0.3, 0.2}, 1.6) << 82.41 << "E2";
    // Only the odd partials: no period half as long.
    QTest::newRow("odd partials only, A2") << partialSum(110, {0.5, 0, 0.3, 0, 0.2}, 1.6) << 110.0 << "A2";
    // 110 Hz times 2^(-35/1200) is about 107.80 Hz, still nearer A2 than any other note.
    const PluckSpec a2 = pluck(noteHz(45, 440) * std::exp2(-35 / 1200.0), 1.2e-4, -8);
    QTest::newRow("A2 35 cents flat") << pluckedString(a2, Rate) << soundingHz(a2) << "A2";
    // MIDI 35 is about 61.74 Hz, above the 38 Hz bottom of the range named below.
    const PluckSpec h1 = pluck(noteHz(35, 440), 2.5e-4, -15);
    QTest::newRow("seven-string H1") << pluckedString(h1, Rate) << soundingHz(h1) << "H1";
    // MIDI 58 is named B3, since H is B natural here and B is B flat.
    const PluckSpec b3 = pluck(noteHz(58, 440) * std::exp2(20 / 1200.0), 2e-4, 0);
    QTest::newRow("B3 (B flat) 20 cents sharp") << pluckedString(b3, Rate) << soundingHz(b3) << "B3";
    // MIDI 76 is about 659.26 Hz.
    const PluckSpec e5 = pluck(noteHz(76, 440), 1.3e-4, 0);
    QTest::newRow("E5 at the 12th fret") << pluckedString(e5, Rate) << soundingHz(e5) << "E5";
    // With harmonicStep 2 the expected note is E3, one octave over the open MIDI 40.
    const PluckSpec harmonic = pluck(noteHz(40, 440), 1.5e-4, -12, 2);
    QTest::newRow("12th-fret harmonic of the low E reads E3")
        << pluckedString(harmonic, Rate) << soundingHz(harmonic) << "E3";
    // For this row the truth is the nominal 196 Hz.
    QTest::newRow("Karplus-Strong G3") << karplusStrong(196.0, 1.6, Rate) << 196.0 << "G3";
    QTest::newRow("pure sine A4") << partialSum(440, {0.3}, 1.6) << 440.0 << "A4";
    // pluck returns by value, so soundingHz reads a second, equal spec.
    QTest::newRow("strong stretched partials (B = 1e-3)")
        << pluckedString(pluck(noteHz(43, 440), 1e-3, 0), Rate) << soundingHz(pluck(noteHz(43, 440), 1e-3, 0))
        << "G2";
}

void TstTuner::estimatorReadsNotes()
{
    QFETCH(std::vector<float>, audio);
    QFETCH(double, truth);
    QFETCH(QString, note);

    // Tracked in mixed 333/1500 blocks, as every test does through track().
    const std::vector<PitchReading> readings = track(audio);
    // From 0.5 s on (the pluck is at 0.2 s, some notes have none): every
    // reading is the note and within 1 cent.
    const std::vector<double> hz = readingsBetween(readings, 0.5, 1.6);
    QVERIFY2(hz.size() > 80, qPrintable(QStringLiteral("%1 readings").arg(hz.size())));
    for (double f : hz) {
        QCOMPARE(nearestNote(f, 440).name, note);
        // One cent at 82.41 Hz is about 0.048 Hz.
        QVERIFY2(std::abs(cents(f, truth)) < 1.0,
                 qPrintable(QStringLiteral("%1 Hz is %2 cents off %3 Hz").arg(f).arg(cents(f, truth)).arg(truth)));
    }
    // And no reading of another note, at the pluck either.
    for (const PitchReading &r : readings) {
        // Every valid reading of the whole run counts here, including those before 0.5 s.
        if (r.valid())
            QCOMPARE(nearestNote(r.hz, 440).name, note);
    }
}

void TstTuner::nothingIsReadFromSilenceOrNoise_data()
{
    QTest::addColumn<std::vector<float>>("audio");
    // 88200 samples, 2 s.
    QTest::newRow("silence") << std::vector<float>(std::size_t(2 * Rate), 0.0F);
    QTest::newRow("DC offset") << std::vector<float>(std::size_t(2 * Rate), 0.25F);
    // An amplitude of 1e-3 is -60 dB and 0.316 is about -10 dB, relative to full scale 1.0.
    QTest::newRow("white noise -60 dBFS") << whiteNoise(2, Rate, 1e-3);
    QTest::newRow("white noise -10 dBFS") << whiteNoise(2, Rate, 0.316);
    QTest::newRow("clipped noise") << [] {
        // Noise of amplitude 3 clamped into [-1, 1], so many samples sit on the rails.
        std::vector<float> v = whiteNoise(2, Rate, 3.0);
        for (float &x : v)
            x = std::clamp(x, -1.0F, 1.0F);
        return v;
    }();
    // Out of the tuner's range: below 38 Hz and above 1400 Hz.
    QTest::newRow("30 Hz hum") << partialSum(30, {0.3}, 2);
    QTest::newRow("2500 Hz whistle") << partialSum(2500, {0.3}, 2);
}

void TstTuner::nothingIsReadFromSilenceOrNoise()
{
    QFETCH(std::vector<float>, audio);
    // A single valid reading fails the row and reports its Hz and time.
    for (const PitchReading &r : track(audio))
        QVERIFY2(!r.valid(), qPrintable(QStringLiteral("read %1 Hz at %2 s").arg(r.hz).arg(r.time)));
}

void TstTuner::readingsStopWhenTheNoteDies()
{
    // A note that dies away quickly (time constant 0.25 s) into room noise
    // 50 dB under it: 20 dB a second after 1.2 s of decay... it sinks into
    // the noise some 2.9 s after the pluck.
    PluckSpec s;
    // MIDI 50 at 440 is about 146.83 Hz.
    s.hz = noteHz(50, 440);
    s.decaySeconds = 0.25;
    s.seconds = 6;
    s.noiseDb = -50;
    s.glideCents = 0;
    const std::vector<float> audio = pluckedString(s, Rate);
    const std::vector<PitchReading> readings = track(audio);
    double last = 0;
    for (const PitchReading &r : readings) {
        if (!r.valid())
            continue;
        // Tracks the time of the last valid reading.
        last = r.time;
        // Right as long as it reads at all: no wandering needle at the end.
        QVERIFY2(std::abs(cents(r.hz, soundingHz(s))) < 3.0,
                 qPrintable(QStringLiteral("%1 Hz at %2 s").arg(r.hz).arg(r.time)));
    }
    // The window of 1 to 4 s brackets the estimate of some 2.9 s given above.
    QVERIFY2(last > 1.0, qPrintable(QStringLiteral("readings ended at %1 s").arg(last)));
    QVERIFY2(last < 4.0, qPrintable(QStringLiteral("readings went on until %1 s").arg(last)));
    // The tail is noise only: nothing there.
    QVERIFY(readingsBetween(readings, 4.0, 10).empty());
}

void TstTuner::lockerDropsAWildFrameAndFollowsANewNote()
{
    // E2, a click in the middle, then A2.
    std::vector<float> audio = partialSum(82.41, {0.3, 0.3, 0.2}, 1.0);
    const std::vector<float> a2 = partialSum(110.0, {0.3, 0.3, 0.2}, 1.0);
    // Forty samples alternating +-0.9 from sample 26460 (0.6 s): a click of about 0.9 ms at the
    // highest frequency the rate can hold.
    for (std::size_t i = 0; i < 40; ++i)
        audio[std::size_t(0.6 * Rate) + i] = (i % 2) ? 0.9F : -0.9F;
    // A2 follows directly, so the note changes at exactly 1.0 s.
    audio.insert(audio.end(), a2.begin(), a2.end());
    const std::vector<PitchReading> readings = track(audio);

    double firstA2 = -1;
    for (const PitchReading &r : readings) {
        if (!r.valid() || r.time < 0.2)
            continue;
        const QString name = nearestNote(r.hz, 440).name;
        // Before 1.0 s, every valid reading, the ones near the click included, must be E2 within
        // one cent.
        if (r.time < 1.0) {
            QCOMPARE(name, QStringLiteral("E2"));
            QVERIFY2(std::abs(cents(r.hz, 82.41)) < 1.0, qPrintable(QStringLiteral("%1 Hz at %2 s").arg(r.hz).arg(r.time)));
        } else if (name == u"A2" && firstA2 < 0) {
            firstA2 = r.time;
        }
        // Once A2 has been read, every later reading must stay A2.
        if (firstA2 > 0)
            QCOMPARE(name, QStringLiteral("A2"));
    }
    // Believed after a few agreeing frames: once the frame (93 ms) holds
    // mostly the new note.
    QVERIFY2(firstA2 > 1.0 && firstA2 <= 1.12, qPrintable(QStringLiteral("A2 first read at %1 s").arg(firstA2)));
}

void TstTuner::readingsAreTheSameWhateverTheBlocks()
{
    PluckSpec s;
    s.hz = 146.83;
    s.seconds = 1;
    const std::vector<float> audio = pluckedString(s, Rate);
    PitchTracker whole(Rate);
    std::vector<PitchReading> once;
    // The whole second in a single push, to compare against the mixed blocks.
    whole.push(audio, once);
    const std::vector<PitchReading> blocks = track(audio);
    QCOMPARE(blocks.size(), once.size());
    // One reading per whole hop: integer division drops a partial hop at the end.
    QCOMPARE(once.size(), audio.size() / whole.hopSize());
    for (std::size_t i = 0; i < once.size(); ++i) {
        QCOMPARE(blocks[i].time, once[i].time);
        QCOMPARE(blocks[i].hz, once[i].hz);
    }
    // After reset the tracker starts over.
    whole.reset();
    std::vector<PitchReading> again;
    whole.push(audio, again);
    QCOMPARE(again.size(), once.size());
    QCOMPARE(again.back().hz, once.back().hz);
}

void TstTuner::refusesBadSettings()
{
    // A 1000 Hz rate is refused, and so is a NaN rate.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, PitchTracker(1000.0));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, PitchTracker(std::nan("")));
    PitchParams p;
    p.minHz = 500;
    p.maxHz = 400;
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, PitchTracker(Rate, p));
    p = {};
    // 20000 Hz is above 44100 / 4 = 11025.
    p.maxHz = 20000; // over a quarter of the rate
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, PitchTracker(Rate, p));
    p = {};
    // At 5 Hz the period is 8820 samples.
    p.minHz = 5; // a period longer than half the frame
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, PitchTracker(Rate, p));
    p = {};
    // A median of length 0 is refused.
    p.medianLength = 0;
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, PitchTracker(Rate, p));
    // 8 kHz and 96 kHz work, with frames of the same length in time.
    QCOMPARE(PitchTracker(8000).frameSize(), std::size_t(1024));
    QCOMPARE(PitchTracker(96000).frameSize(), std::size_t(8192));
}

void TstTuner::engineHearsOnTheSourcesThread()
{
    PluckSpec s;
    s.hz = noteHz(45, 440);
    s.seconds = 1.0;
    s.decaySeconds = 100;
    s.glideCents = 0;
    // Built at 48000 Hz to match FakeSource. A 100 s decay keeps the note nearly steady for the
    // whole buffer.
    const std::vector<float> audio = pluckedString(s, 48000);
    // The engine takes ownership of the source.
    TunerEngine engine(std::make_unique<FakeSource>(audio, true));
    QString error;
    // "missing" makes FakeSource refuse; the engine must pass its message through and stay
    // stopped.
    QVERIFY(!engine.start(QStringLiteral("missing"), &error));
    QCOMPARE(error, QStringLiteral("no such input"));
    QVERIFY(!engine.running());

    // An empty input name, which FakeSource accepts.
    QVERIFY(engine.start(QString(), &error));
    QVERIFY(engine.running());
    // 1.2 s in hops of 10 ms, then the source fails.
    QTRY_COMPARE_WITH_TIMEOUT(engine.failure(), QStringLiteral("server gone"), 20000);
    // Hops expected: audio.size() / 480, the whole 480-sample blocks.
    QCOMPARE(engine.hops(), static_cast<long long>(audio.size() / 480));
    // The failure clears the reading.
    QVERIFY(!engine.latest().valid());

    // Started again: a reading of the note while it sounds; none after stop.
    TunerEngine again(std::make_unique<FakeSource>(audio, false));
    QVERIFY(again.start(QString(), &error));
    // Waits until all blocks have been delivered before reading the latest value.
    QTRY_VERIFY_WITH_TIMEOUT(again.hops() >= static_cast<long long>(audio.size() / 480), 20000);
    const PitchReading r = again.latest();
    QVERIFY(r.valid());
    // Checked against the nominal s.hz, since glideCents is 0.
    QVERIFY2(std::abs(cents(r.hz, s.hz)) < 0.5, qPrintable(QString::number(r.hz)));
    again.stop();
    // stop clears the latest reading and leaves no failure behind.
    QVERIFY(!again.latest().valid());
    QVERIFY(again.failure().isEmpty());
}

void TstTuner::pulseWithoutAServerSaysWhy()
{
    // The old value is saved so it can be restored below.
    const QByteArray previous = qgetenv("PULSE_SERVER");
    // PULSE_SERVER points the PulseAudio client at a socket path that does not exist, so
    // connecting fails.
    qputenv("PULSE_SERVER", "unix:/nonexistent/virsalon-tuner-test");
    PulseSource pulse;
    QString error;
    // No inputs, and the reason is given in error.
    QVERIFY(pulse.inputs(&error).empty());
    QVERIFY2(!error.isEmpty(), "no reason given");
    QString startError;
    QVERIFY(!pulse.start(QString(), [](std::span<const float>) {}, [](const QString &) {}, &startError));
    // start must report the same reason as inputs.
    QCOMPARE(startError, error);
    // qgetenv returns a null array when the variable was unset, so in that case it is unset again
    // rather than set to empty.
    if (previous.isNull())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", previous);
}

// --------------------------------------------------------------- mapping

void TstTuner::noteNames_data()
{
    // MIDI 60 is C4, so the octave is midi / 12 - 1. For example, 47 gives 47 / 12 = 3 remainder
    // 11: class 11 is H, octave 2.
    QTest::addColumn<int>("midi");
    QTest::addColumn<QString>("name");
    QTest::newRow("low E") << 40 << "E2";
    QTest::newRow("B natural is H") << 59 << "H3";
    QTest::newRow("B flat is B") << 58 << "B3";
    QTest::newRow("F sharp") << 66 << "F#4";
    QTest::newRow("C starts the octave") << 60 << "C4";
    QTest::newRow("H before it ends the last") << 47 << "H2";
    QTest::newRow("seven-string low H") << 35 << "H1";
    QTest::newRow("MIDI 0") << 0 << "C-1";
}

void TstTuner::noteNames()
{
    QFETCH(int, midi);
    QFETCH(QString, name);
    QCOMPARE(noteName(midi), name);
}

void TstTuner::nearestNoteForReferences_data()
{
    // Reference A4, input Hz, expected name and expected cents.
    QTest::addColumn<double>("a4");
    QTest::addColumn<double>("hz");
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("cents");
    QTest::newRow("440: A4") << 440.0 << 440.0 << "A4" << 0.0;
    QTest::newRow("440: E2 in tune") << 440.0 << 82.4069 << "E2" << 0.0;
    QTest::newRow("440: 49 cents sharp stays") << 440.0 << 440.0 * std::exp2(49 / 1200.0) << "A4" << 49.0;
    // At 51 cents sharp the nearest note is B4 (B flat), 100 - 51 = 49 cents below it.
    QTest::newRow("440: 51 cents sharp is the next") << 440.0 << 440.0 * std::exp2(51 / 1200.0) << "B4" << -49.0;
    QTest::newRow("432: 432 Hz is A4") << 432.0 << 432.0 << "A4" << 0.0;
    // 1200 * log2(440 / 432) is about 31.77.
    QTest::newRow("432: 440 Hz is 31.8 cents sharp") << 432.0 << 440.0 << "A4" << 31.77;
    // E2 is 29 semitones under A4: 432 * 2^(-29/12) is about 80.91 Hz.
    QTest::newRow("432: E2 is 80.91 Hz") << 432.0 << 80.9086 << "E2" << 0.0;
    QTest::newRow("432: standard E2 is sharp") << 432.0 << 82.4069 << "E2" << 31.77;
    QTest::newRow("446: 446 Hz is A4") << 446.0 << 446.0 << "A4" << 0.0;
    // 1200 * log2(440 / 446) is about -23.45.
    QTest::newRow("446: 440 Hz is 23.4 cents flat") << 446.0 << 440.0 << "A4" << -23.45;
    QTest::newRow("446: H3 is 250.31 Hz") << 446.0 << 250.3090 << "H3" << 0.0;
    // D3 at 446 is about 148.83 Hz, so 147 Hz is about 21.5 cents flat.
    QTest::newRow("446: D3 a little flat") << 446.0 << 147.0 << "D3" << -21.47;
}

void TstTuner::nearestNoteForReferences()
{
    QFETCH(double, a4);
    QFETCH(double, hz);
    QFETCH(QString, name);
    QFETCH(double, cents);
    const NoteReading r = nearestNote(hz, a4);
    QCOMPARE(r.name, name);
    QCOMPARE(noteName(r.midi), name);
    // A tolerance of 0.02 cents, matching the two decimals of the expected values.
    QVERIFY2(std::abs(r.cents - cents) < 0.02, qPrintable(QString::number(r.cents)));
}

void TstTuner::stringsOfPresets_data()
{
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QString>("notes"); // strings 6 to 1
    QTest::newRow("standard") << "standard" << "E2 A2 D3 G3 H3 E4";
    QTest::newRow("drop D") << "dropd" << "D2 A2 D3 G3 H3 E4";
    QTest::newRow("DADGAD") << "dadgad" << "D2 A2 D3 G3 A3 D4";
    QTest::newRow("open G") << "openg" << "D2 G2 D3 G3 H3 D4";
    QTest::newRow("open D") << "opend" << "D2 A2 D3 F#3 A3 D4";
    QTest::newRow("half step down") << "halfdown" << "D#2 G#2 C#3 F#3 B3 D#4";
}

void TstTuner::stringsOfPresets()
{
    QFETCH(QString, preset);
    QFETCH(QString, notes);
    const std::optional<TuningPreset> p = tuningPreset(preset);
    QVERIFY(p);
    const QStringList names = notes.split(u' ');
    // Each preset is checked at three references.
    for (double a4 : {440.0, 432.0, 446.0}) {
        for (int s = 6; s >= 1; --s) {
            // openMidi is indexed by string number 1 to 6, so index 0 is not read here.
            const int midi = p->openMidi[std::size_t(s)];
            QCOMPARE(noteName(midi), names[6 - s]);
            // A string 20 cents off still names its string and note.
            const NoteReading r = nearestNote(noteHz(midi, a4) * std::exp2(-20 / 1200.0), a4);
            QCOMPARE(r.name, names[6 - s]);
            // stringOfNote gives the string whose open note is this MIDI note.
            QCOMPARE(stringOfNote(*p, r.midi), s);
        }
        // A note no open string has.
        QCOMPARE(stringOfNote(*p, nearestNote(noteHz(p->openMidi[1] + 1, a4), a4).midi), 0);
    }
}

void TstTuner::referenceIsSnapped_data()
{
    // Expected rule from the rows: round to the nearest 0.5 (446.2 to 446.0, 446.3 to 446.5), keep
    // within 430 to 450, and use 440 for NaN.
    QTest::addColumn<double>("given");
    QTest::addColumn<double>("snapped");
    QTest::newRow("in range") << 432.0 << 432.0;
    QTest::newRow("half step") << 441.5 << 441.5;
    QTest::newRow("rounded to a half") << 446.2 << 446.0;
    QTest::newRow("rounded up") << 446.3 << 446.5;
    QTest::newRow("below") << 400.0 << 430.0;
    QTest::newRow("above") << 466.0 << 450.0;
    QTest::newRow("not a number") << std::nan("") << 440.0;
}

void TstTuner::referenceIsSnapped()
{
    QFETCH(double, given);
    QFETCH(double, snapped);
    QCOMPARE(snapA4(given), snapped);
}

// ------------------------------------------------------------------- WAV

void TstTuner::wavRoundTrips_data()
{
    // The format column is stored as an int and cast back to WavSampleFormat.
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("rate");
    QTest::newRow("16-bit mono") << int(WavSampleFormat::Pcm16) << 1 << 44100;
    QTest::newRow("16-bit stereo") << int(WavSampleFormat::Pcm16) << 2 << 48000;
    QTest::newRow("float mono") << int(WavSampleFormat::Float32) << 1 << 22050;
    QTest::newRow("float stereo") << int(WavSampleFormat::Float32) << 2 << 96000;
}

void TstTuner::wavRoundTrips()
{
    QFETCH(int, format);
    QFETCH(int, channels);
    QFETCH(int, rate);
    // Includes -1.0, 0.999 and 1e-3 to test both ends and a small value.
    const std::vector<float> samples = {0.0F, 0.5F, -0.5F, 0.999F, -1.0F, 0.25F, 1e-3F};
    const QByteArray bytes = wavBytes(samples, rate, WavSampleFormat(format), channels);
    // For either channel count, mono must hold one value per input sample.
    const WavAudio audio = readWav(bytes);
    QCOMPARE(audio.sampleRate, double(rate));
    QCOMPARE(audio.mono.size(), samples.size());
    // 16-bit values may be off by one step, 1/32767; float values must come back exactly.
    const float tolerance = format == int(WavSampleFormat::Pcm16) ? 1.0F / 32767 : 0.0F;
    for (std::size_t i = 0; i < samples.size(); ++i)
        QVERIFY2(std::abs(audio.mono[i] - samples[i]) <= tolerance, qPrintable(QString::number(i)));
}

void TstTuner::wavErrorsSayWhere_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    // Two samples at 44100 Hz in the default format, used as the base for the damaged copies.
    const QByteArray good = wavBytes(std::vector<float>{0.1F, 0.2F}, 44100);
    QTest::newRow("empty") << QByteArray() << "no RIFF/WAVE header (byte 0)";
    QTest::newRow("an MP3") << QByteArray("ID3\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 14)
                            << "no RIFF/WAVE header (byte 0)";
    QByteArray bits8 = good;
    // In the canonical WAV header, byte 34 is bits per sample, 20 the format tag, 22 the channel
    // count, 24 the sample rate, and the data chunk begins at 36.
    bits8[34] = 8;
    QTest::newRow("8-bit PCM") << bits8 << "8 bits a sample (PCM 16 or float 32) (byte 34)";
    QByteArray alaw = good;
    alaw[20] = 6;
    QTest::newRow("A-law") << alaw << "sample format 6 (only PCM and float) (byte 20)";
    QByteArray rate = good;
    // 44100 is 0xAC44, stored as 44 AC 00 00. Writing 10 00 00 into bytes 24 to 26 leaves 0x10,
    // which is 16 Hz.
    rate[24] = 0x10;
    rate[25] = 0;
    rate[26] = 0;
    QTest::newRow("16 Hz") << rate << "sample rate 16 Hz (byte 24)";
    // The first 36 bytes, with the header but no data chunk.
    QTest::newRow("no data chunk") << good.left(36) << "no data chunk (byte 36)";
    QByteArray noChannels = good;
    // Only the low byte of the channel count is set; the high byte is already 0 for a mono file.
    noChannels[22] = 0;
    QTest::newRow("no channels") << noChannels << "0 channels (byte 22)";
}

void TstTuner::wavErrorsSayWhere()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    // Any return is a failure. The message must be the fixed prefix followed by the row's text.
    try {
        (void)readWav(bytes);
        QFAIL("read");
    } catch (const AppError &e) {
        QCOMPARE(e.message(), QStringLiteral("not a WAV file the tuner reads: ") + message);
    }
}

// ---------------------------------------------------------------- report

void TstTuner::reportLines()
{
    // 0.4 s of silence, then E2 16 cents flat for 2.6 s at A4 = 432.
    PluckSpec s;
    // E2 at 432 (about 80.91 Hz) lowered 16 cents, about 80.16 Hz.
    s.hz = noteHz(40, 432) * std::exp2(-16 / 1200.0);
    // 0.4 s lead plus 2.6 s is 3 s, and 3 s / 50 ms gives the 60 lines expected below.
    s.leadSeconds = 0.4;
    s.seconds = 2.6;
    s.fundamentalDb = -12;
    s.glideCents = 0;
    const std::vector<float> audio = pluckedString(s, Rate);
    const QStringList lines = tuneReport(audio, Rate, 432);
    QCOMPARE(lines.size(), 60);
    // Time with three decimals, note, signed cents with one decimal, and Hz with two decimals,
    // separated by tabs. A line with no reading is the time, a tab and "-".
    const QRegularExpression reading(QStringLiteral(R"(^(\d+\.\d{3})\t([A-H]#?-?\d)\t([+-]\d+\.\d)\t(\d+\.\d\d)$)"));
    const QRegularExpression none(QStringLiteral(R"(^(\d+\.\d{3})\t-$)"));
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        // Line i is for time 0.05 * (i + 1), so the first line is 0.050.
        const double at = 0.05 * (i + 1);
        QRegularExpressionMatch m = reading.match(line);
        if (!m.hasMatch())
            m = none.match(line);
        QVERIFY2(m.hasMatch(), qPrintable(line));
        QCOMPARE(m.captured(1), QString::number(at, 'f', 3));
        // Up to 0.4 s there must be no reading. Between 0.4 and 0.7 s either form is accepted.
        // From 0.7 s the line must read E2 at -16.0 cents.
        if (at <= 0.4) {
            QCOMPARE(line, QString::number(at, 'f', 3) + QStringLiteral("\t-"));
        } else if (at >= 0.7) {
            QCOMPARE(m.captured(2), QStringLiteral("E2"));
            QCOMPARE(m.captured(3), QStringLiteral("-16.0"));
            QVERIFY2(std::abs(m.captured(4).toDouble() - soundingHz(s)) < 0.006, qPrintable(line));
        }
    }
}

void TstTuner::reportOfSilenceAndOfAShortFile()
{
    // One second at 48000 Hz gives 20 lines, 0.050 to 1.000.
    const QStringList silent = tuneReport(std::vector<float>(48000, 0.0F), 48000, 440);
    QCOMPARE(silent, QStringList({QStringLiteral("0.050\t-"), QStringLiteral("0.100\t-"), QStringLiteral("0.150\t-"),
                                  QStringLiteral("0.200\t-"), QStringLiteral("0.250\t-"), QStringLiteral("0.300\t-"),
                                  QStringLiteral("0.350\t-"), QStringLiteral("0.400\t-"), QStringLiteral("0.450\t-"),
                                  QStringLiteral("0.500\t-"), QStringLiteral("0.550\t-"), QStringLiteral("0.600\t-"),
                                  QStringLiteral("0.650\t-"), QStringLiteral("0.700\t-"), QStringLiteral("0.750\t-"),
                                  QStringLiteral("0.800\t-"), QStringLiteral("0.850\t-"), QStringLiteral("0.900\t-"),
                                  QStringLiteral("0.950\t-"), QStringLiteral("1.000\t-")}));
    // A rate whose 50 ms are no whole number of samples: each line is the
    // reading closest to its step.
    const QStringList odd = tuneReport(std::vector<float>(22050 * 30, 0.0F), 22050, 440);
    QCOMPARE(odd.size(), 600);
    for (int i = 0; i < odd.size(); ++i) {
        const double at = odd[i].section(u'\t', 0, 0).toDouble();
        QVERIFY2(std::abs(at - 0.05 * (i + 1)) <= 0.0051, qPrintable(odd[i]));
    }
    // Shorter than one step: no line.
    QVERIFY(tuneReport(std::vector<float>(1000, 0.1F), 44100, 440).isEmpty());
}

// Generates main() with a non-GUI application and runs every slot of TstTuner.
QTEST_GUILESS_MAIN(TstTuner)
#include "tst_tuner.moc"
