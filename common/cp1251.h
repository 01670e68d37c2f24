#pragma once

#include <QByteArray>
#include <QString>

// Windows-1251, the code page of the name lists and of Cyrillic rich text.
// Conversion is table-driven so that it does not depend on how Qt was built.
namespace cp1251 {

// Every byte maps to one character; the one unassigned byte (0x98) becomes U+FFFD.
QString decode(QByteArrayView bytes);

// Characters without a Windows-1251 byte become '?'.
QByteArray encode(QStringView text);

// The character of one byte.
char16_t toUnicode(unsigned char byte);

} // namespace cp1251
