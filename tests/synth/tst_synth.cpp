// The strum: which notes in which order (the planner), and what the
// synthesizer renders of it, checked with a small pitch estimate: the energy
// at each MIDI key's fundamental (Goertzel over a Hann window).

#include "chordnamer.h"
#include "soundoutput.h"
#include "strumplan.h"
#include "synth.h"

#include <QtTest>

#include <cmath>
#include <complex>
#include <numbers>

using sound::Click;
using sound::StrumDirection;
using sound::StrumNote;

namespace {

constexpr int Rate = 44100;
constexpr int LowKey = 36;  // C2
constexpr int HighKey = 90;

chords::ShapeFrets shape(const char *text)
{
    const chords::ShapeParseResult r = chords::parseShape(QByteArrayView(text));
    if (!r.frets)
        qFatal("bad shape in the test: %s", text);
    return *r.frets;
}

double keyFrequency(int key)
{
    return 440.0 * std::pow(2.0, (key - 69) / 12.0);
}

// The magnitude spectrum of samples [from, to), Hann-windowed and padded to
// a power of two (an iterative radix-2 FFT).
struct Spectrum {
    std::vector<double> magnitude;
    double binHz = 1;

    // The strongest bin within a quarter tone of a frequency.
    [[nodiscard]] double near(double frequency) const
    {
        const double lo = frequency * std::pow(2.0, -1.0 / 24) / binHz;
        const double hi = frequency * std::pow(2.0, 1.0 / 24) / binHz;
        double m = 0;
        for (auto b = static_cast<std::size_t>(std::floor(lo)); b <= static_cast<std::size_t>(std::ceil(hi)); ++b) {
            if (b < magnitude.size())
                m = std::max(m, magnitude[b]);
        }
        return m;
    }
};

Spectrum spectrum(const std::vector<float> &x, double fromS, double toS)
{
    const int from = static_cast<int>(fromS * Rate);
    const int n = static_cast<int>(toS * Rate) - from;
    std::size_t size = 1;
    while (size < static_cast<std::size_t>(n) * 2)
        size <<= 1;
    std::vector<std::complex<double>> a(size);
    for (int i = 0; i < n; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / (n - 1));
        a[static_cast<std::size_t>(i)] = hann * x[static_cast<std::size_t>(from + i)];
    }
    for (std::size_t i = 1, j = 0; i < size; ++i) {
        std::size_t bitMask = size >> 1;
        for (; j & bitMask; bitMask >>= 1)
            j ^= bitMask;
        j ^= bitMask;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= size; len <<= 1) {
        const double angle = -2.0 * std::numbers::pi / static_cast<double>(len);
        const std::complex<double> wl(std::cos(angle), std::sin(angle));
        for (std::size_t i = 0; i < size; i += len) {
            std::complex<double> w(1);
            for (std::size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k];
                const std::complex<double> v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= wl;
            }
        }
    }
    Spectrum s;
    s.binHz = double(Rate) / static_cast<double>(size);
    s.magnitude.resize(size / 2);
    for (std::size_t i = 0; i < size / 2; ++i)
        s.magnitude[i] = std::abs(a[i]);
    return s;
}

// The magnitude at the fundamental of every key LowKey..HighKey.
std::vector<double> keyEnergies(const Spectrum &s)
{
    std::vector<double> e;
    for (int key = LowKey; key <= HighKey; ++key)
        e.push_back(s.near(keyFrequency(key)));
    return e;
}

std::vector<double> keyEnergies(const std::vector<float> &x, double fromS, double toS)
{
    return keyEnergies(spectrum(x, fromS, toS));
}

// Pitch salience of every key: its harmonics summed with falling weights
// (a guitar's fundamental may be weaker than its octave; a key an octave
// below a note collects only every other harmonic of it, so it loses).
std::vector<double> salience(const Spectrum &s)
{
    std::vector<double> out;
    for (int key = LowKey; key <= HighKey; ++key) {
        double sum = 0;
        double weight = 1;
        for (int h = 1; h <= 6; ++h) {
            sum += weight * s.near(h * keyFrequency(key));
            weight *= 0.85;
        }
        out.push_back(sum);
    }
    return out;
}

