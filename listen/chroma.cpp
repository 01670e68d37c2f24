/*
 * Turns mono samples into a chromagram. ChromaAnalyzer::process fills a sliding window, and each
 * time the window is full analyseFrame shapes it with a Hann curve and runs the Fft. It then folds
 * the magnitudes through a precomputed triangular kernel into Fine log-frequency bins, which are
 * appended to m_fine. chroma() later reads all stored frames at once: it estimates the tuning from
 * their sum, resamples each frame to semitones at that offset, subtracts an octave-wide running
 * mean and folds what is left into treble and bass pitch classes. beatSynchronous averages those
 * frames between beat times, weighting each frame by how much of its hop lies in the trimmed span.
 */
#include "chroma.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Converts a MIDI number to Hz, with 69 at 440 Hz; fractional numbers give pitches between
// semitones, so 69.5 gives about 452.9 Hz.
double hzOf(double midi)
{
    return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0);
}

// Bell-shaped weights over a pitch range, 1 in its middle.
float bell(int midi, double centre, double halfWidth)
{
    // x runs from −1 to 1 across the range, and the raised cosine gives 1 at the centre and 0 at
    // both ends and beyond them. With centre 72 and half-width 30, MIDI 57 gives x = −0.5 and a
    // weight of 0.5.
    const double x = (midi - centre) / halfWidth;
    return x <= -1 || x >= 1 ? 0.0f : static_cast<float>(0.5 + 0.5 * std::cos(std::numbers::pi * x));
}

bool isPowerOfTwo(int n)
{
    // A power of two has one set bit, so clearing the lowest one with n & (n − 1) leaves zero; 1
    // is refused, so the smallest accepted size is 2.
    return n >= 2 && (n & (n - 1)) == 0;
}

// Runs inside Fft's initialiser list, so the tables are never sized from a refused value.
int checkedFftSize(int size)
{
    if (!isPowerOfTwo(size))
        throw AppError(QStringLiteral("FFT size %1 is not a power of two").arg(size));
    return size;
}

// The sizes the analyser works with, in samples and Hz.
constexpr int MinWindow = 256;
constexpr int MaxWindow = 65536;

ChromaSizes checkedSizes(int rate, ChromaSizes sizes)
{
    // The pitch one semitone above the top analysed one (MIDI 98, about 2349 Hz) must lie below
    // half the rate; at ListenRate that half is 5512.5 Hz, so the check passes.
    const double highestHz = hzOf(ChromaAnalyzer::LowestPitch + ChromaAnalyzer::Pitches);
    if (rate <= 0 || rate / 2.0 <= highestHz)
        throw AppError(QStringLiteral("Chroma: a rate of %1 Hz does not reach %2 Hz").arg(rate).arg(highestHz, 0, 'f', 0));
    if (!isPowerOfTwo(sizes.window) || sizes.window < MinWindow || sizes.window > MaxWindow)
        throw AppError(QStringLiteral("Chroma: a window of %1 samples").arg(sizes.window));
    // process slides the ring by hop after each frame, which needs 1 ≤ hop ≤ window.
    if (sizes.hop < 1 || sizes.hop > sizes.window)
        throw AppError(QStringLiteral("Chroma: a hop of %1 samples in a window of %2").arg(sizes.hop).arg(sizes.window));
    return sizes;
}

} // namespace

// Builds the bit-reversal permutation and the first half of the roots e^(−2πi·k/size) once, so
// transform does no trigonometry.
Fft::Fft(int size)
    : m_size(checkedFftSize(size)), m_reverse(static_cast<size_t>(size)), m_twiddle(static_cast<size_t>(size / 2))
{
    int bits = 0;
    // bits becomes log2(size), for example 3 for size 8.
    while ((1 << bits) < size)
        ++bits;
    // r is i with its bits mirrored: for size 8, i = 1 (001) maps to 4 (100) and i = 6 (110) maps
    // to 3 (011).
    for (int i = 0; i < size; ++i) {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            if (i & (1 << b))
                r |= 1 << (bits - 1 - b);
        m_reverse[static_cast<size_t>(i)] = r;
    }
    for (int i = 0; i < size / 2; ++i) {
        const double a = -2.0 * std::numbers::pi * i / size;
        m_twiddle[static_cast<size_t>(i)] = {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))};
    }
}

