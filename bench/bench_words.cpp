// Prints how long opening a sequence's words takes, and finding the words of
// each chord as it plays, on the bundled chord library:
//
//   song     a ChordPro sheet made up here: verses and choruses of lyric lines
//            with two to four chords each, --lines lines of words in all; it
//            is imported once, its sequence and words file written to memory;
//   open     what opening the sequence costs for its words: the words file
//            read (readWords) and checked against the sequence
//            (SequenceWords), repeated: median and maximum in ms (target:
//            under 50 ms for 2,000 lines);
//   lookup   for every chord of the sequence in turn, its line and place and
//            the next line of words (what a panel shows per chord): median
//            and maximum per chord in microseconds;
//   window   the real main window (offscreen) on the bundled chord library,
//            the sequence and its words file on disk: opening the sequence in
//            player mode (the header read, the words read and checked, the
//            panel laid out), and each chord of the sequence stepped one by
//            one (the chord drawn, the panel moved and painted), each with and
//            without the words file beside the sequence; the difference is
//            what the words cost (targets: open under 50 ms, the panel's
//            update under 2 ms a chord). Also the panel's paint alone.
//
// Usage: bench_words [--lines N] [--runs R]     (defaults 2000 and 25)

#include "benchsupport.h"
#include "benchwindow.h"
#include "chordsymbol.h"
#include "controls.h"
#include "namelist.h"
#include "playerpart.h"
#include "plywriter.h"
#include "sheetimport.h"
#include "songwords.h"
#include "tfmmain.h"
#include "virtualclock.h"
#include "wordspart.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdio>

namespace {

QByteArray makeSheet(int lines)
{
    static const char *const chords[] = {"Am", "F", "C", "G", "Dm7", "E7", "Bb/D", "F#m7b5", "Cmaj7", "G/B",
                                         "Hm", "A7sus4", "Ebdim7", "D6/9", "Gadd9", "Am/G"};
    constexpr int chordCount = sizeof(chords) / sizeof(chords[0]);
    static const char *const words[] = {"Тихо", "поёт", "вода", "над", "рекой", "и", "ветер", "гонит", "облака"};
    constexpr int wordCount = sizeof(words) / sizeof(words[0]);
    QByteArray sheet = "{title: Длинная песня}\n{artist: Никто}\n";
    int chord = 0;
    for (int l = 0; l < lines; ++l) {
        if (l % 8 == 0)
            sheet += l % 16 == 0 ? "{start_of_verse: Куплет}\n" : "{start_of_chorus: Припев}\n";
        const int inLine = 2 + l % 3;
        for (int w = 0; w < 6; ++w) {
            if (w % (6 / inLine) == 0 && w / (6 / inLine) < inLine)
                sheet += QByteArray("[") + chords[chord++ % chordCount] + "]";
            sheet += QByteArray(words[(l + w) % wordCount]) + " ";
        }
        sheet += "\n";
        if (l % 8 == 7)
            sheet += l % 16 == 7 ? "{end_of_verse}\n" : "{end_of_chorus}\n";
    }
    return sheet;
}

QByteArray dataFile(const char *name)
{
    QFile f(QStringLiteral(VIRSALON_DATA_DIR "/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", name);
        std::exit(1);
    }
    return f.readAll();
}

int argument(const QStringList &args, const QString &name, int fallback)
{
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1].toInt() : fallback;
}

struct WindowFigures {
    std::vector<double> openMs;
    std::vector<double> stepMs;
    std::vector<double> paintMs;
    bool words = false;
    qsizetype boxes = 0;
};

