#pragma once

// The key of a song and the spelling of its chords in a key.
//
// Key finding: a pitch-class profile of the song (each chord's tones, the
// required ones weighted 1 and the optional ones ½, times the chord's time in
// the song) is correlated with the Krumhansl–Kessler profiles of the 24 major
// and minor keys; the key with the highest correlation wins (on a tie, the
// first in the order C major, C minor, C♯ major …).
//
// Spelling: a key has a name, a letter A..G with a sharp or flat (English
// letters here; B is B natural). A chord root is named by its degree in the
// key: the letter of degree d is the tonic's letter + d, where semitone
// offsets 0..11 above the tonic take the degrees 1 ♭2 2 ♭3 3 4 ♯4 5 ♭6 6 ♭7 7
// (in minor keys the same table, so ♮3, ♮6 and ♮7 keep their letters). A name
// that would need a double sharp or flat is spelled enharmonically: its
// natural when there is one, else a sharp in sharp keys and a flat in flat
// keys. The program's note letters (German: H for B, B for B flat) come out
// of that name at the end.

#include "songchords.h"

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

namespace practice {

// An English note name: letter index 0..6 for C D E F G A B, and a step −2..+2.
struct NoteName {
    int letter = 0;
    int accidental = 0;

    [[nodiscard]] int pitch() const; // 0..11
    [[nodiscard]] QString text() const; // "Eb", "F#", "C"
    friend bool operator==(const NoteName &, const NoteName &) = default;
};

struct Key {
    NoteName tonic;
    bool minor = false;

    [[nodiscard]] QString text() const; // "Eb", "Bbm"
    // Whether its signature has flats (F major and D minor included).
    [[nodiscard]] bool flats() const;
    friend bool operator==(const Key &, const Key &) = default;
};

// The profiles (C major and C minor; index = semitones above the tonic).
extern const std::array<double, 12> KrumhanslMajor;
extern const std::array<double, 12> KrumhanslMinor;

// A pitch-class profile of a song: the chord types come from the library's
// short name list (type n is line n − 1), their tones from chords/chordtypes.
std::array<double, 12> songProfile(const Song &song, const QStringList &shortNames);

// The best key for a profile (see the top).
Key findKey(const std::array<double, 12> &profile);

// The usual name of the key with this tonic: the one with fewer sharps or
// flats; between F♯ and G♭ major (D♯ and E♭ minor) sharps when preferSharps.
Key keyNamed(int tonicPitch, bool minor, bool preferSharps);

// A pitch class named in a key (see the top).
NoteName spellInKey(int pitch, const Key &key);

// English name ↔ the program's note letter and step.
void toProgramNote(const NoteName &name, char &letter, int &accidental);
NoteName fromProgramNote(char letter, int accidental);

// The song moved by semitones (−11..11): every chord root shifted and named in
// the song's key moved as far (found with songProfile and findKey, then named
// with keyNamed, sharps for a move up); type, variant and timing stay, and so
// does the header. A move of 0 leaves the song as it is. The key the song was
// found in and the key it goes to are returned through from and to.
Song transposeSong(const Song &song, int semitones, const QStringList &shortNames, Key *from = nullptr,
                   Key *to = nullptr);

// A chord as a sheet wrote it ("Am7", "F#/A#", "Hm", "Esmaj7"), its root
// renamed to root (the root the moved song plays there) and a slash bass moved
// as far and named in key; the rest stays as written. A sheet in German
// naming (an "H" or a German name in the symbol) gets the program's German
// letters, any other the English names. Text that is no chord comes back as
// it is.
QString movedChordText(const QString &written, const NoteName &root, const Key &key);

} // namespace practice
