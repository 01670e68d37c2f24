#include "crdtool.h"

#include "apperror.h"
#include "chordsource.h"
#include "generate.h"
#include "safesave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// runCrdTool appends this text to errors after every usage fault.
const QString kUsage = QStringLiteral(
    "usage:\n"
    "  crdtool compile <source.txt> <folder> [--allow-unknown-types]\n"
    "  crdtool decompile <folder> [-o <file.txt>]\n"
    "  crdtool decompile <01.crd> <cnamlong.crd> <cnamshrt.crd> [-o <file.txt>]\n"
    "  crdtool check <source.txt | folder> [--allow-unknown-types]\n"
    "  crdtool generate <source.txt> [-o <file.txt>] [--only <type,type...>]\n");

// Not an AppError, so runCrdTool catches it separately and returns 2 along with the usage text.
struct UsageError {
    QString what;
};

void writeFile(const QString &path, const QByteArray &bytes)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw AppError(QStringLiteral("Cannot write file %1: %2").arg(path, file.errorString()));
}

QString inFolder(const QString &folder, const char *name)
{
    return QDir(folder).filePath(QLatin1StringView(name));
}

ChordFiles readFolder(const QString &folder)
{
    // Each file is read at its fixed name inside the folder, in ChordFiles order: shapes, long
    // names, short names.
    return {readWholeFile(inFolder(folder, ShapeFileName)), readWholeFile(inFolder(folder, LongNamesFileName)),
            readWholeFile(inFolder(folder, ShortNamesFileName))};
}

// Reads a source text; a fault in it is reported with the file's name.
ChordLibrary readSource(const QString &path)
{
    const QByteArray text = readWholeFile(path);
    // Only a SourceError is rewritten; other errors pass through as they are.
    try {
        return parseChordSource(text);
    } catch (const SourceError &e) {
        // The fault is reported as path:line: detail, in place of SourceError's own "line N:"
        // message.
        throw AppError(QStringLiteral("%1:%2: %3").arg(path).arg(e.line()).arg(e.detail()));
    }
}

// Prints every fault; true when there was none.
bool report(const std::vector<Fault> &faults, const ChordLibrary &library, const QString &where, QString &errors)
{
    // Each fault gets its own line, starting with where and, when the fault has a line (line > 0),
    // ":line". A count line follows when there is any fault.
    for (const Fault &fault : faults) {
        errors += where;
        if (fault.line > 0)
            errors += QStringLiteral(":%1").arg(fault.line);
        errors += QStringLiteral(": ") + describe(fault, library) + QLatin1Char('\n');
    }
    if (!faults.empty())
        errors += QStringLiteral("%1: %2 faults\n").arg(where).arg(faults.size());
    return faults.empty();
}

struct Options {
    QStringList positional;
    QString output;
    QStringList only;
    VerifyOptions verify;
};

Options parseOptions(const QStringList &args, bool allowOutput)
{
    Options o;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--allow-unknown-types") && !allowOutput) {
            o.verify.allowUnknownTypes = true;
        } else if (a == QLatin1String("-o") && allowOutput) {
            if (i + 1 >= args.size())
                throw UsageError{QStringLiteral("-o needs a file name")};
            o.output = args[++i];
        } else if (a == QLatin1String("--only") && allowOutput) {
            if (i + 1 >= args.size())
                throw UsageError{QStringLiteral("--only needs chord types")};
            o.only = args[++i].split(QLatin1Char(','), Qt::SkipEmptyParts);
        } else if (a.startsWith(QLatin1Char('-')) && a != QLatin1String("-")) {
            throw UsageError{QStringLiteral("unknown option %1").arg(a)};
        } else {
            o.positional.append(a);
        }
    }
    return o;
}

