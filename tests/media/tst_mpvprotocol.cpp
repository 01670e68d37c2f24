// The mpv line codec: commands out, replies and events in, bytes in any fragments.
#include "mpvprotocol.h"

#include <QJsonDocument>
#include <QtTest>

// Each slot tests one property of MpvCodec through its public calls only: static commandLine, then
// request, feed, takeReply, takeEvents, takeErrors, clearReplies and pendingBytes.
class TestMpvProtocol : public QObject {
    Q_OBJECT
private slots:
    void commandLineCarriesArgumentsAsJsonStrings_data();
    void commandLineCarriesArgumentsAsJsonStrings();
    void commandLineWireForm();
    void requestIdsCount();
    void fragmentsAnyWhere_data();
    void fragmentsAnyWhere();
    void replyWaitsForItsLineFeed();
    void repliesMatchedByIdInAnyOrder();
    void clearedRepliesAreGone();
    void badLinesReportedWithLineAndOffset_data();
    void badLinesReportedWithLineAndOffset();
    void carriageReturnAndEmptyLines();
    void bytesThatAreNotUtf8ReadAsReplacements();
    void overlongLineDroppedAndStreamGoesOn();
};

// Each path holds something that would break a line built by pasting text: blanks, both kinds of
// quote, a semicolon, backslashes before a quote, line feeds that could start a second command, a
// dollar-brace form and a leading double dash. The test only requires that the path comes back
// unchanged.
void TestMpvProtocol::commandLineCarriesArgumentsAsJsonStrings_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("plain") << QStringLiteral("/home/u/01.mp3");
    QTest::newRow("blanks") << QStringLiteral("/home/u/my songs/01 a.mp3");
    QTest::newRow("quotes") << QStringLiteral("/home/u/it's \"live\".mp3");
    QTest::newRow("semicolon") << QStringLiteral("/home/u/a;rm -rf b.mp3");
    QTest::newRow("cyrillic") << QStringLiteral("/home/u/Песни/Ёлка.mp3");
    QTest::newRow("backslash") << QStringLiteral("/home/u/a\\b\\\".mp3");
    QTest::newRow("line feed in name") << QStringLiteral("/home/u/a\nquit\n.mp3");
    QTest::newRow("property syntax") << QStringLiteral("/home/u/${playlist}.mp3");
    QTest::newRow("leading dash") << QStringLiteral("--input-ipc-server=x.mp3");
    QTest::newRow("all together") << QStringLiteral("/tmp/Мой \"альбом\"; it's\\ok/01.mp3");
}

