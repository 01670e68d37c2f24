#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A chord name list: text in Windows-1251, one name per line. A line ends at a
// CR, an LF or a CR LF pair; every line counts, empty ones included, and a line
// break after the last line adds no line. Line k names chord k of the shape file.
QStringList parseNameList(QByteArrayView bytes);

// The bytes of a name list as the program ships it: Windows-1251, CR LF after
// every line.
QByteArray formatNameList(const QStringList &names);

// Reads a name list by file name; throws AppError "Cannot open file <name>".
QStringList loadNameList(const QString &fileName);
