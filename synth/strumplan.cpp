#include "strumplan.h"

#include <algorithm>

namespace sound {

std::vector<StrumNote> planStrum(const chords::ShapeFrets &frets, int cap, StrumDirection direction, int stepMs)
{
    std::vector<StrumNote> notes;
    notes.reserve(6);
    int onset = 0;
    for (int i = 0; i < 6; ++i) {
        const int s = direction == StrumDirection::Down ? 6 - i : 1 + i;
        const std::optional<int> key = chords::soundingKey(frets, s, cap);
        if (!key)
            continue;
        StrumNote n;
        n.string = s;
        n.key = *key;
        n.onsetMs = onset;
        n.velocity = notes.empty() ? 100 : 88;
        notes.push_back(n);
        onset += stepMs;
    }
    return notes;
}

std::vector<Click> planCountInSecond(int beatMs)
{
    std::vector<Click> clicks{{0, true}};
    if (beatMs <= 0 || beatMs >= 1000)
        return clicks;
    // Very short beats would make a buzz: no more than eight clicks a second.
    const int step = std::max(beatMs, 125);
    for (int at = step; at < 1000; at += step)
        clicks.push_back({at, false});
    return clicks;
}

} // namespace sound