void Fft::transform(std::vector<std::complex<float>> &data) const
{
    // Puts the input in bit-reversed order so the butterflies can work in place; swapping only
    // when r > i moves each pair once. data must hold at least m_size values.
    for (int i = 0; i < m_size; ++i) {
        const int r = m_reverse[static_cast<size_t>(i)];
        if (r > i)
            std::swap(data[static_cast<size_t>(i)], data[static_cast<size_t>(r)]);
    }
    // Each stage doubles the butterfly length, from 2 up to m_size. j·step picks e^(−2πi·j/len)
    // from the full-size table: for size 8 and len 4, step is 2, so entries 0 and 2 are used.
    for (int len = 2; len <= m_size; len <<= 1) {
        const int half = len / 2;
        const int step = m_size / len;
        for (int start = 0; start < m_size; start += len) {
            for (int j = 0; j < half; ++j) {
                const std::complex<float> t = m_twiddle[static_cast<size_t>(j * step)] * data[static_cast<size_t>(start + j + half)];
                const std::complex<float> u = data[static_cast<size_t>(start + j)];
                data[static_cast<size_t>(start + j)] = u + t;
                data[static_cast<size_t>(start + j + half)] = u - t;
            }
        }
    }
}

// checkedSizes runs in the initialiser of m_windowSize, before any buffer is sized from it.
// m_filled starts at half a window of zeros in m_ring, so frame 0 is centred on sample 0 and frame
// i on sample i·hop.
ChromaAnalyzer::ChromaAnalyzer(int rate, ChromaSizes sizes)
    : m_rate(rate), m_windowSize(checkedSizes(rate, sizes).window), m_hop(sizes.hop), m_fft(m_windowSize),
      m_window(static_cast<size_t>(m_windowSize)), m_ring(static_cast<size_t>(m_windowSize)), m_filled(m_windowSize / 2),
      m_buffer(static_cast<size_t>(m_windowSize)), m_magnitude(static_cast<size_t>(m_windowSize / 2 + 1)), m_first(Fine),
      m_weights(Fine)
{
    const int size = m_windowSize;
    // A periodic Hann window, 0 at i = 0 and 1 at i = size/2.
    for (int i = 0; i < size; ++i)
        m_window[static_cast<size_t>(i)] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / size));
    // binHz is the spacing of FFT bins: at 11025 Hz and 4096 samples it is about 2.69 Hz.
    const double binHz = static_cast<double>(m_rate) / size;
    for (int k = 0; k < Fine; ++k) {
        // Fine bin k lies (k − 1)/3 semitones above LowestPitch. So k = 1, 4, 7 … are semitone
        // centres, and k = 0 lies a third below the lowest one.
        const double midi = LowestPitch + (k - 1) / 3.0;
        const double centre = hzOf(midi) / binHz;
        // A third of a semitone wide, but never narrower than one FFT bin.
        const double width = std::max(1.0, (hzOf(midi + 1.0 / 3.0) - hzOf(midi)) / binHz);
        // Each fine bin takes a triangle of FFT bins, weight 1 at its centre and 0 one width away,
        // clamped to bins 1..size/2 so DC is left out. At 11025 Hz and 4096 samples, MIDI 26 has
        // centre 13.64 and width 1, which gives bins 13 and 14 with weights 0.36 and 0.64.
        const int first = std::max(1, static_cast<int>(std::ceil(centre - width)));
        const int last = std::min(size / 2, static_cast<int>(std::floor(centre + width)));
        m_first[static_cast<size_t>(k)] = first;
        std::vector<float> &w = m_weights[static_cast<size_t>(k)];
        for (int b = first; b <= last; ++b)
            w.push_back(static_cast<float>(std::max(0.0, 1.0 - std::abs(b - centre) / width)));
    }
}

// Copies in as much as fits in the window. When the window is full, one frame is analysed and the
// window slides by a hop, keeping size − hop samples, so a long block can yield several frames in
// one call. Samples that do not fill the window wait for more input.
void ChromaAnalyzer::process(const float *samples, int count)
{
    const int size = m_windowSize;
    const int hop = m_hop;
    while (count > 0) {
        const int take = std::min(count, size - m_filled);
        std::copy(samples, samples + take, m_ring.begin() + m_filled);
        m_filled += take;
        samples += take;
        count -= take;
        if (m_filled == size) {
            analyseFrame();
            std::copy(m_ring.begin() + hop, m_ring.end(), m_ring.begin());
            m_filled = size - hop;
        }
    }
}

