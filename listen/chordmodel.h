#pragma once

// The chord model: which chord sounds in each beat-long frame of a chromagram.
//
// States are the twelve roots × the recogniser's chord kinds (chordkinds.h:
// maj, min, 7, maj7, min7) and "no chord" (N), states() in all; state
// root·kinds + kind, N last.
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
// Decoding is viterbi.h's: a chord stays from one beat to the next with
// probability stay and changes to any other state with the rest
// (stayOrChange). The fitting of a given chord order is a left-to-right chain
// instead (leftToRight): a "no chord" state, then the chords in their order,
// then "no chord" again; each chord takes at least one frame, and since the
// number of changes is fixed, the durations are free. Both take bar lines
// (barLineCost): a change between them costs offBarCost, so that a passing
// note on a bar's last beat does not move the change onto it; the bars (three
// or four beats, and where they begin) are those under which the recording's
// best path does best.

#include "chordkinds.h"
#include "chordsymbol.h"
#include "chroma.h"
#include "viterbi.h"

#include <QString>

#include <array>
#include <functional>
#include <vector>

struct ChordTemplate {
    int root = 0;
    ToneMask tones = 0;
    int seventh = -1; // the seventh above the root (10 or 11), −1 without one
    int third = 4;    // the third above the root (3 or 4)
    std::array<float, 12> treble{};
};
ChordTemplate makeTemplate(int root, ToneMask tones, float harmonicDecay = 0.65f);

// Weights are log-likelihoods (natural log); shares are parts of 1.
struct ChordModelParams {
    float kappaTreble = 12.0f;       // log-likelihood for a treble cosine of 1
    float kappaBass = 4.0f;          // log-likelihood for all of the bass on the root
    float bassFifth = 0.5f;          // weight of the bass on the fifth, against the root's 1
    float bassThird = 0.3f;          // weight of the bass on the third, against the root's 1
    float noChordBias = -0.1f;       // added to N's cosine, in cosine units
    float seventhWeight = 4.0f;      // log-likelihood per unit of the seventh's share
    float seventhCap = 0.2f;         // share of the seventh counted at most
    float dominantShare = 0.08f;     // share of a minor seventh a major triad shows
    float majorSeventhShare = 0.22f; // share of the major seventh a triad shows
    float minorSeventhShare = 0.2f;  // share of the minor seventh a minor triad shows
    float offBarCost = 2.0f;         // log-likelihood a change off the bar lines costs
    float silentShare = 0.04f;       // of the loud level: below it a frame is silent
    float stay = 0.9f;               // probability a chord stays from one frame to the next
    float quietShare = 0.7f;         // of the loud level: below it a frame leans to N
    float harmonicDecay = 0.65f;     // amplitude of each harmonic against the one before
};

// Below this mean magnitude of the log spectrum a frame is silence, whatever
// the recording (the chromagram's energy, a magnitude of the log spectrum).
inline constexpr float SilenceFloor = 0.02f;

class ChordModel {
public:
    explicit ChordModel(ChordModelParams params = {});

    // 12 roots × the kinds, and no chord.
    [[nodiscard]] static int states();
    [[nodiscard]] static int noChord() { return states() - 1; }
    [[nodiscard]] static ChordLabel label(int state);
    [[nodiscard]] const ChordModelParams &params() const { return m_params; }

    // The loud level of a recording: the 90th percentile of its frame energies.
    [[nodiscard]] static float loudLevel(const std::vector<ChromaFrame> &frames);

    // Log-likelihoods, frames × states(), row by row.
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
    std::vector<ChordTemplate> m_templates; // states() − 1 of them
};

struct BarGuess {
    int length = 0; // frames a bar; 0 when no bars let the music through
    int phase = 0;  // the first bar line
};
// Of the bar lengths given (in frames) and every phase, the bars under which
// decode (the best path's log-likelihood with those change costs) does best.
BarGuess bestBars(size_t frames, const std::vector<int> &lengths, float cost,
                  const std::function<float(const std::vector<float> &)> &decode);