double at(const std::vector<double> &e, int key)
{
    return e[static_cast<std::size_t>(key - LowKey)];
}

// The strongest fundamental below a key, as a share of the strongest of all.
double shareBelow(const std::vector<double> &e, int key)
{
    const double top = *std::max_element(e.begin(), e.end());
    double m = 0;
    for (int k = LowKey; k < key; ++k)
        m = std::max(m, at(e, k));
    return m / top;
}

// The n strongest pitch classes by fundamental energy summed over octaves.
QList<int> strongestPitchClasses(const std::vector<double> &e, int n)
{
    std::array<double, 12> chroma{};
    for (int key = LowKey; key <= HighKey; ++key)
        chroma[static_cast<std::size_t>(key % 12)] += at(e, key);
    QList<int> order{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return chroma[static_cast<std::size_t>(a)] > chroma[static_cast<std::size_t>(b)];
    });
    order = order.mid(0, n);
    std::sort(order.begin(), order.end());
    return order;
}

// The first sample above the noise floor, in seconds; −1 for none.
double firstSoundS(const std::vector<float> &x)
{
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (std::fabs(x[i]) > 1e-3f)
            return static_cast<double>(i) / Rate;
    }
    return -1;
}

double rms(const std::vector<float> &x, double fromS, double toS)
{
    double sum = 0;
    const int a = static_cast<int>(fromS * Rate);
    const int b = static_cast<int>(toS * Rate);
    for (int i = a; i < b; ++i)
        sum += double(x[static_cast<std::size_t>(i)]) * x[static_cast<std::size_t>(i)];
    return std::sqrt(sum / (b - a));
}

QList<int> keysOf(const std::vector<StrumNote> &notes)
{
    QList<int> keys;
    for (const StrumNote &n : notes)
        keys << n.key;
    return keys;
}

} // namespace

class TestSynth : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void plansStrums_data();
    void plansStrums();
    void writtenShapesCountFromTheCapo_data();
    void writtenShapesCountFromTheCapo();
    void refusesBadRatesAndSizes();
    void plansCountInClicks_data();
    void plansCountInClicks();
    void rendersTheVoicing_data();
    void rendersTheVoicing();
    void writtenShapeUnderACapoSoundsEveryString_data();
    void writtenShapeUnderACapoSoundsEveryString();
    void onsetsComeInStringOrder_data();
    void onsetsComeInStringOrder();
    void mutedStringIsSilent();
    void nextStrumDampsTheLast();
    void writesWav();
    void nullOutputRendersAtItsPace();

private:
    std::unique_ptr<sound::GuitarSynth> makeSynth();
    std::optional<QString> m_font;
    std::unique_ptr<sound::GuitarSynth> m_shared; // kept from row to row
};

void TestSynth::initTestCase()
{
    m_font = sound::defaultSoundfont();
}

std::unique_ptr<sound::GuitarSynth> TestSynth::makeSynth()
{
    if (!m_font)
        return nullptr;
    return sound::GuitarSynth::make(*m_font, Rate);
}

