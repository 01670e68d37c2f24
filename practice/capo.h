#pragma once

// Where to put the capo: for each capo fret 0..7, the shapes a song is then
// played with and how hard they are to finger.
//
// A chord sounding at root r played with the capo on fret c is fingered as the
// shape of root r − c, named in the program's naming with its type's short
// name and "-форма" ("Am-форма", "H7-форма"; "maj" is left out).
//
// A chord's figure comes from the variants the board has for it with that
// capo (chords/ pipeline: the chord's eight slots of the shape file,
// transposed to its root; the slots that do not fit the capo left out). The
// board prefers an open shape relative to the capo, so the easiest of them
// counts. For a variant, with frets counted from the capo and "fretted"
// meaning held down by a finger:
//   barre     five or six strings fretted (one finger lies across) : BarreCost
//   fingers   fretted strings, or 1 + those above the barre's fret : FingerCost each
//   span      frets between the lowest and highest fretted, beyond 2 : SpanCost each
//   height    the lowest fretted fret counted from the nut (the capo's
//             fret added), beyond the third : HeightCost each
// A chord the shape file lacks, or none of whose variants fits, counts
// MissingCost. A song's figure is the mean of its chords' figures weighted by
// their time; lower is easier.

#include "songchords.h"

#include "chordpipeline.h"
#include "chordvariant.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class ShapeFile;

namespace practice {

inline constexpr int MaxCapo = 7;
inline constexpr double BarreCost = 3.0;
inline constexpr double FingerCost = 0.5;
inline constexpr double SpanCost = 1.0;
inline constexpr double HeightCost = 0.25;
inline constexpr double MissingCost = 10.0;

// The figure of one variant with the capo on fret capo (the variant already
// transposed and fitting the capo).
double variantDifficulty(const ChordVariant &variant, int capo);

// The name of the shape that sounds as (letter, accidental, type) with the
// capo on fret capo: "Am-форма".
QString shapeName(int rootPitch, int type, const QStringList &shortNames, int capo);

// The board's slot (1..8, in the board's order by base fret) of the easiest
// variant of the chord sounding at rootPitch with type `type` (from 1) with
// the capo on fret capo: the open shape relative to the capo where there is
// one; on a tie the lower slot. Nothing when no variant fits or the file
// lacks the chord. Opens the shape file; throws AppError when it cannot.
std::optional<int> easiestSlot(ShapeFile &shapes, int rootPitch, int type, int capo);

// The chord state of a type at a root (pitch class) with a capo, nothing
// loaded yet: what the board starts from when it shows that chord.
chords::ChordState chordStateAt(int rootPitch, int type, int capo);

struct CapoChoice {
    int capo = 0;
    double figure = 0;
    QStringList shapes; // in order of first appearance in the song
};

// Every capo 0..7, easiest first (a tie: the lower capo first). The shape
// file is opened here; throws AppError when it cannot be.
std::vector<CapoChoice> suggestCapo(const Song &song, const QStringList &shortNames, ShapeFile &shapes);

} // namespace practice
