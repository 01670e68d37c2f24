/*
 * Runs the recognize and align commands of the command line. Both load the song library, produce a
 * timed sequence, write it to the output file and report on out what was heard, how many chord
 * lines there are and how long it took. Any AppError in the run is printed on err and gives status
 * 1; a malformed input sequence is reported with its file name and line number.
 */
#include "listencommands.h"

#include "apperror.h"
#include "chordkinds.h"
#include "mpvcompanion.h"
#include "safesave.h"
#include "songwords.h"
#include "listenwork.h"
#include "sequence.h"
#include "songcommands.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

namespace {

// Beats per minute from the interval in milliseconds: 500 gives 60000/500 = 120.0; a zero or
// negative interval prints 0.0 instead of being divided by.
QString tempoText(int interval)
{
    return QStringLiteral("%1 ударов в минуту").arg(interval > 0 ? 60000.0 / interval : 0.0, 0, 'f', 1);
}

// Recognises (recognizing) or aligns input and writes the sequence to output.
int listen(bool recognizing, const QString &input, const QString &output, const QString &libraryDir, QTextStream &out,
           QTextStream &err)
{
    try {
        const SongLibrary lib = loadSongLibrary(libraryDir);
        QElapsedTimer clock;
        // The clock starts after the library is loaded, so the time printed covers hearing,
        // building and writing.
        clock.start();
        PlySequence seq;
        if (recognizing) {
            const RecognisedRecording heard = recognizeRecording(input, lib.shortNames);
            const Recognition &r = heard.recognition;
            seq = heard.sequence;
            out << QStringLiteral("запись: %1, %2 с, %3, размер %4/4")
                       .arg(input)
                       .arg(r.duration, 0, 'f', 1)
                       .arg(tempoText(seq.interval))
                       .arg(r.beatsPerBar)
                << Qt::endl;
            QStringList names;
            // No-chord spans are left out; each other span prints as label@start with two
            // decimals, so a span starting at 3.5 s prints "@3.50".
            for (const ChordSpan &s : r.spans)
                if (!s.label.isNoChord())
                    names << QStringLiteral("%1@%2").arg(mirexLabel(s.label)).arg(s.start, 0, 'f', 2);
            out << QStringLiteral("аккорды: ") << names.join(QLatin1Char(' ')) << Qt::endl;
        } else {
            PlySequence untimed;
            // Only the sequence's parse error is caught here, to print "file:line: message"; any
            // other AppError falls to the outer handler.
            try {
                untimed = readPly(readWholeFile(input));
            } catch (const SequenceLineError &e) {
                err << input << QLatin1Char(':') << e.lineNumber() << QStringLiteral(": ") << e.message() << Qt::endl;
                return 1;
            }
            // The recording is looked for beside the sequence under its name, as playback finds
            // it.
            const QString recording = companionRecording(input);
            const FittedRecording fitted = alignRecording(recording, untimed, lib.shortNames);
            seq = fitted.sequence;
            out << QStringLiteral("запись: %1, %2 с, %3")
                       .arg(recording)
                       .arg(fitted.fitting.duration, 0, 'f', 1)
                       .arg(tempoText(seq.interval))
                << Qt::endl;
        }
        // The sequence is written before the words are copied, so output exists by the time
        // carryWords runs.
        writeWholeFile(output, writePly(seq));
        // Fitting keeps the chord lines: the words go with them.
        const QString words = recognizing ? QString() : carryWords(input, output);
        // Elapsed milliseconds print as seconds with two decimals: 2350 prints "2.35".
        out << QStringLiteral("строк аккордов: %1, за %2 с").arg(seq.chords.size()).arg(clock.elapsed() / 1000.0, 0, 'f', 2)
            << Qt::endl;
        out << QStringLiteral("записано: ") << output << Qt::endl;
        if (!words.isEmpty())
            out << QStringLiteral("записано: ") << words << Qt::endl;
    } catch (const AppError &e) {
        // Every AppError, from loading, hearing, reading or writing, ends here with status 1.
        err << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}

} // namespace

int runRecognizeCommand(const RecognizeCommand &command, const QString &libraryDir, QTextStream &out, QTextStream &err)
{
    return listen(true, command.recording, command.output, libraryDir, out, err);
}

int runAlignCommand(const AlignCommand &command, const QString &libraryDir, QTextStream &out, QTextStream &err)
{
    return listen(false, command.sequence, command.output, libraryDir, out, err);
}