void TestSynth::plansStrums_data()
{
    QTest::addColumn<QString>("frets");
    QTest::addColumn<int>("cap");
    QTest::addColumn<bool>("up");
    QTest::addColumn<QList<int>>("strings");
    QTest::addColumn<QList<int>>("keys");

    QTest::newRow("open C down: strings 5 to 1, 6 muted")
        << QStringLiteral("x32010") << 0 << false << QList<int>{5, 4, 3, 2, 1} << QList<int>{48, 52, 55, 60, 64};
    QTest::newRow("open C up: strings 1 to 5")
        << QStringLiteral("x32010") << 0 << true << QList<int>{1, 2, 3, 4, 5} << QList<int>{64, 60, 55, 52, 48};
    QTest::newRow("muted strings inside are skipped")
        << QStringLiteral("8x898x") << 0 << false << QList<int>{6, 4, 3, 2} << QList<int>{48, 58, 64, 67};
    QTest::newRow("capo raises every open string")
        << QStringLiteral("000000") << 3 << false << QList<int>{6, 5, 4, 3, 2, 1}
        << QList<int>{43, 48, 53, 58, 62, 67};
    QTest::newRow("capo leaves a fret above it")
        << QStringLiteral("x-x-7-5-5-5") << 5 << false << QList<int>{4, 3, 2, 1} << QList<int>{57, 60, 64, 69};
    QTest::newRow("all muted: nothing") << QStringLiteral("xxxxxx") << 0 << false << QList<int>{} << QList<int>{};
}

void TestSynth::plansStrums()
{
    QFETCH(QString, frets);
    QFETCH(int, cap);
    QFETCH(bool, up);
    QFETCH(QList<int>, strings);
    QFETCH(QList<int>, keys);
    const std::vector<StrumNote> notes =
        sound::planStrum(shape(frets.toLatin1().constData()), cap, up ? StrumDirection::Up : StrumDirection::Down);
    QList<int> gotStrings;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        gotStrings << notes[i].string;
        QCOMPARE(notes[i].onsetMs, int(i) * sound::StrumStepMs);
    }
    QCOMPARE(gotStrings, strings);
    QCOMPARE(keysOf(notes), keys);
}

void TestSynth::writtenShapesCountFromTheCapo_data()
{
    QTest::addColumn<QString>("frets");
    QTest::addColumn<int>("cap");
    QTest::addColumn<QList<int>>("keys"); // strings 6 to 1

    QTest::newRow("no capo: as the board reads it")
        << QStringLiteral("x02210") << 0 << QList<int>{45, 52, 57, 60, 64};
    QTest::newRow("A minor shape under a capo on 2 is B minor")
        << QStringLiteral("x02210") << 2 << QList<int>{47, 54, 59, 62, 66};
    QTest::newRow("fret 1 above a capo on 3 is fret 4")
        << QStringLiteral("x32010") << 3 << QList<int>{51, 55, 58, 63, 67};
    QTest::newRow("muted strings stay muted") << QStringLiteral("x-x-7-5-5-5") << 5 << QList<int>{62, 65, 69, 74};
    QTest::newRow("a capo beyond 7 is none, as on the board")
        << QStringLiteral("x02210") << 8 << QList<int>{45, 52, 57, 60, 64};
}

void TestSynth::writtenShapesCountFromTheCapo()
{
    QFETCH(QString, frets);
    QFETCH(int, cap);
    QFETCH(QList<int>, keys);
    const std::vector<StrumNote> notes = sound::planWrittenStrum(shape(frets.toLatin1().constData()), cap);
    QCOMPARE(keysOf(notes), keys);
}

// Rates and sizes a processor cannot work with are refused, not rendered
// wrongly: FluidSynth keeps 44100 Hz for a rate out of its range, and every
// note would sound off pitch.
void TestSynth::refusesBadRatesAndSizes()
{
    for (int rate : {0, -44100, 7999, 96001, 192000})
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, sound::GuitarSynth::make(QStringLiteral("/nonexistent.sf2"), rate));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, sound::wavFile({0.5f}, 0));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             (void)sound::planStrum(shape("x32010"), 0, StrumDirection::Down, -1));
    if (!m_font)
        QSKIP("no General MIDI soundfont installed");
    auto synth = makeSynth();
    for (double seconds : {-1.0, std::nan(""), sound::MaxRenderSeconds + 1})
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, sound::renderStrum(*synth, {}, seconds));
    // A block of no frames renders nothing and keeps the count.
    float left[4];
    float right[4];
    synth->process(left, right, 4);
    synth->process(left, right, 0);
    synth->process(left, right, -8);
    QCOMPARE(synth->framesRendered(), std::int64_t(4));
    // The output renders at its own rate only.
    auto out = sound::SoundOutput::start(false, nullptr);
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, out->play(*synth)); // 44100 Hz, the output 48000
}

