// The voicing generator over every chord type the program knows at each of
// the twelve roots, as the chord finder asks for them (open strings allowed,
// a five-fret stretch allowed), and as crdtool asks for the library (movable
// shapes for C). Prints the median and the slowest time per chord and the
// peak memory.

#include "benchsupport.h"
#include "chordtypes.h"
#include "voicinggenerator.h"

#include <QElapsedTimer>

#include <cstdio>

namespace {

struct Figures {
    std::vector<double> ms;
    std::size_t voicings = 0;
};

Figures run(bool movable)
{
    Figures f;
    for (const ChordType &type : chordTypes()) {
        for (int root = 0; root < 12; ++root) {
            chords::VoicingRequest r;
            r.root = root;
            r.required = type.toneBits(true);
            r.optional = type.toneBits() & ~r.required;
            r.movable = movable;
            r.allowStretch = true;
            QElapsedTimer t;
            t.start();
            const std::vector<chords::Voicing> v = chords::generateVoicings(r);
            f.ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
            f.voicings += v.size();
        }
    }
    return f;
}

void print(const char *what, const Figures &f)
{
    std::printf("%-34s %4zu chords  median %.3f ms  p90 %.3f ms  max %.3f ms  %zu voicings found\n", what,
                f.ms.size(), percentile(f.ms, 0.5), percentile(f.ms, 0.9), percentile(f.ms, 1.0), f.voicings);
}

} // namespace

int main()
{
    std::printf("chord types: %zu, target: median < 5 ms per chord\n", chordTypes().size());
    print("at the root (finder)", run(false));
    print("movable shapes (crdtool generate)", run(true));
    std::printf("peak memory: %ld KB\n", peakRssKb());
    return 0;
}
