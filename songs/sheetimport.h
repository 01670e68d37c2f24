#pragma once

// Chord sheets into sequences.
//
// Two formats, found from the content (sheetFormatOf): ChordPro, with
// directives in braces and chords in square brackets inside the lyrics, and
// plain text, where chords stand in lines of their own over the lyrics. A
// file's extension only breaks a tie.
//
// ChordPro:
//   {title: …}, {capo: 0..7}, {tempo: beats per minute} → the interval,
//   {time: 3/4} → beats of a bar (the numerator), {transpose: N} → the
//   chords after it N semitones higher (a later one replaces it);
//   {new_song} (also {ns}) starts another song of the same file: one song is
//   imported (SheetOptions::song), the report names the others;
//   a grid between {start_of_grid} and {end_of_grid} (also {sog} / {eog}):
//   cells between bar lines, one beat each; a chord symbol starts a chord,
//   "." or "/" continues it, "C~G" shares one beat between chords, "%"
//   repeats the bar before it and "%%" the two bars before; text before the
//   first and after the last bar line of a grid line is a label or a comment,
//   except a repeat mark ("x2");
//   chords in lyric lines, "[Am]", one bar each, unless the sheet has a grid:
//   then the grid alone gives the sequence;
//   chord lines (below) outside a grid, unless the sheet has a grid;
//   tabs and other {start_of_…} sections that are not lyrics are passed over;
//   {x_virsalon_timing: interval first-delay} and
//   {x_virsalon_chords: variant.beats.extra …} (the list may go on in more
//   such lines), one per chord in order, are written by the export and give
//   back the exact timing and variants.
// Plain text: chord lines give the sequence; every other line is lyrics.
//
// A chord line is a line most of whose words are chords or marks (below), or
// one that starts with a label ("Вступление:", "Intro:", "Припев 2:", or a
// known word such as "Chorus") followed by such a line. In it:
//   bar lines "|", "||", "|:", ":|" (repeat what lies between twice), "|1"
//   (the first ending: left out on the repeat);
//   rhythm slashes "/" and "//": a beat each (a chord then takes one beat too);
//   without slashes a bar's beats are shared by its chords; without bar lines
//   each chord takes a bar;
//   "%" repeats the bar before; "x2", "2x", "(x2)", "2 раза" play what the line
//   held so far (or what follows "|:") that many times;
//   a chord in parentheses, "(H7)", is played as a chord;
//   "-", "–" and "," between chords separate them.
// Any other word in a chord line stops the import with its line.
//
// Chord letters typed in Cyrillic (С А Е Н В, and the м of "Ам") are read as
// Latin, and the report says so once. The naming of the notes (English: B is
// B natural; German: H is B natural, B is B flat) is German when a chord of
// the sheet has an "H" or a German name ("Fis", "Es") as its root or bass,
// else English; SheetOptions::naming sets it instead.
//
// "N.C." is no chord: its time goes to the chord before it (or to the first
// delay). A chord longer than nine beats takes several lines of the same
// chord; a share of a beat goes to the extra time. Text is UTF-8, or
// Windows-1251 when it is not valid UTF-8.

#include "chordsymbol.h"
#include "plywriter.h"
#include "sheeterror.h"
#include "songwords.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

enum class SheetFormat { ChordPro, Plain };

// ChordPro by the file's extension, else plain text: the tie-break of
// sheetFormatOf.
SheetFormat sheetFormatForPath(const QString &path);

// The format of a sheet's text: ChordPro when more of its lines are ChordPro
// directives or lyrics with chords in brackets than chord lines without
// brackets, plain text when fewer; tie on a tie.
SheetFormat sheetFormatOf(const QString &text, SheetFormat tie);

// The text of a sheet: UTF-8 (a byte-order mark is dropped), or Windows-1251
// when the bytes are not valid UTF-8.
QString decodeSheetText(const QByteArray &bytes);

// The songs of a ChordPro sheet, one per part that {new_song} begins: the
// title of each ("" when it has none). At least one.
QStringList sheetSongTitles(const QByteArray &bytes);

struct SheetOptions {
    std::optional<NoteNaming> naming; // unset: guessed from the sheet
    int song = 1;                     // which song of a file with {new_song}, from 1
};

struct SheetImport {
    PlySequence sequence;
    QString title;
    SheetFormat format = SheetFormat::ChordPro;
    NoteNaming naming = NoteNaming::English;
    QStringList songs; // every song of the file, as sheetSongTitles
    // The words with their chords, tied to the sequence's chord lines
    // (songwords.h); unset for a sheet of chords alone or one whose grid
    // gives the sequence.
    std::optional<SongWords> words;
    // One line per symbol first seen, per approximation, per dropped bass,
    // per "N.C." and per directive that changes the chords, each starting
    // with its line number; then what holds for the whole sheet (Cyrillic
    // letters, the other songs, the format, the naming) and a summary.
    QStringList report;
};

// Throws SheetImportError with the line of the first fault.
SheetImport importSheet(const QByteArray &bytes, SheetFormat format, const ChordMapper &mapper,
                        const SheetOptions &options = {});

// The same with the format found from the content; path (its extension)
// breaks a tie.
SheetImport importSheetFile(const QByteArray &bytes, const QString &path, const ChordMapper &mapper,
                            const SheetOptions &options = {});