void TestSynth::plansCountInClicks_data()
{
    QTest::addColumn<int>("beatMs");
    QTest::addColumn<QList<int>>("times");
    QTest::newRow("no beat: the accent alone") << 0 << QList<int>{0};
    QTest::newRow("beat of a second") << 1000 << QList<int>{0};
    QTest::newRow("half-second beat") << 500 << QList<int>{0, 500};
    QTest::newRow("beat of 300 ms") << 300 << QList<int>{0, 300, 600, 900};
    QTest::newRow("very short beat capped at eight a second")
        << 50 << QList<int>{0, 125, 250, 375, 500, 625, 750, 875};
}

void TestSynth::plansCountInClicks()
{
    QFETCH(int, beatMs);
    QFETCH(QList<int>, times);
    const std::vector<Click> clicks = sound::planCountInSecond(beatMs);
    QList<int> got;
    for (std::size_t i = 0; i < clicks.size(); ++i) {
        got << clicks[i].atMs;
        QCOMPARE(clicks[i].accent, i == 0); // the higher click starts the second
    }
    QCOMPARE(got, times);
}

void TestSynth::rendersTheVoicing_data()
{
    QTest::addColumn<QString>("frets");
    QTest::addColumn<int>("cap");
    QTest::addColumn<int>("lowest");
    QTest::addColumn<QList<int>>("pitchClasses");

    QTest::newRow("open C") << QStringLiteral("x32010") << 0 << 48 << QList<int>{0, 4, 7};
    QTest::newRow("open A minor") << QStringLiteral("x02210") << 0 << 45 << QList<int>{0, 4, 9};
    QTest::newRow("E major, bass on string 6") << QStringLiteral("022100") << 0 << 40 << QList<int>{4, 8, 11};
    QTest::newRow("open E shape under a capo on 2 is F sharp")
        << QStringLiteral("044300") << 2 << 42 << QList<int>{1, 6, 10};
    QTest::newRow("G barre at the third fret") << QStringLiteral("355433") << 0 << 43 << QList<int>{2, 7, 11};
}

void TestSynth::rendersTheVoicing()
{
    QFETCH(QString, frets);
    QFETCH(int, cap);
    QFETCH(int, lowest);
    QFETCH(QList<int>, pitchClasses);
    auto synth = makeSynth();
    if (!synth)
        QSKIP("no General MIDI soundfont installed");
    const std::vector<StrumNote> notes = sound::planStrum(shape(frets.toLatin1().constData()), cap);
    const std::vector<float> x = sound::renderStrum(*synth, notes, 1.0);
    // Estimated over 0.2..0.8 s, when every string rings.
    const std::vector<double> e = keyEnergies(x, 0.2, 0.8);
    // The bass sounds, and nothing sounds below it: a fundamental below the
    // voicing's lowest note stays under 3 % of the strongest, the lowest
    // note's own is above 5 % (a plucked bass string gives more to its
    // octave than to its fundamental).
    const double top = *std::max_element(e.begin(), e.end());
    QVERIFY2(shareBelow(e, lowest) < 0.03, qPrintable(QString::number(shareBelow(e, lowest))));
    QVERIFY2(at(e, lowest) > 0.05 * top, qPrintable(QString::number(at(e, lowest) / top)));
    QCOMPARE(strongestPitchClasses(e, int(pitchClasses.size())), pitchClasses);
}

