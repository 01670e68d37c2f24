// The tuner on plucks made from numbers.
//
// Notes: the six open strings detuned by up to ±35 cents (a stiff string
// added up from its partials, the wound strings with a weak fundamental, and
// Karplus–Strong plucks), drop D, a seven-string's low H, fretted notes up to
// E5, 12th-fret harmonics, a low E whose 2nd and 3rd harmonics are louder than
// its fundamental, and the open strings for A4 = 432 Hz. Room noise 60 dB
// under the note.
//
// Per note over its steady part (0.3 s after the pluck until its level has
// fallen 30 dB): the median and the 95th percentile of the error in cents
// (absolute), the share of hops with a reading, the time from the pluck to the
// first reading, and readings of another note anywhere in the file. Then
// silence and white noise, which must give no reading at all. Beside each
// note, a plain YIN on 4096 samples over the same steady part, for comparison.
//
//   bench_tuner [RATE]       (default 44100)

#include "fft.h"
#include "pitchtracker.h"
#include "stringsynth.h"
#include "tuning.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

using namespace tuner;

namespace {

struct Case {
    QString label;
    int midi = 40;          // the note it must read
    double cents = 0;       // its detuning
    double a4 = 440;
    bool karplus = false;
    PluckSpec spec;         // hz is filled in from midi, cents and a4
};

double percentileOf(std::vector<double> v, double p)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(std::lround(p * static_cast<double>(v.size() - 1)));
    return v[i];
}

// Where the note's level (RMS over 20 ms) has fallen 30 dB under its loudest,
// in seconds from the start of the file.
double fallTime(const std::vector<float> &audio, double rate, double from)
{
    const auto window = std::size_t(0.02 * rate);
    std::vector<double> levels;
    for (std::size_t start = 0; start + window <= audio.size(); start += window) {
        double e = 0;
        for (std::size_t i = start; i < start + window; ++i)
            e += double(audio[i]) * audio[i];
        levels.push_back(std::sqrt(e / double(window)));
    }
    const auto first = std::size_t(from / 0.02);
    double loudest = 0;
    std::size_t at = first;
    for (std::size_t i = first; i < levels.size(); ++i) {
        if (levels[i] > loudest) {
            loudest = levels[i];
            at = i;
        }
    }
    for (std::size_t i = at; i < levels.size(); ++i) {
        if (levels[i] < loudest * std::pow(10.0, -30.0 / 20.0))
            return double(i) * 0.02;
    }
    return double(levels.size()) * 0.02;
}

