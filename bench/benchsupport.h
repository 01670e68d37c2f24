#pragma once

// Pieces the benchmarks share: a media player that is not there, the peak
// resident memory, and percentiles.

#include "soundcompanion.h"

#include <algorithm>
#include <cmath>
#include <sys/resource.h>
#include <vector>

class NoSound final : public SoundCompanion {
public:
    void open(const QString &) override {}
    void play() override {}
    void pause() override {}
    void rewind() override {}
    void quit() override {}
};

// Peak resident memory of this process so far, in KB.
inline long peakRssKb()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

// The value at fraction p (0..1) of the sorted values, nearest rank.
inline double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(std::lround(p * static_cast<double>(v.size() - 1)));
    return v[i];
}
