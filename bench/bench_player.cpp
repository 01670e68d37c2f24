// Prints how well player mode keeps time and how much memory it needs, on the
// real window (offscreen) and the bundled chord library:
//
//   timing   a 200-chord sequence with hold times of 150 to 600 ms played
//            with the program's own timers; for every chord the moment it was
//            drawn against its ideal moment (press + 5000 + first delay + the
//            hold times before it): median, 99th percentile, maximum, the
//            last chord's error, and the mean error of the first and the last
//            twenty chords (growth from the first to the last would show drift);
//   memory   peak resident memory of a process that plays a sequence of
//            100,000 chord lines through the window, against one that plays
//            10 (each in a process of its own, on a virtual clock so that it
//            takes seconds, not hours);
//   music    the same kind of sequence with "Подключить звук" ticked, against
//            a stand-in mpv on a thread of its own that speaks mpv's JSON IPC
//            on our socket: its music starts 150 ms after Play, pauses 2 s in
//            the middle and seeks forward once. For every chord, the music's
//            position when the chord was drawn against the chord's place in
//            the music (first delay + the hold times before it): median, p99,
//            max. Once with the stand-in reporting its position (the chords
//            follow the music), once with a stand-in that reports nothing (the
//            chords keep to the timers, as they did before they followed the
//            music);
//   practice the same against a stand-in mpv that plays at the speed it is
//            told and repeats the A-B loop it is told (no pause, no seek of
//            its own): 30 chords at 50, 75 and 125 %, and five passes of a
//            loop over chords 5 to 10 at 100 %, played from the loop's start;
//            the music's position when each chord was drawn against its place;
//   silent   a stand-in mpv that stops answering during the count-in: the
//            longest time the window's event loop was blocked from the press
//            to 4 s after the count-in's end.
//   start    a real mpv (no sound device, no window) started by ticking
//            "Подключить звук" and quit again: the longest time the window's
//            event loop was blocked from the tick until mpv answered, how
//            long mpv took to answer, and the longest block of the quit
//            (skipped when mpv is not installed).
//
// Usage: bench_player [--chords N]       (every run)
//        bench_player --memory LINES    (one memory run; prints its figures)
//        bench_player --start           (the start figures only)
//        bench_player --practice        (the practice figures only)

#include "benchsupport.h"
#include "controls.h"
#include "dialogs.h"
#include "marksgrid.h"
#include "mpvcompanion.h"
#include "playerpart.h"
#include "programfont.h"
#include "sequence.h"
#include "sequenceplayer.h"
#include "tfmmain.h"
#include "timer.h"
#include "virtualclock.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <sys/resource.h>
#include <vector>

namespace {

const QString kEnd = QStringLiteral("Последовательность закончена!");

class CountingDialogs final : public Dialogs {
public:
    void message(const QString &text) override
    {
        if (text == kEnd) {
            ended = true;
            if (onEnd)
                onEnd();
        } else {
            ++others;
        }
    }
    void error(const QString &) override { ++others; }
    bool confirm(const QString &) override { return false; }
    std::optional<QString> openFile(const QString &, const QString &, const QString &) override { return {}; }

    bool ended = false;
    int others = 0;
    std::function<void()> onEnd;
};

// A folder with the bundled chord library and the given sequence as "01.ply",
// made the current directory.
class Folder {
public:
    explicit Folder(const QByteArray &sequence)
    {
        const QDir bundle(QStringLiteral(VIRSALON_DATA_DIR));
        for (const QString &name : {QStringLiteral("01.crd"), QStringLiteral("cnamlong.crd"),
                                    QStringLiteral("cnamshrt.crd")}) {
            if (!QFile::copy(bundle.filePath(name), m_dir.filePath(name)))
                qFatal("cannot copy %s from the data folder (is it built?)", qPrintable(name));
        }
        QFile f(m_dir.filePath(QStringLiteral("01.ply")));
        if (!f.open(QIODevice::WriteOnly) || f.write(sequence) != sequence.size())
            qFatal("cannot write the sequence");
        f.close();
        QDir::setCurrent(m_dir.path());
    }

private:
    QTemporaryDir m_dir;
};

// The chord line for the k-th chord: the notes, chord types and variants go
// round so that every line draws another chord.
QByteArray chordLine(int k, int beats)
{
    static const char notes[] = "CDEFGAH";
    static const char signs[] = "P#bP";
    QByteArray line;
    line += notes[k % 7];
    line += signs[(k / 7) % 4];
    line += QByteArray::number(1 + k % 5).rightJustified(2, '0');
    line += QByteArray::number(1 + (k / 5) % 4);
    line += QByteArray::number(beats);
    line += "R\r\n";
    return line;
}

// A stand-in for mpv: answers the JSON IPC on a socket, on a thread of its
// own, with a music clock of its own. Play (pause off) starts the music
// StartLatencyMs late; at PauseAtMs of music it pauses itself for PauseMs; at
// SeekAtMs it seeks forward by SeekByMs. Observed properties are reported as
// mpv does: time-pos whenever it changed, every ReportMs.
class StandInMpv : public QObject {
public:
    static constexpr long long StartLatencyMs = 150;
    static constexpr double PauseAtMs = 6000;
    static constexpr long long PauseMs = 2000;
    static constexpr double SeekAtMs = 11000;
    static constexpr double SeekByMs = 1300;
    static constexpr int ReportMs = 20;

