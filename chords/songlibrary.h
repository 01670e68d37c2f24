#pragma once

// The chord library as the song tools read it (import, export, recognition):
// the short names of the chord types ("cnamshrt.crd") and the shape file's
// bytes ("01.crd"), from one folder.

#include <QByteArray>
#include <QString>
#include <QStringList>

struct SongLibrary {
    QStringList shortNames; // line k: the short name of chord type k + 1
    QByteArray shapes;      // the shape file as it is on the disk
};

// Throws AppError "Cannot open file <path>" when a file cannot be read.
SongLibrary loadSongLibrary(const QString &libraryDir);
