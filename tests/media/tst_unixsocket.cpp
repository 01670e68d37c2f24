// The local socket client under the mpv connection, against a plain POSIX
// listener in the test: connecting and its failures, both ways of reading
// (a wait and the event loop), writes larger than the socket takes at once,
// and a peer that goes away (no SIGPIPE, one disconnected).
#include "unixsocket.h"

#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A listening socket file; accept() gives the peer's end of a connection.
class Listener {
public:
    explicit Listener(const QString &path) : m_path(path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(a.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
        m_ok = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(m_fd, 4) == 0;
    }
    ~Listener() { stop(); }
    Listener(const Listener &) = delete;
    Listener &operator=(const Listener &) = delete;

    [[nodiscard]] bool ok() const { return m_ok; }
    int accept() const { return ::accept(m_fd, nullptr, nullptr); }
    void stop() // closes the listener; the socket file stays
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    QString m_path;
    int m_fd = -1;
    bool m_ok = false;
};

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

QByteArray readExactly(int fd, qsizetype count)
{
    QByteArray got;
    char buf[65536];
    while (got.size() < count) {
        const ssize_t n = ::read(fd, buf, std::min<std::size_t>(sizeof buf, static_cast<std::size_t>(count - got.size())));
        if (n <= 0)
            break;
        got.append(buf, n);
    }
    return got;
}

// The socket under test connected to a listener of the test's; peer is the
// listener's end of the connection.
struct Connected {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("s.sock"));
    Listener listener{path};
    UnixSocket socket;
    int peer = -1;

    Connected()
    {
        if (listener.ok() && socket.connectTo(path, 1000))
            peer = listener.accept();
    }
    ~Connected() { closePeer(); }
    Connected(const Connected &) = delete;
    Connected &operator=(const Connected &) = delete;

    [[nodiscard]] bool ok() const { return socket.isConnected() && peer >= 0; }
    void closePeer()
    {
        if (peer >= 0)
            ::close(peer);
        peer = -1;
    }
};

} // namespace

class TestUnixSocket : public QObject {
    Q_OBJECT

private slots:
    void connectFails_data();
    void connectFails();
    void exchangesInBothDirections();
    void readsThroughTheEventLoop();
    void sendsWritesLargerThanTheSocketTakes();
    void peerClosingIsOneDisconnect();
    void writingToAGonePeerRaisesNoSignal();
    void mayBeLetGoFromItsOwnSignal();
};

void TestUnixSocket::connectFails_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("no such file") << "missing";
    QTest::newRow("a plain file") << "file";
    QTest::newRow("nobody listening") << "stale";
    QTest::newRow("path too long") << "long";
}

void TestUnixSocket::connectFails()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("s.sock"));
    if (kind == QLatin1String("file")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    } else if (kind == QLatin1String("stale")) {
        Listener l(path);
        QVERIFY(l.ok());
        l.stop(); // the file is left behind, as by a player that died
        QVERIFY(QFile::exists(path));
    } else if (kind == QLatin1String("long")) {
        path = dir.filePath(QString(120, QLatin1Char('x')));
    }
    UnixSocket socket;
    QSignalSpy lost(&socket, &UnixSocket::disconnected);
    QVERIFY(!socket.connectTo(path, 100));
    QVERIFY(!socket.isConnected());
    QVERIFY(!socket.waitForReadyRead(10));
    socket.write("ignored"); // nothing to write to: no crash, nothing queued
    QCOMPARE(socket.bytesToWrite(), 0);
    QCOMPARE(lost.count(), 0);
}

void TestUnixSocket::exchangesInBothDirections()
{
    Connected c;
    QVERIFY(c.ok());
    UnixSocket &socket = c.socket;
    const int peer = c.peer;

    const QByteArray request("{\"command\":[\"client_name\"]}\n");
    socket.write(request);
    QCOMPARE(socket.bytesToWrite(), 0);
    QCOMPARE(readExactly(peer, request.size()), request);

    QSignalSpy ready(&socket, &UnixSocket::readyRead);
    QVERIFY(!socket.waitForReadyRead(20)); // nothing sent yet: the wait ends empty
    QVERIFY(writeAll(peer, "{\"error\":\"success\"}\n"));
    QVERIFY(socket.waitForReadyRead(2000));
    QCOMPARE(ready.count(), 1);
    QCOMPARE(socket.readAll(), QByteArray("{\"error\":\"success\"}\n"));
    QCOMPARE(socket.readAll(), QByteArray()); // taken
}

