/*
 * Turns a fret shape into the timed MIDI notes of one strum, and lists the clicks of one count-in
 * second. planStrum walks the strings in the direction's order, asks chords::soundingKey for each
 * key under the capo, and spaces only the sounding strings stepMs apart. planWrittenStrum first
 * moves a capo-counted shape onto board columns with boardFrets.
 */
#include "strumplan.h"

#include <algorithm>
#include <stdexcept>

namespace sound {

std::vector<StrumNote> planStrum(const chords::ShapeFrets &frets, int cap, StrumDirection direction, int stepMs)
{
    if (stepMs < 0)
        throw std::invalid_argument("planStrum: negative step between strings");
    std::vector<StrumNote> notes;
    notes.reserve(6);
    int onset = 0;
    for (int i = 0; i < 6; ++i) {
        const int s = direction == StrumDirection::Down ? 6 - i : 1 + i;
        const std::optional<int> key = chords::soundingKey(frets, s, cap);
        // A muted string adds no onset: x32010 strummed down at 25 ms sounds strings 5 to 1 at 0,
        // 25, 50, 75 and 100.
        if (!key)
            continue;
        StrumNote n;
        n.string = s;
        n.key = *key;
        n.onsetMs = onset;
        n.velocity = notes.empty() ? StrumAccentVelocity : StrumVelocity;
        notes.push_back(n);
        onset += stepMs;
    }
    return notes;
}

chords::ShapeFrets boardFrets(const chords::ShapeFrets &written, int cap)
{
    chords::ShapeFrets frets = written;
    if (cap < 1 || cap > 7)
        return frets;
    for (int &f : frets) {
        if (f > 0)
            f += cap;
    }
    return frets;
}

std::vector<StrumNote> planWrittenStrum(const chords::ShapeFrets &written, int cap, StrumDirection direction,
                                        int stepMs)
{
    return planStrum(boardFrets(written, cap), cap, direction, stepMs);
}

std::vector<Click> planCountInSecond(int beatMs)
{
    std::vector<Click> clicks{{0, true}};
    if (beatMs <= 0 || beatMs >= CountInStepMs)
        return clicks;
    // A beat of 100 gives a step of 125, so the clicks fall at 0, 125, …, 875.
    const int step = std::max(beatMs, MinClickStepMs);
    for (int at = step; at < CountInStepMs; at += step)
        clicks.push_back({at, false});
    return clicks;
}

} // namespace sound
