#pragma once

// The shown chord in words: the board's name and description for assistive
// technology, and the two forms that "Копировать аккорд" puts on the
// clipboard.
//
// A fingering is read from the variant and the capo by the rule that draws
// the marks (variantmarks.h): a string at fret column baseFret + offset, sounding
// open at the capo's column; 255 not played. Frets here count from the nut
// (column 0 the open string), as on the board.
//
// With a capo the copied frets count from the capo, the way a chord sheet for
// a capoed guitar writes them, and both forms say where the capo sits:
//   plain text  "C x32010" — the program's note names (H, B), frets from
//               string 6 to string 1, one character each, or separated by "-"
//               when a fret has two digits; with a capo " (капо 3)" follows;
//   ChordPro    "{define: C base-fret 1 frets x 3 2 0 1 0}" with the English
//               note names chord-sheet programs read (H is "B", B is "Bb");
//               base-fret is 1 when every fret lies within the first four,
//               else the lowest fretted one; with a capo a "{capo: 3}" line
//               comes first.

#include "chordvariant.h"

#include <QString>

#include <array>

class MarksGrid;

namespace chords {

// How one string sounds.
struct StringPlay {
    enum Kind { Muted, Open, Fretted };
    Kind kind = Muted;
    int fret = 0; // Fretted: the column from the nut, 1..16
};

// Strings 1..6 at indices 0..5.
using Fingering = std::array<StringPlay, ChordVariant::StringCount>;

// The fingering of v with the capo on fret cap (0 none; −1 and 8 as no capo
// that makes no string open). A string whose offset is 16..254 counts as muted.
[[nodiscard]] Fingering fingering(const ChordVariant &v, int cap);

// The root as the program names it: "C", "D", "E", "F", "G", "A", "H", "B"
// (shift1 0, 2, 4, 5, 7, 9, 11, 10) followed by "#", "##", "b" or "bb"
// for shift2 1, 2, −1, −2. An unknown semitone gives "?".
[[nodiscard]] QString rootName(int shift1, int shift2);

// What a short chord name adds to the root: "maj" adds nothing; a short name
// that begins with the root C (as in "Cm") gives its rest.
[[nodiscard]] QString chordSuffix(const QString &shortName);

// The chord symbol of the root in English note names and the short chord
// name, e.g. "Bbm" for the program's B minor.
[[nodiscard]] QString chordSymbol(int shift1, int shift2, const QString &shortName);

// Frets of strings 6..1 relative to the capo (see above), e.g. "x32010".
[[nodiscard]] QString fretsText(const Fingering &f, int cap);

// The plain text form: "<name> <frets>", plus " (капо N)" with a capo 1..7.
[[nodiscard]] QString plainChordText(const QString &name, const Fingering &f, int cap);

// The ChordPro form (see above), one line, or two with a capo 1..7.
[[nodiscard]] QString chordProText(const QString &symbol, const Fingering &f, int cap);

// The board's accessible name: "C, Мажорное трезвучие, вариант 1 из 5",
// plus ", каподастр на 3-м ладу" with a capo 1..7; "Гриф: аккорд не
// показан" when the board shows nothing (marks empty).
[[nodiscard]] QString boardName(const QString &root, const QString &chordName, int slot, int slotCount,
                                int cap, const MarksGrid &marks);

// The board's accessible description: the strings in the order they are seen
// from the top of the board (6 to 1, or 1 to 6 when it is mirrored top to
// bottom), each with how it sounds and its marks, e.g. "6-я струна не
// звучит; 5-я — 3-й лад, бас; …". Empty when the board shows nothing.
[[nodiscard]] QString boardDescription(const ChordVariant &v, int cap, const MarksGrid &marks, bool topDown);

} // namespace chords
