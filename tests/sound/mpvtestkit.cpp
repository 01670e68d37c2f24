/*
 * Supports the tests that drive a real mpv. It builds the quiet option list and gives a direct
 * JSON client on mpv's socket (MpvProbe). It provides a launcher that records each start before
 * handing it to the detached launcher, process checks and ends through /proc and signals, and
 * fixture writers for a tone WAV and executable scripts. MpvProbe sends each request under an id
 * from its codec and polls the socket until the reply with that id arrives. Because processRuns
 * reads /proc, these helpers assume Linux.
 */
#include "mpvtestkit.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <QtEndian>

#include <cmath>
#include <csignal>

QStringList quietMpvArguments()
{
    // Without a window at start, so that AmpVisible's effect can be seen.
    return {QStringLiteral("--no-config"), QStringLiteral("--ao=null"), QStringLiteral("--vo=null"),
            QStringLiteral("--force-window=no")};
}

MpvProbe::MpvProbe(const QString &socketPath)
{
    m_socket.connectToServer(socketPath);
    // Connecting blocks for up to 2 s; a failure is not reported here and shows only through
    // connected().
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
    // The codec fills in the id it gave this request; only the reply carrying that id ends the
    // wait.
    qint64 id = 0;
    m_socket.write(m_codec.request(args, &id));
    m_socket.flush();
    QDeadlineTimer deadline(2000);
    for (;;) {
        // Each pass feeds whatever bytes have arrived, so a reply split across reads is assembled
        // by the codec; events mpv sends unasked are taken and discarded.
        m_codec.feed(m_socket.readAll());
        (void)m_codec.takeEvents();
        if (auto reply = m_codec.takeReply(id))
            return reply;
        if (deadline.hasExpired() || !connected())
            return std::nullopt;
        // Waits only for the time left, so the whole command stays within 2 s however many reads
        // it takes.
        m_socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    }
}

QJsonValue MpvProbe::get(const QString &property)
{
    const auto reply = command(QJsonArray{QStringLiteral("get_property"), property});
    // An error reply and no reply both give Undefined, so callers cannot tell them apart.
    if (!reply || !reply->ok())
        return QJsonValue(QJsonValue::Undefined);
    return reply->data;
}

std::optional<qint64> RecordingLauncher::start(const QString &program, const QStringList &arguments)
{
    // The start is recorded before launching, so starts also lists failed launches, while pids
    // gets only ids that came back.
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
    // The command name in parentheses may itself hold ')' or blanks, so the last ')' is used; in
    // "123 (mpv) Z …" close is 8 and the state letter at 10 is 'Z'.
    const qsizetype close = text.lastIndexOf(')');
    // Text that cannot be parsed counts as a running process.
    return close < 0 || close + 2 >= text.size() || text.at(close + 2) != 'Z';
}

void endProcess(qint64 pid)
{
    if (!processRuns(pid))
        return;
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    // Polls every 20 ms for up to 3 s after TERM before falling back to KILL.
    QDeadlineTimer deadline(3000);
    while (processRuns(pid) && !deadline.hasExpired())
        QThread::msleep(20);
    if (processRuns(pid))
        ::kill(static_cast<pid_t>(pid), SIGKILL);
}

bool writeTestRecording(const QString &path, int seconds)
{
    constexpr quint32 Rate = 8000;
    // One byte per sample at 8 bit mono, so 10 s gives 80000 data bytes.
    const quint32 samples = Rate * static_cast<quint32>(seconds);
    QByteArray wav;
    auto u32 = [&wav](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        wav.append(b, 4);
    };
    auto u16 = [&wav](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        wav.append(b, 2);
    };
    wav.append("RIFF");
    // The RIFF size counts the 36 header bytes after this field plus the data.
    u32(36 + samples);
    wav.append("WAVEfmt ");
    u32(16);
    u16(1);    // PCM
    u16(1);    // mono
    u32(Rate);
    u32(Rate); // bytes per second
    u16(1);    // block size
    u16(8);    // bits
    wav.append("data");
    u32(samples);
    for (quint32 i = 0; i < samples; ++i) {
        const double v = std::sin(2.0 * M_PI * 440.0 * i / Rate);
        // 8-bit PCM is unsigned with 128 as silence; amplitude 40 keeps samples within 88..168.
        wav.append(static_cast<char>(static_cast<quint8>(128 + std::lround(40 * v))));
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(wav) == wav.size();
}

bool writeScript(const QString &path, const QByteArray &body)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size())
        return false;
    // Closed first so the body is written out before the file is made executable.
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
