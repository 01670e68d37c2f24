#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The folder the program runs in. The program reads its data files by bare
// name from its current folder and writes sp.ini there, so a folder that holds
// a shape file "01.crd" is used as it is: the build's bundle folder, or a
// user's own folder with an own shape file beside the songs.
//
// Started anywhere else (from the desktop menu, a terminal in the home
// folder), the program uses the user's data folder $XDG_DATA_HOME/virsalon
// (~/.local/share/virsalon when XDG_DATA_HOME is unset or not absolute). It
// makes that folder if need be (mode 0700), copies into it every installed
// data file it lacks and changes to it. "--data DIR" names the folder to use
// instead, with the same treatment. A file already in the folder is never
// overwritten, and sp.ini is never copied. Only regular files are copied (a
// link is followed to one); anything else is skipped and named in skipped.
//
// The program writes sp.ini into the folder it runs in, so that folder must
// be ours: whichever way it was chosen, a folder (or the folder a link of
// ours leads to) that belongs to another user, or that others may write
// into, is refused. Another user could otherwise plant sp.ini there as a
// link to one of our files and have it overwritten at the next close.
//
// Installed data files are looked up, in this order, in share/virsalon beside
// the program (<bindir>/../share/virsalon), in <dir>/virsalon for each folder
// of XDG_DATA_DIRS (default /usr/local/share:/usr/share), and in the build's
// bundle folder (<program folder>/../bundle). The first of these that holds a
// shape file is the source.
struct DataFolderSetup {
    QString startDir;                // the current folder at start
    std::optional<QString> explicitDir; // --data DIR (relative to startDir)
    QString programDir;              // the folder of the executable
    QString xdgDataHome;             // $XDG_DATA_HOME (may be empty)
    QString home;                    // $HOME
    QString xdgDataDirs;             // $XDG_DATA_DIRS (may be empty)
};

struct DataFolderChoice {
    QString folder;       // the folder to run in (absolute)
    QString source;       // the installed data folder copied from; empty: none used or found
    QStringList copied;   // names of the files copied
    QStringList skipped;  // installed entries not copied, each "«name»: why"
    QString error;        // what went wrong; the program then runs in startDir
    bool refused = false; // the folder is not safe to write in (error says why): the program must not run
};

// Why a folder is not safe for the program's files, or nothing when it is:
// it (or what a link leads to) must be a folder owned by us (or root), into
// which no other user may write: no write for others, and group write only
// for the user's own private group; a link on the way must be ours (or
// root's). The text is for the user, in Russian.
std::optional<QString> unsafeFolderReason(const QString &folder);

// The candidates for the installed data, in the order they are tried.
QStringList installedDataFolders(const DataFolderSetup &setup);

// The user's data folder.
QString userDataFolder(const DataFolderSetup &setup);

// Decides on the folder and prepares it (makes it, copies what it lacks).
// Does not change the current folder.
DataFolderChoice prepareDataFolder(const DataFolderSetup &setup);

// The setup from the process: its current folder, environment and executable.
DataFolderSetup dataFolderSetupFromProcess(const QString &programDir, std::optional<QString> explicitDir);
