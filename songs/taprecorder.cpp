/*
 * Records chord-change presses on a TimerFactory clock and turns them into the beats and extra
 * times of a sequence. TapRecorder keeps every time in ms after start(): press() counts only while
 * running, and stop() fixes the end. tapTiming() checks the times and takes an interval from the
 * median time per beat. It then tries that interval and up to nine below it, laying out each chord
 * with linesFor() from where the replay stands, so rounding does not add up. timedSequence() puts
 * the untimed chords on the chosen lines.
 */
#include "taprecorder.h"

#include "apperror.h"
#include "beatsnap.h"
#include "timer.h"

#include <algorithm>
#include <cmath>

void TapRecorder::start()
{
    // m_start is the zero for every later time; m_stop stays 0 until stop() runs.
    m_start = m_clock.now();
    m_stop = 0;
    m_presses.clear();
    m_running = true;
}

void TapRecorder::press()
{
    // Presses before start() or after stop() are dropped.
    if (m_running)
        m_presses.push_back(m_clock.now() - m_start);
}

void TapRecorder::stop()
{
    // A second stop() keeps the first end time.
    if (!m_running)
        return;
    m_stop = m_clock.now() - m_start;
    m_running = false;
}

void TapRecorder::snapPresses(const std::vector<long long> &beats, long long period)
{
    // Only the press times change; the stop time stays as recorded.
    m_presses = snapToBeats(m_presses, beats, period);
}

namespace {

struct Plan {
    std::vector<std::vector<TapTiming::Line>> chords;
    long long maxError = 0;
};

// The lines of one chord that should last `target` ms.
std::vector<TapTiming::Line> linesFor(long long target, int interval, long long &held)
{
    // Example: target 1237 ms at interval 500 gives 2 beats and 237 ms, rounded to 240, so held
    // becomes 1240.
    long long beats = target / interval;
    long long extra = target - beats * interval;
    // To the nearest step of 10 ms (halves up), and at least 10 ms in all.
    extra = (extra + 5) / 10 * 10;
    // A zero target (two presses in the same ms, or a replay already past the next press) is still
    // held 10 ms, so no chord gets an empty line.
    if (beats == 0 && extra == 0)
        extra = 10;
    std::vector<TapTiming::Line> lines;
    while (beats > MaxLineBeats) {
        lines.push_back({MaxLineBeats, 0});
        beats -= MaxLineBeats;
    }
    // Extra time beyond MaxExtraTime spills into lines of zero beats after this one.
    TapTiming::Line last{static_cast<int>(beats), static_cast<int>(std::min<long long>(extra, MaxExtraTime))};
    extra -= last.extraTime;
    lines.push_back(last);
    while (extra > 0) {
        const int piece = static_cast<int>(std::min<long long>(extra, MaxExtraTime));
        lines.push_back({0, piece});
        extra -= piece;
    }
    // held is the exact length of the laid-out lines, which plan() adds to the replay position in
    // place of the target.
    held = 0;
    for (const auto &l : lines)
        held += static_cast<long long>(l.beats) * interval + l.extraTime;
    return lines;
}

Plan plan(const std::vector<long long> &starts, long long end, int interval)
{
    Plan p;
    // The replay starts at the first press, because the first delay covers the time before it.
    long long replay = starts.front();
    for (std::size_t k = 0; k < starts.size(); ++k) {
        const long long next = k + 1 < starts.size() ? starts[k + 1] : end;
        long long held = 0;
        // The target is measured from the replay position, not from this chord's press, so earlier
        // rounding is made up here. Example: with presses at 1000 and 2237 and interval 500, chord
        // 0 replays to 2240 (error 3), and chord 1 is aimed from 2240.
        p.chords.push_back(linesFor(std::max<long long>(next - replay, 0), interval, held));
        replay += held;
        // The last chord ends at the stop, not at a press, so its difference is not counted.
        if (k + 1 < starts.size())
            p.maxError = std::max(p.maxError, std::llabs(replay - next));
    }
    return p;
}

} // namespace

