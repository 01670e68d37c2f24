#pragma once

// A command run as the program runs it: the arguments read by the command
// line, then the command dispatched, on the bundled chord library; what it
// printed and its exit status.

#include "commandline.h"
#include "commandrun.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

struct CommandRun {
    int status = -1;
    QString out;
    QString err;
};

inline CommandRun runCommandLine(const QStringList &arguments)
{
    CommandRun r;
    QTextStream out(&r.out);
    QTextStream err(&r.err);
    const CommandLine line = parseCommandLine(QStringList{QStringLiteral("virsalon")} + arguments);
    r.status = runCommand(
        line, QStringLiteral("virsalon"), [] { return QStringLiteral(VIRSALON_DATA_DIR); }, out, err);
    return r;
}
