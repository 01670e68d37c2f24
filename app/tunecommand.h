#pragma once

// The tuner on the command line:
//
//   virsalon --tune FILE.wav [--a4 HZ]
//        one line for every 50 ms of the recording (tuner/tunereport.h):
//        "SECONDS<TAB>NOTE<TAB>CENTS<TAB>HZ", or "SECONDS<TAB>-" where no
//        pitch is heard; A4 is 440 Hz unless given (430..450).
//
// The recording is a WAV file of 16-bit or float samples, mono or stereo. A
// file that cannot be read gives status 2 with the message on err (wrong
// arguments are found by parseCommandLine, status 2 too).

#include "commandline.h"

#include <QTextStream>

// Runs the tuner over the recording; the exit status.
int runTuneCommand(const TuneCommand &command, QTextStream &out, QTextStream &err);
