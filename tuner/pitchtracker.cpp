/*
 * Turns a stream of float samples into pitch readings of a plucked string. push keeps the last
 * span() samples in a ring and, every m_hop samples, unrolls them oldest-first into m_linear for
 * estimateFrame. estimateFrame gates on level and onset, takes a coarse period from the NSDF in
 * periodFromNsdf, and builds two windowed spectra m_offset apart in spectra. It then has refine
 * fix the octave and fit the pitch to partials found by findPartial. lockReading smooths the raw
 * estimates through m_recent and m_pending. The work buffers are shared: spectra must run before
 * refine, and refine and lockReading both reuse m_sorted.
 */
#include "pitchtracker.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace tuner {

namespace {

constexpr double Pi = std::numbers::pi;
// Samples beyond this are clipped to it (their squares stay finite over a
// frame); samples that are not finite count as 0.
constexpr float SampleLimit = 1e6F;

// NaN and infinities become 0; finite values are clamped to ±SampleLimit.
float sane(float s)
{
    return std::isfinite(s) ? std::clamp(s, -SampleLimit, SampleLimit) : 0.0F;
}

std::size_t powerOfTwoAtLeast(double n)
{
    // Starting at 2 keeps the result a size Fft accepts even for tiny n; at 48 kHz and 0.085 s, n
    // = 4080 gives 4096.
    std::size_t p = 2;
    while (double(p) < n)
        p *= 2;
    return p;
}

double wrapPhase(double phase)
{
    // Wraps into −π..π: 3π/2 becomes −π/2.
    return phase - 2.0 * Pi * std::round(phase / (2.0 * Pi));
}

double centsBetween(double hz, double reference)
{
    // 1200 cents per octave: 220 Hz against 440 Hz gives −1200.
    return 1200.0 * std::log2(hz / reference);
}

} // namespace

double medianOf(std::vector<double> &values)
{
    if (values.empty())
        return 0;
    // For an even count, nth_element leaves the upper middle at middle and only values no greater
    // before it, so the lower middle is the maximum of the first half: {1, 4, 2, 3} gives 3 and 2,
    // and the median is 2.5.
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    if (values.size() % 2 == 1)
        return *middle;
    const double upper = *middle;
    const double lower = *std::max_element(values.begin(), middle);
    return 0.5 * (lower + upper);
}

PitchTracker::PitchTracker(double sampleRate, const PitchParams &params)
    : m_rate(sampleRate)
    , m_params(params)
    , m_frame(powerOfTwoAtLeast(std::isfinite(sampleRate) && sampleRate > 0 && params.frameSeconds > 0
                                    && params.frameSeconds < 1
                                ? sampleRate * params.frameSeconds
                                : 2))
    , m_fft(m_frame)
    , m_fft2(2 * m_frame)
{
    if (!(sampleRate >= 8000 && sampleRate <= 384000))
        throw std::invalid_argument("sample rate outside 8000..384000 Hz");
    if (!(params.minHz > 0 && params.minHz < params.maxHz && params.maxHz < sampleRate / 4))
        throw std::invalid_argument("pitch range must lie within 0..rate/4");
    if (!(params.frameSeconds > 0 && params.frameSeconds < 1 && params.hopSeconds > 0
          && params.hopSeconds <= params.frameSeconds))
        throw std::invalid_argument("frame and hop must be positive, the hop no longer than the frame");
    if (params.medianLength < 1 || params.lockHops < 1 || params.holdHops < 1 || params.maxPartials < 1)
        throw std::invalid_argument("median, lock, hold and partial counts must be positive");
    // NSDF lags only reach half the frame, so the longest period must fit there: 48000 / 38 ≈ 1263
    // ≤ 2048 for a 4096-sample frame.
    if (sampleRate / params.minHz > double(m_frame) / 2)
        throw std::invalid_argument("the frame is too short for the lowest pitch");
    // At 48 kHz, 10 ms gives 480 samples; a hop of at least 1 keeps push from estimating on every
    // sample.
    m_hop = std::max<std::size_t>(1, std::size_t(std::lround(sampleRate * params.hopSeconds)));
    // A quarter frame between frames A and B: 1024 for 4096, so span() is 5120.
    m_offset = m_frame / 4;
    m_ring.assign(span(), 0.0F);
    m_linear.assign(span(), 0.0);
    m_window.resize(m_frame);
    for (std::size_t i = 0; i < m_frame; ++i)
        m_window[i] = 0.5 - 0.5 * std::cos(2.0 * Pi * double(i) / double(m_frame));
    m_centred.resize(m_frame);
    // periodFromNsdf writes up to lag maxLag + 1, and maxLag is at most n/2, so n/2 + 2 entries
    // suffice.
    m_nsdf.resize(m_frame / 2 + 2);
    m_work2.resize(2 * m_frame);
    m_specA.resize(m_frame);
    m_specB.resize(m_frame);
    m_mag.resize(m_frame / 2 + 1);
    m_sorted.reserve(m_frame / 2 + 1);
    // Each reservation sits one above a limit these vectors can reach before being trimmed or
    // cleared, so the hops normally do not reallocate.
    m_partials.reserve(std::size_t(params.maxPartials) + 1);
    m_recent.reserve(std::size_t(params.medianLength) + 1);
    m_pending.reserve(std::size_t(params.lockHops) + 1);
}

