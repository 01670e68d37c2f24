#include "chordcommands.h"

#include "apperror.h"
#include "datafolder.h"
#include "chordnamer.h"
#include "namelist.h"
#include "songcommands.h"
#include "strumplan.h"
#include "synth.h"

#include <QCoreApplication>
#include <QDir>

namespace {

constexpr int RenderRate = 44100;
constexpr double RenderSeconds = 2.5;

std::optional<chords::ShapeFrets> readShape(const QString &text, QTextStream &err)
{
    const chords::ShapeParseResult r = chords::parseShape(text.toLocal8Bit());
    if (!r.frets) {
        err << QStringLiteral("virsalon: аппликатура «%1», знак %2: %3\n").arg(text).arg(r.offset + 1).arg(r.error);
        err.flush();
    }
    return r.frets;
}

int nameChord(const QString &shapeText, const QString &libraryDir, QTextStream &out, QTextStream &err)
{
    const std::optional<chords::ShapeFrets> frets = readShape(shapeText, err);
    if (!frets)
        return 2;
    const QDir dir(libraryDir);
    const chords::ChordNamer namer(loadNameList(dir.filePath(QStringLiteral("cnamshrt.crd"))),
                                   loadNameList(dir.filePath(QStringLiteral("cnamlong.crd"))));
    const std::vector<chords::ChordName> names = namer.name(*frets);
    for (const chords::ChordName &n : names)
        out << n.english << QLatin1Char('\t') << n.programLong << QLatin1Char('\n');
    out.flush();
    return names.empty() ? 1 : 0;
}

int renderChord(const QString &shapeText, int cap, const QString &file, QTextStream &err)
{
    const std::optional<chords::ShapeFrets> frets = readShape(shapeText, err);
    if (!frets)
        return 2;
    const std::optional<QString> font = sound::defaultSoundfont();
    if (!font) {
        err << QStringLiteral("virsalon: не найден звуковой банк General MIDI "
                              "(/usr/share/sounds/sf2/default-GM.sf2)\n");
        err.flush();
        return 1;
    }
    std::unique_ptr<sound::GuitarSynth> synth = sound::GuitarSynth::make(*font, RenderRate);
    const std::vector<float> mono = sound::renderStrum(*synth, sound::planWrittenStrum(*frets, cap), RenderSeconds);
    writeWholeFile(file, sound::wavFile(mono, RenderRate));
    return 0;
}

int usage(QTextStream &err, const QString &what)
{
    err << QStringLiteral("virsalon: %1\n").arg(what);
    err.flush();
    return 2;
}

} // namespace

std::optional<int> runChordCommand(const QStringList &arguments, const QString &libraryDir, QTextStream &out,
                                   QTextStream &err)
{
    QString command;
    QString shape;
    QString output;
    std::optional<int> cap;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (a == QLatin1String("--name-chord") || a == QLatin1String("--render-chord")) {
            if (!command.isEmpty())
                return usage(err, QStringLiteral("одна команда за раз"));
            if (!hasValue)
                return usage(err, QStringLiteral("%1: нужна аппликатура, например x32010").arg(a));
            command = a;
            shape = arguments[++i];
        } else if (a == QLatin1String("--capo")) {
            bool ok = false;
            const int n = hasValue ? arguments[i + 1].toInt(&ok) : 0;
            if (!ok || n < 0 || n > 7)
                return usage(err, QStringLiteral("--capo: лад от 0 до 7"));
            cap = n;
            ++i;
        } else if (a == QLatin1String("-o") || a == QLatin1String("--output")) {
            if (!hasValue)
                return usage(err, QStringLiteral("-o: нужно имя файла"));
            output = arguments[++i];
        } else {
            return std::nullopt;
        }
    }
    if (command.isEmpty())
        return std::nullopt;
    try {
        if (command == QLatin1String("--name-chord")) {
            if (cap || !output.isEmpty())
                return usage(err, QStringLiteral("--name-chord берёт только аппликатуру"));
            return nameChord(shape, libraryDir, out, err);
        }
        if (output.isEmpty())
            return usage(err, QStringLiteral("--render-chord: -o называет файл WAV"));
        return renderChord(shape, cap.value_or(0), output, err);
    } catch (const std::exception &e) {
        err << QStringLiteral("virsalon: %1\n").arg(QString::fromUtf8(e.what()));
        err.flush();
        return 1;
    }
}

int runChordLine(const QStringList &arguments, const std::optional<QString> &dataDir)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    QString libraryDir;
    if (arguments.contains(QStringLiteral("--name-chord"))) {
        const DataFolderChoice folder =
            prepareDataFolder(dataFolderSetupFromProcess(QCoreApplication::applicationDirPath(), dataDir));
        if (!folder.error.isEmpty()) {
            err << QStringLiteral("virsalon: %1\n").arg(folder.error);
            return 1;
        }
        libraryDir = folder.folder;
    }
    return runChordCommand(arguments, libraryDir, out, err).value_or(2);
}
