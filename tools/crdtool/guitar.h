#pragma once

#include "chordtypes.h"
#include "variantset.h"

#include <array>

// The six-string guitar in standard tuning, as the shape file sees it.
// Strings are numbered 1 (high e) to 6 (low E). A fret column is 0 (the open
// string) to 16. Pitches are pitch classes, 0..11 semitones above C.
namespace guitar {

inline constexpr int StringCount = 6;
inline constexpr int LastColumn = 16;

// Pitch class of each open string, indexed by string number (index 0 unused):
// e B G D A E.
inline constexpr std::array<int, 7> OpenPitch = {0, 4, 11, 7, 2, 9, 4};

// The pitch class that string s (1..6) sounds in fret column c.
constexpr int pitchClass(int s, int column)
{
    return (OpenPitch[static_cast<std::size_t>(s)] + column) % 12;
}

// One root the program can choose: a note button and an accidental button.
struct Shift {
    int note = 0;       // semitones of the natural note above C: C D E F G A H and B
    int accidental = 0; // -2..+2
    [[nodiscard]] int semitones() const { return note + accidental; }
};

// Every root the program offers: the eight note buttons (C D E F G A H B) with
// the five accidentals each, from down a tone to up a tone. The tables are the
// program's own (chords/chordtypes.h).
inline std::array<Shift, 40> allShifts()
{
    std::array<Shift, 40> out{};
    std::size_t i = 0;
    for (const notes::Note &n : notes::Buttons) {
        for (auto a = notes::Accidentals.rbegin(); a != notes::Accidentals.rend(); ++a)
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