void PitchTracker::reset()
{
    // Zeroing the ring makes the next frames start from silence; m_linear need not be cleared,
    // since it is rebuilt before every estimate. The parameters and buffers stay.
    std::fill(m_ring.begin(), m_ring.end(), 0.0F);
    m_write = 0;
    m_sinceHop = 0;
    m_heard = 0;
    m_recent.clear();
    m_pending.clear();
    m_missing = 0;
    m_lastClarity = 0;
}

void PitchTracker::push(std::span<const float> samples, std::vector<PitchReading> &out)
{
    const std::size_t n = m_ring.size();
    for (float s : samples) {
        m_ring[m_write] = sane(s);
        // After the write, m_write points at the oldest sample in the ring.
        m_write = (m_write + 1) % n;
        ++m_heard;
        // A block shorter than the hop yields no reading; a long block yields one per hop it
        // completes.
        if (++m_sinceHop < m_hop)
            continue;
        m_sinceHop = 0;
        for (std::size_t i = 0; i < n; ++i)
            m_linear[i] = double(m_ring[(m_write + i) % n]);
        PitchReading r = lockReading(estimateFrame());
        // Time is samples heard so far over the rate, counted since construction, or since the
        // last reset.
        r.time = double(m_heard) / m_rate;
        out.push_back(r);
    }
}

std::optional<PitchEstimate> PitchTracker::estimate(std::span<const float> audio)
{
    const std::size_t n = m_linear.size();
    const std::size_t take = std::min(n, audio.size());
    // Right-aligns the newest samples: with span 5120 and 1000 samples given, the first 4120
    // entries stay zero. The ring and the locker are left untouched.
    std::fill(m_linear.begin(), m_linear.end(), 0.0);
    for (std::size_t i = 0; i < take; ++i) {
        const float s = audio[audio.size() - take + i];
        m_linear[n - take + i] = double(sane(s));
    }
    return estimateFrame();
}

