/*
 * Scores the beat-long frames of a chromagram against chord templates and finds the most likely
 * chord for each frame. makeTemplate turns a root and its tones into a harmonic treble profile.
 * The constructor builds one template for each state except N, in state order. emissions fills a
 * frames × (templates + 1) table of log-likelihoods, and decode hands that table to viterbi with
 * stayOrChange transitions. loudLevel gives the loud reference that emissions needs for its silent
 * and quiet thresholds. bestBars tries each bar length and phase, scores it with the caller's
 * decode over barLineCost, and keeps the best.
 */
#include "chordmodel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A chord in a silent frame: possible (the fitting may need it), never likely.
constexpr float SilentChord = -50.0f;

float cosine(const std::array<float, 12> &a, const std::array<float, 12> &b)
{
    float dot = 0;
    float na = 0;
    float nb = 0;
    for (size_t i = 0; i < 12; ++i) {
        dot += a[i] * b[i];
        na += a[i] * a[i];
        nb += b[i] * b[i];
    }
    // When either vector is all zeros the result is 0, not a division by zero, so an empty chroma
    // fits nothing.
    return na > 0 && nb > 0 ? dot / std::sqrt(na * nb) : 0.0f;
}

} // namespace

ChordTemplate makeTemplate(int root, ToneMask tones, float harmonicDecay)
{
    ChordTemplate t;
    t.root = guitar::pitchClassOf(root);
    t.tones = tones;
    // The third is minor (3) only when 3 is present and 4 is absent; every other case, including a
    // chord with neither tone, gets 4.
    t.third = (tones & toneBit(3)) && !(tones & toneBit(4)) ? 3 : 4;
    if (tones & toneBit(11))
        t.seventh = 11;
    else if (tones & toneBit(10))
        t.seventh = 10;
    // The first six harmonics of a tone: octaves, the fifth (3, 6) and the major third (5).
    static constexpr int harmonicPc[6] = {0, 0, 7, 0, 4, 7};
    // With a decay of 0.65, the root tone C of a C major chord puts 1 + 0.65 + 0.27 ≈ 1.92 on C,
    // 0.42 + 0.12 ≈ 0.54 on G and 0.18 on E before the profile is scaled to unit length.
    for (int i = 0; i < 12; ++i) {
        if (!(tones & toneBit(i)))
            continue;
        float amp = 1.0f;
        for (int h = 0; h < 6; ++h) {
            t.treble[static_cast<size_t>((t.root + i + harmonicPc[h]) % 12)] += amp;
            amp *= harmonicDecay;
        }
    }
    float norm = 0;
    for (float v : t.treble)
        norm += v * v;
    norm = std::sqrt(norm);
    if (norm > 0)
        for (float &v : t.treble)
            v /= norm;
    return t;
}

ChordModel::ChordModel(ChordModelParams params) : m_params(params)
{
    // Template s belongs to state s. N is left out: its column is computed separately in
    // emissions.
    for (int s = 0; s < states() - 1; ++s) {
        const ChordLabel l = label(s);
        m_templates.push_back(makeTemplate(l.root, labelTones(l), params.harmonicDecay));
    }
}

int ChordModel::states()
{
    return 12 * static_cast<int>(chordKinds().size()) + 1;
}

ChordLabel ChordModel::label(int state)
{
    if (state < 0 || state >= noChord())
        return {};
    const int kinds = static_cast<int>(chordKinds().size());
    // With five kinds, state 7 gives root 7 / 5 = 1 and kind 7 % 5 = 2, which is "7".
    return {state / kinds, chordKinds()[static_cast<size_t>(state % kinds)].type};
}

float ChordModel::loudLevel(const std::vector<ChromaFrame> &frames)
{
    if (frames.empty())
        return 0;
    std::vector<float> e;
    e.reserve(frames.size());
    for (const ChromaFrame &f : frames)
        e.push_back(f.energy);
    // With 20 frames, k is 18, the 19th-smallest energy. The energies are copied first, so frames
    // is left unchanged.
    const size_t k = std::min(e.size() - 1, e.size() * 9 / 10);
    std::nth_element(e.begin(), e.begin() + static_cast<long>(k), e.end());
    return e[k];
}

