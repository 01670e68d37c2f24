// Saving a file whole or not at all: writes and flushes that fail on purpose
// (a full disk, a disk error) leave the old file as it was and no temporary
// file; links of other users are not written through; what cannot hold a
// file's contents is refused.
#include "safesave.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Writes the first `room` bytes, then fails every write with `writeError`;
// fsync fails with `syncError` (0: it succeeds).
class FailingSystem final : public SaveSystem {
public:
    // Bytes the fake disk accepts before every later write fails; a negative value means no limit,
    // because each check below is guarded by room >= 0.
    qsizetype room = 0;
    int writeError = ENOSPC;
    int syncError = 0;
    qsizetype chunk = 1 << 20; // the most one write takes
    // Running total of bytes the real write accepted, compared against room to decide when writes
    // start failing.
    qsizetype written = 0;

    // Once written reaches room, sets errno to writeError and returns -1, or returns 0 when
    // writeError is 0 to model a write that takes nothing. Otherwise it passes on at most chunk
    // bytes and no more than the room left. For example, with room 3000 and a 10000-byte request,
    // the first call writes 3000 and the next call fails with ENOSPC.
    ssize_t write(int fd, const void *data, std::size_t size) override
    {
        if (room >= 0 && written >= room) {
            errno = writeError;
            return writeError == 0 ? 0 : -1;
        }
        qsizetype n = std::min<qsizetype>(static_cast<qsizetype>(size), chunk);
        if (room >= 0)
            n = std::min(n, room - written);
        const ssize_t done = SaveSystem::write(fd, data, static_cast<std::size_t>(n));
        // Only positive counts are added, so a failing real write leaves the total unchanged.
        if (done > 0)
            written += done;
        return done;
    }
    // A set syncError fails before the real fsync runs, so the bytes are on disk but reported as
    // not flushed.
    int fsync(int fd) override
    {
        if (syncError != 0) {
            errno = syncError;
            return -1;
        }
        return SaveSystem::fsync(fd);
    }
};

// An unopenable file yields a fixed marker instead of empty bytes, so a vanished file cannot
// compare equal to expected contents.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Hidden and system entries are listed too, so a dot-named temporary file left behind would show
// up. Sorting by name makes comparisons against fixed lists independent of directory order.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Masks off the file-type bits, leaving only permission bits so they compare directly with values
// like 0640. Returns -1 when stat fails.
int modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Contents written before a save; every failed save must leave exactly these bytes in place.
const QByteArray kOld("[Main]\nshift1=4\n");

} // namespace

class TestSafeSave : public QObject {
    Q_OBJECT
private slots:
    void failedWriteKeepsTheOldFile_data();
    void failedWriteKeepsTheOldFile();
    void failedNewFileLeavesNothing();
    void shortWritesAreCarriedOn();
    void keepsTheModeOfTheOldFile();
    void ownLinkIsWrittenThrough();
    void linkOfAnotherUserIsRefused();
    void notARegularFileIsRefused_data();
    void notARegularFileIsRefused();
    void unwritablePlaces_data();
    void unwritablePlaces();
};

void TestSafeSave::failedWriteKeepsTheOldFile_data()
{
    QTest::addColumn<qsizetype>("room"); // bytes the disk takes; -1 all
    // A zero writeError makes the fake write return 0 instead of -1. The row that uses it expects
    // the same reason as a full disk, so a write that makes no progress must be reported as lack
    // of room.
    QTest::addColumn<int>("writeError"); // errno of the write past room (0: write takes nothing)
    QTest::addColumn<int>("syncError");  // errno of fsync, 0 none
    QTest::addColumn<QString>("reason");

    QTest::newRow("disk full at the first byte") << qsizetype(0) << ENOSPC << 0 << u"на диске нет места"_s;
    QTest::newRow("disk full half-way") << qsizetype(3000) << ENOSPC << 0 << u"на диске нет места"_s;
    QTest::newRow("write takes nothing") << qsizetype(10) << 0 << 0 << u"на диске нет места"_s;
    QTest::newRow("quota used up") << qsizetype(100) << EDQUOT << 0 << u"превышена дисковая квота"_s;
    // Rows with room -1 let every byte through, so the only failure comes from fsync.
    QTest::newRow("all written, the flush to the disk fails") << qsizetype(-1) << 0 << EIO << u"ошибка ввода-вывода"_s;
    QTest::newRow("all written, no room found at the flush (network disk)")
        << qsizetype(-1) << 0 << ENOSPC << u"на диске нет места"_s;
}

