/*
 * Snaps each press to its nearest beat, found by binary search over the rising beats, when it lies
 * within a third of the period; with a period of zero or less, or no beats, every press stays.
 */
#include "beatsnap.h"

#include <algorithm>
#include <cstdlib>

std::vector<long long> snapToBeats(const std::vector<long long> &presses, const std::vector<long long> &beats,
                                   long long period)
{
    std::vector<long long> out;
    out.reserve(presses.size());
    for (long long p : presses) {
        long long snapped = p;
        if (period > 0 && !beats.empty()) {
            const auto it = std::lower_bound(beats.begin(), beats.end(), p);
            long long best = it == beats.end() ? beats.back() : *it;
            // On a tie the earlier beat wins.
            if (it != beats.begin() && std::llabs(*(it - 1) - p) <= std::llabs(best - p))
                best = *(it - 1);
            // Within a third of a beat: 3·distance ≤ period.
            if (3 * std::llabs(best - p) <= period)
                snapped = best;
        }
        // A snap onto or before the last output is undone only when the press itself lies after
        // that output.
        if (!out.empty() && snapped <= out.back() && p > out.back())
            snapped = p;
        out.push_back(snapped);
    }
    return out;
}