TapTiming tapTiming(const std::vector<long long> &starts, long long end, const std::vector<int> &beats)
{
    if (starts.empty())
        throw AppError(QStringLiteral("Нет ни одного нажатия"));
    // This bound keeps firstDelay within int when it is cast below.
    if (starts.front() < 0 || starts.front() > (1LL << 30))
        throw AppError(QStringLiteral("Первое нажатие вне записи"));
    for (std::size_t k = 0; k < starts.size(); ++k) {
        // next includes end here, so an end before the last press also fails.
        const long long next = k + 1 < starts.size() ? starts[k + 1] : end;
        if (next < starts[k])
            throw AppError(QStringLiteral("Нажатия идут не по порядку времени"));
    }
    const auto beatsOf = [&](std::size_t k) {
        // Missing or non-positive beat counts count as one beat.
        return std::max(1, k < beats.size() ? beats[k] : 1);
    };

    // The median of the time per beat.
    std::vector<double> perBeat;
    for (std::size_t k = 0; k < starts.size(); ++k) {
        const long long next = k + 1 < starts.size() ? starts[k + 1] : end;
        perBeat.push_back(static_cast<double>(next - starts[k]) / beatsOf(k));
    }
    std::vector<double> sorted = perBeat;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    // Example: per-beat times 500, 500 and 505 give 500; an even count takes the mean of the
    // middle two.
    const double median = n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2.0;
    int interval = std::max(1, static_cast<int>(std::lround(median)));

    // No chord that took about b intervals may come out as b − 1 beats and
    // nearly a whole beat of extra time.
    for (std::size_t k = 0; k < starts.size(); ++k) {
        const long long next = k + 1 < starts.size() ? starts[k + 1] : end;
        const long long length = next - starts[k];
        // Example: at interval 500 a chord of 1990 ms rounds to 4 beats, and 1990 / 4 = 497
        // becomes the interval, so the chord lays out as 4 beats, not 3 beats and 490 ms. Each
        // lowering also changes how later chords round.
        const long long rounded = std::llround(static_cast<double>(length) / interval);
        if (rounded >= 1 && rounded <= MaxLineBeats && length / rounded >= 1)
            interval = std::min<int>(interval, static_cast<int>(length / rounded));
    }

    TapTiming best;
    long long bestError = -1;
    // The loop runs at least once, since interval is at least 1. Only a strictly smaller error
    // replaces the best, so a tie keeps the larger interval. An error of 1 ms or less ends the
    // search.
    for (int candidate = interval; candidate >= std::max(1, interval - 9); --candidate) {
        Plan p = plan(starts, end, candidate);
        if (bestError < 0 || p.maxError < bestError) {
            bestError = p.maxError;
            best.interval = candidate;
            best.chords = std::move(p.chords);
        }
        if (bestError <= 1)
            break;
    }
    best.firstDelay = static_cast<int>(starts.front());
    best.maxErrorMs = static_cast<int>(bestError);
    return best;
}

PlySequence timedSequence(const PlySequence &untimed, const TapTiming &timing)
{
    PlySequence out;
    out.interval = timing.interval;
    out.firstDelay = timing.firstDelay;
    out.capo = untimed.capo;
    // The loop runs over the untimed chords, so timing entries beyond them are ignored.
    for (std::size_t k = 0; k < untimed.chords.size(); ++k) {
        if (k >= timing.chords.size()) {
            out.chords.push_back(untimed.chords[k]); // not reached: its beats as they were
            continue;
        }
        for (const TapTiming::Line &l : timing.chords[k]) {
            // Each line is a copy of the untimed chord with only its beats and extra time
            // replaced.
            PlyChord c = untimed.chords[k];
            c.beats = l.beats;
            c.extraTime = l.extraTime;
            out.chords.push_back(c);
        }
    }
    return out;
}
