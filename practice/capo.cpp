#include "capo.h"

#include "chordpipeline.h"
#include "chordsymbol.h"
#include "guitar.h"
#include "shapefile.h"

#include <QHash>
#include <algorithm>
#include <array>
#include <map>
#include <optional>

namespace practice {

namespace {

constexpr int BarreStrings = 5; // fretted strings from which one finger must lie across
constexpr int EasySpan = 2;     // frets a hand spans without a stretch
constexpr int LowPosition = 3;  // the fret from the nut up to which the hand is as at ease as at the nut

// The figure of each of a chord's slots 1..8 with the capo, in the board's
// order of the slots (loaded, then ordered by base fret); unset for an empty
// slot or one that does not fit the capo. All unset when the file lacks the chord.
std::array<std::optional<double>, guitar::SlotCount> slotFigures(ShapeFile &file, int rootPitch, int type, int capo)
{
    std::array<std::optional<double>, guitar::SlotCount> figures{};
    chords::ChordState state = chordStateAt(rootPitch, type, capo);
    if (!chords::loadVariants(file, state))
        return figures;
    chords::orderVariants(state);
    MarksGrid grid;
    for (int slot = 1; slot <= guitar::SlotCount; ++slot) {
        state.locchordN = slot;
        if (!chords::selectVariant(state) || chords::drawVariant(state, grid) != MarksResult::Drawn)
            continue;
        figures[static_cast<std::size_t>(slot - 1)] = variantDifficulty(state.curVariant, capo);
    }
    return figures;
}

// The figure of a chord with the capo: its easiest variant that fits.
double chordDifficulty(ShapeFile &file, int rootPitch, int type, int capo)
{
    double best = MissingCost;
    for (const std::optional<double> &f : slotFigures(file, rootPitch, type, capo)) {
        if (f)
            best = std::min(best, *f);
    }
    return best;
}

} // namespace

double variantDifficulty(const ChordVariant &variant, int capo)
{
    std::vector<int> fretted;
    for (int s = 1; s <= ChordVariant::StringCount; ++s) {
        const int offset = variant.fret(s);
        if (offset > 15)
            continue; // not played
        const int fret = variant.baseFret + offset - capo;
        if (fret > 0)
            fretted.push_back(fret);
    }
    if (fretted.empty())
        return HeightCost * std::max(0, capo - LowPosition);
    const auto [lowest, highest] = std::minmax_element(fretted.begin(), fretted.end());
    const int low = *lowest;
    const int high = *highest;
    const bool barre = static_cast<int>(fretted.size()) >= BarreStrings;
    const int fingers = barre ? 1 + static_cast<int>(std::count_if(fretted.begin(), fretted.end(),
                                                                   [low](int f) { return f > low; }))
                              : static_cast<int>(fretted.size());
    return (barre ? BarreCost : 0.0) + FingerCost * fingers + SpanCost * std::max(0, high - low - EasySpan)
        + HeightCost * std::max(0, capo + low - LowPosition); // the hand's place on the neck
}

QString shapeName(int rootPitch, int type, const QStringList &shortNames, int capo)
{
    char letter = 'C';
    int accidental = 0;
    programNote(guitar::pitchClassOf(rootPitch - capo), false, letter, accidental);
    QString symbol = shortNames.value(type - 1);
    if (symbol == QLatin1String("maj"))
        symbol.clear();
    return QString(QLatin1Char(letter)) + QString::fromLatin1(guitar::sheetSigns(accidental)) + symbol
        + QStringLiteral("-форма");
}

chords::ChordState chordStateAt(int rootPitch, int type, int capo)
{
    chords::ChordState state;
    char letter = 'C';
    int accidental = 0;
    programNote(rootPitch, false, letter, accidental);
    state.shift1 = guitar::semitonesOf(letter).value_or(0);
    state.shift2 = accidental;
    state.chordN = guitar::typeRecord(type);
    state.cap = capo;
    return state;
}

std::optional<int> easiestSlot(ShapeFile &shapes, int rootPitch, int type, int capo)
{
    shapes.open();
    std::optional<int> best;
    double bestFigure = 0;
    const auto figures = slotFigures(shapes, rootPitch, type, capo);
    for (int slot = 1; slot <= guitar::SlotCount; ++slot) {
        const std::optional<double> &f = figures[static_cast<std::size_t>(slot - 1)];
        if (f && (!best || *f < bestFigure)) {
            best = slot;
            bestFigure = *f;
        }
    }
    return best;
}

std::vector<CapoChoice> suggestCapo(const Song &song, const QStringList &shortNames, ShapeFile &shapes)
{
    shapes.open();
    // The song's chords by root and type, in order of first appearance, with their time.
    std::vector<std::pair<int, int>> distinct;
    std::map<std::pair<int, int>, double> time;
    for (const SongChord &c : song.chords) {
        const std::pair key{c.root(), c.type};
        if (!time.contains(key))
            distinct.push_back(key);
        time[key] += song.weight(c);
    }
    double total = 0;
    for (const auto &[key, t] : time)
        total += t;

    std::vector<CapoChoice> choices;
    for (int capo = 0; capo <= MaxCapo; ++capo) {
        CapoChoice choice;
        choice.capo = capo;
        double sum = 0;
        for (const auto &[root, type] : distinct) {
            sum += chordDifficulty(shapes, root, type, capo) * time[{root, type}];
            choice.shapes << shapeName(root, type, shortNames, capo);
        }
        choice.figure = total > 0 ? sum / total : 0.0;
        choices.push_back(choice);
    }
    std::stable_sort(choices.begin(), choices.end(),
                     [](const CapoChoice &a, const CapoChoice &b) { return a.figure < b.figure; });
    return choices;
}

} // namespace practice
