#include "songcommands.h"

#include "apperror.h"
#include "chordproexport.h"
#include "chordsymbol.h"
#include "namelist.h"
#include "plywriter.h"
#include "safesave.h"
#include "sequence.h"
#include "sheetimport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kUsage = QStringLiteral("Использование: virsalon --import ТЕКСТ -o ФАЙЛ.ply [--naming english|german] "
                                      "[--song N] | --export ФАЙЛ.ply -o ФАЙЛ.cho");

// The options of --import: "--naming english|german", "--song N". False for
// a value that is neither.
bool readSheetOption(const QString &name, const QString &value, SheetOptions &options)
{
    if (name == u"--naming") {
        if (value == u"english")
            options.naming = NoteNaming::English;
        else if (value == u"german")
            options.naming = NoteNaming::German;
        else
            return false;
        return true;
    }
    bool ok = false;
    options.song = value.toInt(&ok);
    return ok && options.song >= 1;
}

} // namespace

std::optional<int> runSongCommand(const QStringList &arguments, const QString &libraryDir, QTextStream &out,
                                  QTextStream &err)
{
    const bool importing = arguments.contains(QStringLiteral("--import"));
    const bool exporting = arguments.contains(QStringLiteral("--export"));
    if (!importing && !exporting)
        return std::nullopt;

    QString input;
    QString output;
    SheetOptions options;
    bool sheetOptions = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        const bool takesValue = a == u"--import" || a == u"--export" || a == u"-o";
        const bool sheetOption = a == u"--naming" || a == u"--song";
        if ((!takesValue && !sheetOption) || i + 1 >= arguments.size()) {
            err << kUsage << Qt::endl;
            return 2;
        }
        if (sheetOption) {
            sheetOptions = true;
            if (!readSheetOption(a, arguments[++i], options)) {
                err << kUsage << Qt::endl;
                return 2;
            }
            continue;
        }
        (a == u"-o" ? output : input) = arguments[++i];
    }
    if ((importing && exporting) || (exporting && sheetOptions) || input.isEmpty() || output.isEmpty()) {
        err << kUsage << Qt::endl;
        return 2;
    }

    try {
        const SongLibrary lib = loadSongLibrary(libraryDir);
        if (importing) {
            SheetImport sheet;
            try {
                sheet = importSheetFile(readWholeFile(input), input, ChordMapper(lib.shortNames), options);
            } catch (const SheetImportError &e) {
                err << input << QLatin1Char(':') << e.line() << QStringLiteral(": ") << e.message() << Qt::endl;
                return 1;
            }
            writeWholeFile(output, writePly(sheet.sequence));
            for (const QString &line : sheet.report)
                out << line << Qt::endl;
            out << QStringLiteral("записано: ") << output << Qt::endl;
        } else {
            PlySequence seq;
            try {
                seq = readPlyFile(input); // line by line: a huge file is refused at its first overlong line
            } catch (const SequenceLineError &e) {
                err << input << QLatin1Char(':') << e.lineNumber() << QStringLiteral(": ") << e.message() << Qt::endl;
                return 1;
            }
            writeWholeFile(output, exportChordPro(seq, QFileInfo(input).completeBaseName(), lib.shortNames, lib.shapes));
            out << QStringLiteral("записано: ") << output << Qt::endl;
        }
    } catch (const AppError &e) {
        err << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}
