#pragma once

// Notes, cents and strings as the tuner names them.
//
// Notes are MIDI numbers (A4 = 69, E2 = 40); their names follow the program's
// German naming with sharps: C C# D D# E F F# G G# A B H, "B" being B flat
// and "H" B natural, then the octave in scientific numbering ("E2", "H3",
// "F#4"). The reference A4 is 430..450 Hz in steps of 0.5.
//
// Strings are numbered 1 (the thinnest) to 6 (the thickest), as on the board.

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace tuner {

inline constexpr double MinA4 = 430.0;
inline constexpr double MaxA4 = 450.0;
inline constexpr double A4Step = 0.5;
inline constexpr double DefaultA4 = 440.0;

// The nearest allowed reference: clamped to 430..450 and rounded to 0.5.
// Not a number gives the default.
double snapA4(double hz);

// "E2", "B3", "H3", "F#4"; MIDI 0 is "C-1".
QString noteName(int midi);

// The frequency of a note for the reference A4.
double noteHz(int midi, double a4);

struct NoteReading {
    int midi = 0;
    double cents = 0; // −50..+50: how far the frequency is above the note
    QString name;
};

// The nearest note to a frequency (hz > 0) and how far it is, in cents.
NoteReading nearestNote(double hz, double a4);

struct TuningPreset {
    QString id;                  // as kept in sp.ini: "standard", "dropd", ...
    QString title;               // as the window lists it
    std::array<int, 7> openMidi; // by string number 1..6; index 0 unused
};

// Standard, drop D, DADGAD, open G, open D, a half step down; standard first.
const std::vector<TuningPreset> &tuningPresets();

// The preset with this id; nullopt for an unknown one.
std::optional<TuningPreset> tuningPreset(const QString &id);

// The string (1..6) whose open note is the given note; 0 when none is.
int stringOfNote(const TuningPreset &preset, int midi);

} // namespace tuner
