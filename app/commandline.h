#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The program's command line:
//   virsalon [--data DIR]     run, in DIR instead of the folder chosen at start
//   virsalon --help | -h      print the usage and exit
//   virsalon --version | -v   print the version and exit
//   virsalon [--data DIR] --import SHEET -o PLY   a chord sheet into a sequence
//                             [--naming english|german]  the notes' naming, not guessed
//                             [--song N]  the N-th song of a file that holds several
//   virsalon [--data DIR] --export PLY -o CHO     a sequence into a ChordPro sheet
//                             (the chord library is the one of the folder the
//                             program would run in)
//   virsalon [--data DIR] --name-chord SHAPE      the names of a fingering
//   virsalon --render-chord SHAPE [--capo N] -o WAV   its strum as a sound file
//                             (app/chordcommands.h)
//   virsalon --tune WAV [--a4 HZ]   the pitch heard every 50 ms (app/tunecommand.h)
// Qt's own options (-platform, -display …) are taken by Qt before these are read.
struct CommandLine {
    enum class Action { Run, Help, Version, Song, Chord, Practice, Tune, Error };
    Action action = Action::Run;
    std::optional<QString> dataDir;
    QStringList songArguments; // with Action::Song: "--import"/"--export", the file, "-o", the file,
                               // then "--naming" and "--song" with their values when given
    QStringList chordArguments; // with Action::Chord: "--name-chord"/"--render-chord", the shape, [-o, file], [--capo, n]
    QStringList practiceArguments; // with Action::Practice: --transpose / --suggest-capo (app/practicecommands.h)
    QStringList tuneArguments; // with Action::Tune: the arguments after the program's name (app/tunecommand.h)
    QString error; // with Action::Error: what is wrong, in one line
};

// arguments[0] is the program's name, as in QCoreApplication::arguments().
CommandLine parseCommandLine(const QStringList &arguments);

// What --help and --version print.
QString usageText(const QString &program);
QString versionText();

// True when the arguments (argv as main gets it) ask for something that needs
// no window: help, the version or a mistake, answered without a display.
bool needsNoWindow(int argc, char **argv);
