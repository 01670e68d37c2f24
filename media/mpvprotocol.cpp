/*
 * Turns commands into single JSON lines with rising request ids, and turns received bytes back
 * into replies, events and line errors. feed cuts the byte stream at line feeds, holds an
 * unfinished line in m_buffer, and counts bytes and lines so that each error can name its line and
 * start offset. decodeLine files each complete line as a reply keyed by request_id, an event in
 * arrival order, or an error. The caller drains these with takeReply, takeEvents and takeErrors,
 * each of which hands an item out once.
 */
#include "mpvprotocol.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <utility>

QByteArray MpvCodec::commandLine(const QJsonArray &command, qint64 requestId)
{
    QJsonObject object;
    object.insert(QStringLiteral("command"), command);
    object.insert(QStringLiteral("request_id"), requestId);
    // The compact form has no raw line feed: one inside a string is written \n.
    QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    line.append('\n');
    return line;
}

QByteArray MpvCodec::request(const QJsonArray &command, qint64 *requestId)
{
    // Ids start at 1 and rise by one on every call, even when requestId is null, so no two
    // requests of one codec share an id.
    const qint64 id = m_nextId++;
    if (requestId)
        *requestId = id;
    return commandLine(command, id);
}

void MpvCodec::feed(QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        const qsizetype lf = bytes.indexOf('\n');
        const QByteArrayView piece = lf < 0 ? bytes : bytes.first(lf);
        if (!m_skipping) {
            // The error names m_lines + 1 because the overlong line has not ended yet; the
            // buffered part is freed at once.
            if (m_buffer.size() + piece.size() > MaxLineLength) {
                addError(m_lines + 1, m_lineStart,
                         QStringLiteral("line longer than %1 bytes, dropped").arg(MaxLineLength));
                m_buffer = QByteArray();
                m_skipping = true;
            } else {
                m_buffer.append(piece);
            }
        }
        // Skipped bytes are counted too, so offsets stay true after a dropped line.
        m_received += piece.size();
        if (lf < 0)
            return;

        m_received += 1; // the line feed
        ++m_lines;
        // The line feed of a skipped line only ends the skip; nothing is decoded for it.
        if (m_skipping)
            m_skipping = false;
        else
            decodeLine(std::exchange(m_buffer, QByteArray()));
        m_lineStart = m_received;
        bytes = bytes.sliced(lf + 1);
    }
}

void MpvCodec::decodeLine(QByteArrayView line)
{
    // CRLF endings and blank lines give no error, though blank lines still count in m_lines.
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.trimmed().isEmpty())
        return;

    QJsonParseError parseError{};
    QJsonDocument doc = QJsonDocument::fromJson(line.toByteArray(), &parseError);
    if (parseError.error == QJsonParseError::IllegalUTF8String) {
        // mpv passes bytes of file names and of its own screen text through
        // as they are; read what is not UTF-8 as replacement characters.
        doc = QJsonDocument::fromJson(QString::fromUtf8(line).toUtf8(), &parseError);
    }
    if (parseError.error != QJsonParseError::NoError) {
        addError(m_lines, m_lineStart,
                 QStringLiteral("not JSON (%1 at byte %2 of the line)")
                     .arg(parseError.errorString())
                     .arg(parseError.offset));
        return;
    }
    if (!doc.isObject()) {
        addError(m_lines, m_lineStart, QStringLiteral("not a JSON object"));
        return;
    }
    const QJsonObject object = doc.object();

    const QJsonValue id = object.value(QLatin1String("request_id"));
    if (!id.isUndefined()) {
        // A whole number gives the same result whatever the fallback.
        const qint64 n = id.toInteger(-1);
        // Example: 7 gives 7 both times and is kept; 2.5 gives -1 and then -2 and is rejected.
        if (!id.isDouble() || n != id.toInteger(-2)) {
            addError(m_lines, m_lineStart, QStringLiteral("request_id is not a whole number"));
            return;
        }
        const QJsonValue error = object.value(QLatin1String("error"));
        if (!error.isString()) {
            addError(m_lines, m_lineStart, QStringLiteral("reply %1 without an error text").arg(n));
            return;
        }
        // A second reply with the same id, not yet taken, replaces the first.
        m_replies.insert(n, MpvReply{n, error.toString(), object.value(QLatin1String("data"))});
        return;
    }

    const QJsonValue event = object.value(QLatin1String("event"));
    if (event.isString()) {
        m_events.append(MpvEvent{event.toString(), object});
        return;
    }
    addError(m_lines, m_lineStart, QStringLiteral("neither a reply nor an event"));
}

void MpvCodec::addError(qint64 line, qint64 offset, const QString &what)
{
    m_errors.append(MpvLineError{line, offset, what});
}

std::optional<MpvReply> MpvCodec::takeReply(qint64 requestId)
{
    const auto it = m_replies.constFind(requestId);
    if (it == m_replies.constEnd())
        return std::nullopt;
    MpvReply reply = *it;
    // Erasing hands each reply out once; a second take of the same id gives nothing.
    m_replies.erase(it);
    return reply;
}

QList<MpvEvent> MpvCodec::takeEvents()
{
    return std::exchange(m_events, QList<MpvEvent>());
}

QList<MpvLineError> MpvCodec::takeErrors()
{
    return std::exchange(m_errors, QList<MpvLineError>());
}
