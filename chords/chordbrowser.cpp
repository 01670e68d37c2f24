/*
 * Carries out the ChordBrowser requests. The choosing methods only edit the kept ChordState.
 * refresh, next, previous and show either run a pipeline function over the bound shape file, or,
 * while a built chord is held, step through its eight kept records and read no file. Choosing a
 * note, an accidental, a chord or any ChordChoice field drops the built chord first, so the next
 * refresh goes back to the shape file.
 */
#include "chordbrowser.h"

#include "apperror.h"
#include "guitar.h"

namespace chords {

void ChordBrowser::bindShapeFile(const QString &name)
{
    // The old ShapeFile is destroyed before the new one is built from the bare name.
    m_file.reset();
    m_file.emplace(name);
}

void ChordBrowser::chooseNote(int shift1)
{
    leaveBuilt();
    m_state.shift1 = shift1;
}

void ChordBrowser::chooseAccidental(int shift2)
{
    leaveBuilt();
    m_state.shift2 = shift2;
}

void ChordBrowser::chooseChord(int line)
{
    leaveBuilt();
    m_state.chordN = guitar::chordRecord(line);
}

void ChordBrowser::choose(const ChordChoice &choice)
{
    // leaveBuilt runs only when at least one field is set, so an empty ChordChoice keeps a built
    // chord on screen.
    if (choice.shift1 || choice.shift2 || choice.chordN || choice.locchordN)
        leaveBuilt();
    if (choice.shift1)
        m_state.shift1 = *choice.shift1;
    if (choice.shift2)
        m_state.shift2 = *choice.shift2;
    if (choice.chordN)
        m_state.chordN = *choice.chordN;
    if (choice.locchordN)
        m_state.locchordN = *choice.locchordN;
}

void ChordBrowser::applySearchMode(SearchMode mode, int timeOfDayMs)
{
    chords::applySearchMode(mode, m_state, timeOfDayMs);
}

void ChordBrowser::reset()
{
    leaveBuilt();
    m_state = ChordState{};
}

RefreshResult ChordBrowser::run(RefreshResult (*pipeline)(ShapeFile &, ChordState &))
{
    // On a copy: a shape file that cannot be opened leaves the state as it was.
    ChordState state = m_state;
    // file() throws AppError when no shape file is bound, and the pipeline may throw too; either
    // way m_state is not reached, so the kept state stays as it was.
    RefreshResult result = pipeline(file(), state);
    m_state = state;
    return result;
}

RefreshResult ChordBrowser::runBuilt(int slot)
{
    // Works on m_state itself and not on a copy, because the built records stand in for the file
    // and no file is opened.
    m_state.locchordN = slot;
    return refreshBuilt(m_state);
}

RefreshResult ChordBrowser::refreshBuilt(ChordState &state) const
{
    // The pipeline's select and draw with its stepping, bounded to one pass
    // over the eight slots; nothing is loaded, ordered or transposed.
    RefreshResult result;
    // The built records are copied into the state on each call, so the stepping below reads the
    // built chord's slots and not those last loaded from the file.
    state.variants = m_built->records;
    // steps goes from 0 to 8, which allows at most nine tries; when all of them fail, result comes
    // back with no marks, and prevVariant is left unchanged.
    for (int steps = 0;; ++steps) {
        if (steps > 8)
            return result;
        // An empty slot steps back through prevSlot; a variant that does not fit the capo steps
        // forward through nextSlot, and its marks are thrown away.
        if (!selectVariant(state)) {
            state.locchordN = variants::prevSlot(state.locchordN);
            continue;
        }
        if (drawVariant(state, result.marks) == MarksResult::DoesNotFitCapo) {
            result.marks.clear();
            state.locchordN = variants::nextSlot(state.locchordN, state.variants);
            continue;
        }
        // Only a variant that was actually drawn is remembered as the previous one.
        state.prevVariant = state.curVariant;
        return result;
    }
}

RefreshResult ChordBrowser::showBuilt(const BuiltChord &chord)
{
    Built built;
    built.name = chord.name;
    // Stops at whichever runs out first, the variants or the slots; with ten variants and eight
    // slots, the last two are dropped, and unfilled slots keep their value-initialized records.
    for (std::size_t i = 0; i < chord.variants.size() && i < built.records.size(); ++i) {
        built.records[i] = chord.variants[i];
        // present is forced to 1, so the slot stepping treats each filled slot as taken.
        built.records[i].present = 1;
    }
    m_built = std::move(built);
    m_state.shift1 = chord.shift1;
    m_state.shift2 = chord.shift2;
    m_state.locchordN = 1;
    // m_built is set by now, so refresh goes through runBuilt from slot 1.
    return refresh();
}

RefreshResult ChordBrowser::refresh()
{
    if (m_built)
        return runBuilt(m_state.locchordN);
    return run(&chords::refresh);
}

RefreshResult ChordBrowser::next()
{
    if (m_built)
        return runBuilt(variants::nextSlot(m_state.locchordN, m_built->records));
    return run(&stepNext);
}

RefreshResult ChordBrowser::previous()
{
    if (m_built)
        return runBuilt(variants::prevSlot(m_state.locchordN));
    return run(&stepPrevious);
}

RefreshResult ChordBrowser::show(const ChordChoice &choice)
{
    choose(choice);
    return refresh();
}

int ChordBrowser::chordLine() const
{
    return guitar::chordLine(m_state.chordN);
}

ShapeFile &ChordBrowser::file()
{
    // Reached before any bindShapeFile call, or after a reset that found none bound.
    if (!m_file)
        throw AppError(QStringLiteral("File not found"));
    return *m_file;
}

} // namespace chords
