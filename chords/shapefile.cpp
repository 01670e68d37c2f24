/*
 * Gives record-level read access to the shape file. open() rebinds the QFile to the stored name
 * and opens it read-only. readRecord then seeks to byte 16·r and copies up to 16 bytes, returning
 * 0 if the file is not open.
 */
#include "shapefile.h"

#include "apperror.h"

void ShapeFile::open()
{
    if (m_file.isOpen())
        m_file.close();
    m_file.setFileName(m_name);
    if (!m_file.open(QIODevice::ReadOnly)) {
        if (!m_file.exists())
            throw AppError(QStringLiteral("File not found"));
        throw AppError(QStringLiteral("File access denied"));
    }
}

int ShapeFile::readRecord(long long r, std::array<std::uint8_t, 16> &dest)
{
    // Also rejects any r whose byte offset 16·r would overflow qint64.
    if (!m_file.isOpen() || r < 0 || r > (std::numeric_limits<qint64>::max() / 16) - 1)
        return 0;
    if (!m_file.seek(16 * r))
        return 0;
    int n = 0;
    for (auto &b : dest) {
        char c = 0;
        // Stopping early leaves the rest of dest untouched, and the returned count says how much
        // of it is valid.
        if (!m_file.getChar(&c))
            break;
        b = static_cast<std::uint8_t>(c);
        ++n;
    }
    return n;
}
