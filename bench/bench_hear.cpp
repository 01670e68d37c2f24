// Hearing and naming chords:
//  1. naming: every voicing of the bundled library, at every root, named by
//     the library's types; median and 95th percentile per shape;
//  2. click to sound: from the moment a strum is handed to the sounder (the
//     "Слушать" click's work) to the moment the first block holding its sound
//     leaves for the sound server; the real output when a server answers,
//     else the null output (said in the output). Median, p95 and the maximum
//     with the strum it came from; a strum not heard within 3 s counts as 3 s.
//     The first sound, which makes the synthesizer, loads the soundfont and
//     waits for the output to be steady, is given on its own.
//
// Start-up: the program loads neither FluidSynth nor the soundfont until the
// first sound (see bench_startup, which the same build measures).

#include "benchsupport.h"
#include "chordnamer.h"
#include "fluidsounder.h"
#include "namelist.h"
#include "soundoutput.h"
#include "strumplan.h"

#include <QCoreApplication>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

QByteArray readData(const char *name)
{
    QFile f(QStringLiteral(VIRSALON_DATA_DIR "/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void benchNaming()
{
    const chords::ChordNamer namer(parseNameList(readData("cnamshrt.crd")), parseNameList(readData("cnamlong.crd")));
    const QByteArray crd = readData("01.crd");
    std::vector<chords::ShapeFrets> shapes;
    for (qsizetype at = 16; at + 16 <= crd.size(); at += 16) {
        std::array<std::uint8_t, 16> b{};
        for (int i = 0; i < 16; ++i)
            b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crd[at + i]);
        ChordVariant v = ChordVariant::fromBytes(b);
        if (!v.present)
            continue;
        const int stored = v.baseFret;
        for (int root = 0; root < 12; ++root) {
            v.baseFret = static_cast<std::uint8_t>((stored + root) % 12);
            shapes.push_back(chords::variantFrets(v));
        }
    }
    std::vector<double> us;
    std::size_t names = 0;
    for (int round = 0; round < 5; ++round) {
        for (const chords::ShapeFrets &s : shapes) {
            const auto t0 = Clock::now();
            names += namer.name(s).size();
            us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        }
    }
    std::printf("naming: %zu shapes (library voicings at 12 roots) x 5 rounds, %zu names\n", shapes.size(), names);
    std::printf("naming: median %.2f us, p95 %.2f us, max %.2f us per shape\n", percentile(us, 0.5),
                percentile(us, 0.95), *std::max_element(us.begin(), us.end()));
}

void benchClickToSound(bool allowServer)
{
    sound::FluidSounder sounder(std::nullopt, allowServer);
    QString problem;
    sounder.onProblem = [&problem](const QString &m) { problem = m; };
    const auto t0 = Clock::now();
    if (!sounder.ready()) {
        std::printf("click to sound: no synthesizer: %s\n", qPrintable(problem));
        return;
    }
    const double makeMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    sound::SoundOutput &out = *sounder.output();
    std::printf("click to sound: output \"%s\"%s\n", qPrintable(out.name()),
                problem.isEmpty() ? "" : qPrintable(QStringLiteral(" (") + problem + QLatin1Char(')')));
    std::printf("click to sound: first use (output started, synthesizer made, soundfont loaded, output steady): %.1f ms\n", makeMs);
    chords::ShapeFrets c{0, 1, 0, 2, 3, -1};
    // A strum not heard within MaxWait counts as that long: a stall must show
    // in the maximum, not drop out of the figures.
    constexpr auto MaxWait = std::chrono::seconds(3);
    constexpr int Strums = 30;
    std::vector<double> ms;
    int unheard = 0;
    int slowest = 0;
    for (int i = 0; i < Strums; ++i) {
        out.arm();
        const auto click = Clock::now();
        sounder.strum(sound::planStrum(c, 0));
        while (!out.heard() && Clock::now() - click < MaxWait)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        if (out.heard()) {
            ms.push_back(std::chrono::duration<double, std::milli>(out.firstSound() - click).count());
        } else {
            ms.push_back(std::chrono::duration<double, std::milli>(MaxWait).count());
            ++unheard;
        }
        if (ms.back() > ms[static_cast<std::size_t>(slowest)])
            slowest = i;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    std::printf("click to sound: %d strums, median %.2f ms, p95 %.2f ms, max %.2f ms (strum %d) "
                "(period %d frames at %d Hz)\n",
                Strums, percentile(ms, 0.5), percentile(ms, 0.95), *std::max_element(ms.begin(), ms.end()),
                slowest + 1, sound::SoundOutput::PeriodFrames, sound::SoundOutput::SampleRate);
    if (unheard > 0)
        std::printf("click to sound: %d strums not heard within %lld s (counted as that long)\n", unheard,
                    static_cast<long long>(MaxWait.count()));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    benchNaming();
    benchClickToSound(true);
    std::printf("peak resident memory: %ld KB\n", peakRssKb());
    return 0;
}
