// The tuner in the real main window, offscreen, hearing through a real
// PulseAudio server that the test starts itself: a null sink and a pipe
// source the test writes a plucked string into. The path from the server to
// the panel is the program's own (libpulse opened on first use, capture on
// its thread, the display on the window's timer).
//
// Without a server (PULSE_SERVER pointing nowhere) the panel says
// "Микрофон недоступен: …" once and the window goes on working.

#include "boardpanel.h"
#include "marksgrid.h"
#include "stringsynth.h"
#include "testsupport.h"
#include "tfmmain.h"
#include "tunerpart.h"
#include "tuning.h"
#include "virtualclock.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int Rate = 48000;

// pulseaudio -n with a null sink and a pipe source, in a folder of its own.
class PulseServer {
public:
    PulseServer()
    {
        const QString program = QStandardPaths::findExecutable(u"pulseaudio"_s);
        if (program.isEmpty() || !m_dir.isValid())
            return;
        m_fifo = m_dir.filePath(u"string.fifo"_s);
        m_socket = m_dir.filePath(u"native"_s);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"HOME", "XDG_RUNTIME_DIR", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH"})
            env.insert(QLatin1String(name), m_dir.path());
        env.remove(u"PULSE_SERVER"_s);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program, {u"-n"_s, u"--daemonize=no"_s, u"--use-pid-file=false"_s, u"--exit-idle-time=-1"_s,
                                  u"--disallow-exit"_s, u"--log-target=stderr"_s,
                                  u"-L"_s, u"module-native-protocol-unix socket=%1 auth-anonymous=1"_s.arg(m_socket),
                                  u"-L"_s, u"module-null-sink"_s,
                                  u"-L"_s,
                                  u"module-pipe-source file=%1 source_name=tunerpipe format=float32le rate=%2 channels=1 "
                                  "source_properties=device.description=Струна"_s.arg(m_fifo).arg(Rate),
                                  u"-L"_s, u"module-default-device-restore"_s});
        for (int i = 0; i < 100 && !(QFile::exists(m_socket) && QFile::exists(m_fifo)); ++i)
            QTest::qWait(50);
        m_ready = QFile::exists(m_socket) && QFile::exists(m_fifo);
        // Held open for writing, so that the source never sees the pipe's end.
        if (m_ready)
            m_fd = ::open(m_fifo.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK);
    }
    ~PulseServer()
    {
        stopFeeding();
        if (m_fd >= 0)
            ::close(m_fd);
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(1000);
    }
    [[nodiscard]] bool ready() const { return m_ready && m_fd >= 0; }
    [[nodiscard]] QString address() const { return u"unix:"_s + m_socket; }
    [[nodiscard]] QString log() { return QString::fromLocal8Bit(m_process.readAll()); }

    // Writes the samples into the source at about real time, over and over,
    // on a thread of its own.
    void feed(std::vector<float> samples)
    {
        stopFeeding();
        m_feeding = true;
        m_feeder = std::thread([this, samples = std::move(samples)] {
            const std::size_t block = Rate / 100;
            std::size_t at = 0;
            while (m_feeding) {
                const std::size_t n = std::min(block, samples.size() - at);
                const char *bytes = reinterpret_cast<const char *>(samples.data() + at);
                std::size_t left = n * sizeof(float);
                while (left > 0 && m_feeding) {
                    const ssize_t written = ::write(m_fd, bytes, left);
                    if (written > 0) {
                        bytes += written;
                        left -= std::size_t(written);
                    } else {
                        std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    }
                }
                at = (at + n) % samples.size();
                std::this_thread::sleep_for(std::chrono::milliseconds(9));
            }
        });
    }
    void stopFeeding()
    {
        m_feeding = false;
        if (m_feeder.joinable())
            m_feeder.join();
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_fifo;
    QString m_socket;
    bool m_ready = false;
    int m_fd = -1;
    std::atomic<bool> m_feeding{false};
    std::thread m_feeder;
};

// A low E 10 cents sharp that rings steadily: the partials of a stiff string
// with a weak fundamental, no decay (it is fed over and over).
std::vector<float> ringingString(double hz)
{
    tuner::PluckSpec s;
    s.hz = hz;
    s.leadSeconds = 0;
    s.seconds = 2.0;
    s.decaySeconds = 1e6;
    s.glideCents = 0;
    s.fundamentalDb = -12;
    s.noiseDb = -70;
    // Whole periods of the first partial, so that the loop joins smoothly.
    std::vector<float> v = tuner::pluckedString(s, Rate);
    v.resize(std::size_t(std::floor(std::floor(2.0 * hz) * Rate / hz)));
    return v;
}

QString iniText(const WindowFixture &f)
{
    QFile in(f.data.filePath(u"sp.ini"_s));
    return in.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(in.readAll()) : QString();
}

} // namespace

class TestTunerWindow : public QObject {
    Q_OBJECT

private slots:
    void init() { qunsetenv("PULSE_SERVER"); }
    void cleanup() { qunsetenv("PULSE_SERVER"); }

