#pragma once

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

// The eight note buttons (C D E F G A H B) with the five accidentals each.
inline constexpr std::array<int, 8> NoteButtons = {0, 2, 4, 5, 7, 9, 11, 10};
inline constexpr std::array<int, 5> Accidentals = {-2, -1, 0, 1, 2};

constexpr std::array<Shift, 40> allShifts()
{
    std::array<Shift, 40> out{};
    std::size_t i = 0;
    for (int n : NoteButtons) {
        for (int a : Accidentals)
            out[i++] = Shift{n, a};
    }
    return out;
}

// The base fret of a shape stored at baseFret once the program has moved it to
// the root `shift`: the sum is brought back into the octave once, by 12.
constexpr int transposedBase(int baseFret, int shift)
{
    int s = baseFret + shift;
    if (s >= 12)
        s -= 12;
    else if (s < 0)
        s += 12;
    return s;
}

} // namespace guitar
