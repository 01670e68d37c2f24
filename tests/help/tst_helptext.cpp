/*
 * Tests the help-text loading. decodePlainText decides whether bytes are text at all and in which
 * encoding, loadHelpText fills a QTextDocument as rich or plain text, and readHelpFile reads the
 * file within a size limit. Failures surface as AppError messages, which errorOf turns into
 * strings that QCOMPARE can show. Documents are compared through dumpDocument, so formatting is
 * checked along with the text.
 */
#include "apperror.h"
#include "docdump.h"
#include "helptext.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

#include <optional>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// A missing fixture ends the run with qFatal instead of failing one row, since no row can be
// judged without its input.
QByteArray fixture(const QString &name)
{
    QFile file(QStringLiteral(VIRSALON_FIXTURES_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// The message of the AppError that f throws, or "no error".
template <typename F>
QString errorOf(F &&f)
{
    // Only AppError is caught; any other exception leaves errorOf unchanged.
    try {
        f();
    } catch (const AppError &e) {
        return e.message();
    }
    return u"no error"_s;
}

} // namespace

class TestHelpText : public QObject {
    Q_OBJECT

private slots:
    void plainText_data();
    void plainText();
    void load_data();
    void load();
    void loadFailureKeepsDocument();
    void readFile();
    void readFileFailures_data();
    void readFileFailures();
};

void TestHelpText::plainText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // An empty optional stands for "these bytes are not text".
    QTest::addColumn<std::optional<QString>>("expected");

    using Text = std::optional<QString>;
    QTest::newRow("ASCII") << QByteArray("Capo and mirrors") << Text(u"Capo and mirrors"_s);
    QTest::newRow("empty") << QByteArray() << Text(u""_s);
    QTest::newRow("UTF-8 Cyrillic") << QByteArray("\xd0\x9b\xd0\xb0\xd0\xb4") << Text(u"Лад"_s);
    QTest::newRow("UTF-8 with byte order mark") << QByteArray("\xef\xbb\xbf\xd0\x9b") << Text(u"Л"_s);
    // With no valid UTF-8, the same letters come from single bytes of Windows-1251.
    QTest::newRow("Windows-1251 when not UTF-8") << QByteArray("\xcb\xe0\xe4 \xb9") << Text(u"Лад №"_s);
    // A UTF-8 sequence cut at the end makes the whole input fall back to 1251: all three bytes
    // turn into 1251 letters, not just the tail.
    QTest::newRow("UTF-8 cut inside a character reads as 1251")
        << QByteArray("\xd0\x9f\xd1") << Text(u"РџС"_s);
    // CR LF, a lone CR and a lone LF each become one "\n", so the doubled CR LF gives an empty
    // line.
    QTest::newRow("line ends CR LF, CR and LF") << QByteArray("a\r\nb\rc\nd\r\n\r\ne")
                                                << Text(u"a\nb\nc\nd\n\ne"_s);
    // The explicit length is needed because the literal holds NUL bytes, and the one-argument
    // constructor would stop at the first one.
    QTest::newRow("UTF-16LE with byte order mark") << QByteArray("\xff\xfe\x1b\x04\r\0\n\0x\0", 10)
                                                   << Text(u"Л\nx"_s);
    QTest::newRow("UTF-16BE with byte order mark") << QByteArray("\xfe\xff\x04\x1b\0x", 6) << Text(u"Лx"_s);
    // Even with a byte order mark, an odd byte count is not text.
    QTest::newRow("UTF-16 of odd length is not text") << QByteArray("\xff\xfex\0y", 5) << Text();
    QTest::newRow("NUL byte is not text") << QByteArray("ab\0cd", 5) << Text();
    // decodePlainText does not recognise rich text; that choice is left to loadHelpText.
    QTest::newRow("rich text source is text too") << QByteArray(R"({\rtf1 x})") << Text(uR"({\rtf1 x})"_s);
}

void TestHelpText::plainText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(std::optional<QString>, expected);
    const auto show = [](const std::optional<QString> &text) { return text.value_or(u"<not text>"_s); };
    // show() maps "not text" to a marker so that a failure prints readable values.
    QCOMPARE(show(decodePlainText(bytes)), show(expected));
    // The second check catches a decoded string that happens to equal the marker itself.
    QCOMPARE(decodePlainText(bytes).has_value(), expected.has_value());
}