// The window in player mode on 01.ply in folder (01.cho beside it or not).
WindowFigures windowRun(const QTemporaryDir &folder, int runs, int chords)
{
    QDir::setCurrent(folder.path());
    KeptDialogs dialogs;
    VirtualClock clock;
    NoSound sound;
    WindowFigures figures;
    {
        TfmMain w(dialogs, clock, sound);
        w.show();
        QCoreApplication::processEvents();
        w.miPlayerClick();
        PlayerPart &player = w.playerPart();
        player.FPlay = folder.filePath(QStringLiteral("01.ply"));
        for (int r = 0; r < runs; ++r) {
            QElapsedTimer t;
            t.start();
            player.OpenSequence();
            figures.openMs.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        }
        figures.words = w.words().hasWords();
        player.rgPlChoice->assignIndex(1);
        player.rgPlChoiceClick();
        QWidget *panel = w.words().panel();
        for (int k = 0; k < chords; ++k) {
            QElapsedTimer t;
            t.start();
            player.btPlayClick();
            clock.advance(SequencePlayer::OneByOneLeadInMs);
            if (panel->isVisible())
                panel->repaint();
            figures.stepMs.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
            if (panel->isVisible()) {
                t.restart();
                panel->repaint();
                figures.paintMs.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
            }
        }
        figures.boxes = dialogs.said.size();
    }
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const int lines = argument(args, QStringLiteral("--lines"), 2000);
    const int runs = std::max(1, argument(args, QStringLiteral("--runs"), 25));

    const ChordMapper mapper(parseNameList(dataFile("cnamshrt.crd")));
    const SheetImport song = importSheet(makeSheet(lines), SheetFormat::ChordPro, mapper);
    if (!song.words) {
        std::fprintf(stderr, "the song has no words\n");
        return 1;
    }
    const QByteArray wordsFile = writeWords(*song.words);
    const PlySequence sequence = readPly(writePly(song.sequence));
    std::printf("song: %d lines of words, %zu chord lines, words file %lld bytes\n", lines, sequence.chords.size(),
                static_cast<long long>(wordsFile.size()));

    std::vector<double> openMs;
    std::size_t checked = 0;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        const SequenceWords opened(readWords(wordsFile), sequence);
        openMs.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        checked += static_cast<std::size_t>(opened.chordCount());
    }
    std::printf("open: median %.2f ms, max %.2f ms over %d runs (target < 50 ms)\n", percentile(openMs, 0.5),
                percentile(openMs, 1.0), runs);

    const SequenceWords opened(readWords(wordsFile), sequence);
    std::vector<double> lookupUs;
    lookupUs.reserve(sequence.chords.size());
    qsizetype shown = 0; // what a panel would lay out: the line and the next
    for (int k = 0; k < opened.chordCount(); ++k) {
        QElapsedTimer t;
        t.start();
        const SequenceWords::Place p = opened.placeOf(k);
        const WordsLine &line = opened.words().lines[static_cast<std::size_t>(p.line)];
        const QString current = inlineChordLine(line);
        const std::optional<int> next = opened.nextLyrics(p.line);
        const QString after = next ? opened.words().lines[static_cast<std::size_t>(*next)].text : QString();
        lookupUs.push_back(static_cast<double>(t.nsecsElapsed()) / 1e3);
        shown += current.size() + after.size();
    }
    std::printf("lookup per chord (place, line with its chords, next line): median %.2f us, max %.2f us over %d "
                "chords (%lld characters)\n",
                percentile(lookupUs, 0.5), percentile(lookupUs, 1.0), opened.chordCount(),
                static_cast<long long>(shown));
    std::printf("memory: peak %ld KB (%zu chords checked)\n", peakRssKb(), checked);

    // ---- the window
    QTemporaryDir folder;
    const QDir bundle(QStringLiteral(VIRSALON_DATA_DIR));
    for (const char *name : {"01.crd", "cnamlong.crd", "cnamshrt.crd"}) {
        const QString n = QString::fromLatin1(name);
        if (!QFile::copy(bundle.filePath(n), folder.filePath(n))) {
            std::fprintf(stderr, "cannot copy %s from the data folder\n", name);
            return 1;
        }
    }
    const auto put = [&](const QString &name, const QByteArray &bytes) {
        QFile f(folder.filePath(name));
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    if (!put(QStringLiteral("01.ply"), writePly(song.sequence)) || !put(QStringLiteral("01.cho"), wordsFile)) {
        std::fprintf(stderr, "cannot write the song\n");
        return 1;
    }
    const int steps = std::min(opened.chordCount(), 500);
    const WindowFigures with = windowRun(folder, runs, steps);
    QFile::remove(folder.filePath(QStringLiteral("01.cho")));
    const WindowFigures without = windowRun(folder, runs, steps);
    if (!with.words || without.words) {
        std::fprintf(stderr, "the window did not take the words as it should\n");
        return 1;
    }
    std::printf("window open, with words: median %.2f ms, max %.2f ms; without: median %.2f ms; the words' share "
                "%.2f ms (target < 50 ms)\n",
                percentile(with.openMs, 0.5), percentile(with.openMs, 1.0), percentile(without.openMs, 0.5),
                percentile(with.openMs, 0.5) - percentile(without.openMs, 0.5));
    std::printf("window step per chord, with words: median %.3f ms, p99 %.3f ms, max %.3f ms; without: median %.3f "
                "ms; the panel's share %.3f ms (target < 2 ms) over %d chords\n",
                percentile(with.stepMs, 0.5), percentile(with.stepMs, 0.99), percentile(with.stepMs, 1.0),
                percentile(without.stepMs, 0.5), percentile(with.stepMs, 0.5) - percentile(without.stepMs, 0.5),
                steps);
    std::printf("panel paint alone: median %.3f ms, max %.3f ms; boxes shown: %lld with words, %lld without\n",
                percentile(with.paintMs, 0.5), percentile(with.paintMs, 1.0), static_cast<long long>(with.boxes),
                static_cast<long long>(without.boxes));
    return 0;
}
