#pragma once

// Running a command that needs no window: help, version, a mistake on the
// command line, and the commands (import, export, listening, the chord
// commands, practice, the tuner). The program calls it before Qt's GUI
// starts; the tests call it as the program does, with their own streams.

#include "commandline.h"

#include <QString>
#include <QTextStream>

#include <functional>

// The folder of the chord library a command runs on; empty when none could be
// had, the reason already said.
using LibraryFolder = std::function<QString()>;

// Runs line's command (anything but RunWindow, which gives 0) and returns the
// exit status: 2 for a mistake on the command line, 1 when the library folder
// could not be had. program names the program in the usage lines.
int runCommand(const CommandLine &line, const QString &program, const LibraryFolder &libraryFolder,
               QTextStream &out, QTextStream &err);