std::vector<Case> makeCases()
{
    std::vector<Case> cases;
    // Open strings of standard tuning: MIDI, B, the fundamental's level (dB).
    struct Open {
        const char *name;
        int midi;
        double b;
        double fundamentalDb;
        double decay;
    };
    const Open open[] = {{"E2", 40, 1.5e-4, -12, 1.6}, {"A2", 45, 1.2e-4, -8, 1.5}, {"D3", 50, 1.0e-4, -5, 1.4},
                         {"G3", 55, 2.0e-4, 0, 1.2},   {"H3", 59, 1.2e-4, 0, 1.1},  {"E4", 64, 8e-5, 0, 1.0}};
    const double detunes[] = {-35, -17, 0, 11, 35};
    unsigned seed = 11;
    for (const Open &o : open) {
        for (double d : detunes) {
            Case c;
            c.label = QStringLiteral("open %1 %2%3").arg(QString::fromLatin1(o.name)).arg(d > 0 ? QStringLiteral("+") : QString()).arg(d);
            c.midi = o.midi;
            c.cents = d;
            c.spec.inharmonicity = o.b;
            c.spec.fundamentalDb = o.fundamentalDb;
            c.spec.decaySeconds = o.decay;
            c.spec.pluckPosition = 0.12 + 0.02 * (seed % 5);
            c.spec.seed = seed++;
            cases.push_back(c);
        }
    }
    for (const Open &o : open) {
        for (double d : {0.0, -23.0}) {
            Case c;
            c.label = QStringLiteral("KS %1 %2").arg(QString::fromLatin1(o.name)).arg(d);
            c.midi = o.midi;
            c.cents = d;
            c.karplus = true;
            c.spec.seed = seed++;
            cases.push_back(c);
        }
    }
    auto add = [&](const QString &label, int midi, double b, double fundamentalDb, double decay, int step = 1) {
        Case c;
        c.label = label;
        c.midi = midi;
        c.spec.inharmonicity = b;
        c.spec.fundamentalDb = fundamentalDb;
        c.spec.decaySeconds = decay;
        c.spec.harmonicStep = step;
        c.spec.seed = seed++;
        cases.push_back(c);
    };
    add(QStringLiteral("drop D2"), 38, 1.4e-4, -12, 1.7);
    {
        Case c;
        c.label = QStringLiteral("KS drop D2");
        c.midi = 38;
        c.karplus = true;
        c.spec.seed = seed++;
        cases.push_back(c);
    }
    add(QStringLiteral("7-string H1"), 35, 2.5e-4, -15, 1.8);
    add(QStringLiteral("E2 octave guard"), 40, 1.5e-4, -20, 1.6);
    add(QStringLiteral("fret F2"), 41, 1.6e-4, -10, 1.5);
    add(QStringLiteral("fret C3"), 48, 1.3e-4, -6, 1.4);
    add(QStringLiteral("fret F#3"), 54, 1.1e-4, -4, 1.3);
    add(QStringLiteral("fret B3"), 58, 2.2e-4, 0, 1.2);
    add(QStringLiteral("fret C4"), 60, 1.4e-4, 0, 1.1);
    add(QStringLiteral("fret G4"), 67, 1.0e-4, 0, 0.9);
    add(QStringLiteral("fret H4"), 71, 1.1e-4, 0, 0.8);
    add(QStringLiteral("fret C5"), 72, 1.2e-4, 0, 0.8);
    add(QStringLiteral("fret E5"), 76, 1.3e-4, 0, 0.7);
    // Harmonics at the 12th fret sound an octave over the open string.
    add(QStringLiteral("12th harm. E3"), 40, 1.5e-4, -12, 1.6, 2);
    add(QStringLiteral("12th harm. G4"), 55, 2.0e-4, 0, 1.2, 2);
    // A noisier room: 40 dB under the note.
    for (const Open &o : {open[0], open[3], open[5]}) {
        Case c;
        c.label = QStringLiteral("noisy %1").arg(QString::fromLatin1(o.name));
        c.midi = o.midi;
        c.cents = 9;
        c.spec.inharmonicity = o.b;
        c.spec.fundamentalDb = o.fundamentalDb;
        c.spec.decaySeconds = o.decay;
        c.spec.noiseDb = -40;
        c.spec.seed = seed++;
        cases.push_back(c);
    }
    for (const Open &o : open) {
        Case c;
        c.label = QStringLiteral("A432 %1").arg(QString::fromLatin1(o.name));
        c.midi = o.midi;
        c.a4 = 432;
        c.spec.inharmonicity = o.b;
        c.spec.fundamentalDb = o.fundamentalDb;
        c.spec.decaySeconds = o.decay;
        c.spec.seed = seed++;
        cases.push_back(c);
    }
    return cases;
}

