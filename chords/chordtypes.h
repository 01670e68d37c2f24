#pragma once

#include <QString>

#include <array>
#include <optional>
#include <string_view>
#include <vector>

// The program's notes and accidentals, shared by the note buttons, the chord
// lines of sequence files, the chord-library tool and the chord-sheet import.
//
// Note letters follow the program's buttons: "H" is the note a semitone below
// C (English B) and "B" the one a tone below C (English B flat). Semitones are
// counted above C, 0..11.
namespace notes {

struct Note {
    char letter = 'C';
    int semitones = 0;
};

// The eight note buttons in their order on the panel: C D E F G A H B.
inline constexpr std::array<Note, 8> Buttons = {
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
    for (const Note &n : Buttons) {
        if (n.letter == letter)
            return n.semitones;
    }
    return std::nullopt;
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

} // namespace notes

// The chord types the shipped library knows, each spelled as the intervals of
// its tones above the root, in semitones. The chord type is named by its chord
// symbol without the root, the same text as its line in the short name list.
//
// A required tone must sound in every voicing of the type (the root, the third
// or the suspended tone, the seventh where there is one, the altered tones).
// An optional tone may sound or be left out, as guitarists leave out the fifth
// of a seventh chord or the ninth of a thirteenth chord.

struct ChordTone {
    int semitones = 0;            // 0..11 above the root
    std::string_view degree;      // the tone as a chord degree: "1", "b3", "#9" ...
    bool required = true;
};

struct ChordType {
    std::string_view symbol;      // "maj", "m7b5", "6/9" ...
    std::vector<ChordTone> tones; // the root first

    // The tone a pitch class (0..11 above the root) stands for, or nullptr.
    [[nodiscard]] const ChordTone *tone(int semitones) const;
};

// Every chord type in table order.
const std::vector<ChordType> &chordTypes();

// The chord type with this symbol, or nullptr.
const ChordType *findChordType(QStringView symbol);

// A chord degree for an interval outside any known chord type: 1 b2 2 b3 3 4
// b5 5 #5 6 b7 7.
std::string_view plainDegree(int semitones);