    void readsAStringThroughTheSoundServer()
    {
        PulseServer server;
        if (!server.ready())
            QSKIP("pulseaudio could not be started here (tools/install-deps.sh installs it)");
        qputenv("PULSE_SERVER", server.address().toLocal8Bit());
        const double hz = tuner::noteHz(40, 440) * std::exp2(10 / 1200.0);
        server.feed(ringingString(hz));

        WindowFixture f;
        TfmMain &w = f.shown();
        TunerPart &t = w.tuner();
        QVERIFY(!t.panel()->isVisible());
        QCOMPARE(t.action()->text(), u"Тюнер"_s);
        QCOMPARE(t.action()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
        t.action()->trigger();
        QVERIFY(t.active());
        QVERIFY(t.panel()->isVisible());
        QVERIFY2(t.statusText().isEmpty(), qPrintable(t.statusText() + u"\n"_s + server.log()));
        QVERIFY(t.inputList()->findData(u"tunerpipe"_s) >= 0);
        QCOMPARE(t.inputList()->currentData().toString(), u"tunerpipe"_s);

        // The display follows the window's timer: 25 updates a second of the
        // program's clock, each showing the latest reading.
        QTRY_VERIFY_WITH_TIMEOUT((f.clock->advance(40), t.noteText() == u"E2"_s), 15000);
        for (int i = 0; i < 10; ++i) {
            QTest::qWait(30);
            f.clock->advance(40);
            QCOMPARE(t.noteText(), u"E2"_s);
            QVERIFY2(std::abs(t.needleCents() - 10.0) < 1.0, qPrintable(QString::number(t.needleCents())));
            QVERIFY2(t.centsText().startsWith(u"+"_s) && t.centsText().endsWith(u" цента"_s), qPrintable(t.centsText()));
            QVERIFY2(std::abs(t.hzText().section(u' ', 0, 0).toDouble() - hz) < 0.05, qPrintable(t.hzText()));
        }
        // The low E string lit on the nut, and only that.
        MarksGrid lit;
        lit.set(6, 0, Mark::Green);
        QCOMPARE(t.litString(), 6);
        QCOMPARE(w.ui.pnlGriff->marks().toText(), lit.toText());
        // A chord drawn meanwhile goes at the next update.
        MarksGrid chord;
        chord.set(2, 1, Mark::Black);
        w.ui.pnlGriff->showMarks(chord);
        f.clock->advance(40);
        QCOMPARE(w.ui.pnlGriff->marks().toText(), lit.toText());
        // Nothing written for a tuner only looked at.
        QVERIFY(!iniText(f).contains(u"TunerA4"_s));

        // Another reference: the same string, another cents figure.
        t.a4Box()->setValue(432);
        f.clock->advance(40);
        QVERIFY2(std::abs(t.needleCents() - (10.0 + 1200 * std::log2(440.0 / 432))) < 1.0,
                 qPrintable(QString::number(t.needleCents())));
        QVERIFY(iniText(f).contains(u"TunerA4=432"_s));
        // Drop D: the low E belongs to no string of it.
        t.presetList()->setCurrentIndex(t.presetList()->findData(u"dropd"_s));
        f.clock->advance(40);
        QCOMPARE(t.litString(), 0);
        QCOMPARE(w.ui.pnlGriff->marks().at(6, 0), Mark::None);
        QVERIFY(iniText(f).contains(u"TunerPreset=dropd"_s));

        // Off: the panel goes, the chord comes back on the board.
        t.action()->trigger();
        QVERIFY(!t.panel()->isVisible());
        QVERIFY(!w.ui.pnlGriff->marks().isEmpty());

        // The next run starts with what was kept.
        f.destroyWindow();
        TunerPart &again = f.shown().tuner();
        again.setActive(true);
        QCOMPARE(again.a4Box()->value(), 432.0);
        QCOMPARE(again.presetList()->currentData().toString(), u"dropd"_s);
        again.setActive(false);

        // A source gone quiet (nobody writes the pipe any more): the tuner
        // still turns off, and the window goes on.
        server.stopFeeding();
        again.setActive(true);
        QTest::qWait(200);
        again.setActive(false);
        QVERIFY(!again.panel()->isVisible());
    }

    void withoutAServerSaysSoOnce()
    {
        qputenv("PULSE_SERVER", "unix:/nonexistent/virsalon-tuner-test");
        WindowFixture f;
        TfmMain &w = f.shown();
        TunerPart &t = w.tuner();
        const QString before = w.ui.pnlGriff->marks().toText();
        t.action()->trigger();
        QVERIFY(t.panel()->isVisible());
        QVERIFY2(t.statusText().startsWith(u"Микрофон недоступен: "_s), qPrintable(t.statusText()));
        QVERIFY(t.statusText().size() > u"Микрофон недоступен: "_s.size());
        QCOMPARE(t.inputList()->count(), 0);
        for (int i = 0; i < 5; ++i)
            f.clock->advance(40);
        QCOMPARE(t.noteText(), u"—"_s);
        QVERIFY(std::isnan(t.needleCents()));
        // The rest works: the tuner goes away and the chord is there again.
        t.action()->trigger();
        QVERIFY(!t.panel()->isVisible());
        QCOMPARE(w.ui.pnlGriff->marks().toText(), before);
    }
};

QTEST_MAIN(TestTunerWindow)
#include "tst_tuner_window.moc"
