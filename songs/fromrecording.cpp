/*
 * Turns chord recognition results and fitted timings into play sequences. sequenceFromRecognition
 * classifies each recognised type's tone set with shapeOfType, spells its root, asks the mapper
 * for a library type and builds timed chords. planFitting groups an untimed sequence's runs of
 * equal chords into labels for fitting, and fittedSequence spreads each fitted chord's time over
 * the lines of its run. Both paths end in sequenceFromTimes, with the period turned from seconds
 * into a whole-millisecond interval.
 */
#include "fromrecording.h"

#include "apperror.h"
#include "chordtypes.h"
#include "guitar.h"
#include "timedsequence.h"

#include <algorithm>
#include <cmath>

namespace {

const QString kNoChords = QStringLiteral("В записи не найдено аккордов");

// A root as chord sheets write it: the naturals, C sharp, E flat, F sharp,
// A flat, and the program's B (B flat) and H.
void rootNote(int pitchClass, char &letter, int &accidental)
{
    // Flat marks the pitch classes spelled with a flat rather than a sharp; pc indexes it after
    // pitchClassOf.
    constexpr bool Flat[12] = {false, false, false, true, false, false, false, false, true, false, false, false};
    const int pc = guitar::pitchClassOf(pitchClass);
    programNote(pc, Flat[pc], letter, accidental);
}

// Tests bit semitones of a type's tone bits, as shapeOfType reads them.
bool has(unsigned bits, int semitones)
{
    return (bits & (1u << semitones)) != 0;
}

} // namespace

std::optional<ChordShape> shapeOfType(int type)
{
    const std::vector<ChordType> &types = chordTypes();
    if (type < 0 || static_cast<size_t>(type) >= types.size())
        return std::nullopt;
    const ChordType &t = types[static_cast<size_t>(type)];
    const unsigned bits = t.toneBits();
    ChordShape s;
    // Qualities are tried in order: a minor third and flat fifth without a perfect fifth is
    // diminished, or half-diminished with bit 10 as well, before plain minor or major are
    // considered.
    if (has(bits, 3) && has(bits, 6) && !has(bits, 7))
        s.quality = has(bits, 10) ? ChordShape::Quality::HalfDiminished : ChordShape::Quality::Diminished;
    else if (has(bits, 4) && has(bits, 8) && !has(bits, 7))
        s.quality = ChordShape::Quality::Augmented;
    else if (has(bits, 3))
        s.quality = ChordShape::Quality::Minor;
    else if (has(bits, 4))
        s.quality = ChordShape::Quality::Major;
    else if (has(bits, 2))
        s.quality = ChordShape::Quality::Sus2;
    else if (has(bits, 5))
        s.quality = ChordShape::Quality::Sus4;
    else
        s.quality = ChordShape::Quality::Power;
    // At most one of seventh or sixth is set; bit 9 counts as a diminished seventh in a diminished
    // chord and as a sixth otherwise.
    if (s.quality == ChordShape::Quality::HalfDiminished)
        s.seventh = ChordShape::Seventh::Minor;
    else if (s.quality == ChordShape::Quality::Diminished && has(bits, 9))
        s.seventh = ChordShape::Seventh::Diminished;
    else if (has(bits, 10))
        s.seventh = ChordShape::Seventh::Minor;
    else if (has(bits, 11))
        s.seventh = ChordShape::Seventh::Major;
    else if (has(bits, 9))
        s.sixth = true;
    // Only when the shape has the type's tones, no more, no fewer.
    if (static_cast<unsigned>(s.required() | s.optional()) != bits)
        return std::nullopt;
    return s;
}

