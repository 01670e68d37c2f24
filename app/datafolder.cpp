/*
 * Chooses the folder the program runs in and prepares it. prepareDataFolder takes that folder from
 * --data, from the start folder when it holds the shape file, or else from the user's data folder.
 * It then makes the folder, refuses it through unsafeFolderReason, and fills it from the first
 * installed folder that holds a shape file, copying each entry it lacks through copyDataFile.
 * dataFolderSetupFromProcess reads the current folder and environment once into a DataFolderSetup,
 * so the decision itself works only from plain values and can be driven by tests. Every outcome,
 * including errors and skipped entries, is gathered in the returned DataFolderChoice.
 */
#include "datafolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

#include "safesave.h"

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // mkpath above made only the parents; this mkdir makes the last part itself so it gets mode
    // 0700. EEXIST is tolerated when the folder appeared between the check and this call, and the
    // isDir check below decides in that case.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST) {
        error = QStringLiteral("Cannot create folder %1").arg(folder);
        return false;
    }
    // Catches an EEXIST caused by something other than a folder appearing at that path meanwhile.
    return QFileInfo(folder).isDir();
}

// Data files are small; anything bigger is no data file of ours.
constexpr qint64 MaxDataFileSize = 64 * 1024 * 1024;

bool trustedOwner(const struct stat &st)
{
    // Root is accepted as owner as well as the effective user.
    return st.st_uid == ::geteuid() || st.st_uid == 0;
}

// Whether the group is the user's own: the user's primary group, named after
// the user, with no other members (a user private group, for which Debian's
// default umask 002 makes new folders group-writable).
bool privateGroup(gid_t gid)
{
    const passwd *user = ::getpwuid(::geteuid());
    if (!user || user->pw_gid != gid)
        return false;
    const group *g = ::getgrgid(gid);
    if (!g || std::strcmp(g->gr_name, user->pw_name) != 0)
        return false;
    // gr_mem is a null-terminated list, so an empty list means no extra members.
    return g->gr_mem == nullptr || g->gr_mem[0] == nullptr;
}

// Copies one installed entry, a regular file or a link to one, whole or not
// at all. Returns why it was skipped, or nothing when it was copied; a file
// that could not be written is an error.
std::optional<QString> copyDataFile(const QString &from, const QString &to, QString &error)
{
    struct stat st {};
    // stat follows links, so a link to a regular file passes as that file and a dangling link
    // fails with ENOENT.
    if (::stat(QFile::encodeName(from).constData(), &st) != 0)
        return errno == ENOENT ? QStringLiteral("ссылка никуда не ведёт") : saveErrorReason(errno);
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("это не обычный файл");
    if (st.st_size > MaxDataFileSize)
        return QStringLiteral("файл больше %1 МиБ").arg(MaxDataFileSize / (1024 * 1024));
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("файл не читается");
    // Reads one byte beyond the limit, so a file that grew past it after the stat above is still
    // caught by the size check.
    const QByteArray bytes = in.read(MaxDataFileSize + 1);
    if (in.error() != QFileDevice::NoError || bytes.size() > MaxDataFileSize)
        return QStringLiteral("файл не читается");
    // A failed write keeps only the first message in error and still returns nothing; the caller's
    // isFile check then keeps the name out of copied.
    if (const std::optional<SaveError> e = safeSave(to, bytes); e && error.isEmpty())
        error = e->message();
    return std::nullopt;
}

} // namespace

std::optional<QString> unsafeFolderReason(const QString &folder)
{
    const QByteArray name = QFile::encodeName(folder);
    struct stat st {};
    // lstat examines a link itself first, so a link made by another user is refused before it is
    // followed.
    if (::lstat(name.constData(), &st) != 0)
        return saveErrorReason(errno);
    if (S_ISLNK(st.st_mode)) {
        if (!trustedOwner(st))
            return QStringLiteral("это ссылка, которую сделал другой пользователь");
        // From here st describes the link's target, and the checks below apply to that target.
        if (::stat(name.constData(), &st) != 0)
            return errno == ENOENT ? QStringLiteral("ссылка никуда не ведёт") : saveErrorReason(errno);
    }
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("это не папка");
    if (!trustedOwner(st))
        return QStringLiteral("папка принадлежит другому пользователю");
    // For example, mode 0757 is refused, while 0775 passes only when the folder's group is the
    // user's private group.
    if ((st.st_mode & S_IWOTH) != 0 || ((st.st_mode & S_IWGRP) != 0 && !privateGroup(st.st_gid)))
        return QStringLiteral("в папку могут писать другие пользователи");
    return std::nullopt;
}

