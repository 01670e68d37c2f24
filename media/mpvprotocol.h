#pragma once

// mpv's JSON IPC, as bytes in and bytes out, without a socket.
//
// Outgoing: one command per line, `{"command":[...],"request_id":N}` and a
// line feed. Every argument travels as a JSON value, so a file name is a JSON
// string (quotes, backslashes and line breaks escaped) and is never split,
// never read as an option and never seen by a shell.
//
// Incoming: mpv writes one JSON object per line. A line with "request_id" is
// the reply to the command with that id; a line with "event" is an event,
// which may come between a command and its reply. Bytes may arrive in any
// fragments: a line is taken only once its line feed has come. Bytes that
// are not UTF-8 (mpv passes file names through as they are) are read as
// replacement characters.

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

// The answer to one command.
struct MpvReply {
    qint64 requestId = 0;
    QString error;    // "success", or mpv's reason ("property unavailable", ...)
    QJsonValue data;  // absent (undefined) for commands without a result
    [[nodiscard]] bool ok() const { return error == QLatin1String("success"); }
};

// Something mpv announces on its own ("start-file", "end-file", "idle", ...).
struct MpvEvent {
    QString name;
    QJsonObject body; // the whole object, "event" included
};

// A line that is neither a reply nor an event: what is wrong and where.
struct MpvLineError {
    qint64 line = 0;   // 1 = the first line received
    qint64 offset = 0; // byte offset of the line's start in everything received
    QString what;
};

class MpvCodec {
public:
    // Lines longer than this are dropped up to their line feed, so that a
    // peer that never ends its line cannot make the buffer grow without end.
    static constexpr qsizetype MaxLineLength = 4 * 1024 * 1024;

    // One command line with the given id, line feed included.
    [[nodiscard]] static QByteArray commandLine(const QJsonArray &command, qint64 requestId);

    // The next command line; its id (1, 2, 3, ...) is stored in *requestId.
    [[nodiscard]] QByteArray request(const QJsonArray &command, qint64 *requestId);

    // Takes received bytes; every complete line is decoded at once.
    void feed(QByteArrayView bytes);

    // The reply to requestId, once it has arrived; it is handed out once.
    [[nodiscard]] std::optional<MpvReply> takeReply(qint64 requestId);
    // Forgets replies nobody has taken (those of commands given up on).
    void clearReplies() { m_replies.clear(); }

    // Events and bad lines in the order they arrived; taking empties the list.
    [[nodiscard]] QList<MpvEvent> takeEvents();
    [[nodiscard]] QList<MpvLineError> takeErrors();

    // Bytes of an unfinished line held back.
    [[nodiscard]] qsizetype pendingBytes() const { return m_buffer.size(); }

private:
    void decodeLine(QByteArrayView line);
    void addError(qint64 line, qint64 offset, const QString &what);

    qint64 m_nextId = 1;
    QByteArray m_buffer;     // the unfinished line
    bool m_skipping = false; // dropping an overlong line up to its end
    qint64 m_received = 0;   // bytes fed so far
    qint64 m_lineStart = 0;  // stream offset of the unfinished line
    qint64 m_lines = 0;      // complete lines so far
    QHash<qint64, MpvReply> m_replies;
    QList<MpvEvent> m_events;
    QList<MpvLineError> m_errors;
};
