/*
 * Implements a non-blocking AF_UNIX stream client on raw POSIX calls. connectTo opens the
 * descriptor and creates two notifiers: one for reading, and one for writing that starts disabled.
 * write appends to m_out and sends what the kernel takes at once; the write notifier is enabled
 * only while bytes remain queued. Incoming bytes gather in m_in through readAvailable, which runs
 * from the read notifier or from waitForReadyRead. waitForReadyRead polls the descriptor itself
 * and drains m_out while it waits. Every path that finds the peer gone calls lose, which raises
 * disconnected only once because abort sets m_fd to -1 first.
 */
#include "unixsocket.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr qsizetype ReadChunk = 64 * 1024;

int remainingMs(const QDeadlineTimer &deadline)
{
    // An expired deadline gives 0, so poll returns at once; the upper bound keeps the value inside
    // an int.
    return static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 0, 1 << 30));
}

// poll() that goes on after a signal, within the deadline.
int pollUntil(pollfd &p, const QDeadlineTimer &deadline)
{
    for (;;) {
        // After a signal the wait is recomputed from the deadline, so retries never stretch past
        // it.
        const int n = ::poll(&p, 1, remainingMs(deadline));
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

} // namespace

UnixSocket::UnixSocket(QObject *parent) : QObject(parent) {}

UnixSocket::~UnixSocket()
{
    abort();
}

bool UnixSocket::connectTo(const QString &path, int timeoutMs)
{
    abort();
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is zero-filled by the {} initialiser, so a name of at most size-1 bytes stays
    // terminated; an empty name is refused.
    if (name.isEmpty() || name.size() >= static_cast<qsizetype>(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));

    // Non-blocking, so connect never stalls; on a local socket EAGAIN means the listener's backlog
    // is full.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
            break;
        // A full queue of the listener: try again until the time is up.
        // Anything else (no such file, nobody listening, no right) is final.
        if ((errno != EAGAIN && errno != EINTR) || deadline.hasExpired()) {
            ::close(fd);
            return false;
        }
        ::poll(nullptr, 0, std::min(5, remainingMs(deadline)));
    }

    m_fd = fd;
    // Both notifiers are children of this object; abort deletes them before closing the
    // descriptor.
    m_readNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &UnixSocket::onReadable);
    m_writeNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &UnixSocket::onWritable);
    return true;
}

void UnixSocket::write(const QByteArray &bytes)
{
    if (m_fd < 0)
        return;
    m_out.append(bytes);
    // sendQueued fails only for errors other than EAGAIN, which mean the peer is gone.
    if (!sendQueued()) {
        lose();
        return;
    }
    updateWriteNotifier();
}

QByteArray UnixSocket::readAll()
{
    return std::exchange(m_in, {});
}

bool UnixSocket::waitForReadyRead(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (m_fd >= 0) {
        // POLLOUT is asked for only while bytes are queued; a writable socket would otherwise wake
        // poll at once and spin.
        pollfd p{m_fd, static_cast<short>(POLLIN | (m_out.isEmpty() ? 0 : POLLOUT)), 0};
        const int n = pollUntil(p, deadline);
        if (n <= 0)
            return false; // the time is up (or poll itself failed)
        if ((p.revents & POLLOUT) != 0 && !sendQueued()) {
            lose();
            return false;
        }
        // POLLHUP and POLLERR also lead to a read, so that recv reports the end or the error and
        // the loss is noticed.
        if ((p.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            bool gotData = false;
            const bool alive = readAvailable(&gotData);
            if (gotData)
                emit readyRead();
            if (!alive) {
                lose();
                // Data read before the peer closed still counts as data having come.
                return gotData;
            }
            if (gotData)
                return true;
        }
        updateWriteNotifier();
        if (deadline.hasExpired())
            return false;
    }
    return false;
}

void UnixSocket::abort()
{
    delete m_readNotifier;
    m_readNotifier = nullptr;
    delete m_writeNotifier;
    m_writeNotifier = nullptr;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    // m_in is kept, so readAll still returns what arrived before a disconnect.
    m_out.clear();
}

void UnixSocket::onReadable()
{
    bool gotData = false;
    const bool alive = readAvailable(&gotData);
    if (gotData)
        emit readyRead();
    // A slot may have closed the connection meanwhile.
    if (!alive && m_fd >= 0)
        lose();
}

void UnixSocket::onWritable()
{
    if (!sendQueued()) {
        lose();
        return;
    }
    updateWriteNotifier();
}

bool UnixSocket::readAvailable(bool *gotData)
{
    *gotData = false;
    for (;;) {
        const qsizetype old = m_in.size();
        // The buffer grows by a chunk, recv fills the tail, and the size is cut back to what came.
        // For example, 10 held bytes plus 300 received give 310; a failed recv (n = -1) brings the
        // size back to 10.
        m_in.resize(old + ReadChunk);
        const ssize_t n = ::recv(m_fd, m_in.data() + old, static_cast<std::size_t>(ReadChunk), 0);
        m_in.resize(old + std::max<qsizetype>(n, 0));
        if (n > 0) {
            *gotData = true;
            continue;
        }
        if (n == 0)
            return false; // the peer closed its end
        if (errno == EINTR)
            continue;
        // EAGAIN means the socket is drained and still alive; any other error counts as a lost
        // peer.
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

bool UnixSocket::sendQueued()
{
    while (!m_out.isEmpty()) {
        const ssize_t n =
            ::send(m_fd, m_out.constData(), static_cast<std::size_t>(m_out.size()), MSG_NOSIGNAL);
        if (n > 0) {
            m_out.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A would-block leaves the rest in m_out for the write notifier; a zero or failing send
        // reports loss.
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return true;
}

void UnixSocket::updateWriteNotifier()
{
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(!m_out.isEmpty());
}

void UnixSocket::lose()
{
    // Makes lose idempotent, so a second detection of the same loss raises nothing.
    if (m_fd < 0)
        return;
    abort();
    emit disconnected();
}
