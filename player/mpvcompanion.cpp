#include "mpvcompanion.h"

#include "apperror.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString SocketName = QStringLiteral("mpv.sock");
constexpr int ConnectTryMs = 200; // a local socket connects at once or not at all
constexpr int PollMs = 25;
// Room in sockaddr_un::sun_path (108 bytes with the final zero).
constexpr qsizetype MaxSocketPathBytes = 107;

class DetachedLauncher final : public MpvLauncher {
public:
    std::optional<qint64> start(const QString &program, const QStringList &arguments) override
    {
        QProcess process;
        process.setProgram(program);
        process.setArguments(arguments);
        // The player may outlive us: it must not hold our terminal or the
        // pipes of whoever started us.
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        qint64 pid = 0;
        if (!process.startDetached(&pid))
            return std::nullopt;
        return pid;
    }
};

// Whether the process runs (a process that has ended but not been reaped
// yet counts as ended).
bool processAlive(qint64 pid)
{
    if (pid <= 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        // "pid (name) S ...": the state follows the last ')'.
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        return close < 0 || close + 2 >= text.size() || text.at(close + 2) != 'Z';
    }
    if (QFileInfo::exists(QStringLiteral("/proc/self")))
        return false; // /proc works and knows no such process
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

AppError dirError(const QString &dir, const QString &why)
{
    return AppError(QStringLiteral("Папка для связи с проигрывателем mpv «%1» непригодна: %2.")
                        .arg(dir, why));
}

// Whether dir is a real folder of ours that nobody else may enter.
bool isPrivateDir(const QString &dir, struct stat *st = nullptr)
{
    struct stat local {};
    struct stat &s = st ? *st : local;
    if (::lstat(QFile::encodeName(dir).constData(), &s) != 0)
        return false;
    return S_ISDIR(s.st_mode) && s.st_uid == ::getuid() && (s.st_mode & 077) == 0;
}

} // namespace

std::unique_ptr<MpvLauncher> makeDetachedLauncher()
{
    return std::make_unique<DetachedLauncher>();
}

QString defaultMpvSocketDir()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty())
        return QDir::tempPath() + QStringLiteral("/virsalon-%1").arg(::getuid());
    return base + QStringLiteral("/virsalon");
}

void ensurePrivateDir(const QString &dir)
{
    const QByteArray name = QFile::encodeName(dir);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0) {
        if (errno != ENOENT)
            throw dirError(dir, systemError(errno));
        const QString parent = QFileInfo(dir).absolutePath();
        if (!QDir().mkpath(parent))
            throw dirError(dir, QStringLiteral("не удалось создать «%1»").arg(parent));
        if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
            throw dirError(dir, systemError(errno));
        if (::lstat(name.constData(), &st) != 0)
            throw dirError(dir, systemError(errno));
    }
    if (S_ISLNK(st.st_mode))
        throw dirError(dir, QStringLiteral("это символическая ссылка"));
    if (!S_ISDIR(st.st_mode))
        throw dirError(dir, QStringLiteral("это не папка"));
    if (st.st_uid != ::getuid())
        throw dirError(dir, QStringLiteral("она принадлежит другому пользователю"));
    if ((st.st_mode & 077) != 0 && ::chmod(name.constData(), 0700) != 0)
        throw dirError(dir, systemError(errno));
}

QString companionPath(const QString &sequencePath)
{
    // Characters, not UTF-16 units: a letter outside the basic plane is not cut in half.
    QList<uint> chars = sequencePath.toUcs4();
    if (chars.size() >= 3)
        chars.resize(chars.size() - 3);
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(chars.constData()), chars.size())
        + QStringLiteral("mp3");
}

QString playListText(const QJsonArray &playlist)
{
    QString text = QStringLiteral("Список воспроизведения:");
    if (playlist.isEmpty())
        text += QStringLiteral("\n(пуст)");
    for (const QJsonValue &entry : playlist) {
        const QJsonObject e = entry.toObject();
        text += (e.value(QLatin1String("current")).toBool() ? QStringLiteral("\n▶ ") : QStringLiteral("\n   "))
            + e.value(QLatin1String("filename")).toString();
    }
    return text;
}

QString mpvNotStartedMessage(const QString &program)
{
    return QStringLiteral("Не удалось запустить проигрыватель mpv («%1»): программа не найдена "
                          "или не запускается. Звук отключён. Установите mpv командой "
                          "«sudo apt install mpv» и снова поставьте флажок «Подключить звук».")
        .arg(program);
}