QStringList installedDataFolders(const DataFolderSetup &setup)
{
    QStringList folders;
    // For example, programDir /opt/x/bin gives /opt/x/share/virsalon.
    folders << QDir::cleanPath(setup.programDir + QStringLiteral("/../share/") + kFolderName);
    QString dataDirs = setup.xdgDataDirs;
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    // Relative entries of XDG_DATA_DIRS are ignored.
    for (const QString &dir : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(dir))
            folders << QDir::cleanPath(dir + QLatin1Char('/') + kFolderName);
    }
    folders << QDir::cleanPath(setup.programDir + QStringLiteral("/../bundle"));
    // removeDuplicates keeps each first occurrence, so the lookup order stays as built above.
    folders.removeDuplicates();
    return folders;
}

QString userDataFolder(const DataFolderSetup &setup)
{
    // An empty or relative XDG_DATA_HOME falls back to HOME/.local/share.
    const QString base = QDir::isAbsolutePath(setup.xdgDataHome)
                             ? setup.xdgDataHome
                             : setup.home + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QLatin1Char('/') + kFolderName);
}

DataFolderChoice prepareDataFolder(const DataFolderSetup &setup)
{
    DataFolderChoice choice;
    // Refuses a folder the program must not write in.
    const auto unsafe = [&choice] {
        const std::optional<QString> why = unsafeFolderReason(choice.folder);
        if (!why)
            return false;
        choice.refused = true;
        choice.error = QStringLiteral("Папка данных «%1» небезопасна: %2. Программа не будет хранить в ней "
                                      "настройки. Запретите запись в неё другим (chmod go-w) или укажите "
                                      "свою папку ключом --data.")
                           .arg(choice.folder, *why);
        return true;
    };
    if (setup.explicitDir) {
        choice.folder = QDir::cleanPath(QDir(setup.startDir).absoluteFilePath(*setup.explicitDir));
    } else if (holdsShapeFile(setup.startDir)) {
        choice.folder = QDir::cleanPath(setup.startDir);
        unsafe();
        return choice;
    } else {
        choice.folder = userDataFolder(setup);
    }

    // When makeFolder fails, error is set and refused stays false, so the program runs in
    // startDir.
    if (!makeFolder(choice.folder, choice.error) || unsafe())
        return choice;

    for (const QString &candidate : installedDataFolders(setup)) {
        // The target itself is skipped so that no folder copies onto itself; the first other
        // candidate holding a shape file wins.
        if (candidate == choice.folder || !holdsShapeFile(candidate))
            continue;
        choice.source = candidate;
        break;
    }
    if (choice.source.isEmpty())
        return choice;

    const QDir source(choice.source);
    const QDir target(choice.folder);
    const QDir::Filters entries = QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot;
    for (const QString &name : source.entryList(entries, QDir::Name)) {
        // The settings file is never copied, and neither are hidden names.
        if (name == kSettingsFile || name.startsWith(QLatin1Char('.')))
            continue;
        const QString from = source.filePath(name);
        if (QFileInfo(from).isDir())
            continue; // folders hold no data files of ours
        // exists() follows links, so a dangling link at the target reads as absent; isSymLink
        // catches that case so nothing is written through it.
        const QString to = target.filePath(name);
        // A file of the user's, or anything else of that name, stays.
        if (QFileInfo(to).exists() || QFileInfo(to).isSymLink())
            continue;
        if (const std::optional<QString> why = copyDataFile(from, to, choice.error))
            choice.skipped << QStringLiteral("«%1»: %2").arg(name, *why);
        else if (QFileInfo(to).isFile())
            choice.copied << name;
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
    // When HOME is unset, the home path comes from QDir::homePath.
    setup.home = env.value(QStringLiteral("HOME"), QDir::homePath());
    setup.xdgDataDirs = env.value(QStringLiteral("XDG_DATA_DIRS"));
    return setup;
}
