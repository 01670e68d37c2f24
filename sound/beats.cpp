/*
 * Collects beat times from aubio's tempo tracker over a stream of samples fed in any amounts, then
 * beatGrid turns those times into an even grid of beats. The grid's period is taken from the gaps
 * between beats, and the grid runs from the start of the recording to its end.
 */
#include "beats.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>

// Each aubio object may come back null, so the destructor frees only those that were made.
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
    // If any aubio allocation failed, process drops the samples and finds no beats.
    if (!m_tempo || !m_in || !m_out)
        return;
    while (count > 0) {
        // Samples are gathered into m_in until it holds a full hop, which may span several calls;
        // m_filled carries the partial hop between calls.
        const int take = std::min(count, Hop - m_filled);
        std::copy(samples, samples + take, m_in->data + m_filled);
        m_filled += take;
        samples += take;
        count -= take;
        if (m_filled == Hop) {
            aubio_tempo_do(m_tempo, m_in, m_out);
            m_consumed += Hop;
            if (m_out->data[0] != 0) {
                const double t = aubio_tempo_get_last_s(m_tempo);
                // Only strictly later times are kept, so a repeated or earlier report from the
                // tracker is dropped.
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
    // The median gap, e.g. gaps 0.50, 0.52, 1.00 give 0.52; stray doubled or missed beats barely
    // move it.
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
        // Missing beats are filled evenly: with period 0.5 a gap of 1.5 gives steps 3, adding
        // beats at +0.5 and +1.0, while a gap of 0.7 rounds to 1 and adds none.
        const int steps = std::max(1, static_cast<int>(std::lround(gap / period)));
        for (int s = 1; s < steps; ++s)
            kept.push_back(kept.back() + gap / steps);
        kept.push_back(t);
    }
    // Back to the start and on to the end.
    std::vector<double> before;
    // Beats are extended backwards while t stays above -half a period, clamped to 0: a first beat
    // at 0.9 with period 0.5 adds 0.4, then 0.
    for (double t = kept.front() - period; t > -0.5 * period; t -= period)
        before.push_back(std::max(0.0, t));
    std::reverse(before.begin(), before.end());
    grid.beats = before;
    grid.beats.insert(grid.beats.end(), kept.begin(), kept.end());
    for (double t = kept.back() + period; t < duration; t += period)
        grid.beats.push_back(t);
    // Rising strictly.
    std::vector<double> clean;
    // Drops beats within 1 ms of the one before, such as a clamped 0 landing on a real beat.
    for (double t : grid.beats)
        if (clean.empty() || t > clean.back() + 1e-3)
            clean.push_back(t);
    grid.beats = std::move(clean);
    return grid;
}
