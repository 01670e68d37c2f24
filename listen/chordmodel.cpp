#include "chordmodel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr float Never = -1e30f;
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
    return na > 0 && nb > 0 ? dot / std::sqrt(na * nb) : 0.0f;
}

} // namespace

ToneMask qualityTones(ChordQuality quality)
{
    switch (quality) {
    case ChordQuality::Major:
        return toneBit(0) | toneBit(4) | toneBit(7);
    case ChordQuality::Minor:
        return toneBit(0) | toneBit(3) | toneBit(7);
    case ChordQuality::Dominant7:
        return toneBit(0) | toneBit(4) | toneBit(7) | toneBit(10);
    case ChordQuality::Major7:
        return toneBit(0) | toneBit(4) | toneBit(7) | toneBit(11);
    case ChordQuality::Minor7:
        return toneBit(0) | toneBit(3) | toneBit(7) | toneBit(10);
    }
    return 0;
}

ToneMask ChordLabel::tones() const
{
    return isNoChord() ? 0 : qualityTones(quality);
}

QString mirexLabel(const ChordLabel &label)
{
    if (label.isNoChord())
        return QStringLiteral("N");
    static const char *const kinds[] = {"maj", "min", "7", "maj7", "min7"};
    return QStringLiteral("%1:%2").arg(QLatin1StringView(QByteArrayView(guitar::soundingName(label.root))),
                                       QLatin1String(kinds[static_cast<int>(label.quality)]));
}

ChordTemplate makeTemplate(int root, ToneMask tones, float harmonicDecay)
{
    ChordTemplate t;
    t.root = guitar::pitchClassOf(root);
    t.tones = tones;
    t.third = (tones & toneBit(3)) && !(tones & toneBit(4)) ? 3 : 4;
    if (tones & toneBit(11))
        t.seventh = 11;
    else if (tones & toneBit(10))
        t.seventh = 10;
    // The first six harmonics of a tone: octaves, the fifth (3, 6) and the major third (5).
    static constexpr int harmonicPc[6] = {0, 0, 7, 0, 4, 7};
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
    for (int s = 0; s < States - 1; ++s) {
        const ChordLabel l = label(s);
        m_templates.push_back(makeTemplate(l.root, l.tones(), params.harmonicDecay));
    }
}

ChordLabel ChordModel::label(int state)
{
    if (state < 0 || state >= NoChord)
        return {};
    return {state / Qualities, static_cast<ChordQuality>(state % Qualities)};
}

float ChordModel::loudLevel(const std::vector<ChromaFrame> &frames)
{
    if (frames.empty())
        return 0;
    std::vector<float> e;
    e.reserve(frames.size());
    for (const ChromaFrame &f : frames)
        e.push_back(f.energy);
    const size_t k = std::min(e.size() - 1, e.size() * 9 / 10);
    std::nth_element(e.begin(), e.begin() + static_cast<long>(k), e.end());
    return e[k];
}

