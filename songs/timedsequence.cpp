/*
 * Builds a sequence from the chord-change times of a recording, and gives the times at which a
 * sequence's lines replay. sequenceFromTimes() rejects bad input, then lays out each chord from
 * where the replay stands, splitting long chords into whole-bar lines. replayTimes() sums the
 * lines the same way.
 */
#include "timedsequence.h"

#include "apperror.h"

#include <algorithm>

PlySequence sequenceFromTimes(int interval, const std::vector<TimedChord> &chords, long long endMs, int capo,
                              int beatsPerBar)
{
    if (chords.empty())
        throw AppError(QStringLiteral("В записи не найдено аккордов"));
    if (interval <= 0)
        throw AppError(QStringLiteral("Не найден ритм записи"));
    for (size_t k = 1; k < chords.size(); ++k)
        if (chords[k].startMs <= chords[k - 1].startMs)
            throw AppError(QStringLiteral("Смены аккордов идут не по порядку"));
    if (endMs <= chords.back().startMs)
        throw AppError(QStringLiteral("Последний аккорд кончается раньше, чем начинается"));

    // A beatsPerBar below 1 or above MaxLineBeats is clamped. With 4, chunk is the largest
    // multiple of 4 not above MaxLineBeats.
    const int bar = std::clamp(beatsPerBar, 1, MaxLineBeats);
    const int chunk = MaxLineBeats / bar * bar; // whole bars within nine beats

    PlySequence seq;
    seq.interval = interval;
    // A first chord before the start of the recording starts at 0, and the replay starts there
    // too.
    seq.firstDelay = static_cast<int>(std::max<long long>(0, chords.front().startMs));
    seq.capo = capo;
    long long replay = seq.firstDelay; // where the replay stands
    for (size_t k = 0; k < chords.size(); ++k) {
        // Example: interval 600, replay at 0, next change at 1430: 2 beats and 230 ms; the next
        // target is then measured from 1430.
        const long long target = (k + 1 < chords.size() ? chords[k + 1].startMs : endMs) - replay;
        long long beats = target > 0 ? target / interval : 0;
        long long extra = target > 0 ? target - beats * interval : 0;
        extra = (extra + 5) / 10 * 10;
        // A zero or negative target is still held 10 ms.
        if (beats == 0 && extra == 0)
            extra = 10;
        PlyChord line = chords[k].chord;
        while (beats > MaxLineBeats) {
            line.beats = chunk;
            line.extraTime = 0;
            seq.chords.push_back(line);
            beats -= chunk;
            replay += static_cast<long long>(chunk) * interval;
        }
        // The first such line carries the remaining beats; the ones after it carry none.
        while (extra > MaxExtraTime) { // a very slow interval: extra time beyond one line's
            line.beats = static_cast<int>(beats);
            line.extraTime = MaxExtraTime;
            seq.chords.push_back(line);
            replay += beats * interval + MaxExtraTime;
            extra -= MaxExtraTime;
            beats = 0;
        }
        line.beats = static_cast<int>(beats);
        line.extraTime = static_cast<int>(extra);
        seq.chords.push_back(line);
        replay += beats * interval + extra;
    }
    return seq;
}

std::vector<long long> replayTimes(const PlySequence &sequence)
{
    std::vector<long long> times;
    long long t = sequence.firstDelay;
    for (const PlyChord &c : sequence.chords) {
        times.push_back(t);
        t += static_cast<long long>(sequence.interval) * c.beats + c.extraTime;
    }
    // This last entry is the end of the last line, so there is one more entry than lines. Example:
    // first delay 200, interval 500, lines of 2 beats + 30 ms and 1 beat give 200, 1230, 1730.
    times.push_back(t);
    return times;
}
