#include "chordproexport.h"

#include "apperror.h"
#include "chordsymbol.h"
#include "guitar.h"
#include "variantset.h"

#include <QSet>

#include <cmath>

namespace {
constexpr int BarsPerLine = 4;

// The bar: the beat count most lines have, when it is 2 to 6 (the earliest
// such count on a tie); else four beats.
int beatsPerBar(const PlySequence &seq)
{
    std::array<int, MaxLineBeats + 1> count{};
    for (const PlyChord &c : seq.chords)
        ++count[static_cast<std::size_t>(std::clamp(c.beats, 0, MaxLineBeats))];
    int best = 0;
    for (const PlyChord &c : seq.chords) {
        if (c.beats >= 2 && c.beats <= 6 &&
            (best == 0 || count[static_cast<std::size_t>(c.beats)] > count[static_cast<std::size_t>(best)]))
            best = c.beats;
    }
    return best == 0 ? 4 : best;
}
} // namespace

QString chordSheetName(const PlyChord &chord, const QStringList &shortNames)
{
    if (chord.type < 1 || chord.type > shortNames.size())
        throw AppError(QStringLiteral("Аккорда номер %1 нет в списке названий").arg(chord.type));
    QString suffix = shortNames[chord.type - 1].trimmed();
    if (suffix == u"maj")
        suffix.clear();
    return englishRootName(chord.letter, chord.accidental) + suffix;
}

std::optional<ChordVariant> shownFingering(const QByteArray &shapes, const PlyChord &chord)
{
    VariantSlots chordSlots{};
    const qsizetype first = static_cast<qsizetype>(guitar::typeRecord(chord.type)) * 16;
    for (std::size_t i = 0; i < chordSlots.size(); ++i) {
        const qsizetype at = first + static_cast<qsizetype>(i) * 16;
        if (at + 16 > shapes.size())
            break;
        std::array<std::uint8_t, 16> bytes{};
        for (std::size_t b = 0; b < 16; ++b)
            bytes[b] = static_cast<std::uint8_t>(shapes[at + static_cast<qsizetype>(b)]);
        chordSlots[i] = ChordVariant::fromBytes(bytes);
    }
    const auto semitones = guitar::semitonesOf(chord.letter);
    if (!semitones)
        return std::nullopt;
    variants::transpose(chordSlots, *semitones, chord.accidental);
    variants::order(chordSlots);
    for (int slot = std::clamp(chord.variant, 1, 8); slot >= 1; --slot) {
        if (chordSlots[static_cast<std::size_t>(slot - 1)].present != 0)
            return chordSlots[static_cast<std::size_t>(slot - 1)];
    }
    return std::nullopt;
}

QString defineLine(const QString &name, const ChordVariant &v)
{
    // Fret columns of strings 6..1; −1 for a string that sounds no note.
    std::array<int, 6> columns{};
    int low = 0;
    int high = 0;
    for (int s = 6; s >= 1; --s) {
        const int offset = v.fret(s);
        const int column = offset <= 15 ? v.baseFret + offset : -1;
        columns[static_cast<std::size_t>(6 - s)] = column > guitar::LastColumn ? -1 : column;
        if (column > 0) {
            low = low == 0 ? column : std::min(low, column);
            high = std::max(high, column);
        }
    }
    // Within the first five frets the frets are counted from the nut; higher
    // up, from the lowest fretted one.
    const int base = high <= 5 ? 1 : low;
    QStringList frets;
    for (int column : columns) {
        if (column < 0)
            frets.append(QStringLiteral("x"));
        else if (column == 0)
            frets.append(QStringLiteral("0"));
        else
            frets.append(QString::number(column - base + 1));
    }
    return QStringLiteral("{define: %1 base-fret %2 frets %3}").arg(name).arg(base).arg(frets.join(QLatin1Char(' ')));
}

namespace {

// A line that other programs read whole: under 256 bytes of UTF-8.
constexpr qsizetype LineLimit = 255;

qsizetype byteLength(const QString &line)
{
    return line.toUtf8().size();
}

} // namespace

