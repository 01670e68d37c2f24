#pragma once

// A property that a fuzz input broke: the message names it, and the run stops
// with an abort so that libFuzzer keeps the input as a finding.
//
//   FUZZ_REQUIRE(grid == expected, u"grid differs:\n" + grid.toText());
//
// The message is built only when the property fails.

#include <QByteArray>
#include <QString>

#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

namespace fuzz {

[[noreturn]] inline void propertyBroken(const char *file, int line, const char *condition, const QString &what)
{
    std::fprintf(stderr, "\n%s:%d: property broken: %s\n%s\n", file, line, condition, what.toLocal8Bit().constData());
    std::fflush(stderr);
    std::abort();
}

// Bytes shown as a C string with escapes, for messages.
inline QString quoted(QByteArrayView bytes)
{
    QString out = QStringLiteral("\"");
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\')
            out += QLatin1Char(c);
        else
            out += QStringLiteral("\\x%1").arg(b, 2, 16, QLatin1Char('0'));
    }
    return out + QLatin1Char('"');
}

// Temporary files in memory when the system has a memory file system: the
// settings file is saved with a flush to the disk, which would make every run
// of a target wait for the disk. An explicit TMPDIR is left alone.
inline void keepTemporaryFilesInMemory()
{
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    if (qEnvironmentVariableIsEmpty("TMPDIR") && shm.isDir() && shm.isWritable())
        qputenv("TMPDIR", "/dev/shm");
}

} // namespace fuzz

#define FUZZ_REQUIRE(condition, what)                                                                             \
    do {                                                                                                            \
        if (!(condition))                                                                                           \
            ::fuzz::propertyBroken(__FILE__, __LINE__, #condition, (what));                                         \
    } while (false)
