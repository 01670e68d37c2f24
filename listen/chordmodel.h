#pragma once

// The chord model: which chord sounds in each beat-long frame of a chromagram.
//
// States are the twelve roots × five qualities (maj, min, 7, maj7, m7) and
// "no chord" (N), States in all; state root·5 + quality, N last.
//
// A chord's treble template is the sum, over its tones, of a tone's first six
// harmonics (each harmonicDecay of the one before) folded into pitch classes (the fifth and the major third that any
// note's overtones bring), scaled to unit length. A frame's fit to a chord is
// kappaTreble × the cosine of its treble chroma with the template, plus
// kappaBass × the share of the bass chroma on the chord's root (and bassFifth,
// bassThird of the shares on its fifth and third: a bass that walks between
// root and fifth, or an inversion, still speaks for the chord). No chord fits
// by the cosine with a flat chroma, plus noChordBias; a frame whose energy is
// below silentShare of the recording's loud level fits no chord only, and one
// below quietShare of it leans to no chord the more, the quieter it is.
// A seventh chord must also show its seventh: the overtones of its triad
// already bring some of it (the fifth's third harmonic is the major seventh,
// the minor third's is the minor seventh), so the share of the seventh's pitch
// class in the unit-length treble chroma, less what a triad of that kind
// shows of it (dominantShare, majorSeventhShare, minorSeventhShare), counts
// seventhWeight times, at most seventhCap of it. The defaults were chosen on
// the renders of tools/make_test_songs.py and checked on made-up songs never
// tuned on.
//
// Decoding is Viterbi over the frames: a chord stays from one beat to the next
// with probability stay, and changes to any other state with the rest. The
// fitting of a given chord order is a left-to-right chain instead: a "no
// chord" state, then the chords in their order, then "no chord" again; each
// chord takes at least one frame, and since the number of changes is fixed,
// the durations are free. Both take bar lines: a change between them costs
// offBarCost, so that a passing note on a bar's last beat does not move the
// change onto it; the bars (three or four beats, and where they begin) are
// those under which the recording's best path does best.

#include "chordsymbol.h"
#include "chroma.h"

#include <QString>

#include <array>
#include <functional>
#include <vector>

enum class ChordQuality { Major = 0, Minor, Dominant7, Major7, Minor7 };

struct ChordLabel {
    int root = -1; // pitch class 0..11; −1 is no chord
    ChordQuality quality = ChordQuality::Major;

    [[nodiscard]] bool isNoChord() const { return root < 0; }
    // The tones above the root.
    [[nodiscard]] ToneMask tones() const;
    friend bool operator==(const ChordLabel &, const ChordLabel &) = default;
};

// The chord in MIREX's syntax: "C:maj", "C#:min7", "N".
QString mirexLabel(const ChordLabel &label);
// The tone mask of a quality.
ToneMask qualityTones(ChordQuality quality);

struct ChordTemplate {
    int root = 0;
    ToneMask tones = 0;
    int seventh = -1; // the seventh above the root (10 or 11), −1 without one
    int third = 4;    // the third above the root (3 or 4)
    std::array<float, 12> treble{};
};
ChordTemplate makeTemplate(int root, ToneMask tones, float harmonicDecay = 0.65f);

struct ChordModelParams {
    float kappaTreble = 12.0f;
    float kappaBass = 4.0f;
    float bassFifth = 0.5f;
    float bassThird = 0.3f;
    float noChordBias = -0.1f;
    float seventhWeight = 4.0f;
    float seventhCap = 0.2f;
    float dominantShare = 0.08f;
    float majorSeventhShare = 0.22f;
    float minorSeventhShare = 0.2f;
    // A change off the bar lines costs offBarCost.
    float offBarCost = 2.0f;
    float silentShare = 0.04f;
    float stay = 0.9f;
    float quietShare = 0.7f;
    float harmonicDecay = 0.65f;
};

class ChordModel {
public:
    static constexpr int Qualities = 5;
    static constexpr int States = 12 * Qualities + 1;
    static constexpr int NoChord = States - 1;

    explicit ChordModel(ChordModelParams params = {});

    [[nodiscard]] static ChordLabel label(int state);
    [[nodiscard]] const ChordModelParams &params() const { return m_params; }

    // The loud level of a recording: the 90th percentile of its frame energies.
    [[nodiscard]] static float loudLevel(const std::vector<ChromaFrame> &frames);

    // Log-likelihoods, frames × States, row by row.
    [[nodiscard]] std::vector<float> emissions(const std::vector<ChromaFrame> &frames, float loud) const;
    // Log-likelihoods, frames × (templates + 1): the given chords, then N.
    [[nodiscard]] std::vector<float> emissions(const std::vector<ChromaFrame> &frames, float loud,
                                               const std::vector<ChordTemplate> &templates) const;

    // The state of each frame.
    [[nodiscard]] std::vector<int> decode(const std::vector<ChromaFrame> &frames, float loud) const;

private:
    // What a triad of the template's kind shows of its seventh.
    [[nodiscard]] float seventhShare(const ChordTemplate &t) const;

    ChordModelParams m_params;
    std::vector<ChordTemplate> m_templates; // States − 1 of them
};

// Viterbi with a self-transition probability stay and every change equally
// likely; start in any state. emissions: frames × states log-likelihoods.
// changeCost, when given (a value per frame), is added to the log-likelihood
// of a change into that frame.
std::vector<int> viterbi(const std::vector<float> &emissions, int states, double stay,
                         const std::vector<float> &changeCost = {}, float *bestScore = nullptr);

// Viterbi through the chords 0..count−1 in order, each at least one frame.
// emissions: frames × (count + 1) log-likelihoods, column count being N. Before
// the first chord and after the last the path may stay in N; result: the
// chord of each frame, −1 for N. Empty when there are fewer frames than chords.
std::vector<int> viterbiInOrder(const std::vector<float> &emissions, int count,
                                const std::vector<float> &changeCost = {}, float *bestScore = nullptr);

// Bar lines: chords mostly change on the first beat of a bar. A change cost
// per frame: 0 on every length-th frame from phase on, −cost elsewhere (none
// for a length under 2).
std::vector<float> offBarCost(size_t frames, int length, int phase, float cost);

struct BarGuess {
    int length = 0; // frames a bar; 0 when no bars let the music through
    int phase = 0;  // the first bar line
};
// Of the bar lengths given (in frames) and every phase, the bars under which
// decode (the best path's log-likelihood with those change costs) does best.
BarGuess bestBars(size_t frames, const std::vector<int> &lengths, float cost,
                  const std::function<float(const std::vector<float> &)> &decode);
