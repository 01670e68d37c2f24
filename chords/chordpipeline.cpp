/*
 * Runs the chord pipeline on a ChordState: each refresh reads the chord's eight records,
 * transposes and orders them, picks slot locchordN and draws its marks with the capo. An empty
 * slot sends refresh to the previous slot and a variant that does not fit the capo to the next
 * one, counting each move so at most eight happen. The step functions move locchordN first and
 * then refresh.
 */
#include "chordpipeline.h"

#include "shapefile.h"

namespace chords {

void applySearchMode(SearchMode mode, ChordState &state, int timeOfDayMs)
{
    switch (mode) {
    case SearchMode::NearestNut:
        state.devbase = 0;
        state.locchordN = 1;
        break;
    case SearchMode::NearestPrevious:
        state.devbase = state.curVariant.baseFret;
        break;
    case SearchMode::Random: {
        variants::Random r;
        r.seed(static_cast<unsigned int>(timeOfDayMs));
        state.devbase = r.next(12) + 1;
        state.locchordN = r.next(5) + 1;
        break;
    }
    case SearchMode::InOrder:
    case SearchMode::None:
        break;
    }
}

bool loadVariants(ShapeFile &file, ChordState &state)
{
    for (std::size_t r = 0; r < state.variants.size(); ++r) {
        auto &slot = state.variants[r];
        auto bytes = slot.toBytes();
        // Slot r+1 is record chordN + r.
        const int got = file.readRecord(static_cast<long long>(state.chordN) + static_cast<long long>(r), bytes);
        slot = ChordVariant::fromBytes(bytes);
        // The slot is overwritten before the length check, so a short record stays in its slot and
        // the later slots keep what they held before.
        if (got < 16)
            return false;
    }
    // Runs only after all eight records have been read.
    variants::transpose(state.variants, state.shift1, state.shift2);
    return true;
}

void orderVariants(ChordState &state)
{
    variants::order(state.variants);
}

bool selectVariant(ChordState &state)
{
    if (state.locchordN < 0 || state.locchordN > 8)
        state.locchordN = 1; // a slot number from a file that names no slot
    state.curVariant = state.locchordN == 0 ? state.prevVariant
                                            : state.variants[static_cast<std::size_t>(state.locchordN - 1)];
    return state.curVariant.present != 0;
}

MarksResult drawVariant(const ChordState &state, MarksGrid &grid)
{
    return drawMarks(state.curVariant, state.cap, grid);
}

RefreshResult refresh(ShapeFile &file, ChordState &state)
{
    RefreshResult result;
    file.open();
    // One pass over the eight slots at most.
    int steps = 0;
    const auto stepAllowed = [&steps] { return ++steps <= 8; };
    for (;;) {
        if (!loadVariants(file, state)) {
            result.missingChord = true;
            result.message = MissingChordMessage;
            // A 1280-byte file holds ten chords, so the index is 9; a file under 128 bytes gives
            // −1, no line.
            result.nameIndex = static_cast<int>(file.size() / 128) - 1;
            state.curVariant = ChordVariant{};
            return result;
        }
        orderVariants(state);
        if (!selectVariant(state)) {
            if (!stepAllowed())
                return result;
            state.locchordN = variants::prevSlot(state.locchordN);
            continue;
        }
        if (drawVariant(state, result.marks) == MarksResult::DoesNotFitCapo) {
            // Cleared so a partial drawing is never shown, even when the steps run out.
            result.marks.clear();
            if (!stepAllowed())
                return result;
            state.locchordN = variants::nextSlot(state.locchordN, state.variants);
            continue;
        }
        // Only a variant drawn in full becomes slot 0 for the next refresh.
        state.prevVariant = state.curVariant;
        return result;
    }
}

RefreshResult stepNext(ShapeFile &file, ChordState &state)
{
    state.locchordN = variants::nextSlot(state.locchordN, state.variants);
    return refresh(file, state);
}

RefreshResult stepPrevious(ShapeFile &file, ChordState &state)
{
    state.locchordN = variants::prevSlot(state.locchordN);
    return refresh(file, state);
}

int presentCount(const VariantSlots &set)
{
    int n = 0;
    for (const auto &v : set)
        n += v.present != 0 ? 1 : 0;
    return n;
}

} // namespace chords
