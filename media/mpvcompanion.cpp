#include "mpvcompanion.h"

#include "apperror.h"
#include "unixsocket.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <limits>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString SocketName = QStringLiteral("mpv.sock");
constexpr int ConnectTryMs = 200; // a local socket connects at once or not at all
constexpr int PollMs = 25;
constexpr int WatchMs = 50; // how often the replies still to come are checked for their time
constexpr int QuitAnswerMs = 1000; // at the end, for mpv to read a quit just sent
// The properties whose changes mpv reports to us, by observation id.
const char *const ObservedProperties[] = {"time-pos", "pause", "idle-active", "eof-reached"};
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

class SignalDepth {
public:
    explicit SignalDepth(int &depth) : m_depth(depth) { ++m_depth; }
    ~SignalDepth() { --m_depth; }
    SignalDepth(const SignalDepth &) = delete;
    SignalDepth &operator=(const SignalDepth &) = delete;

private:
    int &m_depth;
};

} // namespace

std::unique_ptr<MpvLauncher> makeDetachedLauncher()
{
    return std::make_unique<DetachedLauncher>();
}

bool MpvLauncher::running(qint64 pid) const
{
    return processAlive(pid);
}

void MpvLauncher::terminate(qint64 pid)
{
    if (pid > 0)
        ::kill(static_cast<pid_t>(pid), SIGTERM);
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

QString companionRecording(const QString &sequencePath)
{
    const QString mp3 = companionPath(sequencePath);
    if (QFileInfo(mp3).isFile())
        return mp3;
    const QString stem = mp3.left(mp3.size() - 3);
    for (const char *ext : {"ogg", "flac", "wav", "m4a"}) {
        const QString other = stem + QLatin1String(ext);
        if (QFileInfo(other).isFile())
            return other;
    }
    return mp3;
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

QString keyShiftFilter(int semitones)
{
    const double scale = std::pow(2.0, semitones / 12.0);
    return QStringLiteral("@virsalon-key:rubberband=pitch-scale=") + QString::number(scale, 'g', 15);
}

QString keyShiftRefusedMessage(const QString &detail)
{
    return QStringLiteral("Сдвиг тональности записи недоступен: проигрыватель mpv не принял фильтр "
                          "rubberband (%1). Аккорды сдвинуты, музыка звучит без сдвига.")
        .arg(detail);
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
    m_watch.setInterval(WatchMs);
    QObject::connect(&m_watch, &QTimer::timeout, &m_watch, [this] { checkDeadlines(); });
    m_startTimer.setInterval(PollMs);
    QObject::connect(&m_startTimer, &QTimer::timeout, &m_startTimer, [this] { startStep(); });
}

MpvCompanion::~MpvCompanion()
{
    // A quit that mpv has not read yet would be lost with the connection:
    // a short wait for its answer, which a running mpv gives at once.
    const QDeadlineTimer deadline(QuitAnswerMs);
    while (m_quitting && m_socket && m_socket->isConnected() && !deadline.hasExpired()) {
        m_socket->waitForReadyRead(std::max(0, static_cast<int>(deadline.remainingTime())));
        readIncoming();
    }
    // mpv keeps running; nothing of ours may be called back any more.
    m_pending.clear();
    m_waiting.clear();
    dropConnection();
}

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

bool MpvCompanion::answering() const
{
    return !m_starting && m_answering && m_socket && m_socket->isConnected();
}

// ---------------------------------------------------------------------- calls

void MpvCompanion::open(const QString &musicPath)
{
    // mpv may run in another folder than ours (started by an earlier run);
    // an absolute path also cannot be taken for a URL or for "-" (standard input).
    const QString absolute =
        musicPath.isEmpty() ? QString() : QDir::cleanPath(QDir::current().absoluteFilePath(musicPath));
    const auto list = [this, absolute] { listFile(absolute); };
    if (answering()) {
        list();
        return;
    }
    m_waiting.push_back(list);
    if (!m_starting)
        beginStart();
}

void MpvCompanion::play()
{
    whenAnswering([this] { playNow(); });
}

void MpvCompanion::pause()
{
    whenAnswering([this] { send(QJsonArray{QStringLiteral("set_property"), QStringLiteral("pause"), true}); });
}

void MpvCompanion::rewind()
{
    whenAnswering([this] {
        send(QJsonArray{QStringLiteral("set_property"), QStringLiteral("pause"), true});
        send(QJsonArray{QStringLiteral("seek"), 0, QStringLiteral("absolute")});
    });
}

void MpvCompanion::quit()
{
    m_waiting.clear();
    if (m_starting) {
        // Asked to go before it answered: the mpv started for us goes too.
        const std::optional<qint64> pid = m_launched;
        m_starting = false;
        m_probing = false;
        m_launched.reset();
        m_startTimer.stop();
        dropConnection();
        if (pid && m_launcher->running(*pid))
            m_launcher->terminate(*pid);
        return;
    }
    if (!ensureConnected())
        return;
    // mpv drops a connection that closes under it without reading what is
    // still in it, so the connection stays until mpv has answered (or gone).
    // Nothing waits for that here, and mpv's going is no news (no onClosed).
    m_pending.clear();
    m_watch.stop();
    m_answering = false;
    m_quitting = true;
    send(QJsonArray{QStringLiteral("quit")}, [this](const MpvReply &) {
        m_quitting = false;
        dropConnection();
    }, std::numeric_limits<int>::max() / 2);
    reportMusic();
}

bool MpvCompanion::whenAnswering(std::function<void()> action)
{
    if (m_starting) {
        m_waiting.push_back(std::move(action));
        return true;
    }
    if (m_quitting || !ensureConnected())
        return false;
    action();
    return true;
}

void MpvCompanion::listFile(const QString &absolutePath)
{
    send(QJsonArray{QStringLiteral("stop")}); // ends playback and empties the play list
    if (!absolutePath.isEmpty()) {
        send(QJsonArray{QStringLiteral("set_property"), QStringLiteral("pause"), true});
        send(QJsonArray{QStringLiteral("loadfile"), absolutePath, QStringLiteral("replace")});
    }
    send(QJsonArray{QStringLiteral("set_property"), QStringLiteral("force-window"), true});
    // Commands over the socket get no ${...} expansion (so no file name is
    // ever expanded either): the list is written out here, when it has come.
    send(QJsonArray{QStringLiteral("get_property"), QStringLiteral("playlist")}, [this](const MpvReply &list) {
        if (list.ok())
            send(QJsonArray{QStringLiteral("show-text"), playListText(list.data.toArray()), 5000});
    });
}

void MpvCompanion::playNow()
{
    // What mpv last reported decides, so that nothing waits for an answer here.
    if (m_idle) {
        // Nothing loaded (the user stopped it in mpv, or it had failed): load the entry again.
        send(QJsonArray{QStringLiteral("playlist-play-index"), 0});
    } else if (m_eof) {
        send(QJsonArray{QStringLiteral("seek"), 0, QStringLiteral("absolute")});
    }
    send(QJsonArray{QStringLiteral("set_property"), QStringLiteral("pause"), false});
}

// ---------------------------------------------------------------------- practice

void MpvCompanion::seek(double ms)
{
    whenAnswering([this, ms] {
        m_eof = false; // a play that follows must not take the music back to the top
        send(QJsonArray{QStringLiteral("seek"), ms / 1000.0, QStringLiteral("absolute")});
    });
}

void MpvCompanion::setLoop(std::optional<double> aMs, std::optional<double> bMs)
{
    m_loopA = aMs;
    m_loopB = bMs;
    whenAnswering([this] { sendLoop(); });
}

void MpvCompanion::setSpeed(double factor)
{
    m_speed = factor;
    whenAnswering([this] { sendSpeed(); });
}

void MpvCompanion::setKeyShift(int semitones)
{
    m_keyShift = semitones;
    whenAnswering([this] { sendKeyShift(); });
}

void MpvCompanion::sendLoop()
{
    const auto seconds = [](std::optional<double> ms) {
        return ms ? QJsonValue(*ms / 1000.0) : QJsonValue(QStringLiteral("no"));
    };
    send(QJsonArray{QStringLiteral("set_property"), QStringLiteral("ab-loop-a"), seconds(m_loopA)});
    send(QJsonArray{QStringLiteral("set_property"), QStringLiteral("ab-loop-b"), seconds(m_loopB)});
}

void MpvCompanion::sendSpeed()
{
    send(QJsonArray{QStringLiteral("set_property"), QStringLiteral("speed"), m_speed});
}

void MpvCompanion::sendKeyShift()
{
    send(QJsonArray{QStringLiteral("af"), QStringLiteral("remove"), QStringLiteral("@virsalon-key")});
    if (m_keyShift == 0)
        return;
    send(QJsonArray{QStringLiteral("af"), QStringLiteral("add"), keyShiftFilter(m_keyShift)},
         [this](const MpvReply &reply) {
             if (reply.ok()) {
                 m_keyShiftRefused = false;
                 return;
             }
             if (m_keyShiftRefused)
                 return;
             m_keyShiftRefused = true;
             if (onRefused)
                 onRefused(keyShiftRefusedMessage(reply.error));
         });
}

void MpvCompanion::sendPractice()
{
    if (m_loopA || m_loopB)
        sendLoop();
    if (m_speed != 1.0)
        sendSpeed();
    if (m_keyShift != 0)
        sendKeyShift();
}

std::optional<MpvReply> MpvCompanion::command(const QJsonArray &args)
{
    if (!m_socket || !m_socket->isConnected())
        return std::nullopt;
    const QDeadlineTimer deadline(m_settings.replyTimeoutMs);
    std::optional<MpvReply> got;
    const qint64 id = send(args, [&got](const MpvReply &r) { got = r; });
    if (id == 0)
        return std::nullopt;
    while (!got) {
        if (!m_socket || !m_socket->isConnected() || deadline.hasExpired())
            break;
        m_socket->waitForReadyRead(std::max(0, static_cast<int>(deadline.remainingTime())));
        readIncoming(); // also when readyRead was not delivered inside the wait
    }
    m_pending.remove(id); // the callback refers to this frame
    return got;
}

// ---------------------------------------------------------------------- the start

void MpvCompanion::report(std::function<void()> call)
{
    // Reports come from the event loop, never from inside a call.
    QTimer::singleShot(0, &m_watch, std::move(call));
}

void MpvCompanion::beginStart()
{
    const QString path = socketPath();
    try {
        if (QFile::encodeName(path).size() > MaxSocketPathBytes)
            throw AppError(QStringLiteral("Путь сокета проигрывателя mpv «%1» слишком длинный.").arg(path));
        ensurePrivateDir(QFileInfo(path).absolutePath());
    } catch (const AppError &e) {
        startFailed(e.message());
        return;
    }
    if (m_quitting) {
        m_quitting = false; // that mpv is on its way out
        dropConnection();
    }
    m_starting = true;
    m_launched.reset();
    m_startDeadline = QDeadlineTimer(m_settings.startTimeoutMs);
    m_startTimer.start();
    // An mpv of ours already running: the one we talked to, or one a former
    // run left. It has a moment to answer; else a new one is started.
    if ((m_socket && m_socket->isConnected()) || connectToPlayer(0)) {
        probe(m_settings.replyTimeoutMs);
        return;
    }
    launch();
}

void MpvCompanion::launch()
{
    dropConnection();
    QFile::remove(socketPath()); // left by an mpv that has gone (or one that would not answer)
    m_launched = m_launcher->start(m_settings.program, launchArguments());
    if (!m_launched) {
        startFailed(mpvNotStartedMessage(m_settings.program));
        return;
    }
    m_startDeadline = QDeadlineTimer(m_settings.startTimeoutMs);
}

void MpvCompanion::probe(int timeoutMs)
{
    m_probing = true;
    m_probeDeadline = QDeadlineTimer(timeoutMs);
    // The answer ends the start; its lateness is the start's business, not
    // the watch's (see startStep).
    m_probeId = send(QJsonArray{QStringLiteral("client_name")}, [this](const MpvReply &) {
        if (m_starting && m_probing)
            startSucceeded();
    }, std::numeric_limits<int>::max() / 2);
}

void MpvCompanion::startStep()
{
    if (!m_starting) {
        m_startTimer.stop();
        return;
    }
    if (m_probing) {
        const bool gone = !m_socket || !m_socket->isConnected();
        if (!gone && !m_probeDeadline.hasExpired() && !m_startDeadline.hasExpired())
            return; // the answer may still come
        m_probing = false;
        m_pending.remove(m_probeId);
        dropConnection();
        if (!m_launched) {
            launch(); // the mpv found would not answer: a new one
            return;
        }
    }
    if (!m_launched)
        return;
    if (m_startDeadline.hasExpired() || !m_launcher->running(*m_launched)) {
        startFailed(mpvNotAnsweringMessage(m_settings.program));
        return;
    }
    if (connectToPlayer(0))
        probe(std::max(0, static_cast<int>(m_startDeadline.remainingTime())));
}

void MpvCompanion::startSucceeded()
{
    m_starting = false;
    m_probing = false;
    m_launched.reset();
    m_startTimer.stop();
    connected(true);
    // The calls made meanwhile, in their order.
    std::vector<std::function<void()>> waiting;
    waiting.swap(m_waiting);
    for (const auto &action : waiting) {
        if (!answering())
            break;
        action();
    }
}

void MpvCompanion::startFailed(const QString &message)
{
    // A player that will not talk to us must not turn up later unasked.
    if (m_launched && m_launcher->running(*m_launched))
        m_launcher->terminate(*m_launched);
    m_launched.reset();
    m_starting = false;
    m_probing = false;
    m_startTimer.stop();
    m_waiting.clear();
    m_pending.clear();
    dropConnection();
    m_answering = false;
    m_reportedSilence = true; // said now; said again only after a start that succeeds
    report([this, message] {
        reportMusic();
        if (onFailure)
            onFailure(message);
    });
}

// ====================================================================== connection

bool MpvCompanion::connectToPlayer(int timeoutMs)
{
    dropConnection();
    m_codec = MpvCodec(); // nothing of an earlier connection carries over
    m_socket = std::make_unique<UnixSocket>();
    UnixSocket *socket = m_socket.get();
    QObject::connect(socket, &UnixSocket::readyRead, socket, [this] {
        const SignalDepth depth(m_inSocketSignal);
        readIncoming();
    });
    QObject::connect(socket, &UnixSocket::disconnected, socket, [this] {
        const SignalDepth depth(m_inSocketSignal);
        lostConnection();
    });
    if (m_socket->connectTo(socketPath(), timeoutMs))
        return true;
    dropConnection();
    return false;
}

bool MpvCompanion::ensureConnected()
{
    if (m_socket && m_socket->isConnected())
        return true;
    dropConnection();
    // Talk only to a player in a folder that is private to us; never start one here.
    const QString path = socketPath();
    if (!isPrivateDir(QFileInfo(path).absolutePath()) || !QFileInfo::exists(path))
        return false;
    if (!connectToPlayer(ConnectTryMs))
        return false;
    connected(false);
    return true;
}

void MpvCompanion::connected(bool started)
{
    // The player answers; its music is reported from here on. Silence is
    // told again only after a start (a tick of the box) that succeeded.
    m_answering = true;
    if (started)
        m_reportedSilence = false;
    if (m_observing)
        return;
    m_observing = true;
    qint64 id = 1;
    for (const char *property : ObservedProperties)
        send(QJsonArray{QStringLiteral("observe_property"), id++, QString::fromLatin1(property)});
    sendPractice();
}

qint64 MpvCompanion::send(const QJsonArray &args, std::function<void(const MpvReply &)> onReply,
                          std::optional<int> timeoutMs)
{
    if (!m_socket || !m_socket->isConnected())
        return 0;
    qint64 id = 0;
    m_socket->write(m_codec.request(args, &id)); // as much as the socket takes now, without waiting
    m_pending.insert(id, Pending{QDeadlineTimer(timeoutMs.value_or(m_settings.replyTimeoutMs)), std::move(onReply)});
    if (!m_watch.isActive())
        m_watch.start();
    return id;
}

void MpvCompanion::readIncoming()
{
    if (!m_socket)
        return;
    m_codec.feed(m_socket->readAll());
    (void)m_codec.takeErrors(); // lines we cannot read do not concern anybody
    bool changed = false;
    for (const MpvEvent &e : m_codec.takeEvents())
        changed = takeEvent(e) || changed;
    // Replies, in the order their requests were sent.
    QList<qint64> ids = m_pending.keys();
    std::sort(ids.begin(), ids.end());
    for (qint64 id : ids) {
        const std::optional<MpvReply> reply = m_codec.takeReply(id);
        if (!reply)
            continue;
        const auto it = m_pending.find(id);
        if (it == m_pending.end())
            continue; // answered meanwhile (a callback read on)
        auto handler = std::move(it->onReply);
        m_pending.erase(it);
        if (handler)
            handler(*reply);
    }
    m_codec.clearReplies(); // replies to requests given up on
    if (m_pending.isEmpty())
        m_watch.stop();
    if (changed)
        reportMusic();
}

bool MpvCompanion::takeEvent(const MpvEvent &e)
{
    if (e.name != QLatin1String("property-change"))
        return false;
    const QString name = e.body.value(QLatin1String("name")).toString();
    const QJsonValue data = e.body.value(QLatin1String("data"));
    if (name == QLatin1String("time-pos")) {
        m_position = data.isDouble() ? std::optional<double>(data.toDouble() * 1000.0) : std::nullopt;
    } else if (name == QLatin1String("pause")) {
        m_paused = data.toBool(true);
    } else if (name == QLatin1String("idle-active")) {
        m_idle = data.toBool(false);
    } else if (name == QLatin1String("eof-reached")) {
        m_eof = data.toBool(false);
    } else {
        return false;
    }
    return true;
}

MusicState MpvCompanion::musicState() const
{
    MusicState s;
    s.answering = answering();
    s.loaded = !m_idle && m_position.has_value();
    s.paused = m_paused || m_eof;
    s.positionMs = m_position;
    return s;
}

void MpvCompanion::reportMusic()
{
    if (onMusic)
        onMusic(musicState());
}

void MpvCompanion::checkDeadlines()
{
    bool late = false;
    for (const Pending &p : std::as_const(m_pending))
        late = late || p.deadline.hasExpired();
    if (m_pending.isEmpty())
        m_watch.stop();
    if (!late || m_starting)
        return; // while it starts, the start keeps its own time
    // mpv does not answer: it is let go; the next tick of the box starts over.
    m_pending.clear();
    m_watch.stop();
    m_answering = false;
    dropConnection();
    reportMusic();
    if (!m_reportedSilence) {
        m_reportedSilence = true;
        if (onFailure)
            onFailure(mpvNotAnsweringMessage(m_settings.program));
    }
}

void MpvCompanion::lostConnection()
{
    m_pending.clear();
    m_watch.stop();
    if (m_starting)
        return; // the start sees it at its next step
    if (m_quitting) {
        m_quitting = false; // it went as asked
        dropConnection();
        return;
    }
    // mpv went away unasked (its window closed, it ended or died): the chords
    // go on on the timers, and the window hears of it once.
    const bool wasThere = m_answering;
    m_answering = false;
    m_observing = false;
    dropConnection();
    reportMusic();
    if (wasThere && onClosed)
        onClosed();
}

void MpvCompanion::dropConnection()
{
    m_quitting = false;
    m_observing = false;
    m_idle = false;
    m_eof = false;
    m_position.reset();
    if (!m_socket)
        return;
    UnixSocket *socket = m_socket.release();
    QObject::disconnect(socket, nullptr, nullptr, nullptr);
    socket->abort();
    if (m_inSocketSignal > 0)
        socket->deleteLater(); // it is delivering one of its own signals
    else
        delete socket;
}
