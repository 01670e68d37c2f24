/*
 * Runs the crdtool command line on the arguments after the program name, writes its output to
 * standard output and its messages to standard error, and returns its exit code.
 */
#include "crdtool.h"

#include <QStringList>

#include <cstdio>

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QByteArray output;
    QString errors;
    const int code = runCrdTool(arguments, output, errors);
    std::fwrite(output.constData(), 1, static_cast<std::size_t>(output.size()), stdout);
    const QByteArray err = errors.toLocal8Bit();
    std::fwrite(err.constData(), 1, static_cast<std::size_t>(err.size()), stderr);
    return code;
}
