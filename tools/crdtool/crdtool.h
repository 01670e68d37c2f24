#pragma once

#include "chordlibrary.h"
#include "verify.h"

#include <QString>
#include <QStringList>

// The command line of crdtool, apart from main() so that tests can run it.
//
//   crdtool compile <source.txt> <folder> [--allow-unknown-types]
//       checks the text and writes 01.crd, cnamlong.crd, cnamshrt.crd into the folder
//   crdtool decompile <folder> [-o <file.txt>]
//   crdtool decompile <01.crd> <cnamlong.crd> <cnamshrt.crd> [-o <file.txt>]
//       writes the text form of the three files (to standard output without -o)
//   crdtool check <source.txt | folder> [--allow-unknown-types]
//       checks a text or the files in a folder without writing anything
//   crdtool generate <source.txt> [-o <file.txt>] [--only <type,type...>]
//       fills the empty slots of every chord type (or of the types named) with
//       shapes of the voicing generator and writes the text (to standard output
//       without -o); dropped voicings and types left short are reported
//
// Returns the exit code: 0 done, 1 a fault in the input, 2 a wrong command line.
// Messages go to `errors`, the text of decompile without -o to `output`.
int runCrdTool(const QStringList &arguments, QByteArray &output, QString &errors);

inline constexpr const char *ShapeFileName = "01.crd";
inline constexpr const char *LongNamesFileName = "cnamlong.crd";
inline constexpr const char *ShortNamesFileName = "cnamshrt.crd";
