#pragma once

// Voicings of any chord: the shapes six strings can give it, searched, checked
// against the hand and ranked.
//
// A shape is a ShapeFrets (chords/chordnamer.h): strings 1..6 at indices
// 0..5, −1 muted, 0 open, 1.. fretted, counted from the nut. Tones are bits
// above the chord's root: bit k for k semitones (0..11).
//
// The rules a shape must keep:
//   muting   muted strings form a run from string 6, a run from string 1 and at
//            most one more string between sounding ones; at least three strings
//            sound;
//   tones    every required tone sounds; every sounding string plays a tone of
//            the chord, the lowest one plays the bass (the root, or the asked
//            bass of a slash chord), which no other string may sound unless it
//            is a chord tone;
//   span     the fretted strings lie within 4 frets (5 when a stretch is
//            allowed); open strings are not counted for a shape shown at its
//            own root;
//   fingers  at most four: a shape with four fretted strings or fewer takes a
//            finger each; a shape with more lays a barre across its lowest
//            fret (one finger; a muted string may lie under it, an open one
//            may not), the rest take a finger each or, where that is more
//            than four, one finger for each run of neighbouring strings held
//            at the same fret.
//
// A movable shape is one the chord library stores for C and the program moves
// to every root: an open string then becomes one held at the shape's lowest
// fret, so open strings count as fretted ones for the span and the fingers.

#include "chordnamer.h"
#include "chordvariant.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace chords {

// The weights of the ranking, lowest cost first: a finger, a barre, a fret of
// span, a fret of position, a muted string at an edge and between sounding
// strings, a third sounding more than once, a five-fret stretch.
struct RankWeights {
    int finger = 2;
    int barre = 3;
    int spanFret = 2;
    int positionFret = 2;
    int outerMute = 5;
    int innerMute = 5;
    int doubledThird = 2;
    int stretch = 4;
};

inline constexpr int MinSoundingStrings = 3;
inline constexpr int MaxFingers = 4;
inline constexpr int HandSpan = 4;           // frets the hand covers
inline constexpr int StretchSpan = 5;        // with the fingers spread
inline constexpr int HighestSearchFret = 15; // the board's last fret

struct VoicingRequest {
    int root = 0;            // pitch class 0..11
    unsigned required = 1;   // tones that must sound
    unsigned optional = 0;   // tones that may sound
    std::optional<int> bass; // pitch class of the lowest string; unset: the root
    int lowestFret = 0;      // every fretted string lies in lowestFret..highestFret
    int highestFret = HighestSearchFret;
    bool movable = false;      // judge as a movable shape (see above)
    bool allowStretch = false; // a five-fret span is allowed
    std::size_t maxCount = 0;  // 0: every voicing found
    RankWeights weights;
};

// Why a shape is no voicing a hand plays.
enum class HandFault {
    None,
    TooFewStrings,  // fewer than three strings sound
    MutedInside,    // more than one muted string between sounding ones
    SpanTooWide,    // more than 4 frets (5 with a stretch)
    TooManyFingers, // more than four fingers even with a barre
};

// What a shape asks of the fretting hand.
struct HandShape {
    HandFault fault = HandFault::None;
    int fingers = 0;
    bool barre = false;
    int span = 0;     // frets from the lowest to the highest held one, inclusive; 0 when none is held
    int position = 0; // the lowest held fret; 0 when none is held
    int sounding = 0;
    int outerMuted = 0;
    int innerMuted = 0;
    [[nodiscard]] bool playable() const { return fault == HandFault::None; }
    [[nodiscard]] bool stretch() const { return span > HandSpan; }
};

// The hand rules of a shape, the tones aside.
[[nodiscard]] HandShape judgeHand(const ShapeFrets &frets, bool movable, bool allowStretch = false);

struct Voicing {
    ShapeFrets frets{};
    HandShape hand;
    unsigned tones = 0;    // the tones that sound, above the root
    int doubledThirds = 0; // strings sounding the third, less one
    int cost = 0;
};

// Every voicing of the request, best first (the cost, then the lower
// position, then the frets from string 6 to 1): the same request always gives
// the same list.
[[nodiscard]] std::vector<Voicing> generateVoicings(const VoicingRequest &request);

// The pitch class string s (1..6) sounds at fret f.
[[nodiscard]] int stringPitch(int s, int fret);

// Up to `count` voicings picked along the neck from a ranked list: first the
// best of each position at least `gap` frets from every position taken, then
// the best of the rest; returned by position, lowest first (equal positions
// by rank).
[[nodiscard]] std::vector<Voicing> spreadAlongNeck(const std::vector<Voicing> &ranked, std::size_t count, int gap = 2);

// A voicing as a record of the shape file, placed at its base fret: the
// lowest held fret of a movable shape, else 0 when a string sounds open. The
// green mark goes on the lowest string that sounds the root (on a slash
// chord, on the lowest string, which sounds the bass asked for); the red one, for
// the alternating bass, on a string next to it that sounds the fifth, or on a
// muted one below it with a ring where the fifth lies within the hand's
// reach; further rings show a chord tone on a muted treble string.
[[nodiscard]] ChordVariant toVariant(const Voicing &voicing, const VoicingRequest &request);

} // namespace chords
