#pragma once

// The listening commands of the command line:
//
//   virsalon --recognize RECORDING -o PLY   the chords and beats of a recording
//                                           as a sequence that plays in step with it
//   virsalon --align PLY -o TIMED.ply       a sequence's chords, in their order,
//                                           moved to where its recording has them
//                                           (the recording is found as for playback:
//                                           the sequence's name with .mp3, .ogg,
//                                           .flac, .wav or .m4a); the words file
//                                           beside PLY is copied beside TIMED.ply
//
// On any fault nothing is written: the message goes to err and the status is
// 1; wrong arguments are found by parseCommandLine (status 2).

#include "commandline.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <optional>

// The exit status; the chord library is read from libraryDir.
int runRecognizeCommand(const RecognizeCommand &command, const QString &libraryDir, QTextStream &out, QTextStream &err);
int runAlignCommand(const AlignCommand &command, const QString &libraryDir, QTextStream &out, QTextStream &err);