// A shape as written (the command line, the program's text) counts its frets
// from the capo: every string sounds its open note raised by the capo and the
// fret. Once, the shape was read from the nut, and under a capo on 1..3 the
// strings fretted at or below the capo collapsed onto it: x02210 sounded no
// note of strings 4 and 2 (below 0.1 % of the strongest).
void TestSynth::writtenShapeUnderACapoSoundsEveryString_data()
{
    QTest::addColumn<QString>("frets");
    QTest::addColumn<int>("cap");

    for (const char *frets : {"x02210", "x32010", "022100", "320003", "xx0232", "x-x-7-5-5-5"}) {
        for (int cap : {0, 1, 2, 3, 5}) {
            QTest::addRow("%s, capo %d", frets, cap) << QString::fromLatin1(frets) << cap;
        }
    }
}

void TestSynth::writtenShapeUnderACapoSoundsEveryString()
{
    QFETCH(QString, frets);
    QFETCH(int, cap);
    if (!m_font)
        QSKIP("no General MIDI soundfont installed");
    // One synthesizer for every row (loading the soundfont is the slow
    // part); the last row's strum dies away first, far below the 1 % asked.
    if (!m_shared)
        m_shared = makeSynth();
    (void)sound::renderStrum(*m_shared, {}, 1.5);
    const chords::ShapeFrets written = shape(frets.toLatin1().constData());
    const std::vector<StrumNote> notes = sound::planWrittenStrum(written, cap);
    const std::vector<float> x = sound::renderStrum(*m_shared, notes, 1.1);
    const std::vector<double> e = keyEnergies(x, 0.2, 1.1);
    const double top = *std::max_element(e.begin(), e.end());
    QList<int> silent;
    for (int s = 1; s <= 6; ++s) {
        const int f = written[static_cast<std::size_t>(s - 1)];
        if (f < 0)
            continue;
        const int key = chords::OpenStringKeys[static_cast<std::size_t>(s - 1)] + cap + f;
        // Over these shapes the weakest string gives 4 % of the strongest
        // fundamental; a silent one gave less than 0.1 %.
        if (at(e, key) < 0.01 * top)
            silent << s;
    }
    QString names;
    for (int s : silent)
        names += QStringLiteral(" %1").arg(s);
    QVERIFY2(silent.isEmpty(), qPrintable(QStringLiteral("strings without their note:") + names));
}

void TestSynth::onsetsComeInStringOrder_data()
{
    QTest::addColumn<bool>("up");
    QTest::newRow("down") << false;
    QTest::newRow("up") << true;
}

void TestSynth::onsetsComeInStringOrder()
{
    QFETCH(bool, up);
    auto synth = makeSynth();
    if (!synth)
        QSKIP("no General MIDI soundfont installed");
    // Strings 250 ms apart, so that each new note can be told in the window
    // after it: the key whose fundamental gains the most energy from the
    // window before is the string just struck (a string that rings on loses
    // energy, so an octave below a new note does not win).
    constexpr int Step = 250;
    const std::vector<StrumNote> notes =
        sound::planStrum(shape("x32010"), 0, up ? StrumDirection::Up : StrumDirection::Down, Step);
    const std::vector<float> x = sound::renderStrum(*synth, notes, 1.6);
    std::vector<double> before(HighKey - LowKey + 1, 0.0);
    QList<int> heard;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const double from = (notes[i].onsetMs + 30) / 1000.0;
        const std::vector<double> now = salience(spectrum(x, from, from + 0.2));
        int best = -1;
        double gain = 0;
        for (int key = LowKey; key <= HighKey; ++key) {
            const double g = at(now, key) - at(before, key);
            if (g > gain) {
                gain = g;
                best = key;
            }
        }
        heard << best;
        before = now;
    }
    QCOMPARE(heard, keysOf(notes));
}