// For comparison: a plain YIN (cumulative mean normalised difference,
// threshold 0.1, parabolic interpolation) on 4096 samples, every 10 ms, no
// median. Its error over the steady part, as the tuner's is measured.
std::vector<double> plainYinErrors(const std::vector<float> &audio, double rate, double truth, double from, double to)
{
    constexpr std::size_t N = 4096;
    const std::size_t maxLag = std::size_t(rate / 38.0) + 2;
    const tuner::Fft fft(2 * N);
    std::vector<std::complex<double>> work(2 * N);
    std::vector<double> d(maxLag + 2), x(N);
    std::vector<double> errors;
    const auto hop = std::size_t(rate / 100);
    for (std::size_t end = N; end <= audio.size(); end += hop) {
        const double t = double(end) / rate;
        if (t < from || t > to)
            continue;
        for (std::size_t i = 0; i < N; ++i)
            x[i] = audio[end - N + i];
        for (std::size_t i = 0; i < 2 * N; ++i)
            work[i] = i < N ? std::complex<double>(x[i], 0) : std::complex<double>();
        fft.forward(work);
        for (auto &c : work)
            c = std::norm(c);
        fft.inverse(work);
        // d(τ) = Σ (x_j − x_{j+τ})², j < N − τ
        double a = 0;
        for (double v : x)
            a += v * v;
        double head = a, tail = a;
        d[0] = 0;
        for (std::size_t tau = 1; tau <= maxLag + 1; ++tau) {
            head -= x[N - tau] * x[N - tau];
            tail -= x[tau - 1] * x[tau - 1];
            d[tau] = head + tail - 2 * work[tau].real() / double(2 * N);
        }
        double sum = 0;
        std::size_t best = 0;
        std::vector<double> cmnd(maxLag + 2, 1.0);
        for (std::size_t tau = 1; tau <= maxLag + 1; ++tau) {
            sum += d[tau];
            cmnd[tau] = sum > 0 ? d[tau] * double(tau) / sum : 1.0;
        }
        for (std::size_t tau = std::size_t(rate / 1400); tau <= maxLag; ++tau) {
            if (cmnd[tau] < 0.1) {
                while (tau + 1 <= maxLag && cmnd[tau + 1] < cmnd[tau])
                    ++tau;
                best = tau;
                break;
            }
        }
        if (!best)
            continue;
        const double l = cmnd[best - 1], c = cmnd[best], r = cmnd[best + 1];
        const double curve = l - 2 * c + r;
        const double shift = curve > 0 ? std::clamp(0.5 * (l - r) / curve, -0.5, 0.5) : 0.0;
        errors.push_back(std::abs(1200.0 * std::log2(rate / (double(best) + shift) / truth)));
    }
    return errors;
}

} // namespace