float ChordModel::seventhShare(const ChordTemplate &t) const
{
    if (t.seventh == 11)
        return m_params.majorSeventhShare;
    // Any template that is not minor and has a minor seventh falls back to dominantShare.
    const bool minor = (t.tones & toneBit(3)) && !(t.tones & toneBit(4));
    return minor ? m_params.minorSeventhShare : m_params.dominantShare;
}

std::vector<float> ChordModel::emissions(const std::vector<ChromaFrame> &frames, float loud,
                                         const std::vector<ChordTemplate> &templates) const
{
    const size_t cols = templates.size() + 1;
    std::vector<float> out(frames.size() * cols);
    std::array<float, 12> flat;
    flat.fill(1.0f);
    for (size_t i = 0; i < frames.size(); ++i) {
        const ChromaFrame &f = frames[i];
        float *row = out.data() + i * cols;
        // The threshold is the larger of SilenceFloor and silentShare of loud, so the absolute
        // floor still applies in a quiet recording. A silent frame gives every chord −50 and N 0.
        const bool silent = f.energy < std::max(SilenceFloor, m_params.silentShare * loud);
        float bassSum = 0;
        for (float v : f.bass)
            bassSum += v;
        float trebleNorm = 0;
        for (float v : f.treble)
            trebleNorm += v * v;
        trebleNorm = std::sqrt(trebleNorm);
        for (size_t c = 0; c < templates.size(); ++c) {
            const ChordTemplate &t = templates[c];
            if (silent) {
                row[c] = SilentChord;
                continue;
            }
            float score = m_params.kappaTreble * cosine(f.treble, t.treble);
            // The bass term is skipped when the bass chroma sums to zero, which avoids dividing by
            // zero.
            if (bassSum > 0)
                score += m_params.kappaBass
                         * (f.bass[static_cast<size_t>(t.root)] + m_params.bassFifth * f.bass[static_cast<size_t>((t.root + 7) % 12)]
                            + m_params.bassThird * f.bass[static_cast<size_t>((t.root + t.third) % 12)])
                         / bassSum;
            if (t.seventh > 0 && trebleNorm > 0) {
                const float share = f.treble[static_cast<size_t>((t.root + t.seventh) % 12)] / trebleNorm;
                // The cap limits the reward only from above: a seventh share of 0.3 on a dominant
                // gives min(0.22, 0.2) × 4 = +0.8, and a share of 0 gives −0.32.
                score += m_params.seventhWeight * std::min(share - seventhShare(t), m_params.seventhCap);
            }
            row[c] = score;
        }
        // A quiet frame leans to no chord: by kappaTreble at silence, by nothing from quietShare of the loud level up.
        const float quiet = loud > 0 ? std::clamp(1.0f - f.energy / (m_params.quietShare * loud), 0.0f, 1.0f) : 0.0f;
        row[cols - 1] = silent ? 0.0f
                               : m_params.kappaTreble * (cosine(f.treble, flat) + m_params.noChordBias + quiet);
    }
    return out;
}

std::vector<float> ChordModel::emissions(const std::vector<ChromaFrame> &frames, float loud) const
{
    return emissions(frames, loud, m_templates);
}

std::vector<int> ChordModel::decode(const std::vector<ChromaFrame> &frames, float loud) const
{
    // The transitions are sized by states(), which matches the states() − 1 templates plus N that
    // the stored-template emissions produce.
    return viterbi(emissions(frames, loud), stayOrChange(states(), m_params.stay));
}

BarGuess bestBars(size_t frames, const std::vector<int> &lengths, float cost,
                  const std::function<float(const std::vector<float> &)> &decode)
{
    BarGuess best;
    float bestScore = -std::numeric_limits<float>::infinity();
    for (int length : lengths) {
        // A length under 2 tries no phases. If no score beats −infinity, best stays {0, 0}. A tie
        // keeps the guess tried first.
        for (int phase = 0; length >= 2 && phase < length; ++phase) {
            const float score = decode(barLineCost(frames, length, phase, cost));
            if (score > bestScore) {
                bestScore = score;
                best = {length, phase};
            }
        }
    }
    return best;
}