std::optional<PitchEstimate> PitchTracker::estimateFrame()
{
    // The latest frame (B), without its mean.
    const std::span<const double> latest(m_linear.data() + m_offset, m_frame);
    double mean = 0;
    for (double v : latest)
        mean += v;
    mean /= double(m_frame);
    double energy = 0;
    for (std::size_t i = 0; i < m_frame; ++i) {
        m_centred[i] = latest[i] - mean;
        energy += m_centred[i] * m_centred[i];
    }
    // Written negated so that a NaN energy is also rejected.
    if (!(std::sqrt(energy / double(m_frame)) >= m_params.levelFloor))
        return std::nullopt;
    // A pluck still coming in: the start of the span much quieter than its
    // end. Its partials' phases do not advance as the frequency says yet.
    const std::size_t quarter = m_offset;
    double head = 0, tail = 0;
    // head sums the energy of the first quarter frame of the span, tail that of the last quarter
    // frame.
    for (std::size_t i = 0; i < quarter; ++i) {
        head += m_linear[i] * m_linear[i];
        tail += m_linear[m_linear.size() - 1 - i] * m_linear[m_linear.size() - 1 - i];
    }
    // 20 dB is a factor of 0.01: the frame is rejected when its head has less than 1 % of the
    // tail's energy.
    if (head < tail * std::pow(10.0, -m_params.onsetRiseDb / 10.0))
        return std::nullopt;
    double clarity = 0;
    const std::optional<double> period = periodFromNsdf(m_centred, clarity);
    if (!period || clarity < m_params.clarityFloor)
        return std::nullopt;
    // refine reads m_mag, m_specA and m_specB, so the spectra must be built first.
    spectra();
    // Period in samples to Hz: 48000 / 109.1 ≈ 440.
    std::optional<PitchEstimate> e = refine(m_rate / *period);
    if (!e || e->hz < m_params.minHz || e->hz > m_params.maxHz)
        return std::nullopt;
    e->clarity = clarity;
    return e;
}

std::optional<double> PitchTracker::periodFromNsdf(std::span<const double> x, double &clarity)
{
    const std::size_t n = x.size();
    // Autocorrelation r(τ) through the FFT of the frame padded to twice its size.
    for (std::size_t i = 0; i < 2 * n; ++i)
        m_work2[i] = i < n ? std::complex<double>(x[i], 0.0) : std::complex<double>();
    m_fft2.forward(m_work2);
    for (auto &c : m_work2)
        c = std::complex<double>(std::norm(c), 0.0);
    m_fft2.inverse(m_work2);
    const double scale = 1.0 / double(2 * n);

    // At 48 kHz, 38 Hz gives a maxLag of 1264 + 2 = 1266, capped at n/2. 1400 Hz gives a minLag of
    // 34 − 1 = 33, and never less than 2.
    const auto maxLag = std::min(n / 2, std::size_t(std::ceil(m_rate / m_params.minHz)) + 2);
    const auto minLag = std::max<std::size_t>(2, std::size_t(std::floor(m_rate / m_params.maxHz)) - 1);
    // m(τ) = Σ x_j² + x_{j+τ}², j < n − τ, updated lag by lag.
    double m = 0;
    for (double v : x)
        m += 2 * v * v;
    for (std::size_t tau = 0; tau <= maxLag + 1; ++tau) {
        // Each step drops x_{τ−1}² from the front and x_{n−τ}² from the back of m. The NSDF 2r/m
        // lies in −1..1 and is 0 where m is nearly zero.
        if (tau > 0)
            m -= x[tau - 1] * x[tau - 1] + x[n - tau] * x[n - tau];
        const double r = m_work2[tau].real() * scale;
        m_nsdf[tau] = m > 1e-20 ? 2.0 * r / m : 0.0;
    }

    // Key maxima: the highest point of each positive stretch after the
    // function first goes negative.
    struct Key {
        std::size_t lag;
        double value;
    };
    Key keys[64];
    int keyCount = 0;
    std::size_t tau = 1;
    // Skips the positive lobe around lag 0, whose peak of 1 is not a period.
    while (tau <= maxLag && m_nsdf[tau] > 0)
        ++tau;
    bool positive = false;
    Key best{0, -1};
    for (; tau <= maxLag; ++tau) {
        const double v = m_nsdf[tau];
        if (v > 0) {
            if (!positive) {
                positive = true;
                best = {tau, v};
            } else if (v > best.value) {
                best = {tau, v};
            }
        } else if (positive) {
            positive = false;
            // At most 64 key maxima are kept; later ones are dropped.
            if (keyCount < 64)
                keys[keyCount++] = best;
        }
    }
    // A stretch still rising at the last lag is left out: its peak lies beyond.
    if (positive && best.lag < maxLag && keyCount < 64)
        keys[keyCount++] = best;

    double highest = 0;
    for (int i = 0; i < keyCount; ++i) {
        // Only lags from minLag up count toward the highest key.
        if (keys[i].lag >= minLag)
            highest = std::max(highest, keys[i].value);
    }
    if (highest <= 0)
        return std::nullopt;
    for (int i = 0; i < keyCount; ++i) {
        const Key k = keys[i];
        // Takes the first key that reaches keyMaxRatio of the highest: with keys 0.85 and 0.95 and
        // a ratio of 0.9, the threshold is 0.855, so the second is chosen.
        if (k.lag < minLag || k.value < m_params.keyMaxRatio * highest)
            continue;
        const double a = m_nsdf[k.lag - 1];
        const double b = m_nsdf[k.lag];
        const double c = m_nsdf[k.lag + 1];
        // A parabola through three points peaks at 0.5(a − c)/(a − 2b + c). For a = 0.8, b = 0.9,
        // c = 0.85 the shift is 0.167 and the clarity 0.902. Without downward curvature the
        // integer lag stands.
        const double curve = a - 2 * b + c;
        double shift = 0;
        if (curve < 0)
            shift = std::clamp(0.5 * (a - c) / curve, -0.5, 0.5);
        clarity = std::min(1.0, b - 0.25 * (a - c) * shift);
        return double(k.lag) + shift;
    }
    return std::nullopt;
}