void ChromaAnalyzer::analyseFrame()
{
    const int size = m_windowSize;
    for (int i = 0; i < size; ++i)
        m_buffer[static_cast<size_t>(i)] = {m_ring[static_cast<size_t>(i)] * m_window[static_cast<size_t>(i)], 0.0f};
    m_fft.transform(m_buffer);
    // Only bins 0..size/2 are kept, since for real input the rest mirror them.
    for (int b = 0; b <= size / 2; ++b)
        m_magnitude[static_cast<size_t>(b)] = std::abs(m_buffer[static_cast<size_t>(b)]);
    // Each frame appends Fine sums to m_fine, and frames() divides its size by Fine. A fine bin
    // with an empty kernel stays 0.
    const size_t at = m_fine.size();
    m_fine.resize(at + Fine);
    for (int k = 0; k < Fine; ++k) {
        const std::vector<float> &w = m_weights[static_cast<size_t>(k)];
        const float *mag = m_magnitude.data() + m_first[static_cast<size_t>(k)];
        float sum = 0;
        for (size_t j = 0; j < w.size(); ++j)
            sum += w[j] * mag[j];
        m_fine[at + static_cast<size_t>(k)] = sum;
    }
}

Chromagram ChromaAnalyzer::chroma() const
{
    Chromagram out;
    out.frameSeconds = static_cast<double>(m_hop) / m_rate;
    out.firstSeconds = 0;
    const int n = frames();

    // Tuning: where, within a semitone, the mean log spectrum has its energy.
    double re = 0;
    double im = 0;
    {
        // mean holds sums over the frames rather than means; scaling does not change the angle
        // taken below. With no frames it stays zero, and the tuning falls back to 0.
        std::vector<double> mean(Fine, 0.0);
        for (int i = 0; i < n; ++i) {
            const float *f = fineFrame(i);
            for (int k = 0; k < Fine; ++k)
                mean[static_cast<size_t>(k)] += f[k];
        }
        for (int k = 0; k < Fine; ++k) {
            // Three fine bins make one semitone, so the phase turns once per semitone: centres (k
            // = 3s + 1) get phase 0, and the bins a third above and below get ±2π/3. The angle of
            // the sum divided by 2π is the offset in semitones; energy mostly in bins 3s + 2 gives
            // 1/3.
            const double phase = 2.0 * std::numbers::pi * (k - 1) / 3.0;
            re += mean[static_cast<size_t>(k)] * std::cos(phase);
            im += mean[static_cast<size_t>(k)] * std::sin(phase);
        }
    }
    const double tuning = (re == 0 && im == 0) ? 0.0 : std::atan2(im, re) / (2.0 * std::numbers::pi);
    out.tuningSemitones = tuning;

    // Weights of the two ranges over the semitones.
    std::array<float, Pitches> trebleWeight{};
    std::array<float, Pitches> bassWeight{};
    for (int s = 0; s < Pitches; ++s) {
        const int midi = LowestPitch + s;
        trebleWeight[static_cast<size_t>(s)] = bell(midi, 72, 30);   // F#2 … F#7, widest at C5
        bassWeight[static_cast<size_t>(s)] = bell(midi, 43, 16);     // D1 … D4, widest at G2
    }

    out.frames.resize(static_cast<size_t>(n));
    std::array<float, Pitches> semis{};
    std::array<float, Pitches> peaks{};
    for (int i = 0; i < n; ++i) {
        const float *f = fineFrame(i);
        for (int s = 0; s < Pitches; ++s) {
            // Reads semitone s at fine position 3s + 1, moved by three fine bins per semitone of
            // tuning, interpolating linearly. The clamps keep both ends in range: s = 0 with
            // tuning −0.5 gives pos −0.5 and reads f[0].
            const double pos = 3 * s + 1 + 3 * tuning;
            const int lo = std::clamp(static_cast<int>(std::floor(pos)), 0, Fine - 1);
            const int hi = std::min(lo + 1, Fine - 1);
            const double frac = std::clamp(pos - lo, 0.0, 1.0);
            semis[static_cast<size_t>(s)] = static_cast<float>((1 - frac) * f[lo] + frac * f[hi]);
        }
        // What stands out of the octave around it.
        float energy = 0;
        for (int s = 0; s < Pitches; ++s) {
            // The neighbourhood is s − 6..s + 6, thirteen semitones, cut short at either end. Only
            // the part above its mean is kept, so a flat spectrum gives zero peaks.
            const int a = std::max(0, s - 6);
            const int b = std::min(Pitches - 1, s + 6);
            float sum = 0;
            for (int t = a; t <= b; ++t)
                sum += semis[static_cast<size_t>(t)];
            const float mean = sum / static_cast<float>(b - a + 1);
            peaks[static_cast<size_t>(s)] = std::max(0.0f, semis[static_cast<size_t>(s)] - mean);
            energy += semis[static_cast<size_t>(s)];
        }
        ChromaFrame &frame = out.frames[static_cast<size_t>(i)];
        // energy is the mean of the unfiltered semitone values, not of the peaks.
        frame.energy = energy / Pitches;
        for (int s = 0; s < Pitches; ++s) {
            // (26 + s) mod 12 puts s = 0 on pitch class 2. The frames start at zero, so each pitch
            // class sums the weighted peaks of every octave.
            const int pc = (LowestPitch + s) % 12;
            frame.treble[static_cast<size_t>(pc)] += trebleWeight[static_cast<size_t>(s)] * peaks[static_cast<size_t>(s)];
            frame.bass[static_cast<size_t>(pc)] += bassWeight[static_cast<size_t>(s)] * peaks[static_cast<size_t>(s)];
        }
    }
    return out;
}

