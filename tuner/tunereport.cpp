/*
 * Feeds the whole recording through one tracker at once, then walks a 50 ms grid over the
 * collected readings. Each step prints the last reading timed up to half a hop past the step, as a
 * dash line or as note, cents and hertz.
 */
#include "tunereport.h"

#include "pitchtracker.h"
#include "tuning.h"

#include <cmath>
#include <vector>

namespace tuner {

QStringList tuneReport(std::span<const float> mono, double sampleRate, double a4)
{
    PitchTracker tracker(sampleRate);
    std::vector<PitchReading> readings;
    // One reading per hop, plus one, so push() does not reallocate.
    readings.reserve(mono.size() / tracker.hopSize() + 1);
    tracker.push(mono, readings);

    QStringList lines;
    const double duration = double(mono.size()) / sampleRate;
    std::size_t next = 0;
    const PitchReading *latest = nullptr;
    // The 1e-9 tolerance keeps a last step that lands exactly on the duration from being lost to
    // rounding; a 1.0 s file gives 20 steps.
    for (int step = 1; step * ReportStepSeconds <= duration + 1e-9; ++step) {
        // The reading nearest to the step: where 50 ms are no whole number
        // of samples, hops do not fall on the steps.
        const double until = step * ReportStepSeconds + 0.5 * double(tracker.hopSize()) / sampleRate;
        while (next < readings.size() && readings[next].time <= until)
            latest = &readings[next++];
        // Steps before the first reading print nothing; later steps without a new reading repeat
        // the last one.
        if (!latest)
            continue;
        const QString seconds = QString::number(latest->time, 'f', 3);
        if (!latest->valid()) {
            lines << seconds + QStringLiteral("\t-");
            continue;
        }
        const NoteReading note = nearestNote(latest->hz, a4);
        // −0.04 is printed as "+0.0", never "-0.0".
        const double cents = std::round(note.cents * 10.0) / 10.0;
        lines << QStringLiteral("%1\t%2\t%3%4\t%5")
                     .arg(seconds, note.name, cents < 0 ? QStringLiteral("-") : QStringLiteral("+"),
                          QString::number(std::abs(cents), 'f', 1), QString::number(latest->hz, 'f', 2));
    }
    return lines;
}

} // namespace tuner
