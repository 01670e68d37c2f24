/*
 * Writes a file by building the new contents in a temporary file beside the target and renaming it
 * over the target, so the old contents stay until the new ones are on disk. SafeSave::open
 * resolves the path through any links, checking each one, and creates the temporary file with the
 * target's mode. commit writes, syncs, closes and renames, and any failure discards the temporary
 * file. Writes and syncs go through SaveSystem::current(), which a ScopedSaveSystem replaces for
 * its lifetime and restores on destruction, so nested scopes unwind in order.
 */
#include "safesave.h"

#include "apperror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Links followed at most on the way to the file, as the kernel allows.
constexpr int MaxLinks = 40;

SaveSystem g_system;
SaveSystem *g_current = &g_system;

// umask can only be read by setting it, so it is set to 022 for a moment and then put back.
mode_t currentUmask()
{
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// Whether a link may be followed: one of ours, or one root made (a normal
// user cannot make a link owned by anybody else).
bool linkTrusted(const struct stat &st)
{
    return st.st_uid == ::geteuid() || st.st_uid == 0;
}

// The folder's entry of the renamed file reaches the disk too; a file system
// that cannot sync folders is no failure.
void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)::fsync(fd);
    ::close(fd);
}

} // namespace

// Common errno codes get fixed Russian phrases for the message; any other code falls back to the C
// library's strerror text.
QString saveErrorReason(int code)
{
    switch (code) {
    case ENOSPC:
        return QStringLiteral("на диске нет места");
    case EDQUOT:
        return QStringLiteral("превышена дисковая квота");
    case EACCES:
    case EPERM:
        return QStringLiteral("нет прав на запись");
    case EROFS:
        return QStringLiteral("файловая система доступна только для чтения");
    case EIO:
        return QStringLiteral("ошибка ввода-вывода");
    case ENOENT:
        return QStringLiteral("папки нет");
    case ENOTDIR:
        return QStringLiteral("в пути стоит файл вместо папки");
    case EISDIR:
        return QStringLiteral("это папка");
    case ENAMETOOLONG:
        return QStringLiteral("слишком длинное имя");
    case ELOOP:
        return QStringLiteral("слишком много ссылок подряд");
    case EFBIG:
        return QStringLiteral("файл слишком велик");
    default:
        return QString::fromLocal8Bit(std::strerror(code));
    }
}

QString SaveError::message() const
{
    return QStringLiteral("Не удалось сохранить файл «%1»: %2.").arg(path, reason);
}

ssize_t SaveSystem::write(int fd, const void *data, std::size_t size)
{
    return ::write(fd, data, size);
}

int SaveSystem::fsync(int fd)
{
    return ::fsync(fd);
}

SaveSystem &SaveSystem::current()
{
    return *g_current;
}

ScopedSaveSystem::ScopedSaveSystem(SaveSystem &system) : m_previous(g_current)
{
    g_current = &system;
}

ScopedSaveSystem::~ScopedSaveSystem()
{
    g_current = m_previous;
}

// ---------------------------------------------------------------- SafeSave

SafeSave::SafeSave(QString path) : m_path(std::move(path))
{}

// A SafeSave left without a successful commit removes its temporary file here.
SafeSave::~SafeSave()
{
    discard();
}

SaveError SafeSave::failure(int code) const
{
    return SaveError{m_path, saveErrorReason(code), code};
}

SaveError SafeSave::refusal(const QString &reason) const
{
    return SaveError{m_path, reason, 0};
}

// Both steps check and then reset their member, so a second call to discard does nothing.
void SafeSave::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.isEmpty()) {
        ::unlink(m_temp.constData());
        m_temp.clear();
    }
}

