/*
 * Builds the transition tables the listening decodes with and runs a Viterbi decoder over them.
 * stayOrChange and leftToRight each build a Transitions; leftToRightEmissions reshapes fitting
 * emissions to match leftToRight's states; withChangeCost, fed by barLineCost, adds a per-frame
 * change cost. viterbi then reads a frames × states emission table with any of these and traces
 * back the best path.
 */
#include "viterbi.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Log of a zero probability: marks unreachable starts and ends, and a jump that is absent.
constexpr float Impossible = -std::numeric_limits<float>::infinity();

} // namespace

Transitions stayOrChange(int states, double stay)
{
    // Kept off 0 and 1, where a logarithm has no finite value.
    constexpr double Edge = 1e-9;
    const double p = std::clamp(stay, Edge, 1.0 - Edge);
    const auto logStay = static_cast<float>(std::log(p));
    // With 4 states and stay 0.7, each of the 3 other states gets log(0.1); max(1, …) keeps a
    // single state from dividing by zero.
    const auto logMove = static_cast<float>(std::log((1.0 - p) / std::max(1, states - 1)));
    Transitions t;
    t.states = std::max(0, states);
    t.into.resize(static_cast<size_t>(t.states));
    for (int s = 0; s < t.states; ++s)
        t.into[static_cast<size_t>(s)].push_back({s, logStay});
    // A single state has nowhere to jump, so jump stays at −infinity and viterbi skips the jump
    // step.
    if (t.states > 1)
        t.jump = logMove;
    return t;
}

Transitions leftToRight(int count)
{
    Transitions t;
    if (count < 1)
        return t;
    // For count 2 this gives states 0..3: state 0 and state 3 are "before" and "after", and states
    // 1 and 2 are the chords.
    t.states = count + 2;
    t.into.resize(static_cast<size_t>(t.states));
    for (int s = 0; s < t.states; ++s) {
        t.into[static_cast<size_t>(s)].push_back({s, 0.0f});
        if (s > 0)
            t.into[static_cast<size_t>(s)].push_back({s - 1, 0.0f});
    }
    t.start.assign(static_cast<size_t>(t.states), Impossible);
    // Starting in 1 lets a path skip the leading "no chord"; the ends at count and count + 1
    // likewise let it skip the trailing one.
    t.start[0] = t.start[1] = 0.0f;
    t.end.assign(static_cast<size_t>(t.states), Impossible);
    t.end[static_cast<size_t>(count)] = t.end[static_cast<size_t>(count + 1)] = 0.0f;
    return t;
}

std::vector<float> leftToRightEmissions(const std::vector<float> &emissions, int count)
{
    if (count < 1)
        return {};
    const auto K = static_cast<size_t>(count);
    const size_t cols = K + 1;
    // Only whole rows count as frames; a partial last row is ignored.
    const size_t T = emissions.size() / cols;
    std::vector<float> out;
    out.reserve(T * (K + 2));
    for (size_t t = 0; t < T; ++t) {
        const float *row = emissions.data() + t * cols;
        // For count 2, a row [a, b, n] becomes [n, a, b, n]: the "no chord" column is copied to
        // both ends.
        out.push_back(row[K]);
        out.insert(out.end(), row, row + K);
        out.push_back(row[K]);
    }
    return out;
}

Transitions withChangeCost(Transitions transitions, std::vector<float> changeCost)
{
    transitions.changeCost = std::move(changeCost);
    return transitions;
}

std::vector<float> barLineCost(size_t frames, int length, int phase, float cost)
{
    if (length < 2)
        return {};
    std::vector<float> out(frames, -cost);
    // With 9 frames, length 4 and phase 1, frames 1 and 5 cost 0 and the rest −cost; a phase at or
    // past frames leaves every frame at −cost.
    for (size_t t = static_cast<size_t>(phase); t < frames; t += static_cast<size_t>(length))
        out[t] = 0.0f;
    return out;
}

std::vector<int> viterbi(const std::vector<float> &emissions, const Transitions &transitions, float *bestScore)
{
    const auto S = static_cast<size_t>(transitions.states);
    const size_t T = S > 0 ? emissions.size() / S : 0;
    if (T == 0)
        return {};
    std::vector<float> score(S);
    for (size_t s = 0; s < S; ++s)
        score[s] = (transitions.start.empty() ? 0.0f : transitions.start[s]) + emissions[s];
    std::vector<float> next(S);
    std::vector<int> back(T * S, 0);
    const bool jumps = transitions.jump > Impossible;
    for (size_t t = 1; t < T; ++t) {
        const float cost = t < transitions.changeCost.size() ? transitions.changeCost[t] : 0.0f;
        // For jumps: the best state and the best of the rest, the lowest of equals.
        size_t top = 0;
        // Because the jump weight is the same from every state, the best jump into s comes from
        // top, or from second when s is top. This keeps each frame linear in the number of states.
        size_t second = S;
        if (jumps) {
            for (size_t s = 1; s < S; ++s)
                if (score[s] > score[top])
                    top = s;
            for (size_t s = 0; s < S; ++s)
                if (s != top && (second == S || score[s] > score[second]))
                    second = s;
        }
        for (size_t s = 0; s < S; ++s) {
            float v = Impossible;
            int from = static_cast<int>(s);
            bool first = true;
            for (const Transitions::Arc &arc : transitions.into[s]) {
                float candidate = score[static_cast<size_t>(arc.from)] + arc.logP;
                if (arc.from != static_cast<int>(s))
                    candidate += cost;
                // The first arc is always taken, even at −infinity, so every state gets a back
                // pointer; later arcs replace it only when strictly better.
                if (first || candidate > v) {
                    v = candidate;
                    from = arc.from;
                    first = false;
                }
            }
            if (jumps) {
                const size_t other = s != top ? top : second;
                if (other < S) {
                    const float candidate = score[other] + transitions.jump + cost;
                    if (first || candidate > v) {
                        v = candidate;
                        from = static_cast<int>(other);
                        first = false;
                    }
                }
            }
            next[s] = v + emissions[t * S + s];
            back[t * S + s] = from;
        }
        std::swap(score, next);
    }
    size_t best = 0;
    float bestTotal = Impossible;
    for (size_t s = 0; s < S; ++s) {
        const float total = score[s] + (transitions.end.empty() ? 0.0f : transitions.end[s]);
        if (total > bestTotal) {
            bestTotal = total;
            best = s;
        }
    }
    // When no end state is reachable, the result is empty. For example, leftToRight(3) needs at
    // least 3 frames to reach state 3.
    if (bestTotal == Impossible)
        return {};
    // The stored score leaves out the end weight.
    if (bestScore)
        *bestScore = score[best];
    std::vector<int> path(T);
    auto s = static_cast<int>(best);
    // Walks back from the best last state, so each back pointer gives the state of the frame
    // before.
    for (size_t t = T; t-- > 0;) {
        path[t] = s;
        s = back[t * S + static_cast<size_t>(s)];
    }
    return path;
}
