#pragma once

#include "chordvariant.h"

#include <array>

// The eight variant slots of one chord: slot n (1..8) at index n − 1.
using VariantSlots = std::array<ChordVariant, 8>;

namespace variants {

// Moves every slot (empty ones too) to the root shift1 + shift2 semitones
// above C: base fret + shift, less 12 once when 12 or more, plus 12 once when
// negative. Only the base fret changes.
void transpose(VariantSlots &slots, int shift1, int shift2);

// Sorts slots 1..6 by base fret, lowest first, keeping the file order of equal
// base frets (a bubble sort over adjacent pairs). Slots 7 and 8 never move; the
// present flag is not looked at.
void order(VariantSlots &slots);

// The slot after loc: loc + 1, or 1 past slot 8 or at an empty slot.
int nextSlot(int loc, const VariantSlots &slots);

// The slot before loc: loc − 1, with 0 becoming 8. Empty slots are passed over
// by the selection, not here.
int prevSlot(int loc);

// The generator of the random search mode: a 32-bit linear congruential
// generator seeded from the time of day, so that two picks within the same
// millisecond agree.
class Random {
public:
    void seed(unsigned int s) { m_seed = s; }
    // A whole number 0 .. range − 1.
    int next(int range);

private:
    unsigned int m_seed = 0;
};

} // namespace variants
