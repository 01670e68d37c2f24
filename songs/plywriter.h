#pragma once

// Writing sequence files (".ply"), and reading one whole into memory through
// the program's own reader (sequence.h).
//
// Written files are in the canonical form: three header lines, then chord
// lines of exactly 11 characters, every line ended by CR LF:
//
//   500          interval, ms per beat
//   0            first delay, ms
//   2            capo position 0..7
//   AP0214R0250  A natural, type 2, variant 1, 4 beats, 250 ms extra

#include "apperror.h"

#include <QByteArray>
#include <vector>

// One chord line. Ranges of a written line: letter C D E F G A H B,
// accidental −2..+2, type 1..99, variant 1..8, beats 0..9, extra time
// 0..9990 in steps of 10 (the fourth digit always reads as 0).
struct PlyChord {
    char letter = 'C';
    int accidental = 0;
    int type = 1;
    int variant = 1;
    int beats = 1;
    int extraTime = 0;

    friend bool operator==(const PlyChord &, const PlyChord &) = default;
};

struct PlySequence {
    int interval = 500;
    int firstDelay = 0;
    int capo = 0;
    std::vector<PlyChord> chords;

    friend bool operator==(const PlySequence &, const PlySequence &) = default;
};

inline constexpr int MaxLineBeats = 9;
inline constexpr int MaxExtraTime = 9990;

// The canonical 11 characters of a chord line. Throws AppError naming the
// field when a value is outside its range.
QByteArray plyChordLine(const PlyChord &chord);

// The bytes of a sequence file. Throws AppError when a value is out of range
// (negative header values, a capo above 7, a chord field).
QByteArray writePly(const PlySequence &sequence);

// A whole sequence file, read in sequential mode with the program's reader:
// header, then each line normalised and decoded. Throws SequenceLineError
// (or AppError) at the first line that the player would refuse, and at a line
// whose note or accidental the player would not read.
PlySequence readPly(const QByteArray &bytes);
// The same, read from the file at path as the player reads it: line by line,
// never more than a line's worth past the 11 characters that count, so a
// huge file without line ends is refused at its first line, not read whole.
// Throws AppError "Cannot open file <path>" when it cannot be opened.
PlySequence readPlyFile(const QString &path);
