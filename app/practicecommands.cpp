#include "practicecommands.h"

#include "apperror.h"
#include "capo.h"
#include "datafolder.h"
#include "keyspelling.h"
#include "namelist.h"
#include "safesave.h"
#include "sequence.h"
#include "shapefile.h"
#include "songchords.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace {

const QString kTranspose = QStringLiteral("--transpose");
const QString kSuggestCapo = QStringLiteral("--suggest-capo");
constexpr int MaxShift = 11;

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

std::optional<CommandLine> practiceCommandLine(const QStringList &arguments)
{
    const QStringList args = arguments.mid(1);
    if (!args.contains(kTranspose) && !args.contains(kSuggestCapo))
        return std::nullopt;
    CommandLine line;
    line.action = CommandLine::Action::Practice;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--data") && i + 1 < args.size() && !line.dataDir) {
            line.dataDir = args[++i];
            continue;
        }
        line.practiceArguments << args[i];
    }
    return line;
}

int runPracticeCommand(const QStringList &arguments, const QString &libraryDir, QTextStream &out, QTextStream &err)
{
    // --transpose N SONG -o OUT, or --suggest-capo SONG (in any order of the pairs).
    std::optional<QString> shift;
    std::optional<QString> song;
    std::optional<QString> output;
    bool transpose = false;
    bool capo = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (a == kTranspose && hasValue && !transpose) {
            transpose = true;
            shift = arguments[++i];
        } else if (a == kSuggestCapo && !capo) {
            capo = true;
        } else if ((a == QLatin1String("-o") || a == QLatin1String("--output")) && hasValue && !output) {
            output = arguments[++i];
        } else if (!a.startsWith(QLatin1Char('-')) && !song) {
            song = a;
        } else {
            return usageError(err, QStringLiteral("лишний или неполный аргумент «%1».").arg(a));
        }
    }
    if (transpose == capo)
        return usageError(err, QStringLiteral("--transpose и --suggest-capo не даются вместе."));
    if (!song)
        return usageError(err, QStringLiteral("не указан файл последовательности (.ply)."));
    if (capo && output)
        return usageError(err, QStringLiteral("-o не нужен для --suggest-capo."));
    if (transpose && !output)
        return usageError(err, QStringLiteral("для --transpose нужен -o ФАЙЛ.ply."));
    bool isNumber = false;
    const int semitones = transpose ? shift->toInt(&isNumber) : 0;
    if (transpose && (!isNumber || semitones < -MaxShift || semitones > MaxShift))
        return usageError(err, QStringLiteral("--transpose принимает число полутонов от -11 до 11, а не «%1».")
                                   .arg(*shift));

    QString error;
    const std::optional<practice::Song> read = readSongFile(*song, error);
    if (!read)
        return usageError(err, error);
    try {
        const QStringList names = loadNameList(QDir(libraryDir).filePath(QStringLiteral("cnamshrt.crd")));
        if (transpose) {
            practice::Key from;
            practice::Key to;
            const practice::Song moved = practice::transposeSong(*read, semitones, names, &from, &to);
            if (const std::optional<SaveError> failed = safeSave(*output, practice::writeSong(moved))) {
                err << QStringLiteral("virsalon: %1\n").arg(failed->message());
                return 1;
            }
            out << QStringLiteral("%1 → %2\n").arg(from.text(), to.text());
            return 0;
        }
        ShapeFile shapes(QDir(libraryDir).filePath(QStringLiteral("01.crd")));
        for (const practice::CapoChoice &c : practice::suggestCapo(*read, names, shapes))
            out << c.capo << '\t' << QString::number(c.figure, 'f', 2) << '\t' << c.shapes.join(QLatin1Char(' '))
                << '\n';
        return 0;
    } catch (const AppError &e) {
        err << QStringLiteral("virsalon: %1\n").arg(e.message());
        return 1;
    }
}

int runPracticeLine(const QStringList &arguments, const std::optional<QString> &dataDir)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    const DataFolderChoice folder =
        prepareDataFolder(dataFolderSetupFromProcess(QCoreApplication::applicationDirPath(), dataDir));
    if (!folder.error.isEmpty()) {
        err << QStringLiteral("virsalon: %1\n").arg(folder.error);
        return 1;
    }
    return runPracticeCommand(arguments, folder.folder, out, err);
}