    StandInMpv(const QString &socketPath, bool reports) : m_path(socketPath), m_reports(reports)
    {
        m_clock.start();
        moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(this, [this] { listen(); }, Qt::BlockingQueuedConnection);
    }
    ~StandInMpv() override
    {
        QMetaObject::invokeMethod(this, [this] {
            delete m_server;
            delete m_ticker;
        }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    StandInMpv(const StandInMpv &) = delete;
    StandInMpv &operator=(const StandInMpv &) = delete;

    // From now on nothing is read or answered (the process hangs).
    void fallSilent() { m_silent = true; }
    // No pause and no seek of its own (the practice runs).
    void keepStill() { m_ownEvents = false; }

    // The music's position now, ms (any thread).
    double position()
    {
        const std::lock_guard lock(m_mutex);
        return positionLocked();
    }
    // Where the music was seeked from and to (-1 before the seek).
    double seekedFrom() const { return m_seekedFrom.load(); }
    double seekedTo() const { return m_seekedTo.load(); }

private:
    [[nodiscard]] double nowMs() const { return static_cast<double>(m_clock.nsecsElapsed()) / 1e6; }
    double positionLocked() const
    {
        const double now = nowMs();
        const double raw = !m_playing || now <= m_from ? m_base : m_base + (now - m_from) * m_speed;
        // mpv's A-B loop: at B back to A.
        if (m_loopA >= 0 && m_loopB > m_loopA && raw >= m_loopB)
            return m_loopA + std::fmod(raw - m_loopB, m_loopB - m_loopA);
        return raw;
    }
    void rebaseLocked()
    {
        const double now = nowMs();
        m_base = positionLocked();
        if (m_playing)
            m_from = std::max(m_from, now);
    }
    void listen()
    {
        m_server = new QLocalServer;
        QLocalServer::removeServer(m_path);
        if (!m_server->listen(m_path))
            qFatal("the stand-in cannot listen on %s", qPrintable(m_path));
        QObject::connect(m_server, &QLocalServer::newConnection, m_server, [this] {
            while (QLocalSocket *c = m_server->nextPendingConnection()) {
                m_clients.append(c);
                QObject::connect(c, &QLocalSocket::readyRead, c, [this, c] { read(c); });
            }
        });
        m_ticker = new QTimer;
        m_ticker->setTimerType(Qt::PreciseTimer);
        m_ticker->setInterval(ReportMs);
        QObject::connect(m_ticker, &QTimer::timeout, m_ticker, [this] { tick(); });
        m_ticker->start();
    }
    void read(QLocalSocket *c)
    {
        if (m_silent)
            return;
        m_buffer[c] += c->readAll();
        for (;;) {
            const qsizetype lf = m_buffer[c].indexOf('\n');
            if (lf < 0)
                break;
            const QByteArray line = m_buffer[c].left(lf);
            m_buffer[c].remove(0, lf + 1);
            answer(c, QJsonDocument::fromJson(line).object());
        }
    }
    void send(QLocalSocket *c, const QJsonObject &o)
    {
        c->write(QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n');
        c->flush();
    }
    QJsonValue property(const QString &name)
    {
        const std::lock_guard lock(m_mutex);
        if (name == QLatin1String("time-pos"))
            return positionLocked() / 1000.0;
        if (name == QLatin1String("pause"))
            return !m_playing;
        if (name == QLatin1String("idle-active") || name == QLatin1String("eof-reached"))
            return false;
        if (name == QLatin1String("playlist-count"))
            return 1;
        if (name == QLatin1String("playlist"))
            return QJsonArray();
        if (name == QLatin1String("pid"))
            return 0;
        return QJsonValue();
    }
    void answer(QLocalSocket *c, const QJsonObject &request)
    {
        const QJsonArray cmd = request.value(QLatin1String("command")).toArray();
        const QString name = cmd.at(0).toString();
        QJsonObject reply{{QStringLiteral("request_id"), request.value(QLatin1String("request_id"))},
                          {QStringLiteral("error"), QStringLiteral("success")}};
        if (name == QLatin1String("get_property")) {
            reply.insert(QStringLiteral("data"), property(cmd.at(1).toString()));
        } else if (name == QLatin1String("set_property") && cmd.at(1).toString() == QLatin1String("pause")) {
            const std::lock_guard lock(m_mutex);
            const bool pause = cmd.at(2).toBool();
            if (pause && m_playing) {
                m_base = positionLocked();
                m_playing = false;
            } else if (!pause && !m_playing) {
                m_playing = true;
                m_from = nowMs() + static_cast<double>(StartLatencyMs);
            }
        } else if (name == QLatin1String("set_property") && cmd.at(1).toString() == QLatin1String("speed")) {
            const std::lock_guard lock(m_mutex);
            rebaseLocked();
            m_speed = cmd.at(2).toDouble();
        } else if (name == QLatin1String("set_property") && cmd.at(1).toString().startsWith(QLatin1String("ab-loop-"))) {
            const std::lock_guard lock(m_mutex);
            rebaseLocked();
            const double at = cmd.at(2).isDouble() ? cmd.at(2).toDouble() * 1000.0 : -1.0;
            (cmd.at(1).toString().endsWith(QLatin1Char('a')) ? m_loopA : m_loopB) = at;
        } else if (name == QLatin1String("seek")) {
            const std::lock_guard lock(m_mutex);
            m_base = cmd.at(1).toDouble() * 1000.0;
            if (m_playing)
                m_from = std::max(m_from, nowMs());
        } else if (name == QLatin1String("observe_property") && m_reports) {
            m_observed.insert(cmd.at(2).toString(), QJsonValue());
        }
        send(c, reply);
    }
    void tick()
    {
        if (m_silent)
            return;
        {
            // The music's own events: a pause in the middle, one seek.
            const std::lock_guard lock(m_mutex);
            const double pos = positionLocked();
            if (!m_ownEvents) {
            } else if (m_playing && !m_pausedOnce && pos >= PauseAtMs) {
                m_pausedOnce = true;
                m_base = pos;
                m_playing = false;
                m_resumeAt = nowMs() + static_cast<double>(PauseMs);
            } else if (!m_playing && m_resumeAt > 0 && nowMs() >= m_resumeAt) {
                m_resumeAt = -1;
                m_playing = true;
                m_from = nowMs();
            } else if (m_playing && m_seekedFrom.load() < 0 && pos >= SeekAtMs) {
                m_seekedFrom = pos;
                m_base = pos + SeekByMs;
                m_from = nowMs();
                m_seekedTo = m_base;
            }
        }
        for (auto it = m_observed.begin(); it != m_observed.end(); ++it) {
            const QJsonValue v = property(it.key());
            if (v == it.value())
                continue;
            it.value() = v;
            for (QLocalSocket *c : std::as_const(m_clients))
                send(c, QJsonObject{{QStringLiteral("event"), QStringLiteral("property-change")},
                                    {QStringLiteral("name"), it.key()},
                                    {QStringLiteral("data"), v}});
        }
    }

    QString m_path;
    bool m_reports;
    QThread m_thread;
    QElapsedTimer m_clock;
    QLocalServer *m_server = nullptr;
    QTimer *m_ticker = nullptr;
    QList<QLocalSocket *> m_clients;
    QHash<QLocalSocket *, QByteArray> m_buffer;
    QHash<QString, QJsonValue> m_observed;
    std::atomic<bool> m_silent{false};
    std::atomic<bool> m_ownEvents{true};
    std::mutex m_mutex;
    double m_speed = 1;
    double m_loopA = -1;
    double m_loopB = -1;
    bool m_playing = false;
    double m_base = 0;
    double m_from = 0;
    bool m_pausedOnce = false;
    double m_resumeAt = -1;
    std::atomic<double> m_seekedFrom{-1};
    std::atomic<double> m_seekedTo{-1};
};

struct MusicFigures {
    std::vector<double> error; // ms, music position at the drawing − the chord's place
    std::size_t drawn = 0;
    std::size_t skipped = 0;
    bool ended = false;
};

// A sequence in a folder of its own, the real mpv companion on a private
// socket with a stand-in mpv behind it, and the window in player mode with
// the sound ticked, on the real timers.
struct SoundRig {
    SoundRig(const QByteArray &sequence, bool reports)
        : folder(sequence), settings(privateSettings(sockets)), sound(settings), mpv(sound.socketPath(), reports),
          timers(makeQtTimerFactory()), w(std::make_unique<TfmMain>(dialogs, *timers, sound))
    {
        w->show();
        QCoreApplication::processEvents();
        w->miPlayerClick();
        w->playerPart().cbSound->click();
        QCoreApplication::processEvents();
    }

    static MpvSettings privateSettings(const QTemporaryDir &sockets)
    {
        MpvSettings s;
        s.socketDir = sockets.filePath(QStringLiteral("s"));
        ensurePrivateDir(s.socketDir);
        return s;
    }

    Folder folder;
    QTemporaryDir sockets;
    MpvSettings settings;
    MpvCompanion sound;
    StandInMpv mpv;
    CountingDialogs dialogs;
    std::unique_ptr<TimerFactory> timers;
    std::unique_ptr<TfmMain> w;
};

// Plays a sequence with the sound on against the stand-in; the chords' errors against the music.
MusicFigures musicRun(int chords, bool reports)
{
    const int interval = 250;
    const int firstDelay = 500;
    QByteArray text = QByteArray::number(interval) + "\r\n" + QByteArray::number(firstDelay) + "\r\n0\r\n";
    std::vector<double> place; // each chord's place in the music, ms
    double at = firstDelay;
    for (int k = 0; k < chords; ++k) {
        const int beats = 1 + (k * 7 + k / 3) % 3; // 250, 500 or 750 ms
        place.push_back(at);
        at += static_cast<double>(interval) * beats;
        text += chordLine(k, beats);
    }
    MusicFigures m;
    SoundRig rig(text, reports);
    MpvCompanion &sound = rig.sound;
    StandInMpv &mpv = rig.mpv;
    CountingDialogs &dialogs = rig.dialogs;
    TfmMain &w = *rig.w;

    int lastLine = w.player().reader().lineNumber();
    const int firstLine = lastLine + 1;
    const auto check = [&] {
        if (!w.player().reader().isOpen() || w.player().reader().lineNumber() <= lastLine || dialogs.ended)
            return;
        lastLine = w.player().reader().lineNumber();
        const double pos = mpv.position();
        const auto k = static_cast<std::size_t>(lastLine - firstLine);
        if (k >= place.size())
            return;
        ++m.drawn;
        // The chord drawn at the seek stands where the music landed, not at its onset.
        if (mpv.seekedTo() >= 0 && place[k] < mpv.seekedTo() && place[k] >= mpv.seekedFrom() - 800) {
            ++m.skipped;
            return;
        }
        m.error.push_back(pos - place[k]);
    };
    for (Timer *t : {&w.player().leadInTimer(), &w.player().chordTimer()}) {
        auto handler = t->onTimer;
        t->onTimer = [handler, check] {
            handler();
            check();
        };
    }
#ifndef VIRSALON_BENCH_TIMERS_ONLY // defined when measuring a build whose companion reports nothing
    auto reportHandler = sound.onMusic;
    sound.onMusic = [reportHandler, check](const MusicState &s) {
        reportHandler(s);
        check();
    };
#endif
    dialogs.onEnd = [] { QTimer::singleShot(0, qApp, &QCoreApplication::quit); };
    QTimer::singleShot(100, &w, [&] { w.playerPart().btPlay->click(); });
    // A stand-in that lost its way; the guard goes with the run, so that it
    // cannot end a later run.
    QTimer lost;
    lost.setSingleShot(true);
    QObject::connect(&lost, &QTimer::timeout, qApp, &QCoreApplication::quit);
    lost.start(120000);
    QApplication::exec();
    m.ended = dialogs.ended;
#ifndef VIRSALON_BENCH_TIMERS_ONLY
    sound.onMusic = nullptr;
#endif
    return m;
}

// Practice against the stand-in: the tempo in per cent, and with passes > 0
// a loop over chords 5..10 gone round that often. The chords' errors against
// the music.
MusicFigures practiceRun(int tempo, int passes)
{
    const int interval = 250;
    const int firstDelay = 500;
    const int chords = passes > 0 ? 16 : 30;
    constexpr int LoopFirst = 5;
    constexpr int LoopLast = 10;
    QByteArray text = QByteArray::number(interval) + "\r\n" + QByteArray::number(firstDelay) + "\r\n0\r\n";
    std::vector<double> place; // each chord's place in the music, ms
    double at = firstDelay;
    for (int k = 0; k < chords; ++k) {
        const int beats = 1 + (k * 7 + k / 3) % 3; // 250, 500 or 750 ms
        place.push_back(at);
        at += static_cast<double>(interval) * beats;
        text += chordLine(k, beats);
    }
    MusicFigures m;
    SoundRig rig(text, true);
    rig.mpv.keepStill();
    MpvCompanion &sound = rig.sound;
    StandInMpv &mpv = rig.mpv;
    CountingDialogs &dialogs = rig.dialogs;
    TfmMain &w = *rig.w;
    w.player().setTempoPercent(tempo);
    if (passes > 0)
        w.player().setLoop(LoopFirst, LoopLast);

    int lastLine = -1;
    int starts = 0;
    const auto check = [&] {
        if (!w.player().reader().isOpen() || w.player().reader().lineNumber() == lastLine || dialogs.ended)
            return;
        lastLine = w.player().reader().lineNumber();
        const int chord = w.player().shownChord();
        if (chord < 1 || chord > chords)
            return;
        ++m.drawn;
        double error = mpv.position() - place[static_cast<std::size_t>(chord - 1)];
        // The loop's end and its start are one moment of the music: a chord
        // going round a hair before mpv does is measured against the end.
        if (passes > 0 && chord == LoopFirst) {
            const double loop = place[LoopLast] - place[LoopFirst - 1];
            if (error > loop / 2)
                error -= loop;
        }
        m.error.push_back(error);
        if (passes > 0 && chord == LoopFirst && ++starts > passes)
            QTimer::singleShot(0, qApp, &QCoreApplication::quit); // the passes are done
    };
    for (Timer *t : {&w.player().leadInTimer(), &w.player().chordTimer()}) {
        auto handler = t->onTimer;
        t->onTimer = [handler, check] {
            handler();
            check();
        };
    }
    auto reportHandler = sound.onMusic;
    sound.onMusic = [reportHandler, check](const MusicState &s) {
        reportHandler(s);
        check();
    };
    dialogs.onEnd = [] { QTimer::singleShot(0, qApp, &QCoreApplication::quit); };
    QTimer::singleShot(100, &w, [&] { w.playerPart().btPlay->click(); });
    // A stand-in that lost its way; the guard goes with the run, so that it
    // cannot end a later run.
    QTimer lost;
    lost.setSingleShot(true);
    QObject::connect(&lost, &QTimer::timeout, qApp, &QCoreApplication::quit);
    lost.start(120000);
    QApplication::exec();
    m.ended = dialogs.ended || (passes > 0 && starts > passes);
    sound.onMusic = nullptr;
    return m;
}

void printPractice()
{
    for (const auto &[tempo, passes] : {std::pair{50, 0}, std::pair{75, 0}, std::pair{125, 0}, std::pair{100, 5}}) {
        const MusicFigures m = practiceRun(tempo, passes);
        std::vector<double> absError;
        for (double e : m.error)
            absError.push_back(std::abs(e));
        if (passes > 0)
            std::printf("practice: loop over chords 5-10 (of 16, hold times 250-750 ms), %d passes at %d %%\n",
                        passes, tempo);
        else
            std::printf("practice: 30 chords, hold times 250-750 ms, the music at %d %%\n", tempo);
        if (m.error.empty()) {
            std::printf("  no chord measured%s\n", m.ended ? "" : " (DID NOT END)");
            continue;
        }
        std::printf("  onset error against the music, ms: median %.2f, p99 %.2f, max %.2f, min %.2f; "
                    "|error| p99 %.2f (target under 5 ms); %zu chords drawn%s\n",
                    percentile(m.error, 0.5), percentile(m.error, 0.99), percentile(m.error, 1.0),
                    percentile(m.error, 0.0), percentile(absError, 0.99), m.drawn, m.ended ? "" : " (DID NOT END)");
    }
}

// The longest stretch the window's event loop was blocked while the
// stand-in mpv stops answering 2 s into the count-in.
double silentRun()
{
    SoundRig rig("250\r\n500\r\n0\r\nCP0111R\r\nDP0111R\r\nEP0111R\r\n", true);
    StandInMpv &mpv = rig.mpv;
    CountingDialogs &dialogs = rig.dialogs;
    TfmMain &w = *rig.w;

    QElapsedTimer clock;
    clock.start();
    double last = -1;
    double longest = 0;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    beat.setInterval(1);
    QObject::connect(&beat, &QTimer::timeout, &beat, [&] {
        const double now = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        if (last >= 0)
            longest = std::max(longest, now - last);
        last = now;
    });
    beat.start();
    QTimer::singleShot(0, &w, [&] { w.playerPart().btPlay->click(); });
    QTimer::singleShot(2000, &w, [&] { mpv.fallSilent(); });
    QTimer::singleShot(9000, qApp, &QCoreApplication::quit);
    QApplication::exec();
    std::printf("  (silent run: %d other messages, box %s)\n", dialogs.others,
                w.playerPart().cbSound->isChecked() ? "still ticked" : "unticked");
    return longest;
}

// Whether the process runs; one that ended and waits to be reaped counts as ended.
bool processRunning(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || close + 2 >= text.size() || text.at(close + 2) != 'Z';
}

struct StartFigures {
    bool answered = false;
    double answeredAfterMs = -1; // from the tick until the companion answers
    double tickBlockMs = 0;      // longest event-loop block from the tick until then
    double quitBlockMs = 0;      // longest event-loop block from the quit until 1 s later
    bool ended = false;          // mpv had ended 1 s after the quit
};

StartFigures startRun()
{
    StartFigures f;
    Folder folder("250\r\n500\r\n0\r\nCP0111R\r\n");
    QTemporaryDir sockets;
    MpvSettings settings;
    settings.socketDir = sockets.filePath(QStringLiteral("s"));
    settings.extraArguments = {QStringLiteral("--no-config"), QStringLiteral("--ao=null"), QStringLiteral("--vo=null"),
                               QStringLiteral("--force-window=no")};
    settings.startTimeoutMs = 20000;
    MpvCompanion sound(settings);
    CountingDialogs dialogs;
    auto timers = makeQtTimerFactory();
    TfmMain w(dialogs, *timers, sound);
    w.show();
    QCoreApplication::processEvents();
    w.miPlayerClick();

    QElapsedTimer clock;
    clock.start();
    const auto now = [&clock] { return static_cast<double>(clock.nsecsElapsed()) / 1e6; };
    double last = -1;
    double *longest = &f.tickBlockMs;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    beat.setInterval(1);
    QObject::connect(&beat, &QTimer::timeout, &beat, [&] {
        const double t = now();
        if (last >= 0)
            *longest = std::max(*longest, t - last);
        last = t;
    });
    double tickAt = 0;
    double quitAt = -1;
    qint64 mpvPid = 0;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        if (quitAt < 0 && sound.answering()) {
            f.answered = true;
            f.answeredAfterMs = now() - tickAt;
            const std::optional<MpvReply> pid = sound.command(QJsonArray{QStringLiteral("get_property"), QStringLiteral("pid")});
            mpvPid = pid && pid->ok() ? pid->data.toInteger() : 0;
            longest = &f.quitBlockMs;
            last = -1; // the question above is no part of the quit
            quitAt = now();
            sound.quit();
        } else if (quitAt < 0 && now() - tickAt > 20000) {
            QCoreApplication::quit(); // it never answered
        } else if (quitAt >= 0 && now() - quitAt > 1000) {
            f.ended = mpvPid > 0 && !processRunning(mpvPid);
            QCoreApplication::quit();
        }
    });
    QTimer::singleShot(0, &w, [&] {
        beat.start();
        poll.start();
        tickAt = now();
        w.playerPart().cbSound->click();
    });
    QApplication::exec();
    return f;
}

void printStart()
{
    if (QStandardPaths::findExecutable(QStringLiteral("mpv")).isEmpty()) {
        std::printf("start: mpv is not installed, skipped\n");
        return;
    }
    const StartFigures st = startRun();
    std::printf("start: a real mpv started by ticking the box, then quit\n");
    if (st.answered)
        std::printf("  mpv answered %.0f ms after the tick; longest event-loop block meanwhile %.2f ms;"
                    " longest block in the second after quit %.2f ms; mpv %s\n",
                    st.answeredAfterMs, st.tickBlockMs, st.quitBlockMs, st.ended ? "ended" : "STILL RUNNING");
    else
        std::printf("  mpv did not answer within 20 s (longest block %.2f ms)\n", st.tickBlockMs);
}

int memoryRun(int lines)
{
    QByteArray text("1\r\n1\r\n0\r\n");
    for (int k = 0; k < lines; ++k)
        text += chordLine(k, 1); // held 1 ms
    const long before = peakRssKb();
    Folder folder(text);
    text = QByteArray(); // the program's own copy is on disk only

    CountingDialogs dialogs;
    VirtualClock clock;
    NoSound sound;
    TfmMain w(dialogs, clock, sound);
    w.show();
    QCoreApplication::processEvents();
    w.miPlayerClick();
    const long opened = peakRssKb();
    w.playerPart().btPlayClick();
    long long steps = 0;
    while (!dialogs.ended && clock.advanceToNext()) {
        if (++steps % 1000 == 0)
            QCoreApplication::processEvents(); // let the board repaint now and then
    }
    std::printf("%d %ld %ld %ld %d %lld\n", lines, before, opened, peakRssKb(), dialogs.ended ? 1 : 0, steps);
    return dialogs.ended && dialogs.others == 0 ? 0 : 1;
}

struct MemoryFigures {
    long opened = 0;
    long peak = 0;
    bool ended = false;
};

MemoryFigures memoryInChild(const QString &self, int lines)
{
    QProcess p;
    p.start(self, {QStringLiteral("--memory"), QString::number(lines)});
    if (!p.waitForFinished(-1))
        qFatal("memory run did not finish");
    const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
    MemoryFigures m;
    if (f.size() >= 5) {
        m.opened = f[2].toLong();
        m.peak = f[3].toLong();
        m.ended = f[4] == "1" && p.exitCode() == 0;
    }
    return m;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setFont(programFont());
    const QStringList args = QCoreApplication::arguments();

    if (args.size() >= 3 && args[1] == QLatin1String("--memory"))
        return memoryRun(args[2].toInt());
    if (args.size() >= 2 && args[1] == QLatin1String("--start")) {
        printStart();
        return 0;
    }
    if (args.size() >= 2 && args[1] == QLatin1String("--practice")) {
        printPractice();
        return 0;
    }

    int chords = 200;
    if (args.size() >= 3 && args[1] == QLatin1String("--chords"))
        chords = std::max(1, args[2].toInt());

    // ---- timing with the real timers
    const int interval = 150;
    const int firstDelay = 250;
    QByteArray text = QByteArray::number(interval) + "\r\n" + QByteArray::number(firstDelay) + "\r\n0\r\n";
    std::vector<long long> holds;
    for (int k = 0; k < chords; ++k) {
        const int beats = 1 + (k * 7 + k / 3) % 4; // 150, 300, 450 or 600 ms
        holds.push_back(static_cast<long long>(interval) * beats);
        text += chordLine(k, beats);
    }
    std::vector<double> error;
    std::vector<double> deliveryError;
    std::vector<double> handlerCost;
    double press = 0;
    {
        Folder folder(text);
        CountingDialogs dialogs;
        auto timers = makeQtTimerFactory();
        NoSound sound;
        TfmMain w(dialogs, *timers, sound);
        w.show();
        QCoreApplication::processEvents();
        w.miPlayerClick();

        // For each chord line, the moment its timer event was delivered and
        // the moment it had been drawn, in microseconds.
        std::vector<double> delivered;
        std::vector<double> drawn;
        int lastLine = w.player().reader().lineNumber();
        QElapsedTimer fine;
        fine.start();
        const auto nowUs = [&] { return static_cast<double>(fine.nsecsElapsed()) / 1000.0; };
        const auto watch = [&](Timer &t) {
            auto handler = t.onTimer;
            t.onTimer = [&, handler] {
                const double in = nowUs();
                handler();
                if (w.player().reader().isOpen() && w.player().reader().lineNumber() > lastLine && !dialogs.ended) {
                    lastLine = w.player().reader().lineNumber();
                    delivered.push_back(in);
                    drawn.push_back(nowUs());
                }
            };
        };
        watch(w.player().leadInTimer());
        watch(w.player().chordTimer());
        dialogs.onEnd = [] { QTimer::singleShot(0, qApp, &QCoreApplication::quit); };
        QTimer::singleShot(100, &w, [&] {
            press = nowUs();
            w.playerPart().btPlay->click();
        });
        QApplication::exec();
        if (dialogs.others != 0 || drawn.size() != holds.size()) {
            std::printf("the sequence did not play through: %zu of %zu chords, %d other messages\n",
                        drawn.size(), holds.size(), dialogs.others);
            return 1;
        }
        // Ideal moments in microseconds from the press.
        double ideal = press + (5000.0 + firstDelay) * 1000.0;
        for (std::size_t k = 0; k < drawn.size(); ++k) {
            error.push_back((drawn[k] - ideal) / 1000.0);
            deliveryError.push_back((delivered[k] - ideal) / 1000.0);
            handlerCost.push_back((drawn[k] - delivered[k]) / 1000.0);
            ideal += static_cast<double>(holds[k]) * 1000.0;
        }
    }
    const auto mean = [](const std::vector<double> &v, std::size_t from, std::size_t n) {
        double s = 0;
        for (std::size_t i = from; i < from + n; ++i)
            s += v[i];
        return s / static_cast<double>(n);
    };
    const std::size_t n20 = std::min<std::size_t>(20, error.size());
    std::vector<double> absError;
    for (double e : error)
        absError.push_back(std::abs(e));
    std::printf("timing: %zu chords, hold times 150-600 ms, real timers, offscreen window\n", error.size());
    std::printf("  onset error (chord drawn - ideal), ms: median %.2f, p99 %.2f, max %.2f, min %.2f\n",
                percentile(error, 0.5), percentile(error, 0.99), percentile(error, 1.0), percentile(error, 0.0));
    std::printf("  |onset error| p99 %.2f ms (target under 2 ms)\n", percentile(absError, 0.99));
    std::printf("  last chord error %.2f ms; mean error first %zu chords %.2f ms, last %zu chords %.2f ms\n",
                error.back(), n20, mean(error, 0, n20), n20, mean(error, error.size() - n20, n20));
    std::printf("  of which: timer event delivered - ideal: median %.2f, p99 %.2f, max %.2f ms;"
                " handler (decode + draw): median %.2f, p99 %.2f, max %.2f ms\n",
                percentile(deliveryError, 0.5), percentile(deliveryError, 0.99), percentile(deliveryError, 1.0),
                percentile(handlerCost, 0.5), percentile(handlerCost, 0.99), percentile(handlerCost, 1.0));

    // ---- chords against the music of a stand-in mpv
    for (const bool reports : {true, false}) {
        const MusicFigures m = musicRun(60, reports);
        std::vector<double> absError;
        for (double e : m.error)
            absError.push_back(std::abs(e));
        std::printf("music: 60 chords, hold times 250-750 ms, stand-in mpv starting 150 ms late, pausing 2 s, "
                    "seeking forward 1.3 s; %s\n",
                    reports ? "it reports its position: the chords follow the music"
                            : "it reports nothing: the chords keep to the timers");
        if (m.error.empty()) {
            std::printf("  no chord measured%s\n", m.ended ? "" : " (DID NOT END)");
            continue;
        }
        std::printf("  onset error against the music (music position - chord's place), ms: median %.2f, p99 %.2f, "
                    "max %.2f, min %.2f; |error| p99 %.2f (target under 5 ms)\n",
                    percentile(m.error, 0.5), percentile(m.error, 0.99), percentile(m.error, 1.0),
                    percentile(m.error, 0.0), percentile(absError, 0.99));
        std::printf("  %zu chords drawn, %zu measured, %zu at the seek left out%s\n", m.drawn, m.error.size(),
                    m.skipped, m.ended ? "" : " (DID NOT END)");
    }

    // ---- practice: speed and loop against the music
    printPractice();

    // ---- an mpv that stops answering
    std::printf("silent: the stand-in mpv stops answering 2 s into the count-in\n");
    const double blocked = silentRun();
    std::printf("  longest event-loop block %.2f ms (target under 20 ms)\n", blocked);

    // ---- a real mpv started by the tick and quit again
    printStart();

    // ---- memory, each run in a process of its own
    const QString self = QCoreApplication::applicationFilePath();
    const MemoryFigures small = memoryInChild(self, 10);
    const MemoryFigures large = memoryInChild(self, 100000);
    std::printf("memory: peak resident while playing through (virtual clock)\n");
    std::printf("  10 chord lines:      after opening %ld KB, peak %ld KB%s\n", small.opened, small.peak,
                small.ended ? "" : " (DID NOT END)");
    std::printf("  100,000 chord lines: after opening %ld KB, peak %ld KB%s\n", large.opened, large.peak,
                large.ended ? "" : " (DID NOT END)");
    std::printf("  difference %+ld KB (file size %.1f MB)\n", large.peak - small.peak,
                static_cast<double>(9 + 100000LL * 9) / 1e6);
    return 0;
}