std::vector<ChromaFrame> beatSynchronous(const Chromagram &chroma, const std::vector<double> &beats)
{
    std::vector<ChromaFrame> out;
    // Fewer than two beats make no span, so the result is empty.
    if (beats.size() < 2)
        return out;
    out.resize(beats.size() - 1);
    const double hop = chroma.frameSeconds;
    const int n = static_cast<int>(chroma.frames.size());
    for (size_t j = 0; j + 1 < beats.size(); ++j) {
        // Frames near the ends of the span also hear the beats around it
        // (an analysis window is longer than a hop): a quarter of the span,
        // at most 0.15 s, is left out at either end.
        constexpr double MaxTrim = 0.15; // seconds
        constexpr double TrimShare = 0.25; // of the span
        // Beats at 1.0 and 1.5 s give a trim of min(0.15, 0.125) = 0.125, leaving 1.125..1.375 s.
        const double trim = std::min(MaxTrim, (beats[j + 1] - beats[j]) * TrimShare);
        const double a = beats[j] + trim;
        const double b = beats[j + 1] - trim;
        ChromaFrame &acc = out[j];
        double total = 0;
        // Frame i stands for the hop around its centre.
        const int first = std::max(0, static_cast<int>(std::floor((a - chroma.firstSeconds) / hop - 0.5)));
        const int last = std::min(n - 1, static_cast<int>(std::ceil((b - chroma.firstSeconds) / hop + 0.5)));
        for (int i = first; i <= last; ++i) {
            const double c = chroma.firstSeconds + i * hop;
            // The overlap in seconds between frame i's hop, c ± hop/2, and the trimmed span is
            // that frame's weight.
            const double overlap = std::min(b, c + hop / 2) - std::max(a, c - hop / 2);
            if (overlap <= 0)
                continue;
            const auto w = static_cast<float>(overlap);
            const ChromaFrame &f = chroma.frames[static_cast<size_t>(i)];
            for (int p = 0; p < 12; ++p) {
                acc.treble[static_cast<size_t>(p)] += w * f.treble[static_cast<size_t>(p)];
                acc.bass[static_cast<size_t>(p)] += w * f.bass[static_cast<size_t>(p)];
            }
            acc.energy += w * f.energy;
            total += overlap;
        }
        // Dividing by the summed overlap makes a weighted mean; a span that no frame reaches stays
        // all zero.
        if (total > 0) {
            const auto inv = static_cast<float>(1.0 / total);
            for (int p = 0; p < 12; ++p) {
                acc.treble[static_cast<size_t>(p)] *= inv;
                acc.bass[static_cast<size_t>(p)] *= inv;
            }
            acc.energy *= inv;
        }
    }
    return out;
}
