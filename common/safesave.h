#pragma once

// Reading a file whole, and saving a file whole or not at all.
//
// readWholeFile() gives a regular file's bytes, or throws AppError
// "Cannot open file <path>" (a folder, a device, a file that is gone or
// cannot be opened): the reading half of the program's files.
//
// Every file the program writes (the
// settings, sequences, ChordPro sheets, the data files copied at the first
// start) goes through here:
//
//   open()    the target is looked at: a link is followed only when it is
//             ours (or root's), never one that another user owns; what it
//             leads to must be a regular file or nothing yet. A temporary
//             file is made beside the target (same folder, so the rename
//             below cannot cross file systems), with the old file's mode or,
//             for a new file, 0666 less the umask.
//   commit()  the bytes are written with every write checked, the file is
//             flushed to the disk (fsync) and closed, and only then renamed
//             over the target. A failure at any step removes the temporary
//             file and leaves the old file as it was.
//
// A full disk, a quota, a read-only file system or a folder without write
// permission thus never leaves an empty or half-written file in place.
// Errors name the file meant and the reason in the user's words.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <optional>
#include <sys/types.h>

// Why a save failed.
struct SaveError {
    QString path;   // the file that was to be written, as the caller named it
    QString reason; // why, in Russian ("на диске нет места")
    int code = 0;   // errno of the failing call; 0 for a refusal of ours

    // "Не удалось сохранить файл «<path>»: <reason>."
    [[nodiscard]] QString message() const;
};

// The two calls of a save whose failure only shows when the data goes to the
// disk. Tests put in one that fails on purpose (ScopedSaveSystem).
class SaveSystem {
public:
    virtual ~SaveSystem() = default;
    virtual ssize_t write(int fd, const void *data, std::size_t size);
    virtual int fsync(int fd);

    // The one in use: the real calls unless a ScopedSaveSystem is alive.
    static SaveSystem &current();
};

// While alive, every save in the process goes through system.
class ScopedSaveSystem {
public:
    explicit ScopedSaveSystem(SaveSystem &system);
    ~ScopedSaveSystem();
    ScopedSaveSystem(const ScopedSaveSystem &) = delete;
    ScopedSaveSystem &operator=(const ScopedSaveSystem &) = delete;

private:
    SaveSystem *m_previous;
};

// One replacement of a file under way.
class SafeSave {
public:
    explicit SafeSave(QString path);
    ~SafeSave(); // not committed: the temporary file goes, the old file stays
    SafeSave(const SafeSave &) = delete;
    SafeSave &operator=(const SafeSave &) = delete;

    // Checks the target and makes the temporary file.
    [[nodiscard]] std::optional<SaveError> open();
    // Writes bytes, flushes them to the disk and puts the file in place.
    // Opens first when open() has not run.
    [[nodiscard]] std::optional<SaveError> commit(const QByteArray &bytes);

    // The file that is replaced: the path, or where our own links lead.
    [[nodiscard]] const QString &target() const { return m_target; }

private:
    SaveError failure(int code) const;
    SaveError refusal(const QString &reason) const;
    void discard();

    QString m_path;
    QString m_target;
    QByteArray m_temp; // the temporary file's name, encoded
    int m_fd = -1;
};

// open() and commit() in one go.
[[nodiscard]] std::optional<SaveError> safeSave(const QString &path, const QByteArray &bytes);

// The reason for an errno value, in Russian.
QString saveErrorReason(int code);

// The bytes of a regular file. Throws AppError "Cannot open file <path>".
[[nodiscard]] QByteArray readWholeFile(const QString &path);

// safeSave(), its failure thrown as AppError "Не удалось сохранить файл «<path>»: <reason>.".
void writeWholeFile(const QString &path, const QByteArray &bytes);