void TestSynth::mutedStringIsSilent()
{
    auto synth = makeSynth();
    if (!synth)
        QSKIP("no General MIDI soundfont installed");
    // x32010 leaves string 6 (E2) muted; with 332010 it sounds G2. Over the
    // rung chord the E2 and G2 fundamentals stay below 1 % of the C3 string's.
    const std::vector<float> muted = sound::renderStrum(*synth, sound::planStrum(shape("x32010"), 0), 1.0);
    const std::vector<double> e = keyEnergies(muted, 0.2, 0.8);
    QVERIFY(at(e, 40) < 0.01 * at(e, 48));
    QVERIFY(at(e, 43) < 0.01 * at(e, 48));
    auto other = makeSynth();
    const std::vector<float> played = sound::renderStrum(*other, sound::planStrum(shape("332010"), 0), 1.0);
    const std::vector<double> p = keyEnergies(played, 0.2, 0.8);
    QVERIFY(at(p, 43) > 0.1 * at(p, 48)); // the same estimate hears a played string 6
}

void TestSynth::nextStrumDampsTheLast()
{
    auto synth = makeSynth();
    if (!synth)
        QSKIP("no General MIDI soundfont installed");
    // An E2 bass, then a strum of strings 4..1 only: the E2 is damped by it.
    (void)sound::renderStrum(*synth, sound::planStrum(shape("0xxxxx"), 0), 0.5);
    const std::vector<float> x = sound::renderStrum(*synth, sound::planStrum(shape("xx0232"), 0), 1.0);
    const std::vector<double> e = keyEnergies(x, 0.4, 0.9);
    QVERIFY(at(e, 40) < 0.01 * at(e, 50));
}

void TestSynth::writesWav()
{
    auto synth = makeSynth();
    if (!synth)
        QSKIP("no General MIDI soundfont installed");
    const std::vector<float> x = sound::renderStrum(*synth, sound::planStrum(shape("x32010"), 0), 2.0);
    // The strum starts at once and still rings at 1.5 s.
    const double start = firstSoundS(x);
    QVERIFY(start >= 0 && start <= 0.05);
    QVERIFY(rms(x, 1.5, 2.0) > 0.05 * rms(x, 0.1, 0.6));
    const QByteArray wav = sound::wavFile(x, Rate);
    QCOMPARE(wav.size(), qsizetype(44 + 2 * x.size()));
    QCOMPARE(wav.left(4), QByteArray("RIFF"));
    QCOMPARE(wav.mid(8, 8), QByteArray("WAVEfmt "));
    const auto u16 = [&wav](int at) {
        return int(static_cast<unsigned char>(wav[at])) | int(static_cast<unsigned char>(wav[at + 1])) << 8;
    };
    QCOMPARE(u16(20), 1);  // PCM
    QCOMPARE(u16(22), 1);  // mono
    QCOMPARE(u16(34), 16); // bits
    // A sample survives the conversion to 16 bits.
    const std::size_t probe = static_cast<std::size_t>(0.3 * Rate);
    const auto stored = static_cast<std::int16_t>(u16(44 + 2 * int(probe)));
    QVERIFY(std::abs(stored - x[probe] * 32767.0f) <= 1.0f);
}

void TestSynth::nullOutputRendersAtItsPace()
{
    if (!m_font)
        QSKIP("no General MIDI soundfont installed");
    auto synth = sound::GuitarSynth::make(*m_font, sound::SoundOutput::SampleRate);
    auto out = sound::SoundOutput::start(false, nullptr);
    QCOMPARE(out->name(), QStringLiteral("null"));
    out->play(*synth);
    out->arm();
    synth->strum(sound::planStrum(shape("x32010"), 0));
    out->wake();
    QTRY_VERIFY_WITH_TIMEOUT(out->heard(), 2000);
    // Rendered at a device's pace: after 200 ms about 200 ms of frames, not more.
    const std::int64_t f0 = synth->framesRendered();
    QTest::qWait(200);
    const double seconds = double(synth->framesRendered() - f0) / sound::SoundOutput::SampleRate;
    QVERIFY2(seconds > 0.1 && seconds < 0.3, qPrintable(QString::number(seconds)));
}

QTEST_GUILESS_MAIN(TestSynth)
#include "tst_synth.moc"
