#pragma once

// Helpers for the tests that run a real mpv: a second client that reads mpv's
// own properties, a launcher that remembers what it started, and a short
// test recording. Also a stand-in mpv on the test's own event loop, for what
// a real one cannot be made to do on cue: come up late, stay silent, go.

#include "mpvcompanion.h"
#include "mpvprotocol.h"

#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QLocalServer>
#include <QLocalSocket>
#include <QString>
#include <QStringList>

// The options every test mpv gets: no sound device, no video output, no
// window at start, no user configuration.
QStringList quietMpvArguments();

// A client of its own on mpv's socket, independent of the companion under test.
class MpvProbe {
public:
    explicit MpvProbe(const QString &socketPath);
    [[nodiscard]] bool connected() const;
    // The reply to one command, or nothing (no connection, no reply within 2 s).
    std::optional<MpvReply> command(const QJsonArray &args);
    // A property's value; undefined when mpv has none or does not answer.
    QJsonValue get(const QString &property);

private:
    QLocalSocket m_socket;
    MpvCodec m_codec;
};

// Starts like the program does and keeps every process id, so that each test
// can end the players it started.
class RecordingLauncher final : public MpvLauncher {
public:
    struct Start {
        QString program;
        QStringList arguments;
    };
    std::optional<qint64> start(const QString &program, const QStringList &arguments) override;

    QList<Start> starts;
    QList<qint64> pids;

private:
    std::unique_ptr<MpvLauncher> m_real = makeDetachedLauncher();
};

// A launcher for the tests: records into *record (owned by the test), starts for real.
class SharedLauncher final : public MpvLauncher {
public:
    explicit SharedLauncher(RecordingLauncher &record) : m_record(record) {}
    std::optional<qint64> start(const QString &program, const QStringList &arguments) override
    {
        return m_record.start(program, arguments);
    }

private:
    RecordingLauncher &m_record;
};

// Whether the process runs; a finished process not yet reaped counts as ended.
bool processRuns(qint64 pid);
// Ends the process (TERM, then KILL) and waits a bounded time for it to go.
void endProcess(qint64 pid);

// Writes a WAV file of the given length (8 kHz, 8 bit, mono: a 440 Hz tone).
// mpv tells formats by their content, so the file may carry any name.
bool writeTestRecording(const QString &path, int seconds);

// Writes an executable shell script.
bool writeScript(const QString &path, const QByteArray &body);

// A stand-in for mpv listening on our socket. It answers every request with
// success (get_property with null, "playlist" with an empty list) unless told
// to stay silent, and notes each command as its words joined by blanks
// ("loadfile /a/b.mp3 replace", "set_property pause true").
class StandInMpv {
public:
    explicit StandInMpv(QString socketPath);
    ~StandInMpv();
    StandInMpv(const StandInMpv &) = delete;
    StandInMpv &operator=(const StandInMpv &) = delete;

    bool listen();   // takes the socket path (a stale file there goes first)
    void close();    // closes every connection and stops listening: mpv has gone
    [[nodiscard]] bool listening() const { return m_server.isListening(); }
    [[nodiscard]] bool closed() const { return m_closed; }
    QObject *context() { return &m_server; } // for timers that must not outlive it

    bool silent = false;
    // Commands beginning with one of these (as noted in commands) are answered
    // "error running command", as mpv answers a filter it lacks.
    QStringList refuse;
    QStringList commands;
    int starts = 0;     // starts asked of its launcher
    int terminated = 0; // ends asked of its launcher

private:
    void read(QLocalSocket *client);

    QString m_path;
    QLocalServer m_server;
    QList<QLocalSocket *> m_clients;
    QHash<QLocalSocket *, QByteArray> m_buffers;
    bool m_closed = false;
};

// A launcher whose mpv is the stand-in: start() makes it listen after
// delayMs of the event loop (never, for a negative delay) and gives a made-up
// process id that runs until the stand-in is ended or closes.
class StandInLauncher final : public MpvLauncher {
public:
    StandInLauncher(StandInMpv &mpv, int delayMs) : m_mpv(mpv), m_delayMs(delayMs) {}
    std::optional<qint64> start(const QString &program, const QStringList &arguments) override;
    bool running(qint64 pid) const override;
    void terminate(qint64 pid) override;

private:
    StandInMpv &m_mpv;
    int m_delayMs;
    bool m_running = false;
};

