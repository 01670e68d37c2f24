#include "helptext.h"

#include "apperror.h"
#include "cp1251.h"
#include "rtfreader.h"

#include <QFile>
#include <QStringDecoder>
#include <QTextDocument>

#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

AppError failedToLoadStream()
{
    return AppError(QStringLiteral("Failed to Load Stream"));
}

QString unifyLineEnds(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

std::optional<QString> decodeUtf16(QByteArrayView bytes, QStringConverter::Encoding encoding)
{
    if (bytes.size() % 2 != 0)
        return std::nullopt; // half a character at the end: not UTF-16 after all
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return unifyLineEnds(std::move(text));
}

} // namespace

std::optional<QString> decodePlainText(QByteArrayView bytes)
{
    if (bytes.startsWith(QByteArrayView("\xFF\xFE")))
        return decodeUtf16(bytes.sliced(2), QStringConverter::Utf16LE);
    if (bytes.startsWith(QByteArrayView("\xFE\xFF")))
        return decodeUtf16(bytes.sliced(2), QStringConverter::Utf16BE);
    if (bytes.contains('\0'))
        return std::nullopt;

    QStringDecoder utf8(QStringConverter::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = cp1251::decode(bytes);
    else if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return unifyLineEnds(std::move(text));
}

void loadHelpText(QByteArrayView bytes, QTextDocument &doc)
{
    if (rtf::readRtf(bytes, doc))
        return;
    const std::optional<QString> text = decodePlainText(bytes);
    if (!text)
        throw failedToLoadStream();
    const bool undo = doc.isUndoRedoEnabled();
    doc.setUndoRedoEnabled(false);
    doc.setPlainText(*text);
    doc.setUndoRedoEnabled(undo);
}

QByteArray readHelpFile(const QString &path)
{
    // Only a regular file is read: a folder cannot be, and opening a named
    // pipe would wait for a writer that may never come. The file is opened
    // without waiting and checked through its handle, so what is checked is
    // what is read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw cannotOpenFile(path);
    struct stat status = {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        throw cannotOpenFile(path);
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw cannotOpenFile(path);
    }
    if (file.size() > kMaxHelpFileSize)
        throw failedToLoadStream();
    // Read to the end rather than by the size, which may change meanwhile.
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const qint64 n = file.read(buffer, sizeof buffer);
        if (n < 0)
            throw failedToLoadStream();
        if (n == 0)
            break;
        if (bytes.size() + n > kMaxHelpFileSize)
            throw failedToLoadStream();
        bytes.append(buffer, n);
    }
    return bytes;
}
