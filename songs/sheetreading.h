#pragma once

// Reading the lines of a sheet's song into chords and words, for the import
// (sheetimport.cpp): the songs of a file, the two formats line by line
// (plain text: chord lines over words; ChordPro: directives, lyrics with
// chords in brackets, grids, chord lines), what the sheet says of the song.
// The import then plays the chords read into a sequence and reports.

#include "chordprotags.h"
#include "plywriter.h"
#include "sheetlines.h"
#include "wordsbuilder.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace sheet {

// A song of a file: lines [begin, end) of it, 0-based.
struct Song {
    qsizetype begin = 0;
    qsizetype end = 0;
    QString title;
};

// The lines of a text, without their CR.
QStringList linesOf(const QString &text);

// The songs of a file's lines, one a part that {new_song} begins; an empty
// part before a first {new_song} is none. At least one.
std::vector<Song> songsOf(const QStringList &lines);

// A trimmed line "{new_song}" or "{ns}".
bool isNewSong(QStringView trimmed);

// ChordPro sections that hold no lyrics, and sections for another instrument:
// the section whose end ends them; unset for any other directive.
std::optional<QString> skippedSectionEnd(const chordpro::Directive &d);

// The directive ends the section skipped.
bool endsSkipped(const chordpro::Directive &d, const QString &section);

struct ExactTiming {
    std::optional<std::pair<int, int>> intervalAndDelay; // {x_virsalon_timing}
    std::optional<std::vector<PlyChord>> chords;          // {x_virsalon_chords}: variant, beats, extra
    int chordsLine = 0;
};

struct SheetState {
    int interval = DefaultInterval;
    bool tempoSeen = false;
    int capo = 0;
    QString title;
    ExactTiming exact;
    bool gridIgnoredLyrics = false;
    std::optional<NoteNaming> naming; // {x_virsalon_naming}
};

// A song read: its chords with their lines, and what the sheet says of it.
// The reader and the builder hold on to each other: it stays where it is made.
struct ReadSong {
    explicit ReadSong(const ChordMapper &mapper) : reader(mapper), builder(reader), player(builder) {}
    ReadSong(const ReadSong &) = delete;
    ReadSong &operator=(const ReadSong &) = delete;

    ChordReader reader;
    Builder builder;
    BarPlayer player;
    SheetState state;
    WordsBuilder words;
    QString artist;
    bool wordsTied = true; // false: the chords of the words are not the sequence's (a grid gives it)
};

// The chords and words of a song in plain text.
void readPlain(const QStringList &lines, const Song &song, ReadSong &r);

// The chords and words of a song in ChordPro.
void readChordPro(const QStringList &lines, const Song &song, ReadSong &r);

} // namespace sheet