int compile(const QStringList &args, QString &errors)
{
    const Options o = parseOptions(args, false);
    if (o.positional.size() != 2)
        throw UsageError{QStringLiteral("compile needs a source file and an output folder")};
    const QString &source = o.positional[0];
    const QString &folder = o.positional[1];
    const ChordLibrary library = readSource(source);
    // Verification comes before anything is written, so a source with faults leaves the folder
    // untouched.
    if (!report(verifyLibrary(library, o.verify), library, source, errors))
        return 1;
    const ChordFiles files = compileLibrary(library);
    // mkpath creates any missing parent folders and succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        throw AppError(QStringLiteral("Cannot create folder %1").arg(folder));
    writeFile(inFolder(folder, ShapeFileName), files.shapes);
    writeFile(inFolder(folder, LongNamesFileName), files.longNames);
    writeFile(inFolder(folder, ShortNamesFileName), files.shortNames);
    return 0;
}

int decompile(const QStringList &args, QByteArray &output)
{
    const Options o = parseOptions(args, true);
    ChordFiles files;
    // One argument names a folder; three name the shape file, the long names and the short names,
    // in that order.
    if (o.positional.size() == 1)
        files = readFolder(o.positional[0]);
    else if (o.positional.size() == 3)
        files = {readWholeFile(o.positional[0]), readWholeFile(o.positional[1]), readWholeFile(o.positional[2])};
    else
        throw UsageError{QStringLiteral("decompile needs a folder or the three files")};
    const QByteArray text = formatChordSource(readLibrary(files));
    // Without -o the text goes to output.
    if (o.output.isEmpty())
        output += text;
    else
        writeFile(o.output, text);
    return 0;
}

int check(const QStringList &args, QString &errors)
{
    const Options o = parseOptions(args, false);
    if (o.positional.size() != 1)
        throw UsageError{QStringLiteral("check needs a source file or a folder")};
    const QString &path = o.positional[0];
    // A folder is read as compiled data files; any other path is read as a source text.
    const ChordLibrary library = QFileInfo(path).isDir() ? readLibrary(readFolder(path)) : readSource(path);
    return report(verifyLibrary(library, o.verify), library, path, errors) ? 0 : 1;
}

int generate(const QStringList &args, QByteArray &output, QString &errors)
{
    const Options o = parseOptions(args, true);
    if (o.positional.size() != 1)
        throw UsageError{QStringLiteral("generate needs a source file")};
    const QString &source = o.positional[0];
    ChordLibrary library = readSource(source);
    GenerateOptions options;
    options.only = o.only;
    // raiseLibrary changes library in place, and its report lines go to errors even when the
    // command succeeds.
    const GenerateReport r = raiseLibrary(library, options);
    for (const QString &line : r.dropped)
        errors += QStringLiteral("%1: dropped %2\n").arg(source, line);
    for (const QString &line : r.moved)
        errors += QStringLiteral("%1: moved the written voicings of %2\n").arg(source, line);
    for (const QString &line : r.tooFew)
        errors += QStringLiteral("%1: only %2\n").arg(source, line);
    errors += QStringLiteral("%1: %2 voicings added\n").arg(source).arg(r.added);
    // The raised text, read back, must pass every check as it stands.
    const QByteArray text = formatChordSource(library);
    const ChordLibrary again = parseChordSource(text);
    // Uses default options here, so --allow-unknown-types has no effect on generate; parseOptions
    // refuses it for this command anyway.
    if (!report(verifyLibrary(again), again, source, errors))
        return 1;
    if (o.output.isEmpty())
        output += text;
    else
        writeFile(o.output, text);
    return 0;
}

} // namespace

int runCrdTool(const QStringList &arguments, QByteArray &output, QString &errors)
{
    try {
        if (arguments.isEmpty())
            throw UsageError{QStringLiteral("no command")};
        const QString &command = arguments.first();
        const QStringList rest = arguments.mid(1);
        if (command == QLatin1String("compile"))
            return compile(rest, errors);
        if (command == QLatin1String("decompile"))
            return decompile(rest, output);
        if (command == QLatin1String("check"))
            return check(rest, errors);
        if (command == QLatin1String("generate"))
            return generate(rest, output, errors);
        throw UsageError{QStringLiteral("unknown command %1").arg(command)};
    } catch (const UsageError &e) {
        errors += QStringLiteral("crdtool: ") + e.what + QLatin1Char('\n') + kUsage;
        return 2;
    } catch (const AppError &e) {
        errors += QStringLiteral("crdtool: ") + e.message() + QLatin1Char('\n');
        return 1;
    }
}
