#pragma once

#include "chordlibrary.h"

#include <QString>
#include <QStringList>

// Raising the chord library with the voicing generator (chords/voicinggenerator.h).
//
// For every chord type the tool knows, the voicings already written stay when
// they pass every check and the hand's rules; a voicing that does not is
// dropped and reported. The voicings kept stay in their slots and the slots
// after them are filled from the generator's shapes for C, judged as movable
// shapes (see generate.cpp for the order), up to eight; where too few shapes
// lie above the written ones, the chord's slots are spread over the whole
// neck and sorted by base fret, and the chord is reported as moved. A shape
// goes in only when it passes the checks of verify.h with its marks (a ring
// that breaks a check is left off) and the chord namer counts the type among
// its names. A five-fret stretch is used only when fewer than `atLeast`
// shapes exist within four frets.
//
// The same library gives the same result.

struct GenerateOptions {
    int atLeast = 6;      // voicings each type should have
    int highestBase = 11; // the highest base fret a new shape may have (for C); 12 would repeat base 0
    QStringList only;     // short names of the types to raise; empty: all
};

struct GenerateReport {
    QStringList dropped; // "chord 3 \"7\", slot 2: <why>"
    QStringList moved;   // chords whose written voicings had to change slots
    QStringList tooFew;  // "chord 44 \"7b13\": 4 voicings"
    int added = 0;
};

GenerateReport raiseLibrary(ChordLibrary &library, const GenerateOptions &options = {});
