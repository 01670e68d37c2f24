#pragma once

#include "guitar.h"

#include <array>
#include <cstdint>

// One fingering shape of the shape file: a record of 16 unsigned bytes, kept in
// memory exactly as it is stored.
//
// Strings are numbered 1 (the thinnest) to 6 (the thickest); stringFret[s - 1]
// belongs to string s. A fret column of the board is 0 (in front of the nut, the
// open string) to 16. A string's column is baseFret + its offset.
//
//   byte 0      baseFret       base fret (for the root C in the file; transposed
//                              to the chosen root once loaded)
//   bytes 1..6  stringFret     0..15 offset from baseFret; 255 string not played
//                              (cross in column 0); 16..254 nothing is drawn
//   byte 7      greenString    string of the green mark (the bass root), 1..6
//   byte 8      redString      string of the red mark (alternating bass), 1..6 or none
//   byte 9, 10  ring1String, ring1Fret   first optional tone: string, offset
//   byte 11, 12 ring2String, ring2Fret   second optional tone: string, offset
//   bytes 13,14 reserved       not read
//   byte 15     present        0: the slot is empty
struct ChordVariant {
    static constexpr int StringCount = guitar::StringCount; // the board's rows too

    std::uint8_t baseFret = 0;
    std::array<std::uint8_t, StringCount> stringFret{};
    std::uint8_t greenString = 0;
    std::uint8_t redString = 0;
    std::uint8_t ring1String = 0;
    std::uint8_t ring1Fret = 0;
    std::uint8_t ring2String = 0;
    std::uint8_t ring2Fret = 0;
    std::array<std::uint8_t, 2> reserved{};
    std::uint8_t present = 0;

    static constexpr std::uint8_t Muted = 255;

    // The fret offset of string s (1..6).
    [[nodiscard]] std::uint8_t fret(int s) const { return stringFret.at(static_cast<std::size_t>(s - 1)); }

    [[nodiscard]] std::array<std::uint8_t, 16> toBytes() const;
    static ChordVariant fromBytes(const std::array<std::uint8_t, 16> &bytes);

    friend bool operator==(const ChordVariant &, const ChordVariant &) = default;
};
static_assert(sizeof(ChordVariant) == 16, "a ChordVariant is one 16-byte record");

inline std::array<std::uint8_t, 16> ChordVariant::toBytes() const
{
    return {baseFret, stringFret[0], stringFret[1], stringFret[2], stringFret[3],
            stringFret[4], stringFret[5], greenString, redString, ring1String,
            ring1Fret, ring2String, ring2Fret, reserved[0], reserved[1], present};
}

inline ChordVariant ChordVariant::fromBytes(const std::array<std::uint8_t, 16> &b)
{
    ChordVariant v;
    v.baseFret = b[0];
    for (std::size_t i = 0; i < v.stringFret.size(); ++i)
        v.stringFret[i] = b[1 + i];
    v.greenString = b[7];
    v.redString = b[8];
    v.ring1String = b[9];
    v.ring1Fret = b[10];
    v.ring2String = b[11];
    v.ring2Fret = b[12];
    v.reserved = {b[13], b[14]};
    v.present = b[15];
    return v;
}
