#pragma once

// The tuner's ear: the pitch of one plucked string, block after block.
//
// Every hop (10 ms) the tracker looks at the last frame of audio (some 85 ms,
// a power of two of samples) and makes a raw estimate in three steps:
//  1. the period from the normalised square difference function (NSDF) of the
//     frame: the first of its key maxima that reaches keyMaxRatio of the
//     highest, refined by a parabola. A fundamental weaker than its second
//     and third harmonics keeps its period there, so the low E stays E2.
//  2. the octave checked on the spectrum: partials halfway between the ones
//     found mean the period was half the true one; partials only at even
//     numbers mean it was twice.
//  3. the pitch refined on the strongest low partials: each partial's
//     frequency from the phase advance between two frames a quarter frame
//     apart (a phase vocoder), then a stiff string's law
//     f_n = n·F·sqrt(1 + B·n²) fitted to them; the reading is its first
//     partial, F·sqrt(1 + B).
// A frame is left without an estimate when it is quiet (levelFloor), a pluck
// still coming in (onsetRiseDb: the partials' phases are not yet those of
// steady tones), not
// periodic (clarityFloor) or its strongest partial stands too little over the
// spectrum's floor (partialSnrDb): silence, noise and a note died away.
//
// The raw estimates then pass a locker: the first reading comes after
// lockHops estimates that agree (within jumpCents), a jump to another pitch
// must hold for lockHops estimates before it is believed (a single wild frame
// is dropped), and the reading is the median of the last medianLength
// estimates of the note. After holdHops hops without an estimate the reading
// stops.
//
// Units: samples are floats at full scale ±1; frequencies in Hz; the reading
// refers to the audio up to the end of the hop that made it.

#include <complex>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "fft.h"

namespace tuner {

struct PitchParams {
    double minHz = 38.0;          // lowest pitch read (a bass's low E is 41.2 Hz)
    double maxHz = 1400.0;        // highest (F6)
    double frameSeconds = 0.085;  // analysis frame, rounded up to a power of two of samples
    double hopSeconds = 0.010;    // one estimate per hop
    double keyMaxRatio = 0.90;    // McLeod's k: the first key maximum this close to the highest
    double clarityFloor = 0.80;   // NSDF height a periodic frame reaches
    double levelFloor = 1e-4;     // RMS below which a frame is silence (−80 dBFS)
    double onsetRiseDb = 20.0;    // a span whose end is this much louder than its start is a pluck coming in
    double partialSnrDb = 20.0;   // the strongest partial over the spectrum's median
    double partialRangeDb = 45.0; // partials weaker than the strongest by more are left out
    int maxPartials = 10;         // partials the refinement looks at
    double maxPartialHz = 4000.0; // nor above this
    int medianLength = 7;         // estimates the reading is the median of
    int lockHops = 3;             // agreeing estimates before a reading
    int holdHops = 3;             // hops without an estimate before the reading stops
    double jumpCents = 40.0;      // further from the reading than this is another pitch
};

struct PitchReading {
    double time = 0;    // seconds of audio heard when it was made
    double hz = 0;      // 0: no pitch
    double clarity = 0; // NSDF height of the last estimate, 0..1
    [[nodiscard]] bool valid() const { return hz > 0; }
};

struct PitchEstimate {
    double hz = 0;
    double clarity = 0;
    double inharmonicity = 0; // B of the fitted law
    int partials = 0;         // partials the refinement used
};

class PitchTracker {
public:
    // sampleRate: 8000..384000 Hz; params.minHz < maxHz < rate/4. Anything
    // else throws std::invalid_argument.
    explicit PitchTracker(double sampleRate, const PitchParams &params = {});

    // Adds samples (non-finite ones count as 0, beyond ±1e6 as ±1e6). After every hop a reading is
    // appended to out.
    void push(std::span<const float> samples, std::vector<PitchReading> &out);

    // Forgets the audio heard and the note locked.
    void reset();

    [[nodiscard]] double sampleRate() const { return m_rate; }
    [[nodiscard]] std::size_t frameSize() const { return m_frame; }
    [[nodiscard]] std::size_t hopSize() const { return m_hop; }
    // Samples one estimate looks at: the frame and the phase vocoder's offset.
    [[nodiscard]] std::size_t span() const { return m_frame + m_offset; }
    [[nodiscard]] const PitchParams &params() const { return m_params; }

    // The raw estimate of the last span() samples of audio (fewer: zeros
    // before them), without the locker.
    std::optional<PitchEstimate> estimate(std::span<const float> audio);

private:
    std::optional<PitchEstimate> estimateFrame(); // on m_linear
    std::optional<double> periodFromNsdf(std::span<const double> frame, double &clarity);
    void spectra();
    std::optional<PitchEstimate> refine(double coarseHz);
    PitchReading lockReading(const std::optional<PitchEstimate> &e);

    struct Partial {
        int number = 0;
        double hz = 0;
        double magnitude = 0;
    };
    std::optional<Partial> findPartial(double hz, double halfWidthBins) const;

    double m_rate;
    PitchParams m_params;
    std::size_t m_frame = 0;
    std::size_t m_hop = 0;
    std::size_t m_offset = 0; // frames A and B of the phase vocoder are this far apart
    Fft m_fft;                // size m_frame
    Fft m_fft2;               // size 2·m_frame, for the autocorrelation

    std::vector<float> m_ring;
    std::size_t m_write = 0;
    std::size_t m_sinceHop = 0;
    long long m_heard = 0;

    // Work buffers, allocated once.
    std::vector<double> m_linear;
    std::vector<double> m_window;
    std::vector<double> m_centred;
    std::vector<double> m_nsdf;
    std::vector<std::complex<double>> m_work2;
    std::vector<std::complex<double>> m_specA;
    std::vector<std::complex<double>> m_specB;
    std::vector<double> m_mag;
    std::vector<double> m_sorted;
    std::vector<Partial> m_partials;

    // The locker.
    std::vector<double> m_recent;  // estimates of the locked note, oldest first
    std::vector<double> m_pending; // estimates of a pitch not yet believed
    int m_missing = 0;
    double m_lastClarity = 0;
};

// The median of values (sorted in place); 0 for none.
double medianOf(std::vector<double> &values);

} // namespace tuner
