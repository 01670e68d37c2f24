// Prints how long importing a chord sheet of 10,000 lines takes and how much
// memory it needs, on the bundled chord library:
//
//   sheets   two ChordPro sheets made up here, each with a header:
//            "lyrics": verses of lyric lines with two to four chords each
//            (plain, minor, sevenths, slash chords, altered ones the library
//            lacks) and lines of lyrics alone;
//            "grid":   one grid of lines of four bars, a chord and three dots
//            each, with the same chords;
//            "plain":  chords over lyrics in plain text: lines of two to four
//            chords over lines of lyrics, the same chords;
//   time     importSheet + writePly, repeated: median and maximum in ms, and
//            lines per second;
//   memory   peak resident memory before the sheet is made, after it is
//            made, and after the imports (KB).
//
// Usage: bench_import [--lines N] [--runs R]     (defaults 10000 and 15)

#include "benchsupport.h"
#include "chordsymbol.h"
#include "namelist.h"
#include "plywriter.h"
#include "sheetimport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

namespace {

enum class Kind { Lyrics, Grid, Plain };

QByteArray makeSheet(int lines, Kind sheetKind)
{
    const bool grid = sheetKind == Kind::Grid;
    static const char *const chords[] = {"Am", "F", "C", "G", "Dm7", "E7", "Bb/D", "F#m7b5", "Cmaj7", "G/B",
                                         "Hm", "A7sus4", "C7b9#11", "Ebdim7", "D6/9", "Gadd9", "E5", "Am/G"};
    constexpr int chordCount = sizeof(chords) / sizeof(chords[0]);
    QByteArray out = "{title: Длинная песня}\n{capo: 2}\n{tempo: 96}\n{time: 4/4}\n";
    int n = 4;
    int k = 0;
    while (n < lines) {
        const int kind = n % 12;
        if (grid && n == 4) {
            out += "{start_of_grid}\n";
            n += 1;
        } else if (grid) {
            out += "| ";
            for (int c = 0; c < 4; ++c) {
                out += chords[k++ % chordCount];
                out += " . . . | ";
            }
            out += '\n';
            n += 1;
        } else if (sheetKind == Kind::Plain) {
            // A line of chords, then a line of lyrics.
            if (n % 2 == 0) {
                const int count = 2 + n % 3;
                for (int c = 0; c < count; ++c) {
                    out += chords[k++ % chordCount];
                    out += "      ";
                }
            } else {
                out += "И слова под аккордами, просто строка песни";
            }
            out += '\n';
            n += 1;
        } else if (kind % 3 == 2) {
            out += "И слова без аккордов, просто строка песни\n";
            n += 1;
        } else {
            const int count = 2 + n % 3;
            for (int c = 0; c < count; ++c) {
                out += '[';
                out += chords[k++ % chordCount];
                out += "]слово ";
            }
            out += "и ещё\n";
            n += 1;
        }
    }
    if (grid)
        out += "{end_of_grid}\n";
    return out;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int lines = 10000;
    int runs = 15;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QStringLiteral("--lines"))
            lines = args[i + 1].toInt();
        if (args[i] == QStringLiteral("--runs"))
            runs = args[i + 1].toInt();
    }

    QFile names(QStringLiteral(VIRSALON_DATA_DIR "/cnamshrt.crd"));
    if (!names.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no chord library in %s\n", VIRSALON_DATA_DIR);
        return 1;
    }
    const ChordMapper mapper(parseNameList(names.readAll()));

    for (const Kind kind : {Kind::Lyrics, Kind::Grid, Kind::Plain}) {
        const long rssStart = peakRssKb();
        const QByteArray sheet = makeSheet(lines, kind);
        const SheetFormat format = kind == Kind::Plain ? SheetFormat::Plain : SheetFormat::ChordPro;
        const long rssSheet = peakRssKb();

        std::vector<double> ms;
        std::size_t chordLines = 0;
        qsizetype plyBytes = 0;
        qsizetype reportLines = 0;
        for (int r = 0; r < runs; ++r) {
            QElapsedTimer t;
            t.start();
            const SheetImport imported = importSheet(sheet, format, mapper);
            const QByteArray ply = writePly(imported.sequence);
            ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
            chordLines = imported.sequence.chords.size();
            plyBytes = ply.size();
            reportLines = imported.report.size();
        }
        const long rssEnd = peakRssKb();

        const double median = percentile(ms, 0.5);
        const char *name = kind == Kind::Grid ? "grid" : kind == Kind::Plain ? "plain" : "lyrics";
        std::printf("%s sheet: %d lines, %lld bytes -> %zu chord lines, %lld bytes of .ply, %lld report lines\n",
                    name, lines, static_cast<long long>(sheet.size()), chordLines,
                    static_cast<long long>(plyBytes), static_cast<long long>(reportLines));
        std::printf("  import + write, %d runs: median %.2f ms, max %.2f ms, %.0f sheet lines/s\n", runs, median,
                    percentile(ms, 1.0), lines / (median / 1000.0));
        std::printf("  peak RSS: %ld KB before the sheet, %ld KB with it, %ld KB after the imports (+%ld KB)\n",
                    rssStart, rssSheet, rssEnd, rssEnd - rssStart);
    }
    return 0;
}