QString mpvNotAnsweringMessage(const QString &program)
{
    return QStringLiteral("Проигрыватель mpv («%1») запущен, но не отвечает. Звук отключён. "
                          "Проверьте, что mpv установлен (команда «sudo apt install mpv») и "
                          "запускается, и снова поставьте флажок «Подключить звук».")
        .arg(program);
}

// ====================================================================== companion

MpvCompanion::MpvCompanion(MpvSettings settings, std::unique_ptr<MpvLauncher> launcher)
    : m_settings(std::move(settings)), m_launcher(std::move(launcher))
{
}

MpvCompanion::~MpvCompanion() = default; // mpv keeps running

QString MpvCompanion::socketPath() const
{
    const QString dir = m_settings.socketDir.isEmpty() ? defaultMpvSocketDir() : m_settings.socketDir;
    return dir + QLatin1Char('/') + SocketName;
}

QStringList MpvCompanion::launchArguments() const
{
    QStringList args{
        QStringLiteral("--idle=yes"),         // stay when the play list is empty or has ended
        QStringLiteral("--force-window=yes"), // a window the user can see and close
        QStringLiteral("--keep-open=yes"),    // stop at the end instead of leaving the file
        QStringLiteral("--no-terminal"),
        QStringLiteral("--input-ipc-server=") + socketPath(),
    };
    args += m_settings.extraArguments;
    return args;
}

void MpvCompanion::StartWinampAndWait()
{
    const QString path = socketPath();
    if (QFile::encodeName(path).size() > MaxSocketPathBytes)
        throw AppError(QStringLiteral("Путь сокета проигрывателя mpv «%1» слишком длинный.").arg(path));
    ensurePrivateDir(QFileInfo(path).absolutePath());

    // An mpv of ours already running: the one we talk to, or one a former run left.
    if (m_socket && m_socket->state() == QLocalSocket::ConnectedState
        && answers(m_settings.replyTimeoutMs))
        return;
    dropConnection();
    if (connectToPlayer(ConnectTryMs) && answers(m_settings.replyTimeoutMs))
        return;
    dropConnection();
    QFile::remove(path); // left by an mpv that has gone

    const std::optional<qint64> pid = m_launcher->start(m_settings.program, launchArguments());
    if (!pid)
        throw AppError(mpvNotStartedMessage(m_settings.program));

    const QDeadlineTimer deadline(m_settings.startTimeoutMs);
    for (;;) {
        if (connectToPlayer(ConnectTryMs)) {
            if (answers(std::max(0, static_cast<int>(deadline.remainingTime()))))
                return;
            dropConnection();
        }
        if (!processAlive(*pid) || deadline.hasExpired())
            break;
        QThread::msleep(PollMs);
    }
    // A player that will not talk to us must not turn up later unasked.
    if (processAlive(*pid))
        ::kill(static_cast<pid_t>(*pid), SIGTERM);
    throw AppError(mpvNotAnsweringMessage(m_settings.program));
}

void MpvCompanion::DeleteList()
{
    if (ensureConnected())
        command(QJsonArray{QStringLiteral("stop")});
}

void MpvCompanion::AddFileToListNow(const QByteArray &path)
{
    if (path.isEmpty() || !ensureConnected())
        return;
    // mpv may run in another folder than ours (started by an earlier run);
    // an absolute path also cannot be taken for a URL or for "-" (standard input).
    const QString name = QFile::decodeName(path);
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(name));
    command(QJsonArray{QStringLiteral("set_property"), QStringLiteral("pause"), true});
    command(QJsonArray{QStringLiteral("loadfile"), absolute, QStringLiteral("replace")});
}

void MpvCompanion::AmpVisible()
{
    if (ensureConnected())
        command(QJsonArray{QStringLiteral("set_property"), QStringLiteral("force-window"), true});
}

void MpvCompanion::PlayListWindow()
{
    if (!ensureConnected())
        return;
    // Commands over the socket get no ${...} expansion (so no file name is
    // ever expanded either): the list is written out here.
    const auto list = command(QJsonArray{QStringLiteral("get_property"), QStringLiteral("playlist")});
    if (!list || !list->ok())
        return;
    command(QJsonArray{QStringLiteral("show-text"), playListText(list->data.toArray()), 5000});
}

void MpvCompanion::Play()
{
    if (!ensureConnected())
        return;
    const auto idle = command(QJsonArray{QStringLiteral("get_property"), QStringLiteral("idle-active")});
    if (idle && idle->ok() && idle->data.toBool()) {
        // Nothing loaded (the user stopped it in mpv, or it had failed): load the entry again.
        const auto count =
            command(QJsonArray{QStringLiteral("get_property"), QStringLiteral("playlist-count")});
        if (count && count->ok() && count->data.toInteger() > 0)
            command(QJsonArray{QStringLiteral("playlist-play-index"), 0});
    } else {
        const auto ended =
            command(QJsonArray{QStringLiteral("get_property"), QStringLiteral("eof-reached")});
        if (ended && ended->ok() && ended->data.toBool())
            command(QJsonArray{QStringLiteral("seek"), 0, QStringLiteral("absolute")});
    }
    command(QJsonArray{QStringLiteral("set_property"), QStringLiteral("pause"), false});
}

