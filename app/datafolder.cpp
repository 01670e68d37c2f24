#include "datafolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <cerrno>
#include <sys/stat.h>

namespace {

const QString kShapeFile = QStringLiteral("01.crd");
const QString kSettingsFile = QStringLiteral("sp.ini");
const QString kFolderName = QStringLiteral("virsalon");

bool holdsShapeFile(const QString &folder)
{
    return QFileInfo(QDir(folder).filePath(kShapeFile)).isFile();
}

// Makes the folder, its last part with mode 0700; an existing folder is left
// as it is.
bool makeFolder(const QString &folder, QString &error)
{
    const QFileInfo info(folder);
    if (info.isDir())
        return true;
    if (info.exists()) {
        error = QStringLiteral("%1 is not a folder").arg(folder);
        return false;
    }
    if (!QDir().mkpath(info.absolutePath())) {
        error = QStringLiteral("Cannot create folder %1").arg(info.absolutePath());
        return false;
    }
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST) {
        error = QStringLiteral("Cannot create folder %1").arg(folder);
        return false;
    }
    return QFileInfo(folder).isDir();
}

} // namespace

QStringList installedDataFolders(const DataFolderSetup &setup)
{
    QStringList folders;
    folders << QDir::cleanPath(setup.programDir + QStringLiteral("/../share/") + kFolderName);
    QString dataDirs = setup.xdgDataDirs;
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString &dir : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(dir))
            folders << QDir::cleanPath(dir + QLatin1Char('/') + kFolderName);
    }
    folders << QDir::cleanPath(setup.programDir + QStringLiteral("/../bundle"));
    folders.removeDuplicates();
    return folders;
}

QString userDataFolder(const DataFolderSetup &setup)
{
    const QString base = QDir::isAbsolutePath(setup.xdgDataHome)
                             ? setup.xdgDataHome
                             : setup.home + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QLatin1Char('/') + kFolderName);
}

DataFolderChoice prepareDataFolder(const DataFolderSetup &setup)
{
    DataFolderChoice choice;
    if (setup.explicitDir) {
        choice.folder = QDir::cleanPath(QDir(setup.startDir).absoluteFilePath(*setup.explicitDir));
    } else if (holdsShapeFile(setup.startDir)) {
        choice.folder = QDir::cleanPath(setup.startDir);
        return choice;
    } else {
        choice.folder = userDataFolder(setup);
    }

    if (!makeFolder(choice.folder, choice.error))
        return choice;

    for (const QString &candidate : installedDataFolders(setup)) {
        if (candidate == choice.folder || !holdsShapeFile(candidate))
            continue;
        choice.source = candidate;
        break;
    }
    if (choice.source.isEmpty())
        return choice;

    const QDir source(choice.source);
    const QDir target(choice.folder);
    for (const QString &name : source.entryList(QDir::Files | QDir::Readable, QDir::Name)) {
        if (name == kSettingsFile || name.startsWith(QLatin1Char('.')))
            continue;
        const QString to = target.filePath(name);
        // A file of the user's, or anything else of that name, stays.
        if (QFileInfo(to).exists() || QFileInfo(to).isSymLink())
            continue;
        if (QFile::copy(source.filePath(name), to))
            choice.copied << name;
        else if (choice.error.isEmpty())
            choice.error = QStringLiteral("Cannot copy %1 to %2").arg(name, choice.folder);
    }
    return choice;
}

DataFolderSetup dataFolderSetupFromProcess(const QString &programDir, std::optional<QString> explicitDir)
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    DataFolderSetup setup;
    setup.startDir = QDir::currentPath();
    setup.explicitDir = std::move(explicitDir);
    setup.programDir = programDir;
    setup.xdgDataHome = env.value(QStringLiteral("XDG_DATA_HOME"));
    setup.home = env.value(QStringLiteral("HOME"), QDir::homePath());
    setup.xdgDataDirs = env.value(QStringLiteral("XDG_DATA_DIRS"));
    return setup;
}
