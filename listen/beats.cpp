#include "beats.h"

#include "apperror.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>

namespace {

// The sizes aubio's tracker works with, in samples and Hz.
constexpr int MinRate = 1000;
constexpr int MinWindow = 64;
constexpr int MaxWindow = 8192;

BeatSizes checkedSizes(int rate, BeatSizes sizes)
{
    if (rate < MinRate)
        throw AppError(QStringLiteral("Beats: a rate of %1 Hz").arg(rate));
    if (sizes.window < MinWindow || sizes.window > MaxWindow || (sizes.window & (sizes.window - 1)) != 0)
        throw AppError(QStringLiteral("Beats: a window of %1 samples").arg(sizes.window));
    if (sizes.hop < 1 || sizes.hop > sizes.window)
        throw AppError(QStringLiteral("Beats: a hop of %1 samples in a window of %2").arg(sizes.hop).arg(sizes.window));
    return sizes;
}

} // namespace

struct BeatTracker::Aubio {
    aubio_tempo_t *tempo = nullptr;
    fvec_t *in = nullptr;
    fvec_t *out = nullptr;
    Aubio(int rate, BeatSizes sizes)
    {
        tempo = new_aubio_tempo("default", static_cast<uint_t>(sizes.window), static_cast<uint_t>(sizes.hop),
                                static_cast<uint_t>(rate));
        in = new_fvec(static_cast<uint_t>(sizes.hop));
        out = new_fvec(1);
        if (!tempo || !in || !out) {
            release();
            throw AppError(QStringLiteral("aubio made no beat tracker (%1 Hz, window %2, hop %3)")
                               .arg(rate)
                               .arg(sizes.window)
                               .arg(sizes.hop));
        }
    }
    Aubio(const Aubio &) = delete;
    Aubio &operator=(const Aubio &) = delete;
    ~Aubio() { release(); }
    void release()
    {
        if (tempo)
            del_aubio_tempo(tempo);
        if (in)
            del_fvec(in);
        if (out)
            del_fvec(out);
    }
};

BeatTracker::BeatTracker(int rate, BeatSizes sizes)
    : m_rate(rate), m_hop(checkedSizes(rate, sizes).hop), m_aubio(std::make_unique<Aubio>(rate, sizes))
{
}

BeatTracker::~BeatTracker() = default;

void BeatTracker::process(const float *samples, int count)
{
    aubio_tempo_t *tempo = m_aubio->tempo;
    fvec_t *in = m_aubio->in;
    fvec_t *out = m_aubio->out;
    const int hop = m_hop;
    while (count > 0) {
        const int take = std::min(count, hop - m_filled);
        std::copy(samples, samples + take, in->data + m_filled);
        m_filled += take;
        samples += take;
        count -= take;
        if (m_filled == hop) {
            float energy = 0;
            for (int i = 0; i < hop; ++i)
                energy += in->data[i] * in->data[i];
            // A mean square added to every hop's, so that silence has a level.
            constexpr float LevelFloor = 1e-6f;
            const float level = std::log10(LevelFloor + energy / hop);
            m_onsets.push_back(m_onsets.empty() ? 0.0f : std::max(0.0f, level - m_lastLevel));
            m_lastLevel = level;
            aubio_tempo_do(tempo, in, out);
            m_consumed += hop;
            if (out->data[0] != 0) {
                const double t = aubio_tempo_get_last_s(tempo);
                if (t >= 0 && (m_beats.empty() || t > m_beats.back()))
                    m_beats.push_back(t);
            }
            m_filled = 0;
        }
    }
}

BeatGrid beatGrid(const std::vector<double> &found, double duration)
{
    BeatGrid grid;
    if (found.size() < 4)
        return grid;
    std::vector<double> gaps;
    for (size_t i = 1; i < found.size(); ++i)
        gaps.push_back(found[i] - found[i - 1]);
    std::vector<double> sorted = gaps;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
    // A beat shorter than this (seconds) is no beat: 1200 a minute.
    constexpr double ShortestPeriod = 0.05;
    // Gaps within this part of the period count towards its mean; a beat
    // nearer than OffBeatShare of a period to the one before is between beats.
    constexpr double NearShare = 0.1;
    constexpr double OffBeatShare = 0.6;
    double period = sorted[sorted.size() / 2];
    if (period <= ShortestPeriod)
        return grid;

    // The mean of the gaps near the median: a steadier estimate of the period.
    double sum = 0;
    int count = 0;
    for (double g : gaps) {
        if (std::abs(g - period) < NearShare * period) {
            sum += g;
            ++count;
        }
    }
    if (count > 0)
        period = sum / count;
    grid.period = period;

    // The tracker's beats, keeping those that fall on the beat, gaps filled.
    std::vector<double> kept;
    for (double t : found) {
        if (kept.empty()) {
            kept.push_back(t);
            continue;
        }
        const double gap = t - kept.back();
        if (gap < OffBeatShare * period)
            continue; // a beat between beats
        const int steps = std::max(1, static_cast<int>(std::lround(gap / period)));
        for (int s = 1; s < steps; ++s)
            kept.push_back(kept.back() + gap / steps);
        kept.push_back(t);
    }
    // Back to the start and on to the end.
    std::vector<double> before;
    for (double t = kept.front() - period; t > -0.5 * period; t -= period)
        before.push_back(std::max(0.0, t));
    std::reverse(before.begin(), before.end());
    grid.beats = before;
    grid.beats.insert(grid.beats.end(), kept.begin(), kept.end());
    for (double t = kept.back() + period; t < duration; t += period)
        grid.beats.push_back(t);
    // Rising strictly.
    std::vector<double> clean;
    for (double t : grid.beats)
        if (clean.empty() || t > clean.back() + 1e-3)
            clean.push_back(t);
    grid.beats = std::move(clean);
    return grid;
}

BeatGrid halveDoubledTempo(const BeatGrid &grid, const std::vector<float> &onsets, double hopSeconds)
{
    // Faster than 133 beats a minute; the weak beats at most half as strong.
    constexpr double FastestPeriod = 0.45;  // seconds a beat
    constexpr double WeakShare = 0.5;       // of the strong beats' onsets
    constexpr size_t MinBeats = 16;         // beats to tell strong from weak
    constexpr double OnsetReach = 0.035;    // seconds either side of a beat
    if (grid.period <= 0 || grid.period >= FastestPeriod || grid.beats.size() < MinBeats || onsets.empty()
        || hopSeconds <= 0)
        return grid;
    // The strongest onset within OnsetReach of each beat.
    const int reach = std::max(1, static_cast<int>(std::lround(OnsetReach / hopSeconds)));
    double sum[2] = {0, 0};
    int count[2] = {0, 0};
    for (size_t i = 0; i < grid.beats.size(); ++i) {
        const auto at = static_cast<long>(std::lround(grid.beats[i] / hopSeconds));
        float best = 0;
        for (long k = at - reach; k <= at + reach; ++k)
            if (k >= 0 && k < static_cast<long>(onsets.size()))
                best = std::max(best, onsets[static_cast<size_t>(k)]);
        sum[i % 2] += best;
        ++count[i % 2];
    }
    const double even = sum[0] / count[0];
    const double odd = sum[1] / count[1];
    if (std::max(even, odd) <= 0 || std::min(even, odd) >= WeakShare * std::max(even, odd))
        return grid;
    const size_t keep = even >= odd ? 0 : 1;
    BeatGrid out;
    out.period = grid.period * 2;
    for (size_t i = keep; i < grid.beats.size(); i += 2)
        out.beats.push_back(grid.beats[i]);
    return out;
}
