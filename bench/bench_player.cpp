// Prints how well player mode keeps time and how much memory it needs, on the
// real window (offscreen) and the bundled chord library:
//
//   timing   a 200-chord sequence with hold times of 150 to 600 ms played
//            with the program's own timers; for every chord the moment it was
//            drawn against its ideal moment (press + 5000 + first delay + the
//            hold times before it): median, 99th percentile, maximum, the
//            last chord's error, and the mean error of the first and the last
//            twenty chords (growth from the first to the last would show drift);
//   memory   peak resident memory of a process that plays a sequence of
//            100,000 chord lines through the window, against one that plays
//            10 (each in a process of its own, on a virtual clock so that it
//            takes seconds, not hours).
//
// Usage: bench_player [--chords N]       (the timing run and both memory runs)
//        bench_player --memory LINES    (one memory run; prints its figures)

#include "benchsupport.h"
#include "dialogs.h"
#include "marksgrid.h"
#include "programfont.h"
#include "sequence.h"
#include "tfmmain.h"
#include "timer.h"
#include "virtualclock.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

const QString kEnd = QStringLiteral("Последовательность закончена!");

class CountingDialogs final : public Dialogs {
public:
    void message(const QString &text) override
    {
        if (text == kEnd) {
            ended = true;
            if (onEnd)
                onEnd();
        } else {
            ++others;
        }
    }
    void error(const QString &) override { ++others; }
    bool confirm(const QString &) override { return false; }
    std::optional<QString> openFile(const QString &, const QString &, const QString &) override { return {}; }

    bool ended = false;
    int others = 0;
    std::function<void()> onEnd;
};

// A folder with the bundled chord library and the given sequence as "01.ply",
// made the current directory.
class Folder {
public:
    explicit Folder(const QByteArray &sequence)
    {
        const QDir bundle(QStringLiteral(VIRSALON_DATA_DIR));
        for (const QString &name : {QStringLiteral("01.crd"), QStringLiteral("cnamlong.crd"),
                                    QStringLiteral("cnamshrt.crd")}) {
            if (!QFile::copy(bundle.filePath(name), m_dir.filePath(name)))
                qFatal("cannot copy %s from the data folder (is it built?)", qPrintable(name));
        }
        QFile f(m_dir.filePath(QStringLiteral("01.ply")));
        if (!f.open(QIODevice::WriteOnly) || f.write(sequence) != sequence.size())
            qFatal("cannot write the sequence");
        f.close();
        QDir::setCurrent(m_dir.path());
    }

private:
    QTemporaryDir m_dir;
};

// The chord line for the k-th chord: the notes, chord types and variants go
// round so that every line draws another chord.
QByteArray chordLine(int k, int beats)
{
    static const char notes[] = "CDEFGAH";
    static const char signs[] = "P#bP";
    QByteArray line;
    line += notes[k % 7];
    line += signs[(k / 7) % 4];
    line += QByteArray::number(1 + k % 5).rightJustified(2, '0');
    line += QByteArray::number(1 + (k / 5) % 4);
    line += QByteArray::number(beats);
    line += "R\r\n";
    return line;
}

int memoryRun(int lines)
{
    QByteArray text("1\r\n1\r\n0\r\n");
    for (int k = 0; k < lines; ++k)
        text += chordLine(k, 1); // held 1 ms
    const long before = peakRssKb();
    Folder folder(text);
    text = QByteArray(); // the program's own copy is on disk only

    CountingDialogs dialogs;
    VirtualClock clock;
    NoSound sound;
    TfmMain w(dialogs, clock, sound);
    w.show();
    QCoreApplication::processEvents();
    w.miPlayerClick();
    const long opened = peakRssKb();
    w.btPlayClick();
    long long steps = 0;
    while (!dialogs.ended && clock.advanceToNext()) {
        if (++steps % 1000 == 0)
            QCoreApplication::processEvents(); // let the board repaint now and then
    }
    std::printf("%d %ld %ld %ld %d %lld\n", lines, before, opened, peakRssKb(), dialogs.ended ? 1 : 0, steps);
    return dialogs.ended && dialogs.others == 0 ? 0 : 1;
}

struct MemoryFigures {
    long opened = 0;
    long peak = 0;
    bool ended = false;
};

