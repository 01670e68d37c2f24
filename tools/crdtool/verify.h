#pragma once

#include "chordlibrary.h"

#include <QString>

#include <vector>

// The checks every chord library passes before the tool writes it. A fault
// names its rule, the chord and slot (1-based; slot 0 when it concerns the
// whole chord) and, for text that was read, the line.

enum class Rule {
    UnknownChordType,   // the short name is not a chord type the tool knows
    NoVariants,         // slot 1 is empty
    SlotAfterGap,       // a variant follows an empty slot
    EmptySlotSortsFirst, // an empty slot among 1..6 would sort in front of variants
    NoFret,             // a string's value is 16..254: neither played nor muted
    WrongNote,          // a played string sounds a tone outside the chord
    MissingTone,        // a tone that defines the chord type does not sound
    GreenString,        // no green mark on a played string 1..6
    GreenNotRoot,       // the green string does not sound the root
    GreenNotLowestRoot, // a lower played string sounds the root
    RedSilent,          // the red string is neither played nor given a ring
    RedIsGreen,         // the red mark would cover the green one
    RedNotChordTone,    // the red string sounds a tone outside the chord
    RingNotChordTone,   // a ring marks a tone outside the chord
    RingHidesMark,      // a ring lies on another mark of the variant
    ShapeAboveBase,     // the shape's lowest fret is above its base fret
    SpanTooWide,        // more than 4 frets, or 5 for a marked stretch
    NeedlessStretch,    // marked as a stretch but within 4 frets
    TooManyFingers,     // more than four fingers needed
    OffBoard,           // a mark leaves columns 0..16 after some transposition
    DuplicateShape,     // two slots hold the same shape
};

struct Fault {
    Rule rule;
    int chord = 0; // 1-based
    int slot = 0;  // 1..8, 0 for the chord as a whole
    int line = 0;  // source line, 0 when unknown
    QString message;
};

struct VerifyOptions {
    // Check chord types that the tool does not know for everything except
    // their tones, instead of refusing them.
    bool allowUnknownTypes = false;
};

std::vector<Fault> verifyLibrary(const ChordLibrary &library, const VerifyOptions &options = {});

// The fingers a shape needs once it is moved up the neck: one for a barre at
// its lowest fret, and one for each run of neighbouring strings held at the
// same higher fret.
int fingersNeeded(const ChordVariant &v);

// A short id of the rule, "wrong-note", "span-too-wide" ...
const char *ruleName(Rule rule);

// "chord 3 \"m7\", slot 2: <message> [rule-name]"
QString describe(const Fault &fault, const ChordLibrary &library);