void TestHelpText::load_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    // Bold set before \par carries into the next paragraph, so "c" is bold too.
    QTest::newRow("rich text") << QByteArray(R"({\rtf1 a\b b\par c})") << u"a{b:b}¶{b:c}"_s;
    QTest::newRow("plain text in lines") << QByteArray("one\r\ntwo") << u"one¶two"_s;
    QTest::newRow("plain Windows-1251 text") << QByteArray("\xc3\xf0\xe8\xf4") << u"Гриф"_s;
    // When the reader refuses a nesting too deep, the loader still shows something: the source
    // text itself, as plain text.
    QTest::newRow("rich text nested too deep shows its source")
        << fixture(u"groups-nested-too-deep.rtf"_s)
        << QString::fromLatin1(fixture(u"groups-nested-too-deep.rtf"_s));
    // A NUL inside rich text does not make it "not text", unlike plain text; the NUL is dropped
    // from the output.
    QTest::newRow("rich text with a NUL byte is still rich text") << QByteArray("{\\rtf1 a\0b}", 11)
                                                                  << u"ab"_s;
}

void TestHelpText::load()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QTextDocument doc;
    // Starting from other text proves that loading replaces it.
    doc.setPlainText(u"old"_s);
    loadHelpText(bytes, doc);
    QCOMPARE(dumpDocument(doc), expected);
    // Loading is not an undoable edit, so the reader cannot undo back to the old text.
    QVERIFY(!doc.isUndoAvailable());
}

void TestHelpText::loadFailureKeepsDocument()
{
    QTextDocument doc;
    doc.setPlainText(u"old text"_s);
    // The bytes are neither rich text nor text, because of the NUL, so the load throws and the old
    // content must stay.
    const QString message = errorOf([&] { loadHelpText(QByteArray("binary\0data", 11), doc); });
    QCOMPARE(message, u"Failed to Load Stream"_s);
    QCOMPARE(doc.toPlainText(), u"old text"_s);
}

void TestHelpText::readFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"help.rtf"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The NUL and 0xFF near the end check that the bytes come back raw, with nothing decoded and
    // nothing cut at the NUL.
    const QByteArray content = QByteArray(100000, 'x') + "\xff\0end";
    file.write(content);
    file.close();
    QCOMPARE(readHelpFile(path), content);
}

void TestHelpText::readFileFailures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");

    // "%1" is replaced by the file's path in readFileFailures.
    QTest::newRow("missing file") << u"missing"_s << u"Cannot open file %1"_s;
    QTest::newRow("a folder of that name") << u"folder"_s << u"Cannot open file %1"_s;
    // Opening a pipe with no writer would wait for ever.
    QTest::newRow("a named pipe of that name") << u"fifo"_s << u"Cannot open file %1"_s;
    QTest::newRow("larger than the limit") << u"huge"_s << u"Failed to Load Stream"_s;
}

void TestHelpText::readFileFailures()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"help.rtf"_s);
    if (kind == u"folder"_s) {
        QVERIFY(QDir(dir.path()).mkdir(u"help.rtf"_s));
    } else if (kind == u"fifo"_s) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == u"huge"_s) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // One byte over the limit is enough to be refused.
        QVERIFY(file.resize(kMaxHelpFileSize + 1)); // sparse: nothing is written
    }
    // arg() is applied only to messages that have a placeholder.
    QCOMPARE(errorOf([&] { readHelpFile(path); }), message.contains(u"%1"_s) ? message.arg(path) : message);
}

QTEST_MAIN(TestHelpText)
#include "tst_helptext.moc"