void TestSafeSave::failedWriteKeepsTheOldFile()
{
    QFETCH(qsizetype, room);
    QFETCH(int, writeError);
    QFETCH(int, syncError);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("song.ply"));
    writeAll(path, kOld);

    FailingSystem system;
    system.room = room;
    system.writeError = writeError;
    system.syncError = syncError;
    // Declared after system, so it is destroyed first and never outlives the fake it was given.
    const ScopedSaveSystem scoped(system);
    // 10000 bytes is more than any finite room in the table (at most 3000), so every write-failure
    // row runs out part-way or at once.
    const std::optional<SaveError> e = safeSave(path, QByteArray(10000, 'x'));

    QVERIFY(e.has_value());
    QCOMPARE(e->path, path);
    QCOMPARE(e->reason, reason);
    // The full message puts the path in guillemets, followed by the reason and a final full stop.
    QCOMPARE(e->message(), u"Не удалось сохранить файл «%1»: %2."_s.arg(path, reason));
    QCOMPARE(readAll(path), kOld);                             // the old file as it was
    QCOMPARE(entries(dir.path()), QStringList{u"song.ply"_s}); // no temporary file left
}

void TestSafeSave::failedNewFileLeavesNothing()
{
    QTemporaryDir dir;
    FailingSystem system;
    system.room = 5;
    const ScopedSaveSystem scoped(system);
    // No file existed before. The content is 11 bytes against room 5, so the write fails part-way,
    // and neither a partial new file nor a temporary file may remain.
    QVERIFY(safeSave(dir.filePath(u"new.cho"_s), "{title: x}\n").has_value());
    QCOMPARE(entries(dir.path()), QStringList{});
}

void TestSafeSave::shortWritesAreCarriedOn()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"sp.ini"_s);
    writeAll(path, kOld);
    FailingSystem system;
    system.room = -1;
    // The content built below is 1890 bytes: 10 two-byte, 90 three-byte and 400 four-byte lines.
    // At 7 bytes per call that takes 270 writes, so safeSave must keep writing after each short
    // count.
    system.chunk = 7; // the kernel may take less than asked
    const ScopedSaveSystem scoped(system);
    QByteArray bytes;
    for (int i = 0; i < 500; ++i)
        bytes += QByteArray::number(i) + '\n';
    QCOMPARE(safeSave(path, bytes).has_value(), false);
    QCOMPARE(readAll(path), bytes);
    QCOMPARE(entries(dir.path()), QStringList{u"sp.ini"_s});
}

void TestSafeSave::keepsTheModeOfTheOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"sp.ini"_s);
    writeAll(path, kOld);
    // Gives the old file a mode other than the default, so keeping it cannot pass by accident.
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    QVERIFY(!safeSave(path, "new").has_value());
    QCOMPARE(modeOf(path), 0640);

    // With umask 027 a new file gets 0666 & ~027 = 0640. The old umask is restored before any
    // check, so a failing QVERIFY cannot leave the process umask changed.
    const mode_t mask = ::umask(027);
    const QString fresh = dir.filePath(u"fresh.ply"_s);
    const bool failed = safeSave(fresh, "500\r\n").has_value();
    ::umask(mask);
    QVERIFY(!failed);
    QCOMPARE(modeOf(fresh), 0640); // 0666 less the umask
}

