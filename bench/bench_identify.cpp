// Prints how long the identify mode's work takes on the real window
// (offscreen), on the bundled data:
//   start-up   process start → first window shown with its chord drawn,
//              and the peak resident memory then;
//   RefreshChord  median and 99th percentile over 10,000 runs across chords,
//              notes, accidentals, capos and orientations;
//   DrawBoard  median over 2,000 runs.
#include "benchsupport.h"
#include "benchwindow.h"
#include "controls.h"
#include "guitar.h"
#include "marksgrid.h"
#include "programfont.h"
#include "tfmmain.h"
#include "timer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFont>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// Milliseconds since this process started, from /proc.
double msSinceProcessStart()
{
    // Field 2 of /proc/self/stat is the command name in parentheses and may hold spaces, so
    // parsing starts after the last ')' and close + 2 skips ") " to land on field 3.
    std::ifstream stat("/proc/self/stat");
    std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = content.rfind(')');
    std::istringstream rest(content.substr(close + 2));
    std::string field;
    unsigned long long startTicks = 0;
    // Counts the fields from 3 up to 22, the process start time in clock ticks since boot, and
    // stops early if the line runs out, leaving startTicks at 0.
    for (int i = 3; i <= 22 && rest >> field; ++i) {
        if (i == 22)
            startTicks = std::stoull(field);
    }
    std::ifstream up("/proc/uptime");
    double uptime = 0;
    up >> uptime;
    // Uptime minus the start time in seconds is the process's age; for example, an uptime of
    // 1000.50 s and 99950 ticks at 100 ticks/s give (1000.50 − 999.50) × 1000 = 1000 ms.
    return (uptime - static_cast<double>(startTicks) / static_cast<double>(sysconf(_SC_CLK_TCK))) * 1000.0;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QDir::setCurrent(QStringLiteral(VIRSALON_DATA_DIR));
    QApplication app(argc, argv);
    QApplication::setFont(programFont());

    ShownWindow shown;
    TfmMain &w = shown.w;
    // Read right after the window is built and shown, so start-up covers everything from process
    // start to this point, with peak RSS taken at the same moment.
    const double startupMs = msSinceProcessStart();
    const double startupRss = static_cast<double>(peakRssKb()) / 1024.0;
    // A non-empty marks grid is the evidence that the first chord was actually drawn.
    const bool drawn = !w.marks().isEmpty();

    const int chords = w.ui.cmbNames->count();
    SpeedButton *notes[] = {w.ui.sbC, w.ui.sbD, w.ui.sbE, w.ui.sbF, w.ui.sbG, w.ui.sbA, w.ui.sbH};
    SpeedButton *accs[] = {w.ui.sbAdd, w.ui.sbAd, w.ui.sbAbk, w.ui.sbAb, w.ui.sbAdb};
    std::vector<double> refresh;
    refresh.reserve(10'000);
    // The index is split into independent cycles: for example, i = 23 gives note 23 % 7 = 2 (sbE),
    // accidental (23 / 7) % 5 = 3 (sbAb), variant 1 + (23 / 3) % 3 = 2, and the chord index wraps
    // over the list, with max(chords, 1) guarding the modulo against an empty list.
    for (int i = 0; i < 10'000; ++i) {
        // A new setting every run, without running the pipeline for it.
        w.browser().choose(ChordChoice{notes[i % 7]->Tag, accs[(i / 7) % 5]->Tag,
                                       guitar::chordRecord(i % std::max(chords, 1)), 1 + (i / 3) % 3});
        // Every 250 runs the orientation changes, with leftRight flipping every 250 and topDown
        // every 500, so all four combinations recur every 1000 runs; the capo runs through 0 to 7.
        // The board is redrawn here, outside the timed span.
        if (i % 250 == 0) {
            w.leftRight = (i / 250) % 2;
            w.topDown = (i / 500) % 2;
            w.DrawBoard();
            w.browser().setCapo((i / 250) % 8);
        }
        // Only RefreshChord sits between the two clock reads, measured in microseconds.
        const auto t0 = std::chrono::steady_clock::now();
        w.RefreshChord();
        const auto t1 = std::chrono::steady_clock::now();
        refresh.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }

    std::vector<double> board;
    for (int i = 0; i < 2'000; ++i) {
        // Alternates leftRight every run and topDown every two runs, so the median mixes all four
        // orientations evenly.
        w.leftRight = i % 2;
        w.topDown = (i / 2) % 2;
        const auto t0 = std::chrono::steady_clock::now();
        w.DrawBoard();
        const auto t1 = std::chrono::steady_clock::now();
        board.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }

    std::printf("start-up to first shown window with its chord: %.1f ms (chord drawn: %s)\n", startupMs,
                drawn ? "yes" : "NO");
    std::printf("peak resident memory at start-up: %.1f MB\n", startupRss);
    // Percentile 1.0 is the largest sample, reported as the maximum.
    std::printf("RefreshChord over %zu runs, %d chords: median %.1f us, p99 %.1f us, max %.1f us\n",
                refresh.size(), chords, percentile(refresh, 0.5), percentile(refresh, 0.99),
                percentile(refresh, 1.0));
    std::printf("DrawBoard over %zu runs: median %.1f us, p99 %.1f us\n", board.size(), percentile(board, 0.5),
                percentile(board, 0.99));
    std::printf("messages shown during the runs: %d\n", int(shown.dialogs.said.size()));
    return 0;
}