void PitchTracker::spectra()
{
    for (std::size_t i = 0; i < m_frame; ++i) {
        // Frame A is the first m_frame samples of the span and frame B starts m_offset later; both
        // get the same window. m_mag holds bins 0..N/2 of B only.
        m_specA[i] = std::complex<double>(m_linear[i] * m_window[i], 0.0);
        m_specB[i] = std::complex<double>(m_linear[i + m_offset] * m_window[i], 0.0);
    }
    m_fft.forward(m_specA);
    m_fft.forward(m_specB);
    for (std::size_t k = 0; k < m_mag.size(); ++k)
        m_mag[k] = std::abs(m_specB[k]);
}

std::optional<PitchTracker::Partial> PitchTracker::findPartial(double hz, double halfWidthBins) const
{
    const double binHz = m_rate / double(m_frame);
    const double centre = hz / binHz;
    // lo ≥ 2 and hi ≤ size − 3 keep p − 1 and p + 1 in range and away from DC.
    const auto lo = std::max<long>(2, long(std::floor(centre - halfWidthBins)));
    const auto hi = std::min<long>(long(m_mag.size()) - 3, long(std::ceil(centre + halfWidthBins)));
    if (lo > hi)
        return std::nullopt;
    long peak = lo;
    for (long k = lo + 1; k <= hi; ++k) {
        if (m_mag[std::size_t(k)] > m_mag[std::size_t(peak)])
            peak = k;
    }
    const auto p = std::size_t(peak);
    // The peak must be a local maximum, not the edge of the search range.
    if (!(m_mag[p] > m_mag[p - 1] && m_mag[p] >= m_mag[p + 1]))
        return std::nullopt;
    // The phase advance over the offset, against that of the bin's centre.
    const double expected = 2.0 * Pi * double(p) * double(m_offset) / double(m_frame);
    const double deviation = wrapPhase(std::arg(m_specB[p]) - std::arg(m_specA[p]) - expected);
    // A deviation of ±π maps to N/(2·m_offset) bins; with a quarter-frame offset that is ±2 bins,
    // and anything beyond 1 bin from p is rejected. The caller sets number.
    const double bins = double(p) + deviation * double(m_frame) / (2.0 * Pi * double(m_offset));
    if (std::abs(bins - double(p)) > 1.0)
        return std::nullopt; // a peak of two close partials, or noise
    return Partial{0, bins * binHz, m_mag[p]};
}

