/*
 * Test helpers for driving mpv over its JSON IPC socket. MpvProbe connects as a client and sends
 * one request at a time, reading the socket until the reply with the matching id arrives or two
 * seconds pass. RecordingLauncher wraps another launcher and logs each start, while processRuns
 * and endProcess check and stop real processes through /proc and signals. StandInMpv is a local
 * server that logs each newline-ended command and answers it with success or an error.
 * StandInLauncher makes that server listen after a set delay and reports it running until
 * terminate or close.
 */
#include "mpvtestkit.h"

#include "synth.h"

#include <algorithm>

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <vector>

QStringList quietMpvArguments()
{
    // Without a window at start, so that open()'s force-window can be seen.
    return {QStringLiteral("--no-config"), QStringLiteral("--ao=null"), QStringLiteral("--vo=null"),
            QStringLiteral("--force-window=no")};
}

MpvProbe::MpvProbe(const QString &socketPath)
{
    m_socket.connectToServer(socketPath);
    // Blocks for up to two seconds. If it fails, the socket stays unconnected and command()
    // returns nullopt.
    m_socket.waitForConnected(2000);
}

bool MpvProbe::connected() const
{
    return m_socket.state() == QLocalSocket::ConnectedState;
}

std::optional<MpvReply> MpvProbe::command(const QJsonArray &args)
{
    if (!connected())
        return std::nullopt;
    qint64 id = 0;
    m_socket.write(m_codec.request(args, &id));
    m_socket.flush();
    QDeadlineTimer deadline(2000);
    for (;;) {
        // Events that arrive before the reply are read and dropped, so only the reply carrying
        // this request's id is returned.
        m_codec.feed(m_socket.readAll());
        (void)m_codec.takeEvents();
        if (auto reply = m_codec.takeReply(id))
            return reply;
        if (deadline.hasExpired() || !connected())
            return std::nullopt;
        // Waits only for what is left of the single two-second budget, so the whole loop never
        // runs longer than that.
        m_socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    }
}

QJsonValue MpvProbe::get(const QString &property)
{
    const auto reply = command(QJsonArray{QStringLiteral("get_property"), property});
    // A lost reply and an mpv error both become Undefined, so callers cannot tell them apart.
    if (!reply || !reply->ok())
        return QJsonValue(QJsonValue::Undefined);
    return reply->data;
}

std::optional<qint64> RecordingLauncher::start(const QString &program, const QStringList &arguments)
{
    starts.append(Start{program, arguments});
    const auto pid = m_real->start(program, arguments);
    if (pid)
        pids.append(*pid);
    return pid;
}

bool processRuns(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    // The command name in stat may contain ')', so the last one is used. The state letter sits two
    // characters after it: "123 (mpv) Z ..." gives 'Z'. A zombie counts as stopped, and a file
    // that can't be parsed counts as running.
    return close < 0 || close + 2 >= text.size() || text.at(close + 2) != 'Z';
}

void endProcess(qint64 pid)
{
    if (!processRuns(pid))
        return;
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    QDeadlineTimer deadline(3000);
    while (processRuns(pid) && !deadline.hasExpired())
        QThread::msleep(20);
    if (processRuns(pid))
        ::kill(static_cast<pid_t>(pid), SIGKILL);
}

bool writeTestRecording(const QString &path, int seconds)
{
    // A 440 Hz tone at 8 kHz, written by the program's own WAV writer.
    constexpr int Rate = 8000;
    // Negative seconds are clamped to zero, which gives no samples. Two seconds gives 16000
    // samples.
    std::vector<float> samples(static_cast<size_t>(Rate) * static_cast<size_t>(std::max(0, seconds)));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(0.3 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(i) / Rate));
    const QByteArray wav = sound::wavFile(samples, Rate);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(wav) == wav.size();
}

