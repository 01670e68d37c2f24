/*
 * Command-line forms of two practice tasks that follow one pattern: read a sequence file into a
 * Song, load the short name list from the library folder, run the task and report. A file that
 * cannot be opened or parsed returns 2 with a message on err; an AppError thrown during the task,
 * or a failed save, returns 1; success returns 0, with the result written to out.
 */
#include "practicecommands.h"

#include "apperror.h"
#include "capo.h"
#include "keyspelling.h"
#include "namelist.h"
#include "safesave.h"
#include "sequence.h"
#include "shapefile.h"
#include "songchords.h"

#include <QDir>
#include <QFile>

namespace {

// The message is prefixed with the program's name and err is flushed at once; the code 2 keeps
// unreadable input apart from the 1 of later failures.
int usageError(QTextStream &err, const QString &message)
{
    err << QStringLiteral("virsalon: %1\n").arg(message);
    err.flush();
    return 2;
}

// The song of a sequence file; an error message when it is none.
std::optional<practice::Song> readSongFile(const QString &path, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("не удалось открыть «%1»: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    // A parse error that carries a line number names it in the message, while other AppErrors give
    // only their text; either way no song is returned.
    try {
        return practice::readSong(file.readAll());
    } catch (const SequenceLineError &e) {
        error = QStringLiteral("«%1» не последовательность аккордов: строка %2: %3")
                    .arg(path)
                    .arg(e.lineNumber())
                    .arg(e.message());
    } catch (const AppError &e) {
        error = QStringLiteral("«%1» не последовательность аккордов: %2").arg(path, e.message());
    }
    return std::nullopt;
}

} // namespace

int runTransposeCommand(const TransposeCommand &command, const QString &libraryDir, QTextStream &out, QTextStream &err)
{
    QString error;
    const std::optional<practice::Song> read = readSongFile(command.sequence, error);
    if (!read)
        return usageError(err, error);
    try {
        const QStringList names = loadNameList(QDir(libraryDir).filePath(QStringLiteral("cnamshrt.crd")));
        practice::Key from;
        practice::Key to;
        const practice::Song moved = practice::transposeSong(*read, command.steps, names, &from, &to);
        // The transposed song is written through safeSave, and the keys from and to are printed
        // only after the write has succeeded.
        if (const std::optional<SaveError> failed = safeSave(command.output, practice::writeSong(moved))) {
            err << QStringLiteral("virsalon: %1\n").arg(failed->message());
            return 1;
        }
        out << QStringLiteral("%1 → %2\n").arg(from.text(), to.text());
        return 0;
    } catch (const AppError &e) {
        err << QStringLiteral("virsalon: %1\n").arg(e.message());
        return 1;
    }
}

int runSuggestCapoCommand(const SuggestCapoCommand &command, const QString &libraryDir, QTextStream &out,
                          QTextStream &err)
{
    QString error;
    const std::optional<practice::Song> read = readSongFile(command.sequence, error);
    if (!read)
        return usageError(err, error);
    try {
        const QStringList names = loadNameList(QDir(libraryDir).filePath(QStringLiteral("cnamshrt.crd")));
        ShapeFile shapes(QDir(libraryDir).filePath(QStringLiteral("01.crd")));
        // Each suggestion prints as one tab-separated line: the capo, the figure with two
        // decimals, and the shapes joined by spaces.
        for (const practice::CapoChoice &c : practice::suggestCapo(*read, names, shapes))
            out << c.capo << '\t' << QString::number(c.figure, 'f', 2) << '\t' << c.shapes.join(QLatin1Char(' '))
                << '\n';
        return 0;
    } catch (const AppError &e) {
        err << QStringLiteral("virsalon: %1\n").arg(e.message());
        return 1;
    }
}
