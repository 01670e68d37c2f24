#pragma once

// The chord commands of the command line:
//
//   virsalon --name-chord SHAPE                      the names of a shape, best
//        first, one a line: the English symbol (as ChordPro writes it), a tab,
//        and the program's name; nothing and status 1 when it is no chord
//   virsalon --render-chord SHAPE [--capo N] -o FILE.wav
//        the strum of a shape as a 16-bit WAV file: the strings from 6 to 1,
//        beginning at once and ringing for 2.5 seconds
//
// A shape is six marks from string 6 to string 1 (x for a muted string), as
// in "x32010", or separated by "-" when a fret has two digits
// ("x-10-12-12-11-10"). A shape that is none gives status 2, a fault status 1,
// with the message on err; wrong arguments are found by parseCommandLine.

#include "commandline.h"

#include <QString>
#include <QTextStream>

// The exit status. The name lists are read from libraryDir.
int runNameChordCommand(const NameChordCommand &command, const QString &libraryDir, QTextStream &out, QTextStream &err);
int runRenderChordCommand(const RenderChordCommand &command, QTextStream &err);