bool writeScript(const QString &path, const QByteArray &body)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size())
        return false;
    file.close();
    // Permissions are set only after a complete write and close. The result is read, write and
    // execute for the owner only.
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// ------------------------------------------------------------------ stand-in

StandInMpv::StandInMpv(QString socketPath) : m_path(std::move(socketPath))
{
    QObject::connect(&m_server, &QLocalServer::newConnection, &m_server, [this] {
        while (QLocalSocket *c = m_server.nextPendingConnection()) {
            m_clients.append(c);
            QObject::connect(c, &QLocalSocket::readyRead, c, [this, c] { read(c); });
        }
    });
}

StandInMpv::~StandInMpv()
{
    close();
}

bool StandInMpv::listen()
{
    m_closed = false;
    // Removes any socket file left at the path, so listen does not fail on it.
    QLocalServer::removeServer(m_path);
    return m_server.listen(m_path);
}

void StandInMpv::close()
{
    for (QLocalSocket *c : std::as_const(m_clients)) {
        // Disconnecting first keeps read() from running on a client that is being torn down.
        QObject::disconnect(c, nullptr, nullptr, nullptr);
        c->abort();
        c->deleteLater();
    }
    m_clients.clear();
    m_buffers.clear();
    m_server.close();
    m_closed = true;
}

void StandInMpv::read(QLocalSocket *client)
{
    // Each client has its own buffer, which holds partial lines across readyRead calls.
    QByteArray &buffer = m_buffers[client];
    buffer += client->readAll();
    for (;;) {
        const qsizetype lf = buffer.indexOf('\n');
        if (lf < 0)
            return;
        const QJsonObject request = QJsonDocument::fromJson(buffer.left(lf)).object();
        buffer.remove(0, lf + 1);
        QStringList words;
        // Bools become true or false and numbers go through QString::number, so 1.0 becomes "1".
        // Any other value goes through toString, so arrays and objects become empty text.
        for (const QJsonValue &v : request.value(QLatin1String("command")).toArray())
            words << (v.isBool() ? (v.toBool() ? QStringLiteral("true") : QStringLiteral("false"))
                                 : v.isDouble() ? QString::number(v.toDouble()) : v.toString());
        commands << words.join(QLatin1Char(' '));
        // In silent mode commands are logged but never answered, so the client waits until its own
        // timeout.
        if (silent)
            continue;
        const QString said = commands.last();
        // Entries in refuse match as prefixes: "set_property" refuses every set_property command.
        const bool refused = std::any_of(refuse.cbegin(), refuse.cend(), [&](const QString &r) { return said.startsWith(r); });
        QJsonObject reply{{QStringLiteral("request_id"), request.value(QLatin1String("request_id"))},
                          {QStringLiteral("error"), refused ? QStringLiteral("error running command") : QStringLiteral("success")}};
        // The playlist property answers with an empty array. Any other property answers with null
        // data.
        if (words.value(0) == QLatin1String("get_property"))
            reply.insert(QStringLiteral("data"), words.value(1) == QLatin1String("playlist") ? QJsonValue(QJsonArray())
                                                                                            : QJsonValue());
        client->write(QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n');
        client->flush();
    }
}

std::optional<qint64> StandInLauncher::start(const QString &, const QStringList &)
{
    ++m_mpv.starts;
    m_running = true;
    // With a negative delay the server never listens, so every connection attempt fails.
    if (m_delayMs >= 0) {
        StandInMpv *mpv = &m_mpv;
        QTimer::singleShot(m_delayMs, mpv->context(), [mpv] { mpv->listen(); });
    }
    // Returns the same pid whatever program is named. running and terminate ignore their pid
    // argument.
    return 4242;
}

bool StandInLauncher::running(qint64) const
{
    // Reports not running once the server is closed, even if terminate was never called.
    return m_running && !m_mpv.closed();
}

void StandInLauncher::terminate(qint64)
{
    ++m_mpv.terminated;
    m_running = false;
    m_mpv.close();
}
