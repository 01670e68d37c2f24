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
// ("x-10-12-12-11-10"). Wrong arguments give status 2, a fault status 1, with
// the message on err.

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <optional>

// Runs "--name-chord SHAPE" or "--render-chord SHAPE [--capo N] -o FILE";
// nullopt when the arguments name neither. The name lists are read from
// libraryDir.
std::optional<int> runChordCommand(const QStringList &arguments, const QString &libraryDir, QTextStream &out,
                                   QTextStream &err);

// The command as main runs it: the name lists from the folder the program
// would run in (--data DIR, or the one chosen at start), output to the
// process's standard streams.
int runChordLine(const QStringList &arguments, const std::optional<QString> &dataDir);
