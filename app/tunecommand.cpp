#include "tunecommand.h"

#include "apperror.h"
#include "listening.h"
#include "tunereport.h"
#include "wavfile.h"

#include <QFileInfo>

namespace {

// The rate other formats are decoded to, in Hz: the tuner's own analysis rate
// for WAV files at CD quality, high enough for fretted notes up to E5's partials.
constexpr int DecodeRate = 44100;

// A WAV file the tuner's own reader takes; any other recording (MP3, OGG,
// FLAC, M4A, a WAV it does not take) through the decoder the recogniser uses.
tuner::WavAudio readRecording(const QString &path)
{
    QString wavProblem;
    try {
        return tuner::readWavFile(path);
    } catch (const AppError &e) {
        if (!QFileInfo(path).isFile())
            throw;
        wavProblem = e.message();
    }
    tuner::WavAudio audio;
    audio.sampleRate = DecodeRate;
    try {
        listening::decodeFile(path, DecodeRate, [&audio](const float *samples, int count) {
            audio.mono.insert(audio.mono.end(), samples, samples + count);
        });
    } catch (const AppError &e) {
        throw AppError(QStringLiteral("%1; %2").arg(wavProblem, e.message()));
    }
    if (audio.mono.empty())
        throw AppError(QStringLiteral("%1: no sound in the recording").arg(path));
    return audio;
}

} // namespace

int runTuneCommand(const TuneCommand &command, QTextStream &out, QTextStream &err)
{
    try {
        const tuner::WavAudio audio = readRecording(command.file);
        for (const QString &line : tuner::tuneReport(audio.mono, audio.sampleRate, command.a4))
            out << line << '\n';
        out.flush();
        return 0;
    } catch (const AppError &e) {
        err << "virsalon: cannot read the recording " << e.message() << '\n';
        err.flush();
        return 2;
    }
}
