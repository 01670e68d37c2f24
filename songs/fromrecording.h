#pragma once

// Sequences from what listening found in a recording (listen/listening.h).
//
//  - Recognised spans become a sequence of the library's chord types: each
//    (root, chord type) is matched by its tones as chord sheets are
//    (ChordMapper, chords/chordsymbol.h), the root spelled as a sheet would
//    write it (E flat and A flat, C sharp and F sharp). Time without a chord
//    goes to the chord before it (or to the first delay); two chords the
//    library tells apart only by what it lacks are one.
//  - A sequence to fit gives its chords in order, lines of the same chord in a
//    row as one (each line's library type as its chord type); the fitted
//    chords then share out their time among their lines as the lines' holds
//    did, and the sequence keeps its lines, variants and capo.
//
// Faults are AppError with the text the user is shown.

#include "chordsymbol.h"
#include "listening.h"
#include "plywriter.h"

#include <QStringList>

#include <optional>

// The recognised chords as a sequence of the library's types. Throws AppError
// when a chord has no type in the library even as a plain triad, or none sounds.
PlySequence sequenceFromRecognition(const Recognition &recognition, const ChordMapper &mapper);

// The shape of a chord type's tones (root, third or suspended tone, fifth,
// seventh or sixth), unset for a type with more than those.
std::optional<ChordShape> shapeOfType(int type);

struct FitPlan {
    std::vector<ChordLabel> chords; // one per run of lines of the same chord
    std::vector<size_t> firstLine;  // the first line of each
    std::vector<size_t> lineCount;  // and how many lines it has
};

// The chords of a sequence to fit, in their order. shortNames: the library's
// short chord names (line k names type k). Throws AppError for no chords.
FitPlan planFitting(const PlySequence &untimed, const QStringList &shortNames);

// The sequence with its chords where the fitting put them.
PlySequence fittedSequence(const PlySequence &untimed, const FitPlan &plan, const Fitting &fitting);
