#pragma once

// The program's command line, read once (parseCommandLine) into one small
// struct per command; runCommand (commandrun.h) dispatches on it and each
// command's run function takes its struct. Adding a command is one option in
// commandline.cpp, one struct here (and in Command below), and one dispatch
// line in commandrun.cpp.
//
//   virsalon [--data DIR]     run, in DIR instead of the folder chosen at start
//   virsalon --help | -h      print the usage and exit
//   virsalon --version | -v   print the version and exit
//   virsalon [--data DIR] --import SHEET -o PLY   a chord sheet into a sequence
//                             [--naming english|german]  the notes' naming, not guessed
//                             [--song N]  the N-th song of a file that holds several
//   virsalon [--data DIR] --export PLY -o CHO     a sequence into a ChordPro sheet
//                             (the chord library is the one of the folder the
//                             program would run in)
//   virsalon [--data DIR] --recognize AUDIO -o PLY, --align PLY -o PLY
//                             (app/listencommands.h)
//   virsalon [--data DIR] --name-chord SHAPE      the names of a fingering
//   virsalon --render-chord SHAPE [--capo N] -o WAV   its strum as a sound file
//                             (app/chordcommands.h)
//   virsalon [--data DIR] --transpose N SONG -o PLY, --suggest-capo SONG
//                             (app/practicecommands.h)
//   virsalon --tune WAV [--a4 HZ]   the pitch heard every 50 ms (app/tunecommand.h)
// Qt's own options (-platform, -display …) are taken by Qt before these are read.
// Every mistake (an unknown option, a wrong or missing value, two commands at
// once) is found here: UsageError, exit status 2.

#include "chordsymbol.h" // NoteNaming
#include "tuning.h"      // the range of A4

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

struct RunWindow {};
struct HelpCommand {};
struct VersionCommand {};
struct UsageError {
    QString message; // what is wrong, in one line
};
struct ImportCommand {
    QString sheet;
    QString output;
    std::optional<NoteNaming> naming; // unset: guessed from the sheet
    int song = 1;                     // the song of a file with several, from 1
};
struct ExportCommand {
    QString sequence;
    QString output;
};
struct RecognizeCommand {
    QString recording;
    QString output;
};
struct AlignCommand {
    QString sequence;
    QString output;
};
struct NameChordCommand {
    QString shape;
};
struct RenderChordCommand {
    QString shape;
    QString output;
    int capo = 0; // 0..7
};
struct TransposeCommand {
    int steps = 0; // -11..11 semitones
    QString sequence;
    QString output;
};
struct SuggestCapoCommand {
    QString sequence;
};
struct TuneCommand {
    QString file;
    double a4 = tuner::DefaultA4; // tuner::MinA4..MaxA4 Hz
};

using Command =
    std::variant<RunWindow, HelpCommand, VersionCommand, UsageError, ImportCommand, ExportCommand, RecognizeCommand,
                 AlignCommand, NameChordCommand, RenderChordCommand, TransposeCommand, SuggestCapoCommand, TuneCommand>;

struct CommandLine {
    Command command;
    std::optional<QString> dataDir; // --data DIR; never with UsageError
};

// arguments[0] is the program's name, as in QCoreApplication::arguments().
CommandLine parseCommandLine(const QStringList &arguments);

// What --help and --version print.
QString usageText(const QString &program);
QString versionText();

// True when the arguments (argv as main gets it) ask for something that needs
// no window: help, the version, a command or a mistake, answered without a display.
bool needsNoWindow(int argc, char **argv);
