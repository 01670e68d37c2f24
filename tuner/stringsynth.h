#pragma once

// Plucked strings made from numbers: the notes the tuner is tried on (tests,
// the benchmark) and a reference a test can feed a microphone with.
//
// pluckedString() adds the partials of a stiff string: partial n sounds at
// n·f1·sqrt((1 + B·n²) / (1 + B)), so the first partial is exactly f1; its
// level follows the pluck position (|sin(nπβ)| / n), the fundamental may be
// made weaker (a wound string), and partial n dies away 1 + upperDecay·(n − 1)
// times as fast as the first; the whole note starts glideCents sharp and
// settles (a hard pluck stretches the string). karplusStrong() is the classic delay line with
// an averaging filter and an all-pass that tunes it to the exact frequency.
// Both start with leadSeconds of silence and add white room noise at noiseDb
// below the note's loudest RMS; the peak is scaled to 0.5.

#include <vector>

namespace tuner {

struct PluckSpec {
    double hz = 110.0;             // the first partial's frequency
    double seconds = 3.0;          // the note's length (after the lead)
    double leadSeconds = 0.2;      // silence (and noise) before the pluck
    double inharmonicity = 1e-4;   // B
    double pluckPosition = 0.18;   // β, from the bridge, 0..0.5
    double fundamentalDb = 0.0;    // the first partial's level over the law (−15: a weak fundamental)
    double decaySeconds = 1.2;     // the first partial's time constant
    double upperDecay = 0.25;      // how much faster each higher partial dies
    double noiseDb = -60.0;        // room noise below the note's loudest RMS; ≤ −200: none
    double glideCents = 6.0;       // the pitch is this much sharp at the pluck (the string's
    double glideSeconds = 0.08;    // tension), settling with this time constant
    int harmonicStep = 1;          // 2: a harmonic at the 12th fret (odd partials damped 40 dB)
    int partials = 40;
    unsigned seed = 1;
};

std::vector<float> pluckedString(const PluckSpec &spec, double sampleRate);

std::vector<float> karplusStrong(double hz, double seconds, double sampleRate, double leadSeconds = 0.2,
                                 double noiseDb = -60.0, unsigned seed = 1);

// White noise of the given RMS, and silence: what the tuner must not read.
std::vector<float> whiteNoise(double seconds, double sampleRate, double rms, unsigned seed = 7);

// The frequency a pluck's lowest sounding partial has (f1, or the second
// partial's for a 12th-fret harmonic).
double soundingHz(const PluckSpec &spec);

} // namespace tuner
