#pragma once

// The plain triad of a chord, for a player who cannot yet finger the chord
// itself: major or minor, diminished and augmented kept, suspended chords
// kept (sus2, sus4), sevenths, sixths and extensions dropped; a power chord
// stays a power chord.
//
// Read from the type's required tones (chords/chordtypes): no third but a
// fourth → sus4, no third but a second → sus2, no third at all → 5; a minor
// third with a flat fifth → dim; a major third with a sharp fifth → aug;
// else maj or m by the third. An eleventh chord whose third is optional
// ("11") thus counts as sus4.

#include "chordtypes.h"

#include <QStringList>
#include <string_view>

namespace practice {

// "maj", "m", "dim", "aug", "sus2", "sus4" or "5".
std::string_view triadSymbol(const ChordType &type);

// The library's type for the triad of type number `type` (from 1) of the
// short name list; the type itself when its name is no known chord type or
// the library lacks the triad.
int simplifiedType(const QStringList &shortNames, int type);

} // namespace practice
