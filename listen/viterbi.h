#pragma once

// The most likely path through a hidden Markov model, and the transition
// structures the listening builds for it.
//
// The decoder knows nothing of chords: states are numbers, emissions are
// log-likelihoods (frames × states, row by row), and what may follow what is a
// Transitions. Each kind of chain is built apart: every state may stay or
// change to any other (recognising), a left-to-right chain (fitting a given
// order), and bar lines that make a change between them cost more.
//
// Ties are broken the same way everywhere: a state keeps coming from itself
// unless another one is strictly better, the predecessors are tried in the
// order of their arcs (a jump after them, from the lowest of the equally good
// other states), and of equally good last states the lowest is taken.

#include <cstddef>
#include <limits>
#include <vector>

struct Transitions {
    struct Arc {
        int from = 0;
        float logP = 0; // natural log of the probability of this step
    };
    int states = 0;
    // into[s]: the arcs into state s, its own first where it may stay.
    std::vector<std::vector<Arc>> into;
    // Log-probability of a jump into a state from any other one, besides
    // its arcs (−infinity: none). A loop that may change to anything is its
    // own arc and this, and costs a frame the states times 2, not squared.
    float jump = -std::numeric_limits<float>::infinity();
    // Log-probability of starting in each state; empty: any, equally (0).
    std::vector<float> start;
    // Log-weight of ending in each state; empty: any (0).
    std::vector<float> end;
    // A value per frame (log), added to every step from another state into
    // that frame; empty or shorter: nothing.
    std::vector<float> changeCost;
};

// Every state stays with probability stay or changes to any other with the
// rest, shared evenly; starts and ends anywhere.
Transitions stayOrChange(int states, double stay);

// A chain of count + 2 states: 0 before, 1..count in their order, count + 1
// after. Each state stays or steps to the next, both free; the path starts in
// 0 or 1 and ends in count or count + 1, so every state between is visited.
Transitions leftToRight(int count);

// The emissions of leftToRight(count)'s states from frames × (count + 1)
// columns, column count being "no chord": state 0 and count + 1 emit it, the
// states between their chord's column.
std::vector<float> leftToRightEmissions(const std::vector<float> &emissions, int count);

// The same transitions with a change cost per frame (barLineCost).
Transitions withChangeCost(Transitions transitions, std::vector<float> changeCost);

// Bar lines: chords mostly change on the first beat of a bar. A change cost
// per frame: 0 on every length-th frame from phase on, −cost elsewhere (none
// for a length under 2).
std::vector<float> barLineCost(std::size_t frames, int length, int phase, float cost);

// The most likely state of each frame. Empty when no path fits the
// transitions (fewer frames than a chain needs). bestScore, when given, gets
// the log-likelihood of the path.
std::vector<int> viterbi(const std::vector<float> &emissions, const Transitions &transitions,
                         float *bestScore = nullptr);
