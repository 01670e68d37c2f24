/*
 * Loads both library files from one folder: the short names split into lines, and the shape file
 * kept as raw bytes.
 */
#include "songlibrary.h"

#include "namelist.h"
#include "safesave.h"

#include <QDir>

SongLibrary loadSongLibrary(const QString &libraryDir)
{
    const QDir dir(libraryDir);
    SongLibrary lib;
    lib.shortNames = parseNameList(readWholeFile(dir.filePath(QStringLiteral("cnamshrt.crd"))));
    lib.shapes = readWholeFile(dir.filePath(QStringLiteral("01.crd")));
    return lib;
}