std::optional<SaveError> SafeSave::open()
{
    // A second call after a successful open keeps the file already made.
    if (m_fd >= 0)
        return std::nullopt;
    if (m_path.isEmpty())
        return refusal(QStringLiteral("не задано имя файла"));

    // Follow the links that lead from the path to the file, each one checked.
    QString current = QFileInfo(m_path).absoluteFilePath();
    struct stat st {};
    bool exists = false;
    for (int hops = 0;; ++hops) {
        const QByteArray name = QFile::encodeName(current);
        // A missing last component means a new file; any other lstat error ends the save.
        if (::lstat(name.constData(), &st) != 0) {
            if (errno != ENOENT)
                return failure(errno);
            break; // a new file (its folder is checked when the temporary file is made)
        }
        if (!S_ISLNK(st.st_mode)) {
            exists = true;
            break;
        }
        if (!linkTrusted(st))
            return refusal(QStringLiteral("это ссылка, которую сделал другой пользователь; "
                                          "писать через неё программа не станет"));
        // Up to MaxLinks links are followed; meeting another link after that fails with ELOOP.
        if (hops >= MaxLinks)
            return failure(ELOOP);
        QByteArray to(PATH_MAX, '\0');
        const ssize_t n = ::readlink(name.constData(), to.data(), static_cast<std::size_t>(to.size()));
        if (n < 0)
            return failure(errno);
        to.truncate(n);
        const QString next = QFile::decodeName(to);
        // A relative link target is resolved against the folder that holds the link, not the
        // working folder.
        current = QDir::isAbsolutePath(next) ? next : QFileInfo(current).absolutePath() + QLatin1Char('/') + next;
    }
    if (exists && S_ISDIR(st.st_mode))
        return failure(EISDIR);
    if (exists && !S_ISREG(st.st_mode))
        return refusal(QStringLiteral("это не обычный файл"));

    m_target = current;
    const QFileInfo target(current);
    // The temporary file is a hidden .name.XXXXXX in the target's own folder, so the final rename
    // stays within one file system and replaces the target in a single step.
    m_temp = QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName()
                               + QStringLiteral(".XXXXXX"));
    m_fd = ::mkostemp(m_temp.data(), O_CLOEXEC);
    if (m_fd < 0) {
        const int code = errno;
        // mkostemp left the template in m_temp; clearing it keeps discard from unlinking a file
        // that was never made.
        m_temp.clear();
        return failure(code);
    }
    // An existing file keeps its permission bits. A new one gets 0666 less the umask (0644 under
    // umask 022) instead of the 0600 that mkostemp creates with.
    const mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~currentUmask());
    if (::fchmod(m_fd, mode) != 0) {
        const int code = errno;
        discard();
        return failure(code);
    }
    return std::nullopt;
}

std::optional<SaveError> SafeSave::commit(const QByteArray &bytes)
{
    if (std::optional<SaveError> e = open())
        return e;
    SaveSystem &system = SaveSystem::current();
    const char *data = bytes.constData();
    auto left = static_cast<std::size_t>(bytes.size());
    while (left > 0) {
        const ssize_t n = system.write(m_fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes no bytes is reported as a full disk; a partial write just advances
        // data and loops.
        if (n <= 0) {
            const int code = n < 0 ? errno : ENOSPC; // nothing taken: the disk is full
            discard();
            return failure(code);
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    // The data is synced before the rename, so the target name never points at contents that have
    // not reached the disk.
    if (system.fsync(m_fd) != 0) {
        const int code = errno;
        discard();
        return failure(code);
    }
    const int fd = m_fd;
    // m_fd is cleared before close, so a failing close does not lead discard to close the
    // descriptor again.
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        const int code = errno;
        discard();
        return failure(code);
    }
    if (::rename(m_temp.constData(), QFile::encodeName(m_target).constData()) != 0) {
        const int code = errno;
        discard();
        return failure(code);
    }
    // The temporary name now belongs to the target, so it is forgotten before the destructor could
    // unlink it.
    m_temp.clear();
    syncFolder(QFileInfo(m_target).absolutePath());
    return std::nullopt;
}

std::optional<SaveError> safeSave(const QString &path, const QByteArray &bytes)
{
    SafeSave save(path);
    return save.commit(bytes);
}

QByteArray readWholeFile(const QString &path)
{
    QFile f(path);
    // Anything that is not a file, or that cannot be opened, throws cannotOpenFile.
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly))
        throw cannotOpenFile(path);
    return f.readAll();
}

void writeWholeFile(const QString &path, const QByteArray &bytes)
{
    if (const std::optional<SaveError> e = safeSave(path, bytes))
        throw AppError(e->message());
}
