/*
 * Converts between Windows-1251 bytes and UTF-16, one unit at a time. Bytes below 0x80 and the
 * block 0xC0..0xFF map by arithmetic, and the 64 bytes between them map through kHigh; encode
 * reverses this with a linear search of that table.
 */
#include "cp1251.h"

#include <array>

namespace cp1251 {
namespace {

// Bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F in order.
constexpr std::array<char16_t, 64> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
};

} // namespace

char16_t toUnicode(unsigned char byte)
{
    if (byte < 0x80)
        return byte;
    // For example, byte 0xC5 gives 0x0410 + 5 = U+0415, and 0xFF gives U+044F.
    if (byte >= 0xC0)
        return static_cast<char16_t>(0x0410 + (byte - 0xC0));
    return kHigh[byte - 0x80];
}

QString decode(QByteArrayView bytes)
{
    QString out;
    // Each byte gives exactly one character, so the reserved size is exact.
    out.reserve(bytes.size());
    for (char c : bytes)
        out.append(QChar(toUnicode(static_cast<unsigned char>(c))));
    return out;
}

QByteArray encode(QStringView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (QChar qc : text) {
        const char16_t u = qc.unicode();
        if (u < 0x80) {
            out.append(static_cast<char>(u));
        } else if (u >= 0x0410 && u <= 0x044F) {
            out.append(static_cast<char>(0xC0 + (u - 0x0410)));
        } else {
            char byte = '?';
            for (std::size_t i = 0; i < kHigh.size(); ++i) {
                // The replacement character is never matched, so U+FFFD encodes as '?' rather than
                // back to its byte.
                if (kHigh[i] == u && u != 0xFFFD) {
                    byte = static_cast<char>(0x80 + i);
                    break;
                }
            }
            out.append(byte);
        }
    }
    return out;
}

} // namespace cp1251
