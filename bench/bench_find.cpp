// Prints how long "Найти аккорд…" takes on the real window (offscreen), on the
// bundled data: from the symbol in the field and Enter to the board painted
// with the chord, for a library chord, voicings the program builds (a slash
// chord, a type the library lacks, a chord no hand holds whole) and junk.
// Median and 99th percentile per symbol and over all of them; the first find,
// which reads the name list, apart. Target: under 16 ms, one frame.
#include "benchsupport.h"
#include "benchwindow.h"
#include "boardpanel.h"
#include "chordbrowser.h"
#include "findpart.h"
#include "programfont.h"
#include "tfmmain.h"
#include "timer.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// One find as the user makes it: the text in the field, Enter, the board
// painted at once. Microseconds.
double findOnce(TfmMain &w, const QString &text)
{
    QLineEdit *field = w.find().edFind;
    const auto t0 = std::chrono::steady_clock::now();
    field->setText(text);
    Q_EMIT field->returnPressed();
    w.ui.pnlGriff->repaint();
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::micro>(t1 - t0).count();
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

    const double first = findOnce(w, QStringLiteral("Am7"));
    std::printf("first find (the name list read): %.1f us\n", first);

    struct Symbol {
        const char16_t *text;
        const char *kind;
    };
    const Symbol symbols[] = {
        {u"Am7", "library"},          {u"F#m7b5", "library"},     {u"Bb13#11", "library"},
        {u"Ам7", "library, Cyrillic"}, {u"Cadd9/G", "built"},      {u"D/F#", "built"},
        {u"Cmaj9#11", "built"},       {u"C13b9#11", "built"},     {u"C7(b9,#9,#11,b13)", "nearest chord"},
        {u"Hello", "junk"},           {u"C7M7", "junk"},
    };
    constexpr int Rounds = 200;
    std::vector<double> all;
    for (const Symbol &s : symbols) {
        const QString text = QString::fromUtf16(s.text);
        std::vector<double> one;
        one.reserve(Rounds);
        for (int i = 0; i < Rounds; ++i) {
            // Another chord in between, so that every find changes the board.
            findOnce(w, i % 2 == 0 ? QStringLiteral("E") : QStringLiteral("G/H"));
            one.push_back(findOnce(w, text));
        }
        const QString line = w.find().lbFound->text();
        std::printf("  %-20s %-18s median %8.1f us  p99 %8.1f us  max %8.1f us  [%s%s]\n", qPrintable(text), s.kind,
                    percentile(one, 0.5), percentile(one, 0.99), percentile(one, 1.0),
                    w.browser().showsBuilt() ? "built, " : "", qPrintable(line));
        all.insert(all.end(), one.begin(), one.end());
    }
    std::printf("find to board painted over %zu finds: median %.1f us, p99 %.1f us, max %.1f us (target < 16 ms)\n",
                all.size(), percentile(all, 0.5), percentile(all, 0.99), percentile(all, 1.0));
    std::printf("peak resident memory: %.1f MB\n", static_cast<double>(peakRssKb()) / 1024.0);
    std::printf("messages shown during the runs: %d\n", int(shown.dialogs.said.size()));
    return 0;
}
