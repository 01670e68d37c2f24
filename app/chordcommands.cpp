/*
 * Runs the two chord commands. The shape text is parsed first, and a shape that fails to parse is
 * reported on err with status 2 before anything else is touched. Naming builds a ChordNamer from
 * two name lists in the library folder and prints one line per name. Rendering plans a strum with
 * the capo, renders it through a General MIDI soundfont and writes a WAV file. Both run inside
 * guardedRun, so any std::exception thrown below becomes a message and status 1.
 */
#include "chordcommands.h"

#include "apperror.h"
#include "chordnamer.h"
#include "namelist.h"
#include "songcommands.h"
#include "strumplan.h"
#include "synth.h"

#include <QDir>

#include <functional>

namespace {

constexpr int RenderRate = 44100;
constexpr double RenderSeconds = 2.5;

std::optional<chords::ShapeFrets> readShape(const QString &text, QTextStream &err)
{
    const chords::ShapeParseResult r = chords::parseShape(text.toLocal8Bit());
    if (!r.frets) {
        // The offset is shown counted from 1, so an error at offset 0 is reported as mark 1.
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
    // An empty list means the frets form no known chord: status 1, with nothing printed.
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
    // The plan starts from the written frets and the capo. The same RenderRate goes to the synth
    // and to the WAV header, so the file plays at the rate it was rendered at.
    const std::vector<float> mono = sound::renderStrum(*synth, sound::planWrittenStrum(*frets, cap), RenderSeconds);
    writeWholeFile(file, sound::wavFile(mono, RenderRate));
    return 0;
}

// A fault of the library or the sound: status 1.
int guardedRun(QTextStream &err, const std::function<int()> &run)
{
    try {
        return run();
    } catch (const std::exception &e) {
        err << QStringLiteral("virsalon: %1\n").arg(QString::fromUtf8(e.what()));
        err.flush();
        return 1;
    }
}

} // namespace

int runNameChordCommand(const NameChordCommand &command, const QString &libraryDir, QTextStream &out, QTextStream &err)
{
    return guardedRun(err, [&] { return nameChord(command.shape, libraryDir, out, err); });
}

int runRenderChordCommand(const RenderChordCommand &command, QTextStream &err)
{
    return guardedRun(err, [&] { return renderChord(command.shape, command.capo, command.output, err); });
}
