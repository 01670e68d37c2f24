/*
 * Reads and writes chord name lists. parseNameList splits raw bytes at CR, LF or CR LF and decodes
 * each line from Windows-1251. formatNameList writes each name back with CR LF after it, and
 * loadNameList parses a whole file read through readWholeFile.
 */
#include "namelist.h"

#include "apperror.h"
#include "cp1251.h"
#include "safesave.h"

#include <QFile>

QStringList parseNameList(QByteArrayView bytes)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            lines.append(cp1251::decode(bytes.sliced(start, i - start)));
            // A CR directly followed by LF is one break. E.g. "a\r\n\nb" gives "a", "", "b".
            i += (c == '\r' && i + 1 < n && bytes[i + 1] == '\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    // Text after the last break forms a final line; a trailing break adds none.
    if (start < n)
        lines.append(cp1251::decode(bytes.sliced(start)));
    return lines;
}

QByteArray formatNameList(const QStringList &names)
{
    QByteArray out;
    for (const QString &name : names) {
        out += cp1251::encode(name);
        out += "\r\n";
    }
    return out;
}

QStringList loadNameList(const QString &fileName)
{
    return parseNameList(readWholeFile(fileName));
}
