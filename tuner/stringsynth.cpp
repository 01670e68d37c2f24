/*
 * Builds test signals in memory: an additive stiff-string pluck, a Karplus–Strong delay-line pluck
 * and Gaussian white noise. Both plucks compute the note at full length, place it after a lead of
 * zeros, and hand the buffer to finish(), which sets the peak and adds noise scaled to the note's
 * loudest 20 ms. Every random draw comes from an mt19937 seeded from the caller's seed, so the
 * same arguments give the same samples on every run.
 */
#include "stringsynth.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>

namespace tuner {

namespace {

constexpr double Pi = std::numbers::pi;

// Scales the peak to 0.5 and adds noise at noiseDb below the loudest RMS of
// 20 ms.
void finish(std::vector<float> &out, double sampleRate, double noiseDb, unsigned seed)
{
    float peak = 0;
    for (float v : out)
        peak = std::max(peak, std::abs(v));
    // An all-zero buffer keeps peak 0 and is left unscaled, so there is no division by zero.
    if (peak > 0) {
        for (float &v : out)
            v *= 0.5F / peak;
    }
    if (noiseDb <= -200)
        return;
    // The window is 960 samples at 48 kHz, and at least 1 at any rate. Only whole windows count,
    // so a buffer shorter than one window leaves loudest at 0 and the added noise has zero spread.
    const auto window = std::max<std::size_t>(1, std::size_t(0.02 * sampleRate));
    double loudest = 0;
    for (std::size_t start = 0; start + window <= out.size(); start += window) {
        double e = 0;
        for (std::size_t i = start; i < start + window; ++i)
            e += double(out[i]) * out[i];
        loudest = std::max(loudest, std::sqrt(e / double(window)));
    }
    // The seed is mixed so the noise does not replay the draw sequence the note's own generator
    // started from the same seed.
    std::mt19937 random(seed * 7919U + 17U);
    // At noiseDb −60 the standard deviation is loudest / 1000.
    std::normal_distribution<double> gauss(0.0, loudest * std::pow(10.0, noiseDb / 20.0));
    for (float &v : out)
        v += float(gauss(random));
}

} // namespace

double soundingHz(const PluckSpec &spec)
{
    const double n = spec.harmonicStep;
    const double b = spec.inharmonicity;
    // Example: harmonicStep 2, B 1e-4, hz 110 gives 2·110·sqrt(1.0004 / 1.0001) ≈ 220.03 Hz.
    return n * spec.hz * std::sqrt((1 + b * n * n) / (1 + b));
}

std::vector<float> pluckedString(const PluckSpec &spec, double sampleRate)
{
    const auto lead = std::size_t(spec.leadSeconds * sampleRate);
    const auto length = std::size_t(spec.seconds * sampleRate);
    std::vector<double> sum(length, 0.0);
    std::mt19937 random(spec.seed);
    std::uniform_real_distribution<double> phase(0.0, 2 * Pi);
    const double b = spec.inharmonicity;
    std::vector<double> glide(length);
    // The factor starts at 2^(glideCents/1200) and decays towards 1 with time constant
    // glideSeconds; 6 cents gives about 1.00347 at the pluck.
    for (std::size_t i = 0; i < length; ++i)
        glide[i] = std::exp2(spec.glideCents / 1200.0 * std::exp(-double(i) / sampleRate / spec.glideSeconds));
    for (int n = 1; n <= spec.partials; ++n) {
        const double hz = n * spec.hz * std::sqrt((1 + b * n * n) / (1 + b));
        // Partial frequencies only grow with n, so once one reaches 0.45 of the rate (21600 Hz at
        // 48 kHz) every later one would too, and the loop ends.
        if (hz >= 0.45 * sampleRate)
            break;
        // With β 0.18 the first partial gets sin(0.18π) ≈ 0.536; with β 0.5 every even partial is
        // silenced.
        double amplitude = std::abs(std::sin(n * Pi * spec.pluckPosition)) / n;
        if (n == 1)
            amplitude *= std::pow(10.0, spec.fundamentalDb / 20.0);
        if (spec.harmonicStep > 1 && n % spec.harmonicStep != 0)
            amplitude *= 0.01;
        // Example: decaySeconds 1.2 and upperDecay 0.25 give partial 5 a time constant of 1.2 / 2
        // = 0.6 s.
        const double tau = spec.decaySeconds / (1 + spec.upperDecay * (n - 1));
        const double w = 2 * Pi * hz / sampleRate;
        // Phases are drawn in partial order, so the seed fixes the whole waveform.
        double p = phase(random);
        // A short rise (2 ms) instead of a click.
        const double rise = 0.002 * sampleRate;
        for (std::size_t i = 0; i < length; ++i) {
            const double t = double(i) / sampleRate;
            const double attack = double(i) < rise ? double(i) / rise : 1.0;
            sum[i] += amplitude * attack * std::exp(-t / tau) * std::sin(p);
            // The phase is accumulated sample by sample rather than computed as w·t, so the glide
            // bends the frequency without a jump in phase.
            p += w * glide[i];
        }
    }
    std::vector<float> out(lead + length, 0.0F);
    for (std::size_t i = 0; i < length; ++i)
        out[lead + i] = float(sum[i]);
    finish(out, sampleRate, spec.noiseDb, spec.seed);
    return out;
}

std::vector<float> karplusStrong(double hz, double seconds, double sampleRate, double leadSeconds, double noiseDb,
                                 unsigned seed)
{
    // The loop's delay at hz: N samples, half a sample of the averaging
    // filter, and the all-pass's phase delay d made to fill the rest.
    const double loop = sampleRate / hz;
    // Taking 0.1 off before the floor keeps d between 0.1 and 1.1. Example at 48 kHz and 110 Hz:
    // loop 436.36, n 435, d ≈ 0.864.
    const auto n = std::size_t(std::floor(loop - 0.5 - 0.1));
    const double d = loop - 0.5 - double(n);
    const double w = 2 * Pi * hz / sampleRate;
    auto phaseDelay = [w](double c) {
        // H = (c + z⁻¹) / (1 + c·z⁻¹)
        const std::complex<double> z1 = std::polar(1.0, -w);
        const std::complex<double> h = (c + z1) / (1.0 + c * z1);
        // The angle is wrapped into 0..2π before being turned into samples of delay.
        double a = -std::arg(h);
        if (a < 0)
            a += 2 * Pi;
        return a / w;
    };
    double lo = -0.99, hi = 0.99; // phase delay falls as c rises
    // Sixty halvings of the 1.98-wide interval narrow c far beyond double precision.
    for (int i = 0; i < 60; ++i) {
        const double mid = 0.5 * (lo + hi);
        (phaseDelay(mid) > d ? lo : hi) = mid;
    }
    const double c = 0.5 * (lo + hi);

    std::mt19937 random(seed);
    std::uniform_real_distribution<double> burst(-1.0, 1.0);
    std::vector<double> line(n);
    for (double &v : line)
        v = burst(random);
    // A softer pluck: the burst smoothed once.
    for (std::size_t i = 1; i < n; ++i)
        line[i] = 0.5 * (line[i] + line[i - 1]);
    const auto lead = std::size_t(leadSeconds * sampleRate);
    const auto length = std::size_t(seconds * sampleRate);
    std::vector<float> out(lead + length, 0.0F);
    // The loop runs hz times a second, so loss^hz is 10^−0.75 whatever the pitch: −15 dB a second,
    // −60 dB after 4 s.
    const double loss = std::pow(10.0, -3.0 / (4.0 * hz)); // −60 dB in some 4 s
    double previous = 0, apIn = 0, apOut = 0;
    std::size_t at = 0;
    for (std::size_t i = 0; i < length; ++i) {
        // The ring of n samples is read before it is overwritten; previous, apIn and apOut carry
        // each filter's one-sample memory across the wrap.
        const double current = line[at];
        const double averaged = loss * 0.5 * (current + previous);
        previous = current;
        // The all-pass difference equation y = c·x + x[−1] − c·y[−1], the time form of H above.
        const double y = c * averaged + apIn - c * apOut;
        apIn = averaged;
        apOut = y;
        line[at] = y;
        at = (at + 1) % n;
        out[lead + i] = float(current);
    }
    finish(out, sampleRate, noiseDb, seed);
    return out;
}

std::vector<float> whiteNoise(double seconds, double sampleRate, double rms, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> gauss(0.0, rms);
    // The length is truncated to whole samples, like the plucks'.
    std::vector<float> out(std::size_t(seconds * sampleRate));
    for (float &v : out)
        v = float(gauss(random));
    return out;
}

} // namespace tuner