MemoryFigures memoryInChild(const QString &self, int lines)
{
    QProcess p;
    p.start(self, {QStringLiteral("--memory"), QString::number(lines)});
    if (!p.waitForFinished(-1))
        qFatal("memory run did not finish");
    const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
    MemoryFigures m;
    if (f.size() >= 5) {
        m.opened = f[2].toLong();
        m.peak = f[3].toLong();
        m.ended = f[4] == "1" && p.exitCode() == 0;
    }
    return m;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setFont(programFont());
    const QStringList args = QCoreApplication::arguments();

    if (args.size() >= 3 && args[1] == QLatin1String("--memory"))
        return memoryRun(args[2].toInt());

    int chords = 200;
    if (args.size() >= 3 && args[1] == QLatin1String("--chords"))
        chords = std::max(1, args[2].toInt());

    // ---- timing with the real timers
    const int interval = 150;
    const int firstDelay = 250;
    QByteArray text = QByteArray::number(interval) + "\r\n" + QByteArray::number(firstDelay) + "\r\n0\r\n";
    std::vector<long long> holds;
    for (int k = 0; k < chords; ++k) {
        const int beats = 1 + (k * 7 + k / 3) % 4; // 150, 300, 450 or 600 ms
        holds.push_back(static_cast<long long>(interval) * beats);
        text += chordLine(k, beats);
    }
    std::vector<double> error;
    std::vector<double> deliveryError;
    std::vector<double> handlerCost;
    double press = 0;
    {
        Folder folder(text);
        CountingDialogs dialogs;
        auto timers = makeQtTimerFactory();
        NoSound sound;
        TfmMain w(dialogs, *timers, sound);
        w.show();
        QCoreApplication::processEvents();
        w.miPlayerClick();

        // For each chord line, the moment its timer event was delivered and
        // the moment it had been drawn, in microseconds.
        std::vector<double> delivered;
        std::vector<double> drawn;
        int lastLine = w.plyFile->lineNumber();
        QElapsedTimer fine;
        fine.start();
        const auto nowUs = [&] { return static_cast<double>(fine.nsecsElapsed()) / 1000.0; };
        const auto watch = [&](Timer &t) {
            auto handler = t.onTimer;
            t.onTimer = [&, handler] {
                const double in = nowUs();
                handler();
                if (w.plyFile->isOpen() && w.plyFile->lineNumber() > lastLine && !dialogs.ended) {
                    lastLine = w.plyFile->lineNumber();
                    delivered.push_back(in);
                    drawn.push_back(nowUs());
                }
            };
        };
        watch(*w.tmDelayFirst2);
        watch(*w.tmDelay);
        dialogs.onEnd = [] { QTimer::singleShot(0, qApp, &QCoreApplication::quit); };
        QTimer::singleShot(100, &w, [&] {
            press = nowUs();
            w.btPlay->click();
        });
        QApplication::exec();
        if (dialogs.others != 0 || drawn.size() != holds.size()) {
            std::printf("the sequence did not play through: %zu of %zu chords, %d other messages\n",
                        drawn.size(), holds.size(), dialogs.others);
            return 1;
        }
        // Ideal moments in microseconds from the press.
        double ideal = press + (5000.0 + firstDelay) * 1000.0;
        for (std::size_t k = 0; k < drawn.size(); ++k) {
            error.push_back((drawn[k] - ideal) / 1000.0);
            deliveryError.push_back((delivered[k] - ideal) / 1000.0);
            handlerCost.push_back((drawn[k] - delivered[k]) / 1000.0);
            ideal += static_cast<double>(holds[k]) * 1000.0;
        }
    }
    const auto mean = [](const std::vector<double> &v, std::size_t from, std::size_t n) {
        double s = 0;
        for (std::size_t i = from; i < from + n; ++i)
            s += v[i];
        return s / static_cast<double>(n);
    };
    const std::size_t n20 = std::min<std::size_t>(20, error.size());
    std::vector<double> absError;
    for (double e : error)
        absError.push_back(std::abs(e));
    std::printf("timing: %zu chords, hold times 150-600 ms, real timers, offscreen window\n", error.size());
    std::printf("  onset error (chord drawn - ideal), ms: median %.2f, p99 %.2f, max %.2f, min %.2f\n",
                percentile(error, 0.5), percentile(error, 0.99), percentile(error, 1.0), percentile(error, 0.0));
    std::printf("  |onset error| p99 %.2f ms (target under 2 ms)\n", percentile(absError, 0.99));
    std::printf("  last chord error %.2f ms; mean error first %zu chords %.2f ms, last %zu chords %.2f ms\n",
                error.back(), n20, mean(error, 0, n20), n20, mean(error, error.size() - n20, n20));
    std::printf("  of which: timer event delivered - ideal: median %.2f, p99 %.2f, max %.2f ms;"
                " handler (decode + draw): median %.2f, p99 %.2f, max %.2f ms\n",
                percentile(deliveryError, 0.5), percentile(deliveryError, 0.99), percentile(deliveryError, 1.0),
                percentile(handlerCost, 0.5), percentile(handlerCost, 0.99), percentile(handlerCost, 1.0));

    // ---- memory, each run in a process of its own
    const QString self = QCoreApplication::applicationFilePath();
    const MemoryFigures small = memoryInChild(self, 10);
    const MemoryFigures large = memoryInChild(self, 100000);
    std::printf("memory: peak resident while playing through (virtual clock)\n");
    std::printf("  10 chord lines:      after opening %ld KB, peak %ld KB%s\n", small.opened, small.peak,
                small.ended ? "" : " (DID NOT END)");
    std::printf("  100,000 chord lines: after opening %ld KB, peak %ld KB%s\n", large.opened, large.peak,
                large.ended ? "" : " (DID NOT END)");
    std::printf("  difference %+ld KB (file size %.1f MB)\n", large.peak - small.peak,
                static_cast<double>(9 + 100000LL * 9) / 1e6);
    return 0;
}
