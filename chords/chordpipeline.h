#pragma once

// The chord pipeline: from the shape file and the user's choice to the variant
// shown and its marks. No widgets; the chord browser (chordbrowser.h) holds
// the state and runs the operations below on it.
//
//   refresh = load (the chord's eight records, transposed to the root)
//           → order (slots 1..6 by base fret)
//           → select (slot locchordN; an empty slot steps back)
//           → draw (the marks of the selected variant; a variant that does
//                   not fit the capo steps forward)
//
// A step runs the whole pipeline again with the new slot. The steps of one
// refresh are bounded to one pass over the eight slots: a chord none of whose
// reachable slots is present and fits the capo leaves the board empty.
//
// A chord that the shape file lacks (fewer than its 128 bytes) ends the run at
// once: the board is emptied, the message "Такого аккорда пока нет!" is to be
// shown, and the name list is to move to the last chord the file holds.

#include "chordvariant.h"
#include "marksgrid.h"
#include "variantmarks.h"
#include "variantset.h"

#include <QString>

class ShapeFile;

namespace chords {

// The four search modes of "Поиск следующего", by the item index of the group.
enum class SearchMode {
    None = -1,         // no item selected: nothing changes
    NearestNut = 0,    // "Ближе к 0-му ладу": slot 1, the lowest base fret
    NearestPrevious = 1, // "Ближе к предыдущему": the slot stays; devbase from the variant shown
    Random = 2,        // "Случайно": devbase 1..12 and slot 1..5 from the time of day
    InOrder = 3,       // "По порядку": the slot stays
};

// The part of the main window's state that the pipeline reads and writes.
struct ChordState {
    int shift1 = 0;    // semitone of the natural note, 0..11
    int shift2 = 0;    // accidental, −2..2
    int chordN = 0;    // record number of slot 1 of the chord: 8·k + 1
    int locchordN = 0; // the slot shown, 1..8 (0: the variant drawn last)
    int devbase = 0;   // reference fret of the search modes
    int cap = 0;       // capo fret from the nut: 0 none, 1..7; −1 and 8 no selection
    ChordVariant curVariant;  // the variant shown
    ChordVariant prevVariant; // the variant drawn last in full; also slot 0
    VariantSlots variants{};  // slots 1..8 at indices 0..7

    friend bool operator==(const ChordState &, const ChordState &) = default;
};

// What one run of the pipeline leaves for the window to show.
struct RefreshResult {
    MarksGrid marks;         // the board; empty when nothing is shown
    bool missingChord = false; // the shape file lacks the chord
    QString message;         // a box to show, or empty
    int nameIndex = -1;      // with missingChord: the list line to select (−1: none)
};

inline const QString MissingChordMessage = QStringLiteral("Такого аккорда пока нет!");

// Applies the search mode to the state before a refresh (timeOfDayMs seeds the
// random mode).
void applySearchMode(SearchMode mode, ChordState &state, int timeOfDayMs);

// The capo fret for capo selector item k (−1..7) on a board mirrored left to
// right or not: k, or 7 − k when mirrored.
[[nodiscard]] inline int capoFret(int item, bool leftRight)
{
    return leftRight ? 7 - item : item;
}

// The steps, one at a time, without the stepping between slots.
//
// Reads the eight records of state.chordN from the open file into
// state.variants and transposes them; false when the file lacks a byte of the
// chord (the slots then hold what was read).
[[nodiscard]] bool loadVariants(ShapeFile &file, ChordState &state);
// Sorts slots 1..6 by base fret.
void orderVariants(ChordState &state);
// curVariant := slot locchordN (slot 0: prevVariant; a number outside 0..8 is
// made 1). False when that slot is empty.
[[nodiscard]] bool selectVariant(ChordState &state);
// The marks of curVariant with the capo; DoesNotFitCapo leaves grid partial.
[[nodiscard]] MarksResult drawVariant(const ChordState &state, MarksGrid &grid);

// One whole run: opens the shape file (throws AppError "File not found" or
// "File access denied", the state then unchanged), loads, orders, selects and
// draws, stepping as described above. On success prevVariant is the variant
// shown.
RefreshResult refresh(ShapeFile &file, ChordState &state);

// The variant buttons: the slot after or before, then a refresh.
RefreshResult stepNext(ShapeFile &file, ChordState &state);
RefreshResult stepPrevious(ShapeFile &file, ChordState &state);

// The number of present slots among the eight.
[[nodiscard]] int presentCount(const VariantSlots &set);

} // namespace chords