void MpvCompanion::Pause()
{
    if (ensureConnected())
        command(QJsonArray{QStringLiteral("set_property"), QStringLiteral("pause"), true});
}

void MpvCompanion::Stop()
{
    if (!ensureConnected())
        return;
    command(QJsonArray{QStringLiteral("set_property"), QStringLiteral("pause"), true});
    command(QJsonArray{QStringLiteral("seek"), 0, QStringLiteral("absolute")});
}

void MpvCompanion::CloseWinAmp()
{
    if (!ensureConnected())
        return;
    const auto pid = command(QJsonArray{QStringLiteral("get_property"), QStringLiteral("pid")});
    command(QJsonArray{QStringLiteral("quit")});

    // mpv closes the connection while it ends; wait for that and for the process.
    const QDeadlineTimer deadline(m_settings.replyTimeoutMs);
    while (m_socket && m_socket->state() == QLocalSocket::ConnectedState && !deadline.hasExpired()) {
        if (m_socket->waitForReadyRead(std::max(0, static_cast<int>(deadline.remainingTime()))))
            m_socket->readAll();
    }
    dropConnection();
    if (pid && pid->ok()) {
        const qint64 id = pid->data.toInteger();
        while (processAlive(id) && !deadline.hasExpired())
            QThread::msleep(PollMs);
    }
}

std::optional<MpvReply> MpvCompanion::command(const QJsonArray &args)
{
    return commandWithin(args, m_settings.replyTimeoutMs);
}

// ====================================================================== connection

bool MpvCompanion::connectToPlayer(int timeoutMs)
{
    dropConnection();
    m_codec = MpvCodec(); // nothing of an earlier connection carries over
    m_socket = std::make_unique<QLocalSocket>();
    m_socket->connectToServer(socketPath());
    if (m_socket->state() == QLocalSocket::ConnectedState || m_socket->waitForConnected(timeoutMs))
        return true;
    dropConnection();
    return false;
}

bool MpvCompanion::answers(int timeoutMs)
{
    return commandWithin(QJsonArray{QStringLiteral("client_name")}, timeoutMs).has_value();
}

bool MpvCompanion::ensureConnected()
{
    if (m_socket && m_socket->state() == QLocalSocket::ConnectedState)
        return true;
    dropConnection();
    // Talk only to a player in a folder that is private to us; never start one here.
    const QString path = socketPath();
    if (!isPrivateDir(QFileInfo(path).absolutePath()) || !QFileInfo::exists(path))
        return false;
    return connectToPlayer(ConnectTryMs);
}

std::optional<MpvReply> MpvCompanion::commandWithin(const QJsonArray &args, int timeoutMs)
{
    if (!m_socket || m_socket->state() != QLocalSocket::ConnectedState)
        return std::nullopt;
    const QDeadlineTimer deadline(timeoutMs);
    auto remaining = [&deadline] { return std::max(0, static_cast<int>(deadline.remainingTime())); };

    // Replies still to come for commands given up on are of no use any more.
    m_codec.clearReplies();
    qint64 id = 0;
    m_socket->write(m_codec.request(args, &id));
    m_socket->flush();
    while (m_socket->bytesToWrite() > 0) {
        if (!m_socket->waitForBytesWritten(remaining())) {
            if (m_socket->state() != QLocalSocket::ConnectedState)
                dropConnection();
            return std::nullopt;
        }
    }

    for (;;) {
        m_codec.feed(m_socket->readAll());
        // Events and lines we cannot read do not concern the caller.
        (void)m_codec.takeEvents();
        (void)m_codec.takeErrors();
        if (auto reply = m_codec.takeReply(id))
            return reply;
        if (m_socket->state() != QLocalSocket::ConnectedState) {
            dropConnection();
            return std::nullopt;
        }
        if (deadline.hasExpired())
            return std::nullopt;
        if (!m_socket->waitForReadyRead(remaining()) && m_socket->state() != QLocalSocket::ConnectedState) {
            m_codec.feed(m_socket->readAll());
            if (auto reply = m_codec.takeReply(id))
                return reply;
            dropConnection();
            return std::nullopt;
        }
    }
}

void MpvCompanion::dropConnection()
{
    if (!m_socket)
        return;
    m_socket->abort();
    m_socket.reset();
}
