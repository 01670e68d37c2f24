#pragma once

// The six-string guitar as the program sees it: the tables every part shares.
//
// Strings are numbered 1 (the thinnest, high e) to 6 (the thickest, low E).
// Fret columns are 0 (the open string, in front of the nut) to 16: column c
// (1..15) is fret c, column 16 the space behind the last wire. Pitches are
// pitch classes, 0..11 semitones above C.
//
// Note letters follow the program's buttons (German naming): "H" is the note
// a semitone below C (English B) and "B" the one a tone below C (English B
// flat).
//
// The slot rule of the shape file: the chord on line k of the name lists
// (counting from 0) owns records 8k+1 .. 8k+8, its variant slots 1..8; its
// first record, chordN, is 8k+1. Sequence files number chord types from 1, so
// type n is line n − 1 and chordN = 8n − 7.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace guitar {

inline constexpr int StringCount = 6;
inline constexpr int ColumnCount = 17; // fret columns 0..16
inline constexpr int LastColumn = ColumnCount - 1;

// The pitch class of a number of semitones above C, any number (negative
// ones below C): 0..11, the same for every octave.
constexpr int pitchClassOf(int semitones)
{
    return ((semitones % 12) + 12) % 12;
}

// Pitch class of each open string, by string number (index 0 unused): e B G D A E.
inline constexpr std::array<int, StringCount + 1> OpenPitch = {0, 4, 11, 7, 2, 9, 4};

// The pitch class that string s (1..6) sounds in fret column c (0 and up).
constexpr int pitchClass(int s, int column)
{
    return pitchClassOf(OpenPitch[static_cast<std::size_t>(s)] + column);
}

// The twelve sounding notes by pitch class, in English as chord sheets and
// MIREX labels write them: B is B natural, and of the five between two
// naturals C#, F# are sharps, Eb, Ab, Bb flats.
inline constexpr std::array<std::string_view, 12> SoundingNames = {"C",  "C#", "D",  "Eb", "E",  "F",
                                                                   "F#", "G",  "Ab", "A",  "Bb", "B"};

// The sounding name of a number of semitones above C (any octave).
constexpr std::string_view soundingName(int semitones)
{
    return SoundingNames[static_cast<std::size_t>(pitchClassOf(semitones))];
}

// ------------------------------------------------------------------ notes

struct Note {
    char letter = 'C';
    int semitones = 0; // above C, 0..11
};

// The eight note buttons in their order on the panel: C D E F G A H B.
inline constexpr std::array<Note, 8> Notes = {
    Note{'C', 0}, Note{'D', 2}, Note{'E', 4}, Note{'F', 5}, Note{'G', 7}, Note{'A', 9}, Note{'H', 11}, Note{'B', 10}};

struct Accidental {
    char sign = 'P'; // the character of a sequence file's chord line
    int step = 0;    // semitones, −2..+2
};

// The five accidental buttons, from up a tone to down a tone.
inline constexpr std::array<Accidental, 5> Accidentals = {
    Accidental{'+', 2}, Accidental{'#', 1}, Accidental{'P', 0}, Accidental{'b', -1}, Accidental{'-', -2}};

// Note letter → semitones above C; nullopt for any other character.
constexpr std::optional<int> semitonesOf(char letter)
{
    for (const Note &n : Notes) {
        if (n.letter == letter)
            return n.semitones;
    }
    return std::nullopt;
}

// Semitones above C → the letter of its note button; '\0' for the five
// semitones that have no button and for numbers outside 0..11.
constexpr char letterOf(int semitones)
{
    for (const Note &n : Notes) {
        if (n.semitones == semitones)
            return n.letter;
    }
    return '\0';
}

// Accidental sign → step; nullopt for any other character.
constexpr std::optional<int> stepOf(char sign)
{
    for (const Accidental &a : Accidentals) {
        if (a.sign == sign)
            return a.step;
    }
    return std::nullopt;
}

// Step −2..+2 → its sign; '\0' outside that range.
constexpr char signOf(int step)
{
    for (const Accidental &a : Accidentals) {
        if (a.step == step)
            return a.sign;
    }
    return '\0';
}

// Step −2..+2 as chord sheets write it: "bb", "b", "", "#", "##"; empty
// outside that range.
constexpr std::string_view sheetSigns(int step)
{
    constexpr std::array<std::string_view, 5> signs = {"bb", "b", "", "#", "##"};
    return step >= -2 && step <= 2 ? signs[static_cast<std::size_t>(step + 2)] : std::string_view();
}

// ------------------------------------------------------------------ the slot rule

inline constexpr int SlotCount = 8; // variant slots of one chord

// chordN of the chord on name-list line k: 8k + 1.
constexpr int chordRecord(int line)
{
    return SlotCount * line + 1;
}

// The name-list line of the chord whose first record is chordN: (chordN − 1)
// div 8, rounded down, so that it undoes chordRecord for every line, negative
// ones included.
constexpr int chordLine(int chordN)
{
    const long long before = static_cast<long long>(chordN) - 1;
    const long long line = before >= 0 ? before / SlotCount : -((-before + SlotCount - 1) / SlotCount);
    return static_cast<int>(line);
}

// chordN of chord type n of a sequence file (types count from 1): 8n − 7.
constexpr int typeRecord(int type)
{
    return chordRecord(type - 1);
}

// The chord type number (from 1) of chordN; undoes typeRecord.
constexpr int recordType(int chordN)
{
    return chordLine(chordN) + 1;
}

// The name-list line the settings restore selects for a stored chordN:
// chordN div 8, truncated toward zero. That is k for 8k + 1; a number an
// edited settings file holds selects the line that division gives.
constexpr int storedChordLine(int chordN)
{
    return chordN / SlotCount;
}

} // namespace guitar
