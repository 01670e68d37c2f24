#pragma once

// Naming a shape on the neck: which chords of the library sound when these
// strings are played.
//
// A shape holds one fret for each string, strings 1..6 at indices 0..5, frets
// counted from the nut as on the board: −1 the string is not played, 0 open,
// 1..MaxFret fretted. With a capo, an open string sounds at the capo's fret.
//
// The tone rules are those of the chord-sheet import (chords/chordtypes.h): a
// library type names the shape when every tone the type requires sounds and
// every tone that sounds belongs to the type. The names come best first:
//   1. complete chords with the root in the bass ("C", "Am7");
//   2. complete chords over another of their tones, as slash chords ("C/E");
//   3. major and minor chords with their fifth left out ("C(no5)", "Am(no5)/C").
// Within a group: fewer of the type's tones left out first, then the type with
// fewer tones, then the order of the name list.

#include "chordvariant.h"
#include "marksgrid.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace chords {

inline constexpr int MaxShapeFret = 24;

// Frets of strings 1..6 at indices 0..5: −1 muted, 0 open, 1..MaxShapeFret.
using ShapeFrets = std::array<int, 6>;

// The sounding MIDI keys of the open strings 1..6 in standard tuning
// (E4 B3 G3 D3 A2 E2).
inline constexpr std::array<int, 6> OpenStringKeys = {64, 59, 55, 50, 45, 40};

// The MIDI key string s (1..6) sounds with fret f and the capo on fret cap
// (0 none, 1..7); unset for a muted string. A fret below the capo sounds at
// the capo.
[[nodiscard]] std::optional<int> soundingKey(const ShapeFrets &frets, int s, int cap);

struct ShapeParseResult {
    std::optional<ShapeFrets> frets;
    QString error;       // why the text is no shape, when frets is unset
    qsizetype offset = 0; // byte offset of the fault in the text
};

// Reads a shape as the command line and the plain-text copy write it, from
// string 6 to string 1: six characters "x32010" (x or X for a muted string, a
// digit for a fret), or six marks separated by "-" when a fret has two digits
// ("x-10-12-12-11-10"). Surrounding blanks are allowed; nothing else is.
[[nodiscard]] ShapeParseResult parseShape(QByteArrayView text);

// The shape in the form parseShape reads: one character a string, or "-"
// between the marks when a fret has two digits.
[[nodiscard]] QString shapeText(const ShapeFrets &frets);

struct ChordName {
    enum class Kind { RootInBass, Inversion, NoFifth };
    Kind kind = Kind::RootInBass;
    int root = 0;       // pitch class of the root, 0..11 above C
    int bass = 0;       // pitch class of the lowest sounding note
    int type = 0;       // 1-based line of the name lists
    char letter = 'C';  // the program's note letter for the root: C D E F G A H B
    int accidental = 0; // the program's step, −1..+1
    QString english;     // ChordPro's symbol: "C/E", "Bbm7", "C(no5)"
    QString programShort; // the program's notation with the short type name: "C/E", "Bm7", "H7"
    QString programLong;  // the program's notation with the long type name:
                          // "C Мажорное трезвучие, бас E"
};

// Names shapes by the chord types of a library (its two name lists, line by
// line). A type takes part when its short name is a type the program knows
// the tones of.
class ChordNamer {
public:
    ChordNamer(const QStringList &shortNames, const QStringList &longNames);

    // The names of the chord a shape sounds with the capo on fret cap, best
    // first; empty when the shape is no chord of the library (fewer than two
    // tones, or tones no type holds).
    [[nodiscard]] std::vector<ChordName> name(const ShapeFrets &frets, int cap = 0) const;

    [[nodiscard]] int typeCount() const { return static_cast<int>(m_types.size()); }

private:
    struct Type {
        int number = 0;
        unsigned required = 0; // bit k: k semitones above the root
        unsigned all = 0;
        QString shortName;
        QString longName;
    };
    [[nodiscard]] ChordName makeName(const Type &t, ChordName::Kind kind, int root, int bass) const;

    std::vector<Type> m_types;
};

// The frets a variant puts under the fingers, counted from the nut: fret
// column baseFret + offset; an offset of 16..255 mutes the string. With the
// capo on fret cap (1..7) a string in the capo's column is open, as the board
// shows it.
[[nodiscard]] ShapeFrets variantFrets(const ChordVariant &v, int cap = 0);

// A click on the board in naming mode: column 0 (in front of the nut) turns
// a muted string open and any other muted; a fret column puts the string's
// finger there, or takes it off (the string then sounds open) when it was
// there already. Strings outside 1..6 and columns outside 0..16 change nothing.
void toggleShapeCell(ShapeFrets &frets, int s, int column);

// The marks of a shape as the board draws a chord: a black ball on each
// fretted string's column, a cross in column 0 for a muted string, nothing
// for an open one; the green mark in column 0 on the lowest sounding string
// when rootInBass. Frets past the board's last column are not drawn.
[[nodiscard]] MarksGrid shapeMarks(const ShapeFrets &frets, bool rootInBass);

// The program's spelling of a pitch class: letter and step (C C# D Eb E F F#
// G Ab A B H).
struct ProgramNote {
    char letter = 'C';
    int semitones = 0; // of the letter, 0..11
    int accidental = 0;
};
[[nodiscard]] ProgramNote programNote(int pitchClass);

} // namespace chords