void TestMpvProtocol::commandLineCarriesArgumentsAsJsonStrings()
{
    QFETCH(QString, path);
    // The path goes in as one JSON array element, so any escaping it needs is left to commandLine.
    const QJsonArray command{QStringLiteral("loadfile"), path, QStringLiteral("replace")};
    const QByteArray line = MpvCodec::commandLine(command, 42);

    // Exactly one line: mpv reads a command per line feed.
    QCOMPARE(line.count('\n'), 1);
    QVERIFY(line.endsWith('\n'));

    // mpv's parser sees the same three strings.
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(doc.object().value(QLatin1String("command")).toArray(), command);
    QCOMPARE(doc.object().value(QLatin1String("request_id")).toInteger(), 42);

    // And so does our own decoder, when the line comes back as a reply.
    MpvCodec codec;
    // The reply carries the same path as its data, so the codec's decoding is checked on the same
    // awkward characters. Compact form matters here: indented output would span several lines, and
    // the codec splits its input at line feeds.
    QJsonObject reply{{QStringLiteral("request_id"), 42}, {QStringLiteral("error"), QStringLiteral("success")},
                      {QStringLiteral("data"), path}};
    codec.feed(QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n');
    const auto got = codec.takeReply(42);
    QVERIFY(got);
    QCOMPARE(got->data.toString(), path);
}

void TestMpvProtocol::commandLineWireForm()
{
    // Pins the exact bytes: key order is command then request_id, there are no spaces, the boolean
    // stays a JSON true rather than text, and exactly one line feed ends the line.
    QCOMPARE(MpvCodec::commandLine(QJsonArray{QStringLiteral("set_property"), QStringLiteral("pause"), true}, 7),
             QByteArray(R"({"command":["set_property","pause",true],"request_id":7})"
                        "\n"));
}

void TestMpvProtocol::requestIdsCount()
{
    MpvCodec codec;
    // request hands out ids through the pointer, starting at 1 and counting up for each call on
    // the same codec. The third call's returned line must carry the id it reported.
    qint64 a = 0, b = 0, c = 0;
    (void)codec.request(QJsonArray{QStringLiteral("stop")}, &a);
    (void)codec.request(QJsonArray{QStringLiteral("stop")}, &b);
    const QByteArray line = codec.request(QJsonArray{QStringLiteral("stop")}, &c);
    QCOMPARE(QList<qint64>({a, b, c}), QList<qint64>({1, 2, 3}));
    QCOMPARE(QJsonDocument::fromJson(line).object().value(QLatin1String("request_id")).toInteger(), 3);
}

// What mpv sends while it loads a file: events before, between and after two replies,
// with Cyrillic text whose two-byte letters get cut by small fragments.
static QByteArray busyStream()
{
    // Six lines: three events (start-file, end-file, idle) around three replies with ids 1 to 3.
    // The third reply has an error text and no data key.
    return QByteArrayLiteral(
        "{\"event\":\"start-file\",\"playlist_entry_id\":1}\n"
        "{\"data\":{\"playlist_entry_id\":1},\"request_id\":1,\"error\":\"success\"}\n"
        "{\"event\":\"end-file\",\"reason\":\"error\",\"file_error\":\"нет файла\"}\n"
        "{\"event\":\"idle\"}\n"
        "{\"data\":\"/tmp/Ёлка.mp3\",\"request_id\":2,\"error\":\"success\"}\n"
        "{\"request_id\":3,\"error\":\"property unavailable\"}\n");
}

void TestMpvProtocol::fragmentsAnyWhere_data()
{
    QTest::addColumn<int>("fragment");
    // 100000 is larger than the whole stream, so it arrives in one feed. Sizes 1 and 2 split the
    // two-byte Cyrillic letters, and 7 and 64 cut lines at uneven points.
    QTest::newRow("whole stream at once") << 100000;
    QTest::newRow("one byte at a time") << 1;
    QTest::newRow("two bytes") << 2;
    QTest::newRow("seven bytes") << 7;
    QTest::newRow("sixty-four bytes") << 64;
}

void TestMpvProtocol::fragmentsAnyWhere()
{
    QFETCH(int, fragment);
    const QByteArray stream = busyStream();
    MpvCodec codec;
    // The last slice is whatever is left. For a stream of S bytes and a fragment of 7, it is S mod
    // 7 bytes, or a full 7 when S is a multiple of 7.
    for (qsizetype at = 0; at < stream.size(); at += fragment)
        codec.feed(QByteArrayView(stream).sliced(at, std::min<qsizetype>(fragment, stream.size() - at)));

    // Zero because the stream ends with a line feed, so no partial line is left in the buffer.
    QCOMPARE(codec.pendingBytes(), 0);
    QVERIFY(codec.takeErrors().isEmpty());
    const auto r1 = codec.takeReply(1);
    const auto r2 = codec.takeReply(2);
    const auto r3 = codec.takeReply(3);
    QVERIFY(r1 && r2 && r3);
    QVERIFY(r1->ok());
    QCOMPARE(r1->data.toObject().value(QLatin1String("playlist_entry_id")).toInteger(), 1);
    QCOMPARE(r2->data.toString(), QStringLiteral("/tmp/Ёлка.mp3"));
    QVERIFY(!r3->ok());
    QCOMPARE(r3->error, QStringLiteral("property unavailable"));
    // Undefined rather than null: a reply without a data key must not look like one whose data is
    // JSON null.
    QVERIFY(r3->data.isUndefined());

    const QList<MpvEvent> events = codec.takeEvents();
    QStringList names;
    for (const MpvEvent &e : events)
        names << e.name;
    QCOMPARE(names, QStringList({QStringLiteral("start-file"), QStringLiteral("end-file"), QStringLiteral("idle")}));
    QCOMPARE(events.at(1).body.value(QLatin1String("file_error")).toString(), QStringLiteral("нет файла"));
    QVERIFY(codec.takeEvents().isEmpty()); // taking empties
}

void TestMpvProtocol::replyWaitsForItsLineFeed()
{
    MpvCodec codec;
    // The raw string has no line feed, so this is a complete object that is not yet a complete
    // line.
    const QByteArray line = R"({"request_id":1,"error":"success","data":true})";
    codec.feed(line);
    QVERIFY(!codec.takeReply(1));
    // Nothing is consumed before the line feed arrives: all of the line's bytes are still held.
    QCOMPARE(codec.pendingBytes(), line.size());
    codec.feed("\n");
    QVERIFY(codec.takeReply(1));
    QCOMPARE(codec.pendingBytes(), 0);
}

void TestMpvProtocol::repliesMatchedByIdInAnyOrder()
{
    MpvCodec codec;
    codec.feed("{\"request_id\":5,\"error\":\"success\",\"data\":\"five\"}\n"
               "{\"request_id\":4,\"error\":\"success\",\"data\":\"four\"}\n");
    // Id 6 was never answered, so the lookup comes back empty.
    QVERIFY(!codec.takeReply(6));
    QCOMPARE(codec.takeReply(4)->data.toString(), QStringLiteral("four"));
    QCOMPARE(codec.takeReply(5)->data.toString(), QStringLiteral("five"));
    QVERIFY(!codec.takeReply(4)); // handed out once
}

void TestMpvProtocol::clearedRepliesAreGone()
{
    MpvCodec codec;
    // One reply and one event are fed; clearReplies must drop only the reply.
    codec.feed("{\"request_id\":1,\"error\":\"success\"}\n{\"event\":\"idle\"}\n");
    codec.clearReplies();
    QVERIFY(!codec.takeReply(1));
    QCOMPARE(codec.takeEvents().size(), 1); // events are kept
}

void TestMpvProtocol::badLinesReportedWithLineAndOffset_data()
{
    QTest::addColumn<QByteArray>("bad");
    QTest::addColumn<QString>("what");
    // The codec's message is matched by prefix only, so it may add detail after these words.
    QTest::newRow("not json") << QByteArray("hello") << QStringLiteral("not JSON");
    QTest::newRow("cut off object") << QByteArray(R"({"request_id":2,"error":)") << QStringLiteral("not JSON");
    QTest::newRow("array") << QByteArray("[1,2]") << QStringLiteral("not a JSON object");
    QTest::newRow("neither reply nor event") << QByteArray(R"({"data":1})")
                                             << QStringLiteral("neither a reply nor an event");
    // 1.5 and the string "1" are both refused, so only a JSON number with no fraction counts as an
    // id.
    QTest::newRow("fractional request id") << QByteArray(R"({"request_id":1.5,"error":"success"})")
                                           << QStringLiteral("request_id is not a whole number");
    QTest::newRow("request id as text") << QByteArray(R"({"request_id":"1","error":"success"})")
                                        << QStringLiteral("request_id is not a whole number");
    // The message names the id it was read from, here 2.
    QTest::newRow("reply without error") << QByteArray(R"({"request_id":2})")
                                         << QStringLiteral("reply 2 without an error text");
}

void TestMpvProtocol::badLinesReportedWithLineAndOffset()
{
    QFETCH(QByteArray, bad);
    QFETCH(QString, what);
    const QByteArray first = "{\"event\":\"idle\"}\n";
    MpvCodec codec;
    // A valid reply follows the bad line, to show that one bad line does not stop the lines after
    // it.
    codec.feed(first + bad + "\n" + "{\"request_id\":9,\"error\":\"success\"}\n");

    const QList<MpvLineError> errors = codec.takeErrors();
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors[0].line, 2);
    QCOMPARE(errors[0].offset, first.size());
    QVERIFY2(errors[0].what.startsWith(what), qPrintable(errors[0].what));
    // The lines around it are read as usual.
    QCOMPARE(codec.takeEvents().size(), 1);
    QVERIFY(codec.takeReply(9));
}

