#pragma once

// Helpers for the tests that run a real mpv: a second client that reads mpv's
// own properties, a launcher that remembers what it started, and a short
// test recording.

#include "mpvcompanion.h"
#include "mpvprotocol.h"

#include <QJsonValue>
#include <QList>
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
