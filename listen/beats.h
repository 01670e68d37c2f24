#pragma once

// Beats of a recording.
//
// BeatTracker wraps aubio's tempo tracker: samples at the rate given go in
// block after block, the beats it reports are kept (a few numbers per second, nothing
// else). beatGrid() then makes of them an even grid over the whole
// recording: the beat period is the median distance of the beats found,
// gaps where the tracker lost the beat are filled at that period, and the
// grid is carried back to the start and on to the end of the recording.

#include "listening.h"

#include <memory>
#include <vector>

struct BeatSizes {
    int window = 512; // samples aubio's onset detection looks at
    int hop = 128;    // samples between its steps
};

class BeatTracker {
public:
    // rate in Hz. Throws AppError for sizes aubio cannot work with (a rate
    // under 1000 Hz, a window that is not a power of two from 64 to 8192
    // samples, a hop outside 1..window), and when aubio makes no tracker.
    explicit BeatTracker(int rate, BeatSizes sizes = {});
    ~BeatTracker();
    BeatTracker(const BeatTracker &) = delete;
    BeatTracker &operator=(const BeatTracker &) = delete;

    void process(const float *samples, int count);
    // Beat times found so far, seconds from the start.
    [[nodiscard]] const std::vector<double> &beats() const { return m_beats; }
    // How much louder each hop is than the one before (the positive part of
    // the change of its log energy), a value per hop.
    [[nodiscard]] const std::vector<float> &onsets() const { return m_onsets; }
    // Seconds between two onsets.
    [[nodiscard]] double hopSeconds() const { return static_cast<double>(m_hop) / m_rate; }

private:
    int m_rate; // Hz
    int m_hop;  // samples
    struct Aubio; // aubio's tracker and its two vectors
    std::unique_ptr<Aubio> m_aubio;
    int m_filled = 0;
    long long m_consumed = 0;
    std::vector<double> m_beats;
    std::vector<float> m_onsets;
    float m_lastLevel = 0;
};

// The grid over 0 .. duration seconds from the beats found. An empty result
// (period 0) when fewer than four beats were found.
BeatGrid beatGrid(const std::vector<double> &found, double duration);

// A grid at twice the music's tempo (a slow song whose off-beat eighths the
// tracker took for beats) made even: when the grid's beats are faster than
// 133 a minute and every other beat is at most half as strong in the onsets
// (a value per hopSeconds) as the ones between, the weak ones go and the
// period doubles. A fast song has its kick or snare on every beat, a slow one
// tracked at twice its tempo only hi-hats and up-strums on every other.
BeatGrid halveDoubledTempo(const BeatGrid &grid, const std::vector<float> &onsets, double hopSeconds);
