#pragma once

// What a strum plays: the sounding strings of a shape as MIDI notes with
// their onsets, and the clicks of a count-in. Pure: no synthesizer, no clock.
//
// A downward strum (the hand moving toward the floor) sounds strings 6 to 1,
// an upward one strings 1 to 6; muted strings are skipped and take no time.
// Onsets are in milliseconds from the strum's start, StrumStepMs apart.

#include "chordnamer.h"

#include <vector>

namespace sound {

inline constexpr int StrumStepMs = 25;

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

// The notes of a shape (frets from the nut, strings 1..6 at indices 0..5, −1
// muted) with the capo on fret cap (0 none, 1..7): each sounding string once,
// in strum order. The first string struck is a little louder, as a pick
// starts a stroke.
[[nodiscard]] std::vector<StrumNote> planStrum(const chords::ShapeFrets &frets, int cap,
                                               StrumDirection direction = StrumDirection::Down,
                                               int stepMs = StrumStepMs);

// A count-in click; accent marks the start of a new second.
struct Click {
    int atMs = 0;
    bool accent = false;

    friend bool operator==(const Click &, const Click &) = default;
};

// The percussion keys of the clicks (General MIDI drum map: high and low
// wood block).
inline constexpr int AccentClickKey = 76;
inline constexpr int BeatClickKey = 77;

// The clicks of one second of the count-in: an accented click at 0 and a
// plain one on every beat of beatMs that starts within the second. A beat of
// 1000 ms or more (or none, 0) gives the accented click alone.
[[nodiscard]] std::vector<Click> planCountInSecond(int beatMs);

} // namespace sound