std::optional<PitchEstimate> PitchTracker::refine(double coarseHz)
{
    const double binHz = m_rate / double(m_frame);
    const double lowBin = m_params.minHz / binHz;
    const double highBin = std::min(m_params.maxPartialHz, m_rate / 2.0) / binHz;
    m_sorted.clear();
    // The median magnitude between minHz and the lower of maxPartialHz and Nyquist serves as the
    // spectrum's floor.
    for (std::size_t k = std::size_t(lowBin); k < m_mag.size() && double(k) <= highBin; ++k)
        m_sorted.push_back(m_mag[k]);
    const double floor = medianOf(m_sorted);

    auto collect = [&](double f0) {
        m_partials.clear();
        // Half width is 30 % of f0 but at least 1.5 bins: 82.4 Hz over 11.72 Hz bins gives 2.1.
        const double halfWidth = std::max(1.5, 0.3 * f0 / binHz);
        for (int n = 1; n <= m_params.maxPartials && n * f0 <= m_params.maxPartialHz && n * f0 < m_rate / 2.2;
             ++n) {
            std::optional<Partial> p = findPartial(n * f0, halfWidth);
            // A partial more than 60 cents from n·f0 is left out.
            if (!p || std::abs(centsBetween(p->hz, n * f0)) > 60.0)
                continue;
            p->number = n;
            m_partials.push_back(*p);
        }
        double strongest = 0;
        for (const Partial &p : m_partials)
            strongest = std::max(strongest, p.magnitude);
        // 45 dB below is about 0.0056 of the strongest; partials also need three times the floor.
        // The strongest is returned before this erasure.
        const double weakest = std::max(strongest * std::pow(10.0, -m_params.partialRangeDb / 20.0), floor * 3.0);
        std::erase_if(m_partials, [&](const Partial &p) { return p.magnitude < weakest; });
        return strongest;
    };

    double f0 = coarseHz;
    double strongest = collect(f0);
    if (m_partials.empty())
        return std::nullopt;
    // The octave: partials halfway between (at 0.5 and 1.5 times the pitch)
    // mean a pitch an octave lower; partials at even numbers only, one higher.
    const double halfLevel = strongest * std::pow(10.0, -20.0 / 20.0);
    const double halfWidth = std::max(1.5, 0.15 * f0 / binHz);
    const std::optional<Partial> below = f0 / 2 >= m_params.minHz ? findPartial(0.5 * f0, halfWidth) : std::nullopt;
    const std::optional<Partial> between = findPartial(1.5 * f0, halfWidth);
    if (below && between && below->magnitude >= halfLevel && between->magnitude >= halfLevel
        && std::abs(centsBetween(below->hz, 0.5 * f0)) < 60 && std::abs(centsBetween(between->hz, 1.5 * f0)) < 60) {
        f0 /= 2;
        strongest = collect(f0);
    } else {
        bool oddFound = false;
        for (const Partial &p : m_partials)
            oddFound = oddFound || p.number % 2 == 1;
        if (!oddFound) {
            if (2 * f0 > m_params.maxHz)
                return std::nullopt; // a pitch above the range, seen at half its frequency
            f0 *= 2;
            strongest = collect(f0);
        }
    }
    // 20 dB over the floor means ten times the median magnitude.
    if (m_partials.empty() || strongest < floor * std::pow(10.0, m_params.partialSnrDb / 20.0))
        return std::nullopt;

    // Fit (f_n / n)² = F² + F²·B·n², each partial weighted by the inverse of
    // its variance: a partial's frequency is as sure as it is loud, and
    // dividing by n makes a high partial n times surer.
    double sw = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    int lowestNumber = m_partials.front().number;
    for (const Partial &p : m_partials) {
        const double x = double(p.number) * p.number;
        const double y = (p.hz / p.number) * (p.hz / p.number);
        const double w = x * p.magnitude * p.magnitude;
        sw += w;
        sx += w * x;
        sy += w * y;
        sxx += w * x * x;
        sxy += w * x * y;
        lowestNumber = std::min(lowestNumber, p.number);
    }
    constexpr double MaxInharmonicity = 1e-3;
    const double det = sw * sxx - sx * sx;
    double a = sy / sw;
    double b = 0;
    // The line needs two partials and a spread of n²; otherwise a stays the weighted mean of y and
    // B is 0.
    if (m_partials.size() >= 2 && det > 1e-12 * sw * sxx) {
        a = (sxx * sy - sx * sxy) / det;
        b = (sw * sxy - sx * sy) / det;
    }
    double inharmonicity = a > 0 ? b / a : 0;
    // B outside 0..MaxInharmonicity, or NaN, is clamped, and F² is refitted with that B held.
    if (!(inharmonicity >= 0 && inharmonicity <= MaxInharmonicity)) {
        inharmonicity = std::clamp(std::isfinite(inharmonicity) ? inharmonicity : 0.0, 0.0, MaxInharmonicity);
        // F² with B held: the weighted mean of y / (1 + B·x).
        double s = 0;
        for (const Partial &p : m_partials) {
            const double x = double(p.number) * p.number;
            const double y = (p.hz / p.number) * (p.hz / p.number);
            s += x * p.magnitude * p.magnitude * y / (1 + inharmonicity * x);
        }
        a = s / sw;
    }
    if (!(a > 0))
        return std::nullopt;
    PitchEstimate e;
    // The first partial F·sqrt(1 + B): F² = 10000 with B = 0.0004 gives 100.02 Hz.
    e.hz = std::sqrt(a * (1 + inharmonicity));
    e.inharmonicity = inharmonicity;
    e.partials = int(m_partials.size());
    if (!std::isfinite(e.hz))
        return std::nullopt;
    return e;
}

