// The tuner on the command line: --tune FILE.wav [--a4 HZ] prints a line for
// every 50 ms; a file it cannot read and wrong arguments give status 2.

#include "commandrun_fixture.h"
#include "stringsynth.h"
#include "tunecommand.h"
#include "tuning.h"
#include "wavfile.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

// Unlike the other test's helper, this one makes no parent folders and ignores how many bytes were
// written; every path it gets is directly in m_dir.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class TestTuneCommand : public QObject {
    Q_OBJECT
private:
    // One temporary folder for the whole test object: every slot and row writes here, and it is
    // removed with the object.
    QTemporaryDir m_dir;

private slots:
    void readsAStereoFloatRecording_data()
    {
        QTest::addColumn<QStringList>("a4Arguments");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("cents");
        // The string is G3 tuned 7 cents sharp for A4 = 440 Hz.
        QTest::newRow("A4 440 by default") << QStringList() << "G3" << "+7.0";
        // Lowering A4 to 432 raises every note's cents by 1200 × log2(440/432) ≈ 31.8, so 7 + 31.8
        // gives +38.8.
        QTest::newRow("A4 432") << QStringList{QStringLiteral("--a4"), QStringLiteral("432")} << "G3" << "+38.8";
        // Raising A4 to 446.5 lowers the cents by 1200 × log2(446.5/440) ≈ 25.4, so 7 − 25.4 gives
        // −18.4.
        QTest::newRow("A4 446.5") << QStringList{QStringLiteral("--a4"), QStringLiteral("446.5")} << "G3" << "-18.4";
    }
    void readsAStereoFloatRecording()
    {
        QFETCH(QStringList, a4Arguments);
        QFETCH(QString, note);
        QFETCH(QString, cents);
        tuner::PluckSpec s;
        // exp2(7/1200) ≈ 1.00405 raises noteHz(55, 440) by 7 cents.
        s.hz = tuner::noteHz(55, 440) * std::exp2(7 / 1200.0);
        s.seconds = 1.3;
        s.glideCents = 0;
        const QString path = m_dir.filePath(QStringLiteral("g3.wav"));
        // 48000 Hz, 32-bit float samples, 2 channels: the stereo float recording the slot's name
        // promises.
        writeFile(path, tuner::wavBytes(tuner::pluckedString(s, 48000), 48000, tuner::WavSampleFormat::Float32, 2));

        const CommandRun r = runCommandLine(QStringList{QStringLiteral("--tune"), path} + a4Arguments);
        QCOMPARE(r.status, 0);
        QCOMPARE(r.err, QString());
        const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
        // The pluck begins at 0.2 s and lasts 1.3 s, so 1.5 s of audio at one line per 0.05 s
        // gives 30 lines.
        QCOMPARE(lines.size(), 30); // 1.5 s
        // At 0.050 s there is no note yet, so the line shows "-" in place of note, cents and Hz.
        QCOMPARE(lines.first(), QStringLiteral("0.050\t-"));
        // Half a second after the pluck (at 0.2 s): the note, the cents, Hz.
        const QStringList fields = lines[14].split(u'\t');
        // lines[14] is the 15th line, at 15 × 0.05 = 0.750 s, well into the sustained note.
        QCOMPARE(fields.size(), 4);
        QCOMPARE(fields[0], QStringLiteral("0.750"));
        QCOMPARE(fields[1], note);
        QCOMPARE(fields[2], cents);
        // The Hz field carries two decimals and must equal the synthesised frequency printed the
        // same way.
        QCOMPARE(fields[3], QString::number(s.hz, 'f', 2));
    }

    // A recording in another format goes through the recogniser's decoder:
    // the same string, compressed losslessly and resampled, reads the same.
    void readsOtherFormatsThroughTheDecoder()
    {
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        // Without ffmpeg on the search path no FLAC file can be made, so the test is skipped, not
        // failed.
        if (ffmpeg.isEmpty())
            QSKIP("ffmpeg is not installed: no FLAC file to read");
        tuner::PluckSpec s;
        s.hz = tuner::noteHz(55, 440) * std::exp2(7 / 1200.0);
        s.seconds = 1.3;
        s.glideCents = 0;
        const QString wav = m_dir.filePath(QStringLiteral("g3-for-flac.wav"));
        const QString flac = m_dir.filePath(QStringLiteral("g3.flac"));
        // Written as mono 16-bit PCM, unlike the float stereo file above.
        writeFile(wav, tuner::wavBytes(tuner::pluckedString(s, 48000), 48000, tuner::WavSampleFormat::Pcm16, 1));
        QProcess p;
        p.start(ffmpeg, {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"),
                         wav, flac});
        // The conversion gets up to 60 seconds before the test fails.
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);

        const CommandRun r = runCommandLine(QStringList{QStringLiteral("--tune"), flac});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.err, QString());
        const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
        // At least 25 lines, not an exact count, since the decoded length may differ; lines[14]
        // must exist.
        QVERIFY(lines.size() >= 25);
        const QStringList fields = lines[14].split(u'\t');
        QCOMPARE(fields.size(), 4);
        QCOMPARE(fields[0], QStringLiteral("0.750"));
        QCOMPARE(fields[1], QStringLiteral("G3"));
        // Within half a cent of the +7 the string was tuned to.
        QVERIFY2(std::abs(fields[2].toDouble() - 7.0) <= 0.5, qPrintable(lines[14]));
    }

    void refusesWhatItCannotRead_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        const QString missing = QDir(m_dir.path()).filePath(QStringLiteral("missing.wav"));
        const QString text = QDir(m_dir.path()).filePath(QStringLiteral("notes.wav"));
        // Only the start of stderr is compared, so the system's reason after "cannot open %1: " is
        // not pinned.
        QTest::newRow("no such file") << QStringList{QStringLiteral("--tune"), missing}
                                      << QStringLiteral("virsalon: cannot read the recording cannot open %1: ").arg(missing);
        QTest::newRow("not a WAV file")
            << QStringList{QStringLiteral("--tune"), text}
            << QStringLiteral("virsalon: cannot read the recording %1: not a WAV file the tuner reads: no RIFF/WAVE "
                              "header (byte 0)")
                   .arg(text);
        // Argument errors give status 2 and a "virsalon: " prefix, like files that cannot be read.
        QTest::newRow("no file named") << QStringList{QStringLiteral("--tune")}
                                       << QStringLiteral("virsalon: --tune takes one value.");
        QTest::newRow("A4 out of range")
            << QStringList{QStringLiteral("--tune"), text, QStringLiteral("--a4"), QStringLiteral("415")}
            << QStringLiteral("virsalon: --a4 takes a frequency from 430 to 450 Hz.");
        // A value that is not a number gives the same message as one out of range.
        QTest::newRow("A4 not a number")
            << QStringList{QStringLiteral("--tune"), text, QStringLiteral("--a4"), QStringLiteral("la")}
            << QStringLiteral("virsalon: --a4 takes a frequency from 430 to 450 Hz.");
        QTest::newRow("another option") << QStringList{QStringLiteral("--tune"), text, QStringLiteral("-o"), text}
                                        << QStringLiteral("virsalon: --tune takes a WAV file and at most --a4 HZ; "
                                                          "'-o' is neither.");
    }
    void refusesWhatItCannotRead()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        // notes.wav holds plain text and is rewritten for every row; in the --a4 and "-o" rows the
        // argument message comes first, so those arguments are checked before the file is read.
        writeFile(m_dir.filePath(QStringLiteral("notes.wav")), "E A D G H E\n");
        const CommandRun r = runCommandLine(arguments);
        // Every failure here ends with status 2, nothing on stdout, and one message on stderr
        // ending in a newline.
        QCOMPARE(r.status, 2);
        QCOMPARE(r.out, QString());
        QVERIFY2(r.err.startsWith(message), qPrintable(r.err));
        QVERIFY(r.err.endsWith(u'\n'));
    }

    void commandLineHandsItOver()
    {
        const CommandLine line = parseCommandLine(
            {QStringLiteral("virsalon"), QStringLiteral("--tune"), QStringLiteral("a.wav"), QStringLiteral("--a4"),
             QStringLiteral("432")});
        const auto *tune = std::get_if<TuneCommand>(&line.command);
        QVERIFY(tune);
        QCOMPARE(tune->file, QStringLiteral("a.wav"));
        // 432 is read as the double 432.0.
        QCOMPARE(tune->a4, 432.0);
        // The usage text must show the --tune form with its optional --a4.
        QVERIFY(usageText(QStringLiteral("virsalon")).contains(u"--tune ФАЙЛ.wav [--a4 ГЦ]"));
        // Another command's options are not taken for a tuning.
        QVERIFY(std::holds_alternative<NameChordCommand>(
            parseCommandLine({QStringLiteral("virsalon"), QStringLiteral("--name-chord"), QStringLiteral("x32010")})
                .command));
    }
};

// Runs the slots with a QCoreApplication; no window system is needed.
QTEST_GUILESS_MAIN(TestTuneCommand)
#include "tst_tunecommand.moc"
