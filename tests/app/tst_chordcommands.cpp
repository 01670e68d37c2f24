// The chord commands of the command line: --name-chord prints the names of a
// fingering, --render-chord writes its strum as a WAV file.

#include "chordcommands.h"
#include "commandrun_fixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

// Reads the little-endian unsigned 16-bit value at byte offset at, so bytes 0x44 0xAC give 44100.
// The caller keeps at + 1 inside b.
int u16(const QByteArray &b, int at)
{
    return int(static_cast<unsigned char>(b[at])) | int(static_cast<unsigned char>(b[at + 1])) << 8;
}

} // namespace

class TestChordCommands : public QObject {
    Q_OBJECT
private slots:
    void namesChords_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("firstLine");
        // Shapes run from string 6 to string 1, one character per string, or dash-separated when a
        // fret has two digits. Status 0 means named, 1 means no chord, and 2 means a shape that
        // does not read.
        QTest::newRow("open C") << QStringLiteral("x32010") << 0 << QStringLiteral("C\tC Мажорное трезвучие");
        QTest::newRow("inversion") << QStringLiteral("032010") << 0
                                   << QStringLiteral("C/E\tC Мажорное трезвучие, бас E");
        QTest::newRow("two-digit frets, the program's B")
            << QStringLiteral("x-13-15-15-15-13") << 0 << QStringLiteral("Bb\tB Мажорное трезвучие");
        // One sounding string makes no chord, and five characters for six strings make a bad
        // shape.
        QTest::newRow("no chord: nothing, status 1") << QStringLiteral("xxxxx0") << 1 << QString();
        QTest::newRow("bad shape: status 2") << QStringLiteral("x3201") << 2 << QString();
    }
    void namesChords()
    {
        QFETCH(QString, shape);
        QFETCH(int, status);
        QFETCH(QString, firstLine);
        const CommandRun r = runCommandLine({QStringLiteral("--name-chord"), shape});
        QCOMPARE(r.status, status);
        // Section 0 is the first line; empty output gives the empty string that the failing rows
        // expect.
        QCOMPARE(r.out.section(QLatin1Char('\n'), 0, 0), firstLine);
        // Standard error stays empty exactly when the status is not 2.
        QCOMPARE(r.err.isEmpty(), status != 2);
        if (status == 0) {
            // One name a line, each "symbol<TAB>program's name".
            for (const QString &line : r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                QCOMPARE(line.count(QLatin1Char('\t')), 1);
        }
    }

    void rejectsArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("render without -o") << QStringList{QStringLiteral("--render-chord"), QStringLiteral("x32010")};
        QTest::newRow("capo above 7") << QStringList{QStringLiteral("--render-chord"), QStringLiteral("x32010"),
                                                     QStringLiteral("--capo"), QStringLiteral("8"),
                                                     QStringLiteral("-o"), QStringLiteral("a.wav")};
        QTest::newRow("capo not a number") << QStringList{QStringLiteral("--render-chord"), QStringLiteral("x32010"),
                                                          QStringLiteral("--capo"), QStringLiteral("two"),
                                                          QStringLiteral("-o"), QStringLiteral("a.wav")};
        QTest::newRow("naming takes no capo") << QStringList{QStringLiteral("--name-chord"), QStringLiteral("x32010"),
                                                             QStringLiteral("--capo"), QStringLiteral("2")};
        QTest::newRow("both commands") << QStringList{QStringLiteral("--name-chord"), QStringLiteral("x32010"),
                                                      QStringLiteral("--render-chord"), QStringLiteral("x32010")};
    }
    void rejectsArguments()
    {
        QFETCH(QStringList, arguments);
        const CommandRun r = runCommandLine(arguments);
        QCOMPARE(r.status, 2);
        QVERIFY(!r.err.isEmpty());
        // Each refused command line must give status 2 and leave standard output empty.
        QVERIFY(r.out.isEmpty());
    }

    void commandLineHandsTheChordCommandsOn()
    {
        // Unlike runCommandLine, parseCommandLine is given the program name as its first argument.
        const CommandLine line = parseCommandLine({QStringLiteral("virsalon"), QStringLiteral("--render-chord"),
                                                   QStringLiteral("x-10-12-12-11-10"), QStringLiteral("--capo"),
                                                   QStringLiteral("3"), QStringLiteral("-o"),
                                                   QStringLiteral("c.wav")});
        // get_if returns null when the variant holds another command, and QVERIFY then stops the
        // test.
        const auto *render = std::get_if<RenderChordCommand>(&line.command);
        QVERIFY(render);
        QCOMPARE(render->shape, QStringLiteral("x-10-12-12-11-10"));
        QCOMPARE(render->output, QStringLiteral("c.wav"));
        QCOMPARE(render->capo, 3);
        const QString usage = usageText(QStringLiteral("virsalon"));
        QVERIFY(usage.contains(QStringLiteral("--name-chord")));
        QVERIFY(usage.contains(QStringLiteral("--render-chord")));
    }

    void rendersAWav()
    {
        // Rendering needs a soundfont; these are the two paths that defaultSoundfont tries.
        if (!QFile::exists(QStringLiteral("/usr/share/sounds/sf2/default-GM.sf2")) &&
            !QFile::exists(QStringLiteral("/usr/share/sounds/sf3/default-GM.sf3")))
            QSKIP("no General MIDI soundfont installed");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("chord.wav"));
        const CommandRun r = runCommandLine({QStringLiteral("--render-chord"), QStringLiteral("x32010"), QStringLiteral("--capo"),
                           QStringLiteral("2"), QStringLiteral("-o"), path});
        QCOMPARE(r.status, 0);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray wav = f.readAll();
        QCOMPARE(wav.left(4), QByteArray("RIFF"));
        // Offset 34 holds the bits per sample in the 44-byte header that wavFile writes.
        QCOMPARE(u16(wav, 34), 16);
        // The 32-bit rate at offset 24 is joined from its two 16-bit halves.
        const int rate = u16(wav, 24) | u16(wav, 26) << 16;
        const int channels = u16(wav, 22);
        // After the header, each frame holds 2 bytes per channel.
        const qsizetype frames = (wav.size() - 44) / (2 * channels);
        QVERIFY(frames >= qsizetype(rate * 1.5));
        const auto sample = [&](qsizetype frame) {
            // Reads the first channel of a frame, reinterpreted as signed, as an amplitude.
            return std::abs(int(static_cast<std::int16_t>(u16(wav, int(44 + 2 * channels * frame)))));
        };
        // The strum starts within 50 ms and still rings at 1.5 s.
        qsizetype first = 0;
        // 33 out of 32767 is about 0.1 % of full scale.
        while (first < frames && sample(first) < 33)
            ++first;
        // rate / 20 frames is 50 ms, which is 2205 frames at 44100 Hz.
        QVERIFY2(first <= rate / 20, qPrintable(QString::number(first)));
        int late = 0;
        // The peak amplitude over 1.5 to 1.6 s, 4410 frames at 44100 Hz, must pass 100.
        for (qsizetype i = qsizetype(rate * 1.5); i < qsizetype(rate * 1.6); ++i)
            late = std::max(late, sample(i));
        QVERIFY2(late > 100, qPrintable(QString::number(late)));
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestChordCommands)
#include "tst_chordcommands.moc"
