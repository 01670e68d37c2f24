#pragma once

#include "chordvariant.h"

#include <QFile>
#include <limits>
#include <QString>
#include <array>
#include <cstdint>

// The shape file: 16-byte ChordVariant records; record r starts at byte 16·r.
// Record 0 is never read; chord k (line k of the name lists, from 0) owns
// records 8k+1 .. 8k+8, its variant slots 1..8.
//
// The file is bound to a bare name and looked up in the current directory at
// every open.
class ShapeFile {
public:
    explicit ShapeFile(QString name) : m_name(std::move(name)) {}

    [[nodiscard]] const QString &name() const { return m_name; }

    // Opens the file for reading, closing a handle still open first.
    // Throws AppError "File not found" or "File access denied".
    void open();

    // Reads record r byte by byte into dest. Returns the number of bytes read:
    // 16 when the record is complete; fewer when positioning failed or the file
    // ended, the bytes after them left as they were.
    int readRecord(long long r, std::array<std::uint8_t, 16> &dest);

    // Size of the open file in bytes.
    [[nodiscard]] long long size() const { return m_file.size(); }

private:
    QString m_name;
    QFile m_file;
};