void TestSafeSave::ownLinkIsWrittenThrough()
{
    // A user who keeps sp.ini elsewhere and links it in keeps the link.
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(u"dotfiles"_s));
    const QString real = dir.filePath(u"dotfiles/sp.ini"_s);
    writeAll(real, kOld);
    const QString link = dir.filePath(u"sp.ini"_s);
    // The link target is relative, so it resolves against the link's own folder to
    // dotfiles/sp.ini.
    QVERIFY(QFile::link(u"dotfiles/sp.ini"_s, link));

    SafeSave save(link);
    QVERIFY(!save.commit("[Main]\nshift1=7\n").has_value());
    // target() must be the resolved file, and the link must still be a link. This shows the real
    // file was replaced, not the link.
    QCOMPARE(save.target(), real);
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readAll(real), QByteArray("[Main]\nshift1=7\n"));
}

void TestSafeSave::linkOfAnotherUserIsRefused()
{
    // Another user plants sp.ini as a link to the victim's file: the save
    // must neither write through it nor replace what it leads to.
    QTemporaryDir dir;
    const QString victim = dir.filePath(u"victim.txt"_s);
    writeAll(victim, "precious\n");
    const QString link = dir.filePath(u"sp.ini"_s);
    QVERIFY(QFile::link(victim, link));
    // Handing the link to uid and gid 65534 needs privileges; without them the test is skipped
    // instead of failing.
    if (::lchown(QFile::encodeName(link).constData(), 65534, 65534) != 0)
        QSKIP("giving a link to another user needs root");

    const std::optional<SaveError> e = safeSave(link, "[Main]\n");
    QVERIFY(e.has_value());
    QVERIFY2(e->reason.contains(u"другой пользователь"_s), qPrintable(e->reason));
    QCOMPARE(e->path, link);
    QCOMPARE(readAll(victim), QByteArray("precious\n"));
    QVERIFY(QFileInfo(link).isSymLink());
    // Only the two files set up above may exist, so no temporary file was left beside them.
    QCOMPARE(entries(dir.path()), (QStringList{u"sp.ini"_s, u"victim.txt"_s}));
}

void TestSafeSave::notARegularFileIsRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a folder") << u"folder"_s << u"это папка"_s;
    // The link belongs to the test user, so refusing it must come from the device not being a
    // regular file, not from ownership.
    QTest::newRow("our link to a device") << u"device"_s << u"это не обычный файл"_s;
    QTest::newRow("a named pipe") << u"fifo"_s << u"это не обычный файл"_s;
}

void TestSafeSave::notARegularFileIsRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"sp.ini"_s);
    if (kind == u"folder")
        QVERIFY(QDir(dir.path()).mkdir(u"sp.ini"_s));
    else if (kind == u"device")
        QVERIFY(QFile::link(u"/dev/null"_s, path));
    else
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);

    const std::optional<SaveError> e = safeSave(path, "[Main]\n");
    QVERIFY(e.has_value());
    QCOMPARE(e->reason, reason);
    // Nothing may be created next to the refused entry.
    QCOMPARE(entries(dir.path()), QStringList{u"sp.ini"_s});
}

void TestSafeSave::unwritablePlaces_data()
{
    // Places that even the superuser cannot write.
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("reason");
    QTest::newRow("folder is a file") << u"plain/sp.ini"_s << u"в пути стоит файл вместо папки"_s;
    QTest::newRow("folder missing") << u"gone/sp.ini"_s << u"папки нет"_s;
    QTest::newRow("no name") << QString() << u"не задано имя файла"_s;
}

void TestSafeSave::unwritablePlaces()
{
    QFETCH(QString, relative);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    // The file named plain is what makes plain/sp.ini have a file where a folder should be.
    writeAll(dir.filePath(u"plain"_s), "a file");
    // An empty relative passes an empty QString, not a path inside dir.
    const QString path = relative.isEmpty() ? QString() : dir.filePath(relative);
    const std::optional<SaveError> e = safeSave(path, "x");
    QVERIFY(e.has_value());
    QCOMPARE(e->reason, reason);
    QCOMPARE(e->path, path);
    QCOMPARE(entries(dir.path()), QStringList{u"plain"_s});
}

QTEST_GUILESS_MAIN(TestSafeSave)
#include "tst_safesave.moc"
