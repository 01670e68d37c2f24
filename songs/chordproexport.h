#pragma once

// Sequences out as ChordPro sheets:
//
//   {title: <name>}
//   {capo: 2}                     (only with a capo)
//   {tempo: 120}                  beats a minute, rounded
//   {time: 4/4}                  the beat count most lines have (2..6), else 4
//   {define: Am base-fret 1 frets x 0 2 2 1 0}   one per distinct fingering
//   {x_virsalon_timing: 500 0}    interval and first delay, exact
//   {x_virsalon_chords: 1.4.0 …}  variant.beats.extra of each chord line, in
//                                 as many such lines as they need
//   [Am] [C] [G] [E7]             the chords of each grid line once, as chords
//                                 of a text line, for programs that read no grid
//   {start_of_grid}
//   | Am . . . | C . . . | …      one cell per beat, four bars to a line
//   {end_of_grid}
//
// A chord line of 0 beats still takes one cell. Every line is shorter than
// 256 bytes, as old readers need: a long title is cut, and a grid line that
// would grow too long (or its line of chords) takes fewer bars. The
// x_virsalon directives are the program's own (other programs pass over
// them); with them the import gives back the same sequence, and it takes the
// grid, not the chords over it.

#include "chordvariant.h"
#include "plywriter.h"
#include "songwords.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// A chord's name as chord sheets write it: the root in English spelling and
// the type's short name ("maj" is written as nothing). Throws AppError when
// the type is not in the list.
QString chordSheetName(const PlyChord &chord, const QStringList &shortNames);

// The fingering the player shows for a chord line: the type's slots from the
// shape file's bytes, moved to the root and ordered by base fret, then the
// line's slot (or the nearest filled one before it). Unset when the shape
// file holds no filled slot for the chord. The capo is not looked at.
std::optional<ChordVariant> shownFingering(const QByteArray &shapes, const PlyChord &chord);

// The "{define: …}" line of a fingering under a name.
QString defineLine(const QString &name, const ChordVariant &fingering);

// The sheet, UTF-8, lines ended by LF. Throws AppError for a chord type
// beyond the name list.
//
// With the sequence's words (songwords.h, checked against it), the sheet
// sings: after the same header (with "{artist: …}" and, for B as B flat,
// "{x_virsalon_naming: german}") come the words with their chords inline at
// their syllables under the section directives, the sheet's own {transpose}
// directives and "[*…]" annotations, each lyric line after its
// "{x_virsalon_at: …}" marker, and no grid. Its title is the words' title
// when they have one. Imported again, it gives the same sequence and the
// same words.
QByteArray exportChordPro(const PlySequence &sequence, const QString &title, const QStringList &shortNames,
                          const QByteArray &shapes, const SongWords *words = nullptr);
