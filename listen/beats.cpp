#include "beats.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>

struct BeatTracker::Aubio {
    aubio_tempo_t *tempo = new_aubio_tempo("default", Window, Hop, Rate);
    fvec_t *in = new_fvec(Hop);
    fvec_t *out = new_fvec(1);
    ~Aubio()
    {
        if (tempo)
            del_aubio_tempo(tempo);
        if (in)
            del_fvec(in);
        if (out)
            del_fvec(out);
    }
};

BeatTracker::BeatTracker() : m_aubio(std::make_unique<Aubio>()) {}

BeatTracker::~BeatTracker() = default;

void BeatTracker::process(const float *samples, int count)
{
    aubio_tempo_t *m_tempo = m_aubio->tempo;
    fvec_t *m_in = m_aubio->in;
    fvec_t *m_out = m_aubio->out;
    if (!m_tempo || !m_in || !m_out)
        return;
    while (count > 0) {
        const int take = std::min(count, Hop - m_filled);
        std::copy(samples, samples + take, m_in->data + m_filled);
        m_filled += take;
        samples += take;
        count -= take;
        if (m_filled == Hop) {
            float energy = 0;
            for (int i = 0; i < Hop; ++i)
                energy += m_in->data[i] * m_in->data[i];
            const float level = std::log10(1e-6f + energy / Hop);
            m_onsets.push_back(m_onsets.empty() ? 0.0f : std::max(0.0f, level - m_lastLevel));
            m_lastLevel = level;
            aubio_tempo_do(m_tempo, m_in, m_out);
            m_consumed += Hop;
            if (m_out->data[0] != 0) {
                const double t = aubio_tempo_get_last_s(m_tempo);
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
    double period = sorted[sorted.size() / 2];
    if (period <= 0.05)
        return grid;

    // The mean of the gaps near the median: a steadier estimate of the period.
    double sum = 0;
    int count = 0;
    for (double g : gaps) {
        if (std::abs(g - period) < 0.1 * period) {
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
        if (gap < 0.6 * period)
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
    constexpr double fastest = 0.45;
    constexpr double ratio = 0.5;
    if (grid.period <= 0 || grid.period >= fastest || grid.beats.size() < 16 || onsets.empty() || hopSeconds <= 0)
        return grid;
    // The strongest onset within 35 ms of each beat.
    const int reach = std::max(1, static_cast<int>(std::lround(0.035 / hopSeconds)));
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
    if (std::max(even, odd) <= 0 || std::min(even, odd) >= ratio * std::max(even, odd))
        return grid;
    const size_t keep = even >= odd ? 0 : 1;
    BeatGrid out;
    out.period = grid.period * 2;
    for (size_t i = keep; i < grid.beats.size(); i += 2)
        out.beats.push_back(grid.beats[i]);
    return out;
}
