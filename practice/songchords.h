#pragma once

// The chords of a sequence file as values, for the practice tools: each chord
// line decoded, with its place and its time.
//
// Roots are kept as the program writes them (the note letter C D E F G A H B
// in German naming, "B" being B flat, and a step −2..+2) and as a pitch class
// 0..11 above C. Types are numbers of the library's name list, from 1.

#include "sequence.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace practice {

struct SongChord {
    int line = 0;       // line number in the file (4 = the first chord)
    char letter = 'C';  // the program's note letter
    int accidental = 0; // −2..+2
    int type = 1;       // chord type number, from 1
    int variant = 1;    // 1..8
    int beats = 1;
    int extraMs = 0;
    PlyLine text;       // the normalised chord line, 11 characters

    [[nodiscard]] int root() const; // pitch class 0..11
};

struct Song {
    QByteArray intervalLine; // header lines 1..3 as they were read
    QByteArray delayLine;
    QByteArray capoLine;
    int interval = 0;        // ms per beat
    int capo = 0;
    std::vector<SongChord> chords;

    // The weight of chord i in the song: its time, interval × beats + extra
    // ms (its beats when the interval is 0), at least 1.
    [[nodiscard]] double weight(const SongChord &c) const;
};

// Reads a whole sequence from bytes. Throws SequenceLineError at the first
// line that is not a sequence's (a header that is no number, a chord line
// that does not decode); a file without chord lines is refused too.
Song readSong(const QByteArray &bytes);

// The bytes of the song as a sequence file: the header lines as read, the
// chord lines in their normalised form, CR LF after each.
QByteArray writeSong(const Song &song);

// The pitch class of a program note (letter C D E F G A H B, step −2..+2).
int programPitch(char letter, int accidental);

} // namespace practice
