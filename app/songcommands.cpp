/*
 * Runs the command-line import and export through saveImportedSong and exportSong, which the
 * window's menu items use as well. runImportCommand loads the chord library, parses the sheet,
 * then writes the sequence and perhaps a words file beside it, and prints the report and the paths
 * written. runExportCommand turns a sequence, and its words when they fit, into a ChordPro sheet.
 * A fault with a line is printed as "path:line: message" and any other AppError as its message
 * alone; both return 1.
 */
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

QString saveImportedSong(const QString &plyPath, const SheetImport &sheet, bool withWords, const QString &title)
{
    // The sequence is written first; if that throws, no words file is attempted.
    writeWholeFile(plyPath, writePly(sheet.sequence));
    if (!withWords || !sheet.words)
        return {};
    // A copy, so that filling in the title does not change the sheet's own words.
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
        // Words that load but do not fit throw WordsError. Its message is kept and the export
        // falls back to chords only, as it also does when no words come back.
        if (const std::optional<SequenceWords> words = loadSequenceWords(plyPath, seq))
            return exportChordPro(seq, title, library.shortNames, library.shapes, &words->words());
    } catch (const WordsError &e) {
        wordsProblem = e.message();
    }
    return exportChordPro(seq, title, library.shortNames, library.shapes);
}

int runImportCommand(const ImportCommand &command, const QString &libraryDir, QTextStream &out, QTextStream &err)
{
    const QString &input = command.sheet;
    const QString &output = command.output;
    SheetOptions options;
    options.naming = command.naming;
    options.song = command.song;
    try {
        const SongLibrary lib = loadSongLibrary(libraryDir);
        SheetImport sheet;
        try {
            sheet = importSheetFile(readWholeFile(input), input, ChordMapper(lib.shortNames), options);
        } catch (const SheetImportError &e) {
            err << input << QLatin1Char(':') << e.line() << QStringLiteral(": ") << e.message() << Qt::endl;
            return 1;
        }
        // The words file never replaces the sheet it comes from.
        const bool overSheet = QFileInfo(wordsPathFor(output)).canonicalFilePath()
            == QFileInfo(input).canonicalFilePath();
        // When the words path of the output (song.ply gives song.cho) resolves to the input sheet
        // itself, withWords is false. A words path that does not exist has an empty canonical
        // path, so it never matches the existing sheet.
        const QString words = saveImportedSong(output, sheet, !overSheet, QFileInfo(input).completeBaseName());
        for (const QString &line : sheet.report)
            out << line << Qt::endl;
        // This note is printed only when the sheet had words that were skipped for that reason.
        if (sheet.words && overSheet)
            out << QStringLiteral("слова не записаны: файл слов ") << wordsPathFor(output)
                << QStringLiteral(" — это сам текст песни") << Qt::endl;
        out << QStringLiteral("записано: ") << output << Qt::endl;
        if (!words.isEmpty())
            out << QStringLiteral("записано: ") << words << Qt::endl;
    } catch (const AppError &e) {
        err << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}

int runExportCommand(const ExportCommand &command, const QString &libraryDir, QTextStream &out, QTextStream &err)
{
    const QString &input = command.sequence;
    try {
        const SongLibrary lib = loadSongLibrary(libraryDir);
        QByteArray sheet;
        QString wordsProblem;
        try {
            // The sequence's own line faults are caught here so their line number can be printed;
            // other AppErrors reach the outer handler.
            sheet = exportSong(input, lib,
                               wordsProblem); // line by line: a huge file is refused at its first overlong line
        } catch (const SequenceLineError &e) {
            err << input << QLatin1Char(':') << e.lineNumber() << QStringLiteral(": ") << e.message() << Qt::endl;
            return 1;
        }
        if (!wordsProblem.isEmpty())
            err << wordsPathFor(input) << QStringLiteral(": ") << wordsProblem << Qt::endl;
        // The output is written only after the whole sheet has been built, so a faulty sequence
        // leaves command.output untouched.
        writeWholeFile(command.output, sheet);
        out << QStringLiteral("записано: ") << command.output << Qt::endl;
    } catch (const AppError &e) {
        err << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}