PitchReading PitchTracker::lockReading(const std::optional<PitchEstimate> &e)
{
    PitchReading r;
    if (!e) {
        // Until holdHops consecutive misses, the locked note and its reading stay.
        if (++m_missing >= m_params.holdHops) {
            m_recent.clear();
            m_pending.clear();
        }
    } else {
        m_missing = 0;
        m_lastClarity = e->clarity;
        std::vector<double> &recent = m_recent;
        if (!recent.empty()) {
            m_sorted.assign(recent.begin(), recent.end());
            const double current = medianOf(m_sorted);
            if (std::abs(centsBetween(e->hz, current)) <= m_params.jumpCents) {
                recent.push_back(e->hz);
                // An estimate near the note also drops a pending jump, so a jump needs consecutive
                // agreeing estimates.
                m_pending.clear();
            } else {
                // Another pitch: believed once it holds.
                if (!m_pending.empty() && std::abs(centsBetween(e->hz, m_pending.back())) > m_params.jumpCents)
                    m_pending.clear();
                m_pending.push_back(e->hz);
                // With lockHops 3, the run 440, 441, 439 replaces the note.
                if (int(m_pending.size()) >= m_params.lockHops) {
                    recent = m_pending;
                    m_pending.clear();
                }
            }
        } else {
            if (!m_pending.empty() && std::abs(centsBetween(e->hz, m_pending.back())) > m_params.jumpCents)
                m_pending.clear();
            m_pending.push_back(e->hz);
            if (int(m_pending.size()) >= m_params.lockHops) {
                recent = m_pending;
                m_pending.clear();
            }
        }
        // Oldest estimates go first, keeping the last medianLength.
        while (int(recent.size()) > m_params.medianLength)
            recent.erase(recent.begin());
    }
    // With no note the reading keeps hz 0, which valid() rejects. The clarity is that of the last
    // estimate, even one still pending.
    if (!m_recent.empty()) {
        m_sorted.assign(m_recent.begin(), m_recent.end());
        r.hz = medianOf(m_sorted);
        r.clarity = m_lastClarity;
    }
    return r;
}

} // namespace tuner