PlySequence sequenceFromRecognition(const Recognition &recognition, const ChordMapper &mapper)
{
    std::vector<TimedChord> timed;
    long long end = 0;
    for (const ChordSpan &span : recognition.spans) {
        if (span.label.isNoChord())
            continue; // its time goes to the chord before it
        const std::optional<ChordShape> shape = shapeOfType(span.label.type);
        if (!shape)
            throw AppError(QStringLiteral("Аккорд типа %1 не из распознаваемых").arg(span.label.type));
        ChordSymbol symbol;
        rootNote(span.label.root, symbol.letter, symbol.accidental);
        symbol.root = guitar::pitchClassOf(span.label.root);
        symbol.shape = *shape;
        const auto mapping = mapper.map(symbol);
        if (!mapping) {
            const std::string_view name = chordTypes()[static_cast<size_t>(span.label.type)].symbol;
            throw AppError(QStringLiteral("В библиотеке аккордов нет аккорда %1%2")
                               .arg(englishRootName(symbol.letter, symbol.accidental),
                                    name == "maj" ? QString() : QString::fromLatin1(name.data(), qsizetype(name.size()))));
        }
        TimedChord t;
        t.chord.letter = symbol.letter;
        t.chord.accidental = symbol.accidental;
        t.chord.type = mapping->type;
        t.chord.variant = 1;
        t.startMs = std::llround(span.start * 1000.0);
        // Two chords the library tells apart only by what it lacks: one chord.
        if (!timed.empty() && timed.back().chord == t.chord) {
            // The merged chord keeps the first span's start and takes this span's end.
            end = std::llround(span.end * 1000.0);
            continue;
        }
        timed.push_back(t);
        end = std::llround(span.end * 1000.0);
    }
    // Reached when every span was no-chord or there were no spans.
    if (timed.empty())
        throw AppError(kNoChords);
    // A period of 0.5 s gives an interval of 500 ms.
    const int interval = static_cast<int>(std::lround(recognition.period * 1000.0));
    return sequenceFromTimes(interval, timed, end, 0, recognition.beatsPerBar);
}

FitPlan planFitting(const PlySequence &untimed, const QStringList &shortNames)
{
    if (untimed.chords.empty())
        throw AppError(QStringLiteral("В последовательности нет аккордов"));
    FitPlan plan;
    for (size_t i = 0; i < untimed.chords.size(); ++i) {
        const PlyChord &c = untimed.chords[i];
        // For the first line p is the line itself, but the i > 0 test keeps it from merging.
        const PlyChord &p = untimed.chords[i > 0 ? i - 1 : 0];
        if (i > 0 && c.letter == p.letter && c.accidental == p.accidental && c.type == p.type) {
            ++plan.lineCount.back();
            continue;
        }
        int type = -1;
        // The type's short name is looked up among the recognisable types and turned into an index
        // into chordTypes(); a type beyond the list or an unknown name stays −1.
        if (c.type >= 1 && c.type <= shortNames.size())
            if (const ChordType *t = findChordType(shortNames[c.type - 1].trimmed()))
                type = static_cast<int>(t - chordTypes().data());
        // firstLine and lineCount grow together with chords, so index g of each describes the same
        // run.
        plan.chords.push_back({guitar::semitonesOf(c.letter).value_or(0) + c.accidental, type});
        plan.firstLine.push_back(i);
        plan.lineCount.push_back(1);
    }
    for (ChordLabel &l : plan.chords)
        l.root = guitar::pitchClassOf(l.root);
    return plan;
}

PlySequence fittedSequence(const PlySequence &untimed, const FitPlan &plan, const Fitting &fitting)
{
    // The lines of a chord share its time as their holds did.
    std::vector<TimedChord> timed;
    // Runs beyond the fitting's chord count are left out.
    for (size_t g = 0; g < plan.chords.size() && g < fitting.chords.size(); ++g) {
        const double start = fitting.chords[g].start;
        const double end = fitting.chords[g].end;
        // Each line's weight is interval × beats + extraTime, at least 1 ms: with interval 500,
        // lines of 4 and 2 beats weigh 2000 and 1000 of 3000, so over a fitted 10.0–13.0 s they
        // start at 10000 and 12000 ms.
        long long total = 0;
        for (size_t i = 0; i < plan.lineCount[g]; ++i) {
            const PlyChord &c = untimed.chords[plan.firstLine[g] + i];
            total += std::max(1LL, static_cast<long long>(untimed.interval) * c.beats + c.extraTime);
        }
        long long before = 0;
        for (size_t i = 0; i < plan.lineCount[g]; ++i) {
            const PlyChord &c = untimed.chords[plan.firstLine[g] + i];
            const double share = static_cast<double>(before) / static_cast<double>(total);
            const double t = start + share * (end - start);
            TimedChord tc{c, std::llround(t * 1000.0)};
            // A line whose rounded start is not after the last kept one is dropped, so starts rise
            // strictly.
            if (timed.empty() || tc.startMs > timed.back().startMs)
                timed.push_back(tc);
            before += std::max(1LL, static_cast<long long>(untimed.interval) * c.beats + c.extraTime);
        }
    }
    // With no fitted chords the loop above does nothing, and this throws before back() is read.
    if (fitting.chords.empty())
        throw AppError(QStringLiteral("В последовательности нет аккордов"));
    const int interval = static_cast<int>(std::lround(fitting.period * 1000.0));
    return sequenceFromTimes(interval, timed, std::llround(fitting.chords.back().end * 1000.0), untimed.capo,
                             fitting.beatsPerBar);
}