QByteArray exportChordPro(const PlySequence &seq, const QString &title, const QStringList &shortNames,
                          const QByteArray &shapes, const SongWords *words)
{
    QStringList out;
    out.append(directiveLine(QStringLiteral("title"), words && !words->title.isEmpty() ? words->title : title));
    if (words && !words->artist.isEmpty())
        out.append(directiveLine(QStringLiteral("artist"), words->artist));
    if (words && words->naming == NoteNaming::German)
        out.append(QStringLiteral("{x_virsalon_naming: german}"));
    if (seq.capo > 0)
        out.append(QStringLiteral("{capo: %1}").arg(seq.capo));
    // Beats a minute, rounded; an interval over two minutes has no tempo to write.
    if (seq.interval > 0 && seq.interval <= 120000)
        out.append(QStringLiteral("{tempo: %1}").arg(std::lround(60000.0 / seq.interval)));
    const int cellsPerBar = beatsPerBar(seq);
    out.append(QStringLiteral("{time: %1/4}").arg(cellsPerBar));

    QSet<QString> defined;
    QStringList names;
    QStringList timing;
    for (const PlyChord &c : seq.chords) {
        const QString name = chordSheetName(c, shortNames);
        names.append(name);
        timing.append(QStringLiteral("%1.%2.%3").arg(c.variant).arg(c.beats).arg(c.extraTime));
        if (const auto fingering = shownFingering(shapes, c)) {
            const QString line = defineLine(name, *fingering);
            if (!defined.contains(line)) {
                defined.insert(line);
                out.append(line);
            }
        }
    }
    out.append(QStringLiteral("{x_virsalon_timing: %1 %2}").arg(seq.interval).arg(seq.firstDelay));
    // The timings go on in as many lines as they need.
    const QString chordsDirective = QStringLiteral("{x_virsalon_chords:");
    QString timingLine = chordsDirective;
    for (const QString &t : timing) {
        if (timingLine.size() + 1 + t.size() + 1 > LineLimit) {
            out.append(timingLine + QLatin1Char('}'));
    if (words) {
        out.append(QString());
        out.append(wordsBody(*words));
        while (!out.isEmpty() && out.constLast().isEmpty())
            out.removeLast();
        return (out.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    }
            timingLine = chordsDirective;
        }
        timingLine += QLatin1Char(' ') + t;
    }
    out.append(timingLine + QLatin1Char('}'));
    if (words) {
        out.append(QString());
        out.append(wordsBody(*words));
        while (!out.isEmpty() && out.constLast().isEmpty())
            out.removeLast();
        return (out.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    }

    // Bars of cells: a chord starts a cell, each further beat is a ".";
    // the last bar is filled up with nothing, a cell that is not there.
    struct Bar {
        QString cells;   // "Am . . . "
        QString inline_; // "[Am] "
    };
    std::vector<Bar> bars;
    int cell = 0;
    for (std::size_t i = 0; i < seq.chords.size(); ++i) {
        for (int b = 0; b < std::max(seq.chords[i].beats, 1); ++b) {
            if (cell % cellsPerBar == 0)
                bars.emplace_back();
            if (b == 0) {
                bars.back().cells += names[static_cast<qsizetype>(i)] + QLatin1Char(' ');
                bars.back().inline_ += QLatin1Char('[') + names[static_cast<qsizetype>(i)] + QStringLiteral("] ");
            } else {
                bars.back().cells += QStringLiteral(". ");
            }
            ++cell;
        }
    }
    // Four bars to a line, fewer where a line would grow too long. Over the
    // grid the same chords once each as chords of a text line, for programs
    // that read no grid; the import takes the grid.
    QStringList gridRows;
    QStringList chordRows;
    QString row;
    QString chords;
    int barsInRow = 0;
    const auto endRow = [&] {
        if (barsInRow == 0)
            return;
        gridRows.append(row + QLatin1Char('|'));
        if (!chords.trimmed().isEmpty())
            chordRows.append(chords.trimmed());
        row.clear();
        chords.clear();
        barsInRow = 0;
    };
    for (const Bar &bar : bars) {
        const QString nextRow = row + QStringLiteral("| ") + bar.cells;
        const QString nextChords = chords + bar.inline_;
        if (barsInRow == BarsPerLine ||
            (barsInRow > 0 && (byteLength(nextRow) + 1 > LineLimit || byteLength(nextChords.trimmed()) > LineLimit)))
            endRow();
        row += QStringLiteral("| ") + bar.cells;
        chords += bar.inline_;
        ++barsInRow;
    }
    endRow();
    out.append(chordRows);
    out.append(QStringLiteral("{start_of_grid}"));
    out.append(gridRows);
    out.append(QStringLiteral("{end_of_grid}"));
    return (out.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}