void TestMpvProtocol::carriageReturnAndEmptyLines()
{
    MpvCodec codec;
    // Covers a bare line feed, a lone carriage return line, a CRLF-ended reply and a line of two
    // blanks. None of them may be reported as an error.
    codec.feed("\n\r\n{\"request_id\":1,\"error\":\"success\"}\r\n  \n{\"event\":\"idle\"}\n");
    QVERIFY(codec.takeErrors().isEmpty());
    QVERIFY(codec.takeReply(1));
    QCOMPARE(codec.takeEvents().size(), 1);
}

void TestMpvProtocol::bytesThatAreNotUtf8ReadAsReplacements()
{
    // mpv's screen text marks the current entry with the bytes FD and FE, and
    // file names reach us as the file system holds them (here Latin-1 "é").
    MpvCodec codec;
    // The bytes FD, FE and E9 are not valid UTF-8 in any position, yet the line must still parse
    // as JSON and give no error.
    codec.feed("{\"data\":\"\xfd\xfe- /tmp/caf\xe9.mp3\",\"request_id\":4,\"error\":\"success\"}\n");
    QVERIFY(codec.takeErrors().isEmpty());
    const auto reply = codec.takeReply(4);
    QVERIFY(reply);
    // Only the tail is pinned: the single Latin-1 byte must come out as one U+FFFD. The text
    // before it is left unchecked.
    QVERIFY(reply->data.toString().endsWith(QStringLiteral("- /tmp/caf\uFFFD.mp3")));
}

