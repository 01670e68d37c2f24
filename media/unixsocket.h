#pragma once

// A client of a local (AF_UNIX stream) socket, as much of one as the mpv
// connection needs: connect, write without waiting, read what came, bounded
// waits, and signals when data came or the peer went.
//
// It is plain POSIX under a QSocketNotifier, so the program needs no network
// library to talk to the media player. Writes never raise SIGPIPE: a peer
// that has gone shows as a lost connection.
//
// Signals are raised from the event loop (the notifiers) and from the
// waits; the object may be let go with deleteLater() from its own signal.

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

class UnixSocket final : public QObject {
    Q_OBJECT
public:
    explicit UnixSocket(QObject *parent = nullptr);
    ~UnixSocket() override;
    UnixSocket(const UnixSocket &) = delete;
    UnixSocket &operator=(const UnixSocket &) = delete;

    // Connects to the socket file at path, waiting at most timeoutMs when
    // the listener's queue is full; true when connected.
    bool connectTo(const QString &path, int timeoutMs);
    [[nodiscard]] bool isConnected() const { return m_fd >= 0; }

    // Queues the bytes and sends as much as the socket takes now; the rest
    // goes from the event loop or during a wait.
    void write(const QByteArray &bytes);
    // What has come and not been taken yet.
    QByteArray readAll();
    // Bytes queued but not sent yet.
    [[nodiscard]] qsizetype bytesToWrite() const { return m_out.size(); }

    // Waits at most timeoutMs for data to come (sending queued bytes
    // meanwhile). True when data came; readyRead has then been raised.
    bool waitForReadyRead(int timeoutMs);

    // Closes the connection at once, dropping what was not sent; raises nothing.
    void abort();

signals:
    void readyRead();
    void disconnected();

private:
    void onReadable();
    void onWritable();
    // Reads all the socket holds; false when the peer has gone.
    bool readAvailable(bool *gotData);
    // Sends queued bytes; false when the peer has gone.
    bool sendQueued();
    void updateWriteNotifier();
    void lose(); // the peer went: close and raise disconnected

    int m_fd = -1;
    QByteArray m_in;
    QByteArray m_out;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
};