int main(int argc, char **argv)
{
    const double rate = argc > 1 ? std::atof(argv[1]) : 44100.0;
    bool met = true;
    std::vector<double> allMedians, allP95, allFirst;
    double analysed = 0, spent = 0;

    std::printf("%-18s %8s %8s %8s %8s %6s %7s %6s   %s\n", "note", "true Hz", "median", "p95", "max", "cover", "first",
                "wrong", "plain YIN 4096: median p95");
    std::printf("%-18s %8s %8s %8s %8s %6s %7s %6s\n", "", "", "cents", "cents", "cents", "%", "s", "");
    for (Case &c : makeCases()) {
        const double nominal = noteHz(c.midi, c.a4) * std::exp2(c.cents / 1200.0);
        // The reading's note: a harmonic sounds the octave over the string.
        const int expectedMidi = c.midi + (c.spec.harmonicStep == 2 ? 12 : 0);
        c.spec.hz = nominal;
        std::vector<float> audio;
        double truth = 0;
        if (c.karplus) {
            audio = karplusStrong(nominal, 3.0, rate, c.spec.leadSeconds, c.spec.noiseDb, c.spec.seed);
            truth = nominal;
        } else {
            audio = pluckedString(c.spec, rate);
            truth = soundingHz(c.spec);
        }
        const double pluck = c.spec.leadSeconds;
        const double steadyFrom = pluck + 0.3;
        const double steadyTo = fallTime(audio, rate, pluck);

        PitchTracker tracker(rate);
        std::vector<PitchReading> readings;
        const std::clock_t t0 = std::clock();
        // Blocks of 1024 samples, as a sound server hands them.
        for (std::size_t at = 0; at < audio.size(); at += 1024)
            tracker.push(std::span<const float>(audio).subspan(at, std::min<std::size_t>(1024, audio.size() - at)),
                         readings);
        spent += double(std::clock() - t0) / CLOCKS_PER_SEC;
        analysed += double(audio.size()) / rate;

        std::vector<double> errors;
        int wrong = 0, steadyHops = 0;
        double first = NAN;
        for (const PitchReading &r : readings) {
            const bool steady = r.time >= steadyFrom && r.time <= steadyTo;
            steadyHops += steady ? 1 : 0;
            if (!r.valid())
                continue;
            if (std::isnan(first))
                first = r.time - pluck;
            if (nearestNote(r.hz, c.a4).midi != expectedMidi)
                ++wrong;
            if (steady)
                errors.push_back(std::abs(1200.0 * std::log2(r.hz / truth)));
        }
        const double median = percentileOf(errors, 0.5);
        const double p95 = percentileOf(errors, 0.95);
        const double worst = percentileOf(errors, 1.0);
        const double cover = steadyHops ? 100.0 * double(errors.size()) / steadyHops : 0;
        const bool ok = !errors.empty() && median <= 1.0 && p95 <= 3.0 && wrong == 0 && first <= 0.25;
        met = met && ok;
        allMedians.push_back(median);
        allP95.push_back(p95);
        allFirst.push_back(first);
        const std::vector<double> yin = plainYinErrors(audio, rate, truth, steadyFrom, steadyTo);
        std::printf("%-18s %8.2f %8.2f %8.2f %8.2f %6.0f %7.3f %6d   %6.2f %6.2f%s\n", qPrintable(c.label), truth, median,
                    p95, worst, cover, first, wrong, percentileOf(yin, 0.5), percentileOf(yin, 0.95),
                    ok ? "" : "  MISSED");
    }

    // What must give no reading at all.
    struct Quiet {
        const char *label;
        std::vector<float> audio;
    };
    std::vector<Quiet> quiet;
    quiet.push_back({"silence", std::vector<float>(std::size_t(3 * rate), 0.0F)});
    quiet.push_back({"noise -90 dBFS", whiteNoise(3, rate, std::pow(10.0, -90.0 / 20.0), 3)});
    quiet.push_back({"noise -50 dBFS", whiteNoise(3, rate, std::pow(10.0, -50.0 / 20.0), 4)});
    quiet.push_back({"noise -20 dBFS", whiteNoise(3, rate, std::pow(10.0, -20.0 / 20.0), 5)});
    quiet.push_back({"noise -6 dBFS", whiteNoise(3, rate, std::pow(10.0, -6.0 / 20.0), 6)});
    for (const Quiet &q : quiet) {
        PitchTracker tracker(rate);
        std::vector<PitchReading> readings;
        tracker.push(q.audio, readings);
        const auto count = std::count_if(readings.begin(), readings.end(), [](const PitchReading &r) { return r.valid(); });
        met = met && count == 0;
        std::printf("%-18s %ld readings of %zu hops%s\n", q.label, long(count), readings.size(), count ? "  MISSED" : "");
    }

    // Lag: a string plucked while another rings, as when tuning one string
    // after the other. The time from the second pluck to the first reading of
    // its note, and how long the reading is within 3 cents of it.
    {
        PluckSpec low;
        low.hz = noteHz(40, 440);
        low.inharmonicity = 1.5e-4;
        low.fundamentalDb = -12;
        PluckSpec high;
        high.hz = noteHz(45, 440) * std::exp2(8 / 1200.0);
        high.inharmonicity = 1.2e-4;
        high.seed = 99;
        std::vector<float> a = pluckedString(low, rate);
        const std::vector<float> b = pluckedString(high, rate);
        const auto at = std::size_t(1.5 * rate);
        for (std::size_t i = 0; i + at < a.size() && i < b.size(); ++i)
            a[at + i] = 0.3F * a[at + i] + b[i];
        const double pluck = 1.5 + high.leadSeconds;
        PitchTracker tracker(rate);
        std::vector<PitchReading> readings;
        tracker.push(a, readings);
        double newNote = NAN, within = NAN;
        int wrongBetween = 0;
        for (const PitchReading &r : readings) {
            if (r.time < pluck || !r.valid())
                continue;
            const int midi = nearestNote(r.hz, 440).midi;
            if (midi == 45 && std::isnan(newNote))
                newNote = r.time - pluck;
            if (midi != 45 && midi != 40)
                ++wrongBetween;
            if (std::isnan(within) && std::abs(1200 * std::log2(r.hz / soundingHz(high))) <= 3)
                within = r.time - pluck;
        }
        const bool ok = newNote <= 0.25 && wrongBetween == 0;
        met = met && ok;
        std::printf("%-18s new note read after %.3f s, within 3 cents after %.3f s, %d other notes%s\n",
                    "E2 then A2", newNote, within, wrongBetween, ok ? "" : "  MISSED");
    }

    std::printf("\nworst median %.2f cents, worst p95 %.2f cents, slowest first reading %.3f s\n",
                *std::max_element(allMedians.begin(), allMedians.end()),
                *std::max_element(allP95.begin(), allP95.end()), *std::max_element(allFirst.begin(), allFirst.end()));
    std::printf("analysis: %.1f s of audio in %.2f s of processor time (%.0f× real time)\n", analysed, spent,
                analysed / spent);
    std::printf("targets: %s\n", met ? "met" : "MISSED");
    return 0;
}
