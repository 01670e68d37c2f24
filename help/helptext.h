#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

class QTextDocument;

// How the bytes of the help file become the document the help window shows.

// The largest help file that is read.
inline constexpr qsizetype kMaxHelpFileSize = 64 * 1024 * 1024;

// A text that is not rich text: UTF-16 after its byte order mark; else UTF-8
// when the bytes are valid UTF-8 (a byte order mark is dropped); else
// Windows-1251. CR LF, CR and LF all end a line and become "\n". Nothing when
// the bytes are not text: they hold a NUL byte, or are UTF-16 that does not
// decode.
std::optional<QString> decodePlainText(QByteArrayView bytes);

// Replaces the content of doc with the help text in bytes: rich text when the
// bytes read as rich text, else plain text. Throws AppError "Failed to Load
// Stream" when they are neither; doc is then left as it was.
void loadHelpText(QByteArrayView bytes, QTextDocument &doc);

// The whole content of the file. Throws AppError "Cannot open file <path>"
// when it cannot be opened, and "Failed to Load Stream" when it cannot be read
// or is larger than kMaxHelpFileSize.
QByteArray readHelpFile(const QString &path);
