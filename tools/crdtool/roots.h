#pragma once

#include "guitar.h"
#include "variantset.h"

#include <array>

// The roots the program offers, as the chord-library tool checks shapes in
// each of them. The guitar's strings, open pitches and note tables are the
// program's own (common/guitar.h).
namespace guitar {

// One root the program can choose: a note button and an accidental button.
struct Shift {
    int note = 0;       // semitones of the natural note above C: C D E F G A H and B
    int accidental = 0; // -2..+2
    [[nodiscard]] int semitones() const { return note + accidental; }
};

// Every root the program offers: the eight note buttons (C D E F G A H B) with
// the five accidentals each, from down a tone to up a tone.
inline std::array<Shift, Notes.size() * Accidentals.size()> allShifts()
{
    std::array<Shift, Notes.size() * Accidentals.size()> out{};
    std::size_t i = 0;
    for (const Note &n : Notes) {
        for (auto a = Accidentals.rbegin(); a != Accidentals.rend(); ++a)
            out[i++] = Shift{n.semitones, a->step};
    }
    return out;
}

// The base fret of a shape stored at baseFret once the program has moved it to
// the root `shift`, by the program's own transposition.
inline int transposedBase(int baseFret, int shift)
{
    VariantSlots one{};
    one[0].baseFret = static_cast<std::uint8_t>(baseFret);
    variants::transpose(one, shift, 0);
    return one[0].baseFret;
}

} // namespace guitar
