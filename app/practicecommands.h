#pragma once

// The practice commands of the command line:
//
//   virsalon [--data DIR] --transpose N SONG.ply -o OUT.ply
//        the sequence moved by N semitones (−11..11) and spelled in its new
//        key; the header (interval, first delay, capo) and every chord's
//        type, variant and time stay as they are
//   virsalon [--data DIR] --suggest-capo SONG.ply
//        one line per capo fret 0..7, easiest first: the fret, a tab, the
//        difficulty figure, a tab, the shapes played, in the order the chords
//        first come ("Am-форма G-форма")
//
// The chord library (the short name list, the shape file) is the one of the
// folder the program would run in. Wrong arguments and an N out of range are
// found by parseCommandLine; they and a file that is no sequence give status 2
// with the message on err, and no file is written; a failure to write gives
// status 1.

#include "commandline.h"

#include <QString>
#include <QTextStream>

// The exit status; the library is read from libraryDir, files are named from
// the current folder.
int runTransposeCommand(const TransposeCommand &command, const QString &libraryDir, QTextStream &out, QTextStream &err);
int runSuggestCapoCommand(const SuggestCapoCommand &command, const QString &libraryDir, QTextStream &out,
                          QTextStream &err);
