#pragma once

// What a strum plays: the sounding strings of a shape as MIDI notes with
// their onsets, and the clicks of a count-in. Pure: no synthesizer, no clock.
//
// A downward strum (the hand moving toward the floor) sounds strings 6 to 1,
// an upward one strings 1 to 6; muted strings are skipped and take no time.
// Onsets are in milliseconds from the strum's start, StrumStepMs apart.
//
// Two ways of counting frets under a capo meet here. The board counts fret
// columns from the nut: its shapes (chords::variantFrets, the naming clicks)
// give a string fretted on column c as c, and a string on the capo as 0.
// Written shapes count from the capo, as guitarists read a chord chart and as
// the program's own text writes them ("Am x02210 (капо 2)"): fret f is the
// f-th fret above the capo. planStrum reads the first, planWrittenStrum the
// second.

#include "chordnamer.h"

#include <vector>

namespace sound {

inline constexpr int StrumStepMs = 25;

// MIDI velocities (1..127) of the strings in a strum: the first string struck
// a little louder, as a pick starts a stroke.
inline constexpr int StrumAccentVelocity = 100;
inline constexpr int StrumVelocity = 88;

enum class StrumDirection { Down, Up };

// The guitar's sound: GM programs 25 (acoustic guitar, nylon) and 26 (steel).
enum class Instrument { Nylon, Steel };

// The General MIDI program number (0-based) of an instrument.
[[nodiscard]] constexpr int gmProgram(Instrument i)
{
    return i == Instrument::Nylon ? 24 : 25;
}

struct StrumNote {
    int string = 6;    // 1..6
    int key = 40;      // MIDI key
    int onsetMs = 0;   // from the start of the strum
    int velocity = 90; // 1..127

    friend bool operator==(const StrumNote &, const StrumNote &) = default;
};

// The notes of a shape on the board (fret columns from the nut, strings 1..6
// at indices 0..5, −1 muted, 0 open or on the capo) with the capo on fret cap
// (0 none, 1..7): each sounding string once, in strum order, stepMs (0 and
// up) apart. A fret below the capo sounds at the capo. Throws
// std::invalid_argument for a negative step.
[[nodiscard]] std::vector<StrumNote> planStrum(const chords::ShapeFrets &frets, int cap,
                                               StrumDirection direction = StrumDirection::Down,
                                               int stepMs = StrumStepMs);

// The frets of a written shape (counted from the capo on fret cap) as the
// board counts them, from the nut: a fretted string moves up by cap, an open
// or muted one stays. Without a capo (cap outside 1..7) the shape as it is.
[[nodiscard]] chords::ShapeFrets boardFrets(const chords::ShapeFrets &written, int cap);

// The strum of a written shape: planStrum of its boardFrets.
[[nodiscard]] std::vector<StrumNote> planWrittenStrum(const chords::ShapeFrets &written, int cap,
                                                      StrumDirection direction = StrumDirection::Down,
                                                      int stepMs = StrumStepMs);

// A count-in click; accent marks the start of a new second.
struct Click {
    int atMs = 0;
    bool accent = false;

    friend bool operator==(const Click &, const Click &) = default;
};

// The percussion keys of the clicks (General MIDI drum map: high and low
// wood block) and their MIDI velocities.
inline constexpr int AccentClickKey = 76;
inline constexpr int BeatClickKey = 77;
inline constexpr int AccentClickVelocity = 120;
inline constexpr int BeatClickVelocity = 90;

// One count-in step lasts a second; its clicks come no closer than
// MinClickStepMs (eight a second), or they would make a buzz.
inline constexpr int CountInStepMs = 1000;
inline constexpr int MinClickStepMs = 125;

// The clicks of one second of the count-in: an accented click at 0 and a
// plain one on every beat of beatMs that starts within the second. A beat of
// 1000 ms or more (or none, 0) gives the accented click alone.
[[nodiscard]] std::vector<Click> planCountInSecond(int beatMs);

} // namespace sound
