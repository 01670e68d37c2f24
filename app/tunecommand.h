#pragma once

// The tuner on the command line:
//
//   virsalon --tune FILE.wav [--a4 HZ]
//        one line for every 50 ms of the recording (tuner/tunereport.h):
//        "SECONDS<TAB>NOTE<TAB>CENTS<TAB>HZ", or "SECONDS<TAB>-" where no
//        pitch is heard; A4 is 440 Hz unless given (430..450).
//
// The recording is a WAV file of 16-bit or float samples, mono or stereo. A
// file that cannot be read and wrong arguments give status 2 with the message
// on err.

#include <QStringList>
#include <QTextStream>

#include <optional>

// Runs "--tune FILE [--a4 HZ]" (the arguments after the program's name);
// nullopt when they do not ask for it.
std::optional<int> runTuneCommand(const QStringList &arguments, QTextStream &out, QTextStream &err);

// The command as main runs it, on the process's standard streams.
int runTuneLine(const QStringList &arguments);
