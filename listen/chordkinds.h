#pragma once

// The chord kinds the recogniser tells apart, as a table: each kind is a row
// of the library's chord types (chords/chordtypes.h), with its name in
// MIREX's syntax. The chord model's states are the twelve roots × these kinds
// in table order, and "no chord" last; a kind's template comes from the
// type's tone bits, so a new kind is one more line here.

#include "chordsymbol.h"
#include "listening.h"

#include <QString>

#include <string_view>
#include <vector>

struct ChordKind {
    int type = 0;           // row of chordTypes()
    std::string_view mirex; // "maj", "min7" …
    ToneMask tones = 0;     // all its tones, from the type
};

// In state order: maj, min, 7, maj7, min7.
const std::vector<ChordKind> &chordKinds();

// The kind of the recogniser for a row of chordTypes(), or −1.
int kindOfType(int type);

// The row of chordTypes() with this symbol ("maj", "m7" …), or −1.
int chordTypeRow(std::string_view symbol);

// The tones of a chord above its root; 0 for no chord, a major triad for a
// type outside the table.
ToneMask labelTones(const ChordLabel &label);

// The chord in MIREX's syntax: "C:maj", "C#:min7", "N".
QString mirexLabel(const ChordLabel &label);
