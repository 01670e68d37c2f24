#include "tunecommand.h"

#include "apperror.h"
#include "tunereport.h"
#include "wavfile.h"

int runTuneCommand(const TuneCommand &command, QTextStream &out, QTextStream &err)
{
    try {
        const tuner::WavAudio audio = tuner::readWavFile(command.file);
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
