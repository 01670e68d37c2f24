#include "songcommands.h"

#include "apperror.h"
#include "chordproexport.h"
#include "chordsymbol.h"
#include "namelist.h"
#include "plywriter.h"
#include "safesave.h"
#include "sequence.h"
#include "sheetimport.h"
#include "songwords.h"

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

QString saveImportedSong(const QString &plyPath, const SheetImport &sheet, bool withWords, const QString &title)
{
    writeWholeFile(plyPath, writePly(sheet.sequence));
    if (!withWords || !sheet.words)
        return {};
    SongWords words = *sheet.words;
    if (words.title.isEmpty())
        words.title = title;
    const QString path = wordsPathFor(plyPath);
    writeWholeFile(path, writeWords(words));
    return path;
}

QByteArray exportSong(const QString &plyPath, const SongLibrary &library, QString &wordsProblem)
{
    const PlySequence seq = readPlyFile(plyPath);
    const QString title = QFileInfo(plyPath).completeBaseName();
    try {
        if (const std::optional<SequenceWords> words = loadSequenceWords(plyPath, seq))
            return exportChordPro(seq, title, library.shortNames, library.shapes, &words->words());
    } catch (const WordsError &e) {
        wordsProblem = e.message();
    }
    return exportChordPro(seq, title, library.shortNames, library.shapes);
}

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
            // The words file never replaces the sheet it comes from.
            const bool overSheet = QFileInfo(wordsPathFor(output)).canonicalFilePath() ==
                                   QFileInfo(input).canonicalFilePath();
            const QString words =
                saveImportedSong(output, sheet, !overSheet, QFileInfo(input).completeBaseName());
            for (const QString &line : sheet.report)
                out << line << Qt::endl;
            if (sheet.words && overSheet)
                out << QStringLiteral("слова не записаны: файл слов ") << wordsPathFor(output)
                    << QStringLiteral(" — это сам текст песни") << Qt::endl;
            out << QStringLiteral("записано: ") << output << Qt::endl;
            if (!words.isEmpty())
                out << QStringLiteral("записано: ") << words << Qt::endl;
        } else {
            QByteArray sheet;
            QString wordsProblem;
            try {
                sheet = exportSong(input, lib, wordsProblem); // line by line: a huge file is refused at its first overlong line
            } catch (const SequenceLineError &e) {
                err << input << QLatin1Char(':') << e.lineNumber() << QStringLiteral(": ") << e.message() << Qt::endl;
                return 1;
            }
            if (!wordsProblem.isEmpty())
                err << wordsPathFor(input) << QStringLiteral(": ") << wordsProblem << Qt::endl;
            writeWholeFile(output, sheet);
            out << QStringLiteral("записано: ") << output << Qt::endl;
        }
    } catch (const AppError &e) {
        err << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}