void TestMpvProtocol::overlongLineDroppedAndStreamGoesOn()
{
    MpvCodec codec;
    codec.feed("{\"event\":\"idle\"}\n");
    // A 64 KiB chunk with no line feed, so it can only extend the current line.
    const QByteArray chunk(64 * 1024, 'x');
    qsizetype sent = 0;
    // The loop stops only once sent exceeds MaxLineLength plus one chunk. That guarantees the
    // limit was crossed by at least a whole chunk.
    while (sent <= MpvCodec::MaxLineLength + chunk.size()) {
        codec.feed(chunk);
        sent += chunk.size();
        // The buffer stays capped while the overlong line is being dropped, instead of growing
        // with every chunk.
        QVERIFY(codec.pendingBytes() <= MpvCodec::MaxLineLength);
    }
    // "yyy" is the tail of the dropped line, and its line feed ends it. The reply after it must be
    // read normally.
    codec.feed("yyy\n{\"request_id\":3,\"error\":\"success\"}\n");

    const QList<MpvLineError> errors = codec.takeErrors();
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors[0].line, 2);
    // 17 is the length of the idle line plus its line feed, so the error points at the start of
    // the overlong line, not at where the limit was hit.
    QCOMPARE(errors[0].offset, 17);
    QVERIFY(errors[0].what.contains(QLatin1String("longer than")));
    QVERIFY(codec.takeReply(3));
    QCOMPARE(codec.pendingBytes(), 0);
}

// Runs the slots under a QCoreApplication, with no GUI needed.
QTEST_GUILESS_MAIN(TestMpvProtocol)
#include "tst_mpvprotocol.moc"