float ChordModel::seventhShare(const ChordTemplate &t) const
{
    if (t.seventh == 11)
        return m_params.majorSeventhShare;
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
    // Below this level a frame is taken for silence, whatever the recording.
    constexpr float AbsoluteFloor = 0.02f;
    for (size_t i = 0; i < frames.size(); ++i) {
        const ChromaFrame &f = frames[i];
        float *row = out.data() + i * cols;
        const bool silent = f.energy < std::max(AbsoluteFloor, m_params.silentShare * loud);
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
            if (bassSum > 0)
                score += m_params.kappaBass
                         * (f.bass[static_cast<size_t>(t.root)] + m_params.bassFifth * f.bass[static_cast<size_t>((t.root + 7) % 12)]
                            + m_params.bassThird * f.bass[static_cast<size_t>((t.root + t.third) % 12)])
                         / bassSum;
            if (t.seventh > 0 && trebleNorm > 0) {
                const float share = f.treble[static_cast<size_t>((t.root + t.seventh) % 12)] / trebleNorm;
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
    return viterbi(emissions(frames, loud), States, m_params.stay);
}

std::vector<int> viterbi(const std::vector<float> &emissions, int states, double stay,
                         const std::vector<float> &changeCost, float *bestScore)
{
    const size_t S = static_cast<size_t>(states);
    const size_t T = S > 0 ? emissions.size() / S : 0;
    std::vector<int> path(T, 0);
    if (T == 0)
        return path;
    const auto logStay = static_cast<float>(std::log(std::clamp(stay, 1e-9, 1.0 - 1e-9)));
    const auto logMove = static_cast<float>(std::log((1.0 - std::clamp(stay, 1e-9, 1.0 - 1e-9)) / std::max<size_t>(1, S - 1)));
    std::vector<float> score(emissions.begin(), emissions.begin() + static_cast<long>(S));
    std::vector<float> next(S);
    std::vector<int> back(T * S, 0);
    for (size_t t = 1; t < T; ++t) {
        const size_t best = static_cast<size_t>(std::max_element(score.begin(), score.end()) - score.begin());
        const float cost = t < changeCost.size() ? changeCost[t] : 0.0f;
        for (size_t s = 0; s < S; ++s) {
            const float keep = score[s] + logStay;
            const float move = score[best] + logMove + cost;
            int from = static_cast<int>(s);
            float v = keep;
            if (best != s && move > keep) {
                v = move;
                from = static_cast<int>(best);
            }
            next[s] = v + emissions[t * S + s];
            back[t * S + s] = from;
        }
        std::swap(score, next);
    }
    int s = static_cast<int>(std::max_element(score.begin(), score.end()) - score.begin());
    if (bestScore)
        *bestScore = score[static_cast<size_t>(s)];
    for (size_t t = T; t-- > 0;) {
        path[t] = s;
        s = back[t * S + static_cast<size_t>(s)];
    }
    return path;
}

std::vector<int> viterbiInOrder(const std::vector<float> &emissions, int count, const std::vector<float> &changeCost,
                                float *bestScore)
{
    // Chain states: 0 = N before, 1..count = the chords, count+1 = N after.
    const size_t K = static_cast<size_t>(count);
    const size_t cols = K + 1;
    const size_t T = emissions.size() / cols;
    if (count < 1 || T < K)
        return {};
    const size_t S = K + 2;
    auto emitted = [&](size_t t, size_t s) {
        const size_t c = (s == 0 || s == K + 1) ? K : s - 1;
        return emissions[t * cols + c];
    };
    std::vector<float> score(S, Never);
    score[0] = emitted(0, 0);
    score[1] = emitted(0, 1);
    std::vector<float> next(S);
    std::vector<unsigned char> moved(T * S, 0); // 1: came from the state before
    for (size_t t = 1; t < T; ++t) {
        const float cost = t < changeCost.size() ? changeCost[t] : 0.0f;
        for (size_t s = 0; s < S; ++s) {
            float v = score[s];
            unsigned char m = 0;
            if (s > 0 && score[s - 1] > Never && score[s - 1] + cost > v) {
                v = score[s - 1] + cost;
                m = 1;
            }
            next[s] = v <= Never ? Never : v + emitted(t, s);
            moved[t * S + s] = m;
        }
        std::swap(score, next);
    }
    size_t s = score[K + 1] > score[K] ? K + 1 : K;
    if (score[s] <= Never)
        return {};
    if (bestScore)
        *bestScore = score[s];
    std::vector<int> path(T);
    for (size_t t = T; t-- > 0;) {
        path[t] = (s == 0 || s == K + 1) ? -1 : static_cast<int>(s - 1);
        if (t > 0 && moved[t * S + s])
            --s;
    }
    return path;
}

std::vector<float> offBarCost(size_t frames, int length, int phase, float cost)
{
    if (length < 2)
        return {};
    std::vector<float> out(frames, -cost);
    for (size_t t = static_cast<size_t>(phase); t < frames; t += static_cast<size_t>(length))
        out[t] = 0.0f;
    return out;
}

BarGuess bestBars(size_t frames, const std::vector<int> &lengths, float cost,
                  const std::function<float(const std::vector<float> &)> &decode)
{
    BarGuess best;
    float bestScore = -std::numeric_limits<float>::infinity();
    for (int length : lengths) {
        for (int phase = 0; length >= 2 && phase < length; ++phase) {
            const float score = decode(offBarCost(frames, length, phase, cost));
            if (score > bestScore) {
                bestScore = score;
                best = {length, phase};
            }
        }
    }
    return best;
}
