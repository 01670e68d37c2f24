#pragma once

// The song commands of the command line, for scripts and tests:
//
//   virsalon --import SHEET -o PLY    a chord sheet into a sequence; prints the
//                                     mapping report
//            [--naming english|german]  the naming of the notes, not guessed
//            [--song N]                 the N-th song of a file of several
//                                     and, when the sheet has words, the
//                                     words file beside the sequence (PLY's
//                                     name with ".cho"; never over SHEET itself)
//   virsalon --export PLY -o CHO      a sequence into a ChordPro sheet, with
//                                     the words of its words file when it fits
//
// They share the code of the window's "Файл" menu items (songs/sheetimport,
// songs/chordproexport). On any fault nothing is written: the message (with
// the line of the sheet or sequence) goes to err and the status is 1; wrong
// arguments are found by parseCommandLine (status 2).

#include "commandline.h"
#include "safesave.h" // writeWholeFile, readWholeFile
#include "sheetimport.h"
#include "songlibrary.h" // loadSongLibrary

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <optional>

// Run "--import SHEET -o PLY [--naming …] [--song N]" and "--export PLY -o CHO"
// as read by parseCommandLine; the exit status. Relative paths are taken from
// the current directory. The chord library (01.crd, cnamshrt.crd,
// cnamlong.crd) is read from libraryDir.
int runImportCommand(const ImportCommand &command, const QString &libraryDir, QTextStream &out, QTextStream &err);
int runExportCommand(const ExportCommand &command, const QString &libraryDir, QTextStream &out, QTextStream &err);

// Saves an imported sheet: the sequence at plyPath, then (withWords, and the
// sheet has words) its words file beside it (wordsPathFor), each whole or not
// at all. The words' title is the sheet's, else `title`. Returns the words
// file written, or an empty string.
QString saveImportedSong(const QString &plyPath, const SheetImport &sheet, bool withWords, const QString &title);

// The sequence at plyPath as a ChordPro sheet. When a words file beside it
// fits the sequence, the sheet sings; a words file that does not fit is
// passed over and its message put in wordsProblem.
QByteArray exportSong(const QString &plyPath, const SongLibrary &library, QString &wordsProblem);
