// The voicing generator over every chord type the program knows at each of
// the twelve roots, as the chord finder asks for them (open strings allowed,
// a five-fret stretch allowed) and as crdtool asks for the library (movable
// shapes); then the chord finder from typed symbols to voicings. Prints the
// median, the 90th percentile and the slowest time, and the peak memory.

#include "benchsupport.h"
#include "chordfinder.h"
#include "chordtypes.h"
#include "namelist.h"
#include "voicinggenerator.h"

#include <QElapsedTimer>

#include <cstdio>

namespace {

struct Figures {
    std::vector<double> ms;
    std::size_t voicings = 0;
    double slowest = -1;
    QString slowestChord;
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
            const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
            f.ms.push_back(ms);
            f.voicings += v.size();
            if (ms > f.slowest) {
                f.slowest = ms;
                f.slowestChord = QStringLiteral("%1 on %2, %3 voicings")
                                     .arg(QLatin1StringView(type.symbol.data(), qsizetype(type.symbol.size())))
                                     .arg(root)
                                     .arg(v.size());
            }
        }
    }
    return f;
}

void print(const char *what, const Figures &f)
{
    std::printf("%-34s %4zu chords  median %.3f ms  p90 %.3f ms  max %.3f ms (%s)  %zu voicings found\n", what,
                f.ms.size(), percentile(f.ms, 0.5), percentile(f.ms, 0.9), percentile(f.ms, 1.0),
                qPrintable(f.slowestChord), f.voicings);
}

// The finder from the typed text to what the board shows: a library chord,
// voicings built for a slash chord or a missing type, the nearest chord when
// no hand holds all tones, and junk. Each symbol is found `rounds` times.
void findSymbols()
{
    const chords::ChordFinder finder(loadNameList(QStringLiteral(VIRSALON_DATA_DIR "/cnamshrt.crd")));
    const char *const symbols[] = {"Am7",  "F#m7b5",   "H7",       "Bb13#11",           "Cadd9/G",
                                   "D/F#", "Cmaj9#11", "C13b9#11", "C7(b9,#9,#11,b13)", "Hello"};
    constexpr int rounds = 20;
    std::vector<double> ms;
    for (const char *text : symbols) {
        std::vector<double> one;
        for (int i = 0; i < rounds; ++i) {
            QElapsedTimer t;
            t.start();
            const chords::FoundChord found = finder.find(QString::fromLatin1(text));
            one.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
            if (i == 0 && found.kind == chords::FoundChord::Kind::Refused && found.message.isEmpty())
                std::printf("no message for %s\n", text);
        }
        std::printf("  find %-18s median %.3f ms  max %.3f ms\n", text, percentile(one, 0.5), percentile(one, 1.0));
        ms.insert(ms.end(), one.begin(), one.end());
    }
    std::printf("%-34s %4zu finds   median %.3f ms  p90 %.3f ms  max %.3f ms (the board's part not included)\n",
                "symbol to voicings (finder)", ms.size(), percentile(ms, 0.5), percentile(ms, 0.9),
                percentile(ms, 1.0));
}

} // namespace

int main()
{
    std::printf("chord types: %zu, target: median < 5 ms per chord\n", chordTypes().size());
    print("at the root (finder)", run(false));
    print("movable shapes (crdtool generate)", run(true));
    findSymbols();
    std::printf("peak memory: %ld KB\n", peakRssKb());
    return 0;
}
