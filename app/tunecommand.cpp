#include "tunecommand.h"

#include "apperror.h"
#include "tunereport.h"
#include "tuning.h"
#include "wavfile.h"

#include <cstdio>

namespace {

struct TuneArguments {
    QString file;
    double a4 = tuner::DefaultA4;
};

// The arguments read, or the reason they cannot be.
std::optional<TuneArguments> readArguments(const QStringList &arguments, QString &error)
{
    TuneArguments t;
    bool haveFile = false, haveA4 = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        if ((a == u"--tune" || a == u"--a4") && i + 1 >= arguments.size()) {
            error = QStringLiteral("%1 takes one value.").arg(a);
            return std::nullopt;
        }
        if (a == u"--tune" && !haveFile) {
            t.file = arguments[++i];
            haveFile = true;
        } else if (a == u"--a4" && !haveA4) {
            bool ok = false;
            const double hz = arguments[++i].toDouble(&ok);
            if (!ok || !(hz >= tuner::MinA4 && hz <= tuner::MaxA4)) {
                error = QStringLiteral("--a4 takes a frequency from 430 to 450 Hz.");
                return std::nullopt;
            }
            t.a4 = hz;
            haveA4 = true;
        } else {
            error = QStringLiteral("--tune takes a WAV file and at most --a4 HZ; '%1' is neither.").arg(a);
            return std::nullopt;
        }
    }
    return t;
}

} // namespace

std::optional<int> runTuneCommand(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    if (!arguments.contains(QStringLiteral("--tune")))
        return std::nullopt;
    QString error;
    const std::optional<TuneArguments> t = readArguments(arguments, error);
    if (!t) {
        err << "virsalon: " << error << '\n';
        err.flush();
        return 2;
    }
    try {
        const tuner::WavAudio audio = tuner::readWavFile(t->file);
        for (const QString &line : tuner::tuneReport(audio.mono, audio.sampleRate, t->a4))
            out << line << '\n';
        out.flush();
        return 0;
    } catch (const AppError &e) {
        err << "virsalon: cannot read the recording " << e.message() << '\n';
        err.flush();
        return 2;
    }
}

int runTuneLine(const QStringList &arguments)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    return runTuneCommand(arguments, out, err).value_or(2);
}
