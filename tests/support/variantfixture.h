#pragma once

// Chord variants written out in tests.

#include "chordvariant.h"

#include <array>
#include <cstdint>

// A variant from its fields. frets: strings 1..6 in that order, −1 for a
// string that is not played (stored as 255); other values are stored as
// they are, out-of-range bytes included.
inline ChordVariant shape(int baseFret, std::array<int, 6> frets, int green, int red = 0, int ring1String = 0,
                          int ring1Fret = 0, int ring2String = 0, int ring2Fret = 0)
{
    ChordVariant v;
    v.baseFret = static_cast<std::uint8_t>(baseFret);
    for (std::size_t i = 0; i < 6; ++i)
        v.stringFret[i] = frets[i] < 0 ? ChordVariant::Muted : static_cast<std::uint8_t>(frets[i]);
    v.greenString = static_cast<std::uint8_t>(green);
    v.redString = static_cast<std::uint8_t>(red);
    v.ring1String = static_cast<std::uint8_t>(ring1String);
    v.ring1Fret = static_cast<std::uint8_t>(ring1Fret);
    v.ring2String = static_cast<std::uint8_t>(ring2String);
    v.ring2Fret = static_cast<std::uint8_t>(ring2Fret);
    v.present = 1;
    return v;
}