void TestUnixSocket::readsThroughTheEventLoop()
{
    Connected c;
    QVERIFY(c.ok());
    UnixSocket &socket = c.socket;
    const int peer = c.peer;

    QSignalSpy ready(&socket, &UnixSocket::readyRead);
    QSignalSpy lost(&socket, &UnixSocket::disconnected);
    QVERIFY(writeAll(peer, "one\n"));
    QVERIFY(ready.wait(2000));
    QCOMPARE(socket.readAll(), QByteArray("one\n"));

    // The last words of a peer that then closes arrive before the loss.
    QVERIFY(writeAll(peer, "last\n"));
    c.closePeer();
    QVERIFY(lost.wait(2000));
    QCOMPARE(socket.readAll(), QByteArray("last\n"));
    QVERIFY(!socket.isConnected());
    QCOMPARE(lost.count(), 1);
}

void TestUnixSocket::sendsWritesLargerThanTheSocketTakes()
{
    Connected c;
    QVERIFY(c.ok());
    UnixSocket &socket = c.socket;
    const int peer = c.peer;

    QByteArray big(8 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>('a' + i % 23);
    socket.write(big);
    QVERIFY(socket.bytesToWrite() > 0); // more than the socket holds: the rest is queued

    // The peer reads everything, then answers; the wait sends the rest meanwhile.
    QByteArray received;
    std::thread reader([&] {
        received = readExactly(peer, big.size());
        writeAll(peer, "ok\n");
    });
    bool answered = false;
    for (int i = 0; i < 100 && !answered; ++i)
        answered = socket.waitForReadyRead(100);
    reader.join();
    QVERIFY(answered);
    QCOMPARE(socket.bytesToWrite(), 0);
    QCOMPARE(received.size(), big.size());
    QVERIFY(received == big);
    QCOMPARE(socket.readAll(), QByteArray("ok\n"));
}

void TestUnixSocket::peerClosingIsOneDisconnect()
{
    Connected c;
    QVERIFY(c.ok());
    UnixSocket &socket = c.socket;
    QSignalSpy lost(&socket, &UnixSocket::disconnected);
    c.closePeer();
    QVERIFY(!socket.waitForReadyRead(2000)); // ends at once: the peer went, nothing came
    QVERIFY(!socket.isConnected());
    QCOMPARE(lost.count(), 1);
    QTest::qWait(20); // the event loop has nothing more to say about it
    QCOMPARE(lost.count(), 1);

    // The same object connects again; abort() of one's own accord raises nothing.
    QVERIFY(socket.connectTo(c.path, 1000));
    QVERIFY(socket.isConnected());
    socket.abort();
    QVERIFY(!socket.isConnected());
    QCOMPARE(lost.count(), 1);
}

void TestUnixSocket::writingToAGonePeerRaisesNoSignal()
{
    Connected c;
    QVERIFY(c.ok());
    UnixSocket &socket = c.socket;
    QSignalSpy lost(&socket, &UnixSocket::disconnected);
    c.closePeer();
    // With SIGPIPE at its default this would end the test program.
    socket.write("{\"command\":[\"quit\"]}\n");
    socket.write("{\"command\":[\"quit\"]}\n");
    QVERIFY(!socket.isConnected());
    QCOMPARE(lost.count(), 1);
}

void TestUnixSocket::mayBeLetGoFromItsOwnSignal()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.sock"));
    Listener l(path);
    QVERIFY(l.ok());
    auto *socket = new UnixSocket;
    QVERIFY(socket->connectTo(path, 1000));
    const int peer = l.accept();
    QPointer<UnixSocket> watch(socket);
    int reads = 0;
    connect(socket, &UnixSocket::readyRead, socket, [socket, &reads] {
        ++reads;
        socket->abort();
        socket->deleteLater();
    });
    QVERIFY(writeAll(peer, "bye\n"));
    ::close(peer); // data and end together: one readyRead, then nothing more
    QTRY_VERIFY_WITH_TIMEOUT(watch.isNull(), 2000);
    QCOMPARE(reads, 1);
}

QTEST_GUILESS_MAIN(TestUnixSocket)
#include "tst_unixsocket.moc"
