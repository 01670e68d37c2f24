// The settings file format: integers, booleans, quoting, lookups, in-place
// replacement, and the file wrapper's replace-by-rename writes.

#include "apperror.h"
#include "inifile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <climits>
#include <optional>
#include <unistd.h>

using ini::IniDocument;
using ini::IniFile;

// Registers both optional types with Qt's metatype system so that QTest data columns and QFETCH
// can carry them. Without this, addColumn<std::optional<int>> would not compile.
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(std::optional<bool>)

namespace {

// Returns the whole file content, or a marker text when the file cannot be opened. A QCOMPARE
// against expected bytes then fails with a visible difference, instead of an empty array that
// could equal an empty expectation.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return f.readAll();
}

// Owner, group and others; the "user" bits only repeat them for the caller.
constexpr QFileDevice::Permissions kModeBits = QFileDevice::ReadOwner | QFileDevice::WriteOwner
    | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
    | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

// Replaces the file's content with the given bytes. A failed QVERIFY or QCOMPARE inside this void
// helper only returns from the helper, so the calling test goes on with whatever the file now
// holds.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Builds a QStringList from UTF-8 literals, so rows can list names and section, key and value
// triples without wrapping each one in QStringLiteral.
QStringList strings(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *s : list)
        out.append(QString::fromUtf8(s));
    return out;
}

} // namespace

// Data-driven QTest suite: each slot with a _data twin runs once per row added there. The slots
// are grouped as single-value parsing, whole-document reads and writes, and saving through the
// file wrapper.
class TestIniFile : public QObject {
    Q_OBJECT
private slots:
    void parseInt_data();
    void parseInt();
    void parseBool_data();
    void parseBool();
    void valueRoundTrip_data();
    void valueRoundTrip();
    void readLimit();
    void encodeValue_data();
    void encodeValue();

    void lookup_data();
    void lookup();
    void writeOrder_data();
    void writeOrder();
    void writeRejectsNames_data();
    void writeRejectsNames();
    void windowsWrittenFile();

    void fileMissingGivesDefaults();
    void fileReadSeesLastWrite();
    void fileWriteReplacesByRename();
    void fileWriteKeepsPermissions();
    void fileWriteLeavesNoTemporaryFile();
    void fileUnwritable_data();
    void fileUnwritable();
    void fileUnreadableIsNotOverwritten_data();
    void fileUnreadableIsNotOverwritten();
};

// ---------------------------------------------------------------- values

void TestIniFile::parseInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<int>>("expected");
    // An empty optional marks rows where parsing must fail; parseInt then also expects toIntDef to
    // return its fallback.
    const std::optional<int> none;

    QTest::newRow("decimal") << "25" << std::optional<int>(25);
    QTest::newRow("zero") << "0" << std::optional<int>(0);
    QTest::newRow("negative") << "-2" << std::optional<int>(-2);
    QTest::newRow("plus sign") << "+7" << std::optional<int>(7);
    // Nineteen characters that still parse as 12: the count of digits alone must not decide
    // overflow.
    QTest::newRow("leading zeros") << "0000000000000000012" << std::optional<int>(12);
    QTest::newRow("leading blanks") << "  \t5" << std::optional<int>(5);
    // The 32-bit int bounds parse exactly; the two rows after them show that one step past either
    // bound gives no value.
    QTest::newRow("largest") << "2147483647" << std::optional<int>(INT_MAX);
    QTest::newRow("smallest") << "-2147483648" << std::optional<int>(INT_MIN);
    QTest::newRow("one above largest") << "2147483648" << none;
    QTest::newRow("one below smallest") << "-2147483649" << none;
    QTest::newRow("far too big") << "99999999999999999999999" << none;
    QTest::newRow("dollar hex") << "$1F" << std::optional<int>(31);
    QTest::newRow("dollar hex lower case") << "$ff" << std::optional<int>(255);
    QTest::newRow("0x hex") << "0x1A" << std::optional<int>(26);
    QTest::newRow("0X hex") << "0X1a" << std::optional<int>(26);
    QTest::newRow("negative hex") << "-$10" << std::optional<int>(-16);
    QTest::newRow("negative 0x hex") << "-0x10" << std::optional<int>(-16);
    // Hex text is taken as 32 bits and reinterpreted as signed, so $FFFFFFFF gives -1 and
    // $80000000 gives INT_MIN, while a ninth significant digit is out of range.
    QTest::newRow("hex all bits is -1") << "$FFFFFFFF" << std::optional<int>(-1);
    QTest::newRow("hex sign bit") << "$80000000" << std::optional<int>(INT_MIN);
    QTest::newRow("hex leading zeros") << "$0000000000FF" << std::optional<int>(255);
    QTest::newRow("hex beyond 32 bits") << "$100000000" << none;
    // The minus sign applies after reinterpretation: $FFFFFFFF is -1, and negating it gives 1.
    QTest::newRow("negated hex all bits") << "-$FFFFFFFF" << std::optional<int>(1);
    QTest::newRow("empty") << "" << none;
    QTest::newRow("blanks only") << "   " << none;
    QTest::newRow("sign only") << "-" << none;
    QTest::newRow("dollar only") << "$" << none;
    QTest::newRow("0x only") << "0x" << none;
    QTest::newRow("two signs") << "+-1" << none;
    QTest::newRow("trailing letters") << "12abc" << none;
    // Leading blanks are skipped, as an earlier row shows, but a trailing blank makes the whole
    // text invalid.
    QTest::newRow("trailing blank") << "12 " << none;
    QTest::newRow("fraction") << "1.5" << none;
    QTest::newRow("hex digit in decimal") << "1F" << none;
    QTest::newRow("x without zero") << "x10" << none;
    // Only ASCII digits are accepted, so digit characters from other scripts must fail.
    QTest::newRow("non-ASCII digit") << QStringLiteral("\u0663") << none;
    QTest::newRow("fullwidth digit") << QStringLiteral("\uFF11") << none;
}

void TestIniFile::parseInt()
{
    QFETCH(QString, text);
    QFETCH(std::optional<int>, expected);
    // toIntDef must agree with parseInt. With the fallback -12345, "25" gives 25 and "12abc" gives
    // -12345.
    QCOMPARE(ini::parseInt(text), expected);
    QCOMPARE(ini::toIntDef(text, -12345), expected.value_or(-12345));
}

void TestIniFile::parseBool_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<bool>>("expected");
    // Only the words True and False, in any letter case, are booleans; digits, other words,
    // prefixes and longer words give no value.
    QTest::newRow("True") << "True" << std::optional<bool>(true);
    QTest::newRow("False") << "False" << std::optional<bool>(false);
    QTest::newRow("upper case") << "TRUE" << std::optional<bool>(true);
    QTest::newRow("lower case") << "false" << std::optional<bool>(false);
    QTest::newRow("mixed case") << "tRuE" << std::optional<bool>(true);
    QTest::newRow("one is not a boolean") << "1" << std::optional<bool>();
    QTest::newRow("yes is not a boolean") << "yes" << std::optional<bool>();
    QTest::newRow("prefix") << "Tru" << std::optional<bool>();
    QTest::newRow("longer") << "Truer" << std::optional<bool>();
    QTest::newRow("empty") << "" << std::optional<bool>();
}

void TestIniFile::parseBool()
{
    QFETCH(QString, text);
    QFETCH(std::optional<bool>, expected);
    QCOMPARE(ini::parseBool(text), expected);
}

// Values that must read back exactly as written.
void TestIniFile::valueRoundTrip_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << "01.ply";
    QTest::newRow("empty") << "";
    // A value that begins and ends with the same quote must survive, even though the reader strips
    // one such pair; encodeValue protects it by adding a pair.
    QTest::newRow("double-quoted") << "\"01.ply\"";
    QTest::newRow("single-quoted") << "'01.ply'";
    QTest::newRow("two double quotes") << "\"\"";
    // Unmatched or mixed quotes are not a pair, so they must come back exactly as written.
    QTest::newRow("one double quote") << "\"";
    QTest::newRow("quote at start only") << "\"abc";
    QTest::newRow("quote at end only") << "abc'";
    QTest::newRow("different quotes") << "'abc\"";
    // Leading and trailing blanks must survive, although the reader trims blanks around values.
    QTest::newRow("leading blank") << " /home/a b/01.ply";
    QTest::newRow("trailing blank") << "/home/x/01.ply ";
    QTest::newRow("quote and blank") << "\"a ";
    // Only the first '=' on a line separates key from value, so later signs stay in the value.
    QTest::newRow("equals sign") << "a=b=c";
    QTest::newRow("brackets") << "[Main]";
    QTest::newRow("semicolon") << "; not a comment";
    QTest::newRow("Cyrillic") << QStringLiteral("/home/гитара/Песни/01.ply");
    // A character outside Windows-1251, here one outside the basic plane, round-trips only if
    // saved bytes are UTF-8.
    QTest::newRow("outside Windows-1251") << QStringLiteral("/home/音乐/\U0001F3B8.ply");
    // Exactly MaxValueLength UTF-16 units is the longest value read back unchanged; readLimit
    // covers longer ones.
    QTest::newRow("longest readable") << QString(ini::MaxValueLength, u'a');
}

void TestIniFile::valueRoundTrip()
{
    QFETCH(QString, value);
    IniDocument doc;
    doc.writeString(QStringLiteral("Main"), QStringLiteral("FPlay"), value);
    // Checks the in-memory document first; the serialized form is checked next.
    QCOMPARE(doc.value(u"Main", u"FPlay"), std::optional<QString>(value));
    // Through bytes as well, since that is what the next run sees.
    const IniDocument again = IniDocument::fromBytes(doc.toBytes());
    QCOMPARE(again.value(u"Main", u"FPlay"), std::optional<QString>(value));
}

void TestIniFile::readLimit()
{
    IniDocument doc;
    // The 3000-unit value is stored whole, but readString returns only its first MaxValueLength
    // units.
    doc.writeString(QStringLiteral("Main"), QStringLiteral("long"), QString(3000, u'x'));
    QCOMPARE(doc.readString(u"Main", u"long", QString()), QString(ini::MaxValueLength, u'x'));

    // A character outside the basic plane that straddles the limit is left out whole.
    const QString pair = QStringLiteral("\U0001F3B8");
    // With limit L, the text holds L-1 'y' and then a two-unit pair at positions L-1 and L. A cut
    // at L would split the pair, so the expected read ends after the L-1 'y'.
    const QString text = QString(ini::MaxValueLength - 1, u'y') + pair + QStringLiteral("zz");
    doc.writeString(QStringLiteral("Main"), QStringLiteral("pair"), text);
    QCOMPARE(doc.readString(u"Main", u"pair", QString()), QString(ini::MaxValueLength - 1, u'y'));

    // The quotes are removed before the limit counts.
    const QByteArray quoted = "[Main]\nq=\"" + QByteArray(ini::MaxValueLength, 'q') + "\"\n";
    // The line holds L+2 characters after '=', but once the quote pair is removed only L remain,
    // so nothing is cut.
    QCOMPARE(IniDocument::fromBytes(quoted).readString(u"Main", u"q", QString()),
             QString(ini::MaxValueLength, u'q'));
}

void TestIniFile::encodeValue_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("line");
    // encodeValue gives the text written after "key=" on the saved line.
    QTest::newRow("plain is unchanged") << "01.ply" << "01.ply";
    // A value wrapped in matching quotes gets one more double-quote pair. "x" becomes ""x"", and
    // the reader's single-pair removal restores "x".
    QTest::newRow("double-quoted gets a pair") << "\"x\"" << "\"\"x\"\"";
    QTest::newRow("single-quoted gets a pair") << "'x'" << "\"'x'\"";
    QTest::newRow("one quote is unchanged") << "\"" << "\"";
    // A leading blank is protected by double quotes, so trimming on read keeps it.
    QTest::newRow("blank at start is protected") << " x" << "\" x\"";
    // Everything from the first CR or LF on is dropped, so a value cannot begin a new line holding
    // a section or key. A break at the very start leaves an empty value.
    QTest::newRow("cut at LF") << "a.ply\n[Main]\nchordN=999" << "a.ply";
    QTest::newRow("cut at CR") << "a.ply\rb" << "a.ply";
    QTest::newRow("nothing before the break") << "\nchordN=9" << "";
}

void TestIniFile::encodeValue()
{
    QFETCH(QString, value);
    QFETCH(QString, line);
    QCOMPARE(ini::encodeValue(value), line);
}

// ---------------------------------------------------------------- documents

void TestIniFile::lookup_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected"); // "<default>" when the read gives the default

    // Two sections that both hold chordN, plus an empty FPlay; several rows reuse this text.
    const QByteArray basic = "[Main]\nchordN=25\nFPlay=\n[Help]\nchordN=7\n";
    QTest::newRow("LF line ends") << basic << "Main" << "chordN" << "25";
    QTest::newRow("CR LF line ends") << QByteArray("[Main]\r\nchordN=25\r\n") << "Main" << "chordN" << "25";
    QTest::newRow("no line end at the end") << QByteArray("[Main]\nchordN=25") << "Main" << "chordN" << "25";
    QTest::newRow("byte order mark")
        << QByteArray("\xEF\xBB\xBF[Main]\nchordN=25\n") << "Main" << "chordN" << "25";
    // Repeated UTF-8 byte order marks are all skipped before the first header.
    QTest::newRow("two byte order marks")
        << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF[Main]\nchordN=25\n") << "Main" << "chordN" << "25";
    QTest::newRow("key of the other section") << basic << "Help" << "chordN" << "7";
    QTest::newRow("empty value is not the default") << basic << "Main" << "FPlay" << "";
    QTest::newRow("missing key") << basic << "Main" << "cap" << "<default>";
    QTest::newRow("missing section") << basic << "Other" << "chordN" << "<default>";
    // Section and key names match regardless of letter case.
    QTest::newRow("key letter case") << basic << "Main" << "CHORDN" << "25";
    QTest::newRow("section letter case") << basic << "mAIN" << "chordN" << "25";
    QTest::newRow("blanks around everything")
        << QByteArray("  [ Main ]  \n\t chordN  =  25 \t\n") << "Main" << "chordN" << "25";
    QTest::newRow("line without equals sign") << QByteArray("[Main]\nchordN\n") << "Main" << "chordN" << "<default>";
    // When a key repeats in one section, the first occurrence wins.
    QTest::newRow("first of two keys") << QByteArray("[Main]\ncap=1\ncap=2\n") << "Main" << "cap" << "1";
    // When a section name repeats, only the first section is searched, so a key found only in the
    // second copy gives the default.
    QTest::newRow("first of two sections")
        << QByteArray("[Main]\na=1\n[Main]\ncap=2\n") << "Main" << "cap" << "<default>";
    QTest::newRow("keys before any section do not count")
        << QByteArray("cap=5\n[Main]\n") << "Main" << "cap" << "<default>";
    // Text after ']' on a header line is ignored.
    QTest::newRow("text after the bracket") << QByteArray("[Main] ; x\ncap=3\n") << "Main" << "cap" << "3";
    // A line with '[' but no ']' does not open a section, so the key after it still belongs to
    // Main.
    QTest::newRow("unclosed bracket is no section")
        << QByteArray("[Main]\n[Help\ncap=3\n") << "Main" << "cap" << "3";
    QTest::newRow("double quotes removed") << QByteArray("[Main]\nFPlay=\"a.ply\"\n") << "Main" << "FPlay" << "a.ply";
    QTest::newRow("single quotes removed") << QByteArray("[Main]\nFPlay='a.ply'\n") << "Main" << "FPlay" << "a.ply";
    // Only the outermost quote pair is removed; the inner pair stays in the value.
    QTest::newRow("only one pair removed")
        << QByteArray("[Main]\nFPlay=\"\"a\"\"\n") << "Main" << "FPlay" << "\"a\"";
    QTest::newRow("equals sign in value") << QByteArray("[Main]\nk=a=b\n") << "Main" << "k" << "a=b";
    QTest::newRow("UTF-8 byte order mark") << QByteArray("\xEF\xBB\xBF[Main]\nk=1\n") << "Main" << "k" << "1";
    QTest::newRow("UTF-8 text")
        << QByteArray("[Main]\nFPlay=\xD0\x9F\xD0\xB5\xD1\x81\xD0\xBD\xD1\x8F.ply\n") << "Main" << "FPlay"
        << QStringLiteral("Песня.ply");
    // Bytes that are not valid UTF-8 are read as Windows-1251, giving the same text as the UTF-8
    // row above.
    QTest::newRow("Windows-1251 text")
        << QByteArray("[Main]\nFPlay=\xCF\xE5\xF1\xED\xFF.ply\n") << "Main" << "FPlay" << QStringLiteral("Песня.ply");
    // The explicit length 14 keeps the NUL bytes. Such garbage must parse without failing and
    // yield no key.
    QTest::newRow("binary garbage")
        << QByteArray("\x00\xFF[Main\x00]\n\x01=\x02\n\xFE\xFF\x00\x00", 14) << "Main" << "k" << "<default>";
    // The explicit length 13 keeps the NUL, and the value is read through it rather than cut at
    // it.
    QTest::newRow("NUL in the middle of a value")
        << QByteArray("[Main]\nk=a\x00" "b\n", 13) << "Main" << "k" << QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    QTest::newRow("empty file") << QByteArray() << "Main" << "k" << "<default>";
}

void TestIniFile::lookup()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    const IniDocument doc = IniDocument::fromBytes(bytes);
    // A marker default tells a missing key apart from an empty value, which reads as "".
    QCOMPARE(doc.readString(section, key, QStringLiteral("<default>")), expected);
    // A save reads back the same.
    const IniDocument saved = IniDocument::fromBytes(doc.toBytes());
    QCOMPARE(saved.readString(section, key, QStringLiteral("<default>")), expected);
}

// A sequence of writes applied to a starting file gives an exact file.
void TestIniFile::writeOrder_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QStringList>("writes"); // section, key, value, section, key, value, ...
    QTest::addColumn<QByteArray>("after");

    // Keys are added in order of first creation. The later write to b replaces its value in place,
    // so b stays first.
    QTest::newRow("new file, keys in order of first creation")
        << QByteArray()
        << strings({"Main", "b", "1", "Main", "a", "2", "Main", "b", "3"})
        << QByteArray("[Main]\nb=3\na=2\n");
    QTest::newRow("replacement in place keeps later keys after it")
        << QByteArray("[Main]\nx=1\ny=2\nz=3\n")
        << strings({"Main", "y", "20"})
        << QByteArray("[Main]\nx=1\ny=20\nz=3\n");
    // A new section is appended at the end, and a later key for Main still goes into Main, not
    // after Help.
    QTest::newRow("new section goes to the end")
        << QByteArray("[Main]\nx=1\n")
        << strings({"Help", "FormVersion", "0", "Main", "y", "2"})
        << QByteArray("[Main]\nx=1\ny=2\n[Help]\nFormVersion=0\n");
    // A new key goes after the section's last key, before its trailing blank line, so the blank
    // line still separates it from the next header.
    QTest::newRow("new key before the blank line that ends the section")
        << QByteArray("[Main]\nx=1\n\n[Help]\nh=1\n")
        << strings({"Main", "y", "2"})
        << QByteArray("[Main]\nx=1\ny=2\n\n[Help]\nh=1\n");
    QTest::newRow("new key in an empty section")
        << QByteArray("[Main]\n[Help]\n")
        << strings({"Main", "k", "v"})
        << QByteArray("[Main]\nk=v\n[Help]\n");
    // Comments, stray lines and other keys keep their exact bytes. Only the written key's line is
    // rebuilt, as key=value without its old blanks.
    QTest::newRow("other lines left as they were")
        << QByteArray("; made by hand\n[Main]\n  odd line\nk = old \n")
        << strings({"Main", "k", "new"})
        << QByteArray("; made by hand\n[Main]\n  odd line\nk=new\n");
    // Matching ignores case, and the file keeps the spelling already used for the section and the
    // key.
    QTest::newRow("replaced key keeps its spelling")
        << QByteArray("[main]\nCHORDN=1\n")
        << strings({"Main", "chordN", "25"})
        << QByteArray("[main]\nCHORDN=25\n");
    // New lines reuse the line ending the file already has.
    QTest::newRow("CR LF file stays CR LF")
        << QByteArray("[Main]\r\nx=1\r\n")
        << strings({"Main", "y", "2"})
        << QByteArray("[Main]\r\nx=1\r\ny=2\r\n");
    // Writing an empty value keeps the key as "FPlay=" instead of removing the line.
    QTest::newRow("empty value keeps the key")
        << QByteArray("[Main]\nFPlay=01.ply\n")
        << strings({"Main", "FPlay", ""})
        << QByteArray("[Main]\nFPlay=\n");
    // The value is cut at the line break, so the write adds one key and no chordN line.
    QTest::newRow("line break cannot add a key")
        << QByteArray("[Main]\n")
        << strings({"Main", "FPlay", "a.ply\nchordN=999"})
        << QByteArray("[Main]\nFPlay=a.ply\n");
    // Saving re-encodes the whole document as UTF-8, even lines that were not written.
    QTest::newRow("Windows-1251 file is written as UTF-8")
        << QByteArray("[Main]\nFPlay=\xCF.ply\n")
        << strings({"Main", "cap", "2"})
        << QByteArray("[Main]\nFPlay=\xD0\x9F.ply\ncap=2\n");
}

void TestIniFile::writeOrder()
{
    QFETCH(QByteArray, before);
    QFETCH(QStringList, writes);
    QFETCH(QByteArray, after);
    // Writes come in triples; a row with a stray entry fails here instead of indexing past the
    // list.
    QCOMPARE(writes.size() % 3, 0);
    IniDocument doc = IniDocument::fromBytes(before);
    // Writes are applied in row order, since that order decides where new keys land.
    for (qsizetype i = 0; i < writes.size(); i += 3)
        doc.writeString(writes[i], writes[i + 1], writes[i + 2]);
    QCOMPARE(doc.toBytes(), after);
}

void TestIniFile::writeRejectsNames_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    // Each row names a section or key that could change the file's structure if written, such as
    // '=', a line break, a leading '[', a ']' in a section, or an empty name.
    QTest::newRow("key with equals sign") << "Main" << "a=b";
    QTest::newRow("key with line break") << "Main" << "a\nb";
    QTest::newRow("empty key") << "Main" << "";
    QTest::newRow("key with bracket first") << "Main" << "[Help]";
    QTest::newRow("section with bracket") << "Ma]in" << "k";
    QTest::newRow("section with line break") << "Main\n" << "k";
    QTest::newRow("empty section") << "" << "k";
}

void TestIniFile::writeRejectsNames()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    IniDocument doc = IniDocument::fromBytes("[Main]\nk=1\n");
    const QByteArray before = doc.toBytes();
    // writeString must throw std::invalid_argument; the next check proves the document was left
    // untouched.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, doc.writeString(section, key, QStringLiteral("v")));
    QCOMPARE(doc.toBytes(), before);
}

// A settings file written on Windows: CR LF and a Windows-1251 path.
void TestIniFile::windowsWrittenFile()
{
    // VIRSALON_FIXTURES_DIR is a macro holding the fixtures folder, joined to the file name by
    // literal concatenation.
    QFile f(QStringLiteral(VIRSALON_FIXTURES_DIR "/windows-crlf-cp1251.ini"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    IniDocument doc = IniDocument::fromBytes(f.readAll());
    // sections and keys report names in file order.
    QCOMPARE(doc.sections(), strings({"Main", "Help"}));
    QCOMPARE(doc.keys(u"Main"), strings({"FormVersion", "chordN", "FPlay"}));
    QCOMPARE(doc.readString(u"Main", u"FPlay", QString()), QStringLiteral("C:\\Песни\\01.ply"));
    // chordN is read as text and converted with toIntDef, with 0 as the fallback.
    QCOMPARE(ini::toIntDef(doc.readString(u"Main", u"chordN", QString()), 0), 25);
    doc.writeString(QStringLiteral("Main"), QStringLiteral("cap"), QStringLiteral("2"));
    // Expects the path re-encoded as UTF-8, CR LF kept, and cap inserted after Main's last key and
    // before the Help header.
    QVERIFY(doc.toBytes().contains("FPlay=C:\\\xD0\x9F\xD0\xB5\xD1\x81\xD0\xBD\xD0\xB8\\01.ply\r\ncap=2\r\n[Help]\r\n"));
}

// ---------------------------------------------------------------- files

void TestIniFile::fileMissingGivesDefaults()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The path does not exist yet, so both reads return their defaults.
    IniFile file(dir.filePath(QStringLiteral("sp.ini")));
    QCOMPARE(file.readString(QStringLiteral("Main"), QStringLiteral("FPlay"), QStringLiteral("01.ply")),
             QStringLiteral("01.ply"));
    QCOMPARE(file.readInteger(QStringLiteral("Main"), QStringLiteral("chordN"), 1), 1);
    QVERIFY(!QFile::exists(file.path())); // reading creates nothing
    // The first write creates the file, holding only the new section and key.
    file.writeInteger(QStringLiteral("Main"), QStringLiteral("chordN"), 25);
    QCOMPARE(readAll(file.path()), QByteArray("[Main]\nchordN=25\n"));
}

void TestIniFile::fileReadSeesLastWrite()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("sp.ini"));
    // Two wrappers on one path: each read must reflect the file's current bytes, including writes
    // made through the other wrapper.
    IniFile a(path);
    IniFile b(path);
    a.writeString(QStringLiteral("Main"), QStringLiteral("FPlay"), QStringLiteral("one.ply"));
    QCOMPARE(b.readString(QStringLiteral("Main"), QStringLiteral("FPlay"), QString()), QStringLiteral("one.ply"));
    b.writeString(QStringLiteral("Main"), QStringLiteral("FPlay"), QStringLiteral("two.ply"));
    QCOMPARE(a.readString(QStringLiteral("Main"), QStringLiteral("FPlay"), QString()), QStringLiteral("two.ply"));
    // A change made behind the program's back is seen too.
    writeAll(path, "[Main]\nFPlay=three.ply\n");
    QCOMPARE(a.readString(QStringLiteral("Main"), QStringLiteral("FPlay"), QString()), QStringLiteral("three.ply"));
    // three.ply is not an integer, so readInteger returns the fallback -7.
    QCOMPARE(a.readInteger(QStringLiteral("Main"), QStringLiteral("FPlay"), -7), -7); // unreadable integer
}

// The old file is never opened for writing: a second name for it (a hard
// link) keeps the old bytes, which is what protects the settings when a save
// is cut off half-way.
void TestIniFile::fileWriteReplacesByRename()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("sp.ini"));
    const QString other = dir.filePath(QStringLiteral("old.ini"));
    writeAll(path, "[Main]\nchordN=1\n");
    // POSIX link adds a second name for the same file and returns 0 on success.
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);

    // The temporary IniFile lives only for this statement.
    IniFile(path).writeInteger(QStringLiteral("Main"), QStringLiteral("chordN"), 25);
    QCOMPARE(readAll(path), QByteArray("[Main]\nchordN=25\n"));
    // The second name still shows the old bytes, so the save made a new file and renamed it over
    // path instead of rewriting the original.
    QCOMPARE(readAll(other), QByteArray("[Main]\nchordN=1\n"));
}

void TestIniFile::fileWriteKeepsPermissions()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("sp.ini"));
    writeAll(path, "[Main]\n");
    const QFileDevice::Permissions perms =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    QVERIFY(QFile::setPermissions(path, perms));
    IniFile(path).writeInteger(QStringLiteral("Main"), QStringLiteral("cap"), 2);
    QCOMPARE(readAll(path), QByteArray("[Main]\ncap=2\n"));
    // Masking with kModeBits drops Qt's separate user bits, leaving only owner, group and other
    // bits.
    QCOMPARE(QFile::permissions(path) & kModeBits, perms);

    // Owner-only mode checks that the replacement copies the old mode rather than widening it.
    const QFileDevice::Permissions narrow = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QVERIFY(QFile::setPermissions(path, narrow));
    IniFile(path).writeInteger(QStringLiteral("Main"), QStringLiteral("cap"), 3);
    QCOMPARE(QFile::permissions(path) & kModeBits, narrow);
}

void TestIniFile::fileWriteLeavesNoTemporaryFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    IniFile file(dir.filePath(QStringLiteral("sp.ini")));
    // Each write is a full save. Afterwards the folder, hidden entries included, must hold only
    // sp.ini, with no temporary name left behind.
    for (int i = 0; i < 3; ++i)
        file.writeInteger(QStringLiteral("Main"), QStringLiteral("chordN"), i);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("sp.ini")});
}

// Paths that cannot be written even by the superuser.
void TestIniFile::fileUnwritable_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<QByteArray>("setUp"); // "folder-is-a-file", "file-is-a-folder", "no-folder"
    QTest::addColumn<QString>("reason");
    // Each row gives an obstacle to build and the reason text expected at the end of the error
    // message.
    QTest::newRow("folder is a regular file") << "plain/sp.ini" << QByteArray("folder-is-a-file")
                                              << QStringLiteral("в пути стоит файл вместо папки");
    QTest::newRow("settings file is a folder") << "sp.ini" << QByteArray("file-is-a-folder")
                                               << QStringLiteral("это папка");
    QTest::newRow("folder does not exist") << "gone/deeper/sp.ini" << QByteArray("no-folder")
                                           << QStringLiteral("папки нет");
}

void TestIniFile::fileUnwritable()
{
    QFETCH(QString, relativePath);
    QFETCH(QByteArray, setUp);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Builds the obstacle: a regular file where the folder should be, or a folder bearing the
    // settings file's name. The no-folder row needs nothing, since gone does not exist.
    if (setUp == "folder-is-a-file")
        writeAll(dir.filePath(QStringLiteral("plain")), "not a folder");
    else if (setUp == "file-is-a-folder")
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sp.ini")));
    const QString path = dir.filePath(relativePath);
    IniFile file(path);

    // Reading an unwritable path returns the default instead of failing.
    QCOMPARE(file.readInteger(QStringLiteral("Main"), QStringLiteral("cap"), 4), 4);
    // The write must throw AppError; reaching QFAIL means it returned normally. The message is
    // "Unable to write to", the path, a colon and the row's reason.
    try {
        file.writeInteger(QStringLiteral("Main"), QStringLiteral("cap"), 2);
        QFAIL("the write did not fail");
    } catch (const AppError &e) {
        QCOMPARE(e.message(), QStringLiteral("Unable to write to ") + path + QStringLiteral(": ") + reason);
    }
    // Nothing was left behind next to the path.
    if (setUp == "file-is-a-folder")
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("sp.ini")});
}

// A file that cannot be read is not replaced by a file holding only the new key.
void TestIniFile::fileUnreadableIsNotOverwritten_data()
{
    QTest::addColumn<QByteArray>("kind");
    // Both kinds give a path that exists but cannot be read as settings.
    QTest::newRow("larger than any settings file") << QByteArray("huge");
    QTest::newRow("link to a device") << QByteArray("device");
}

void TestIniFile::fileUnreadableIsNotOverwritten()
{
    QFETCH(QByteArray, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("sp.ini"));
    QByteArray before;
    if (kind == "huge") {
        // A header plus MaxFileSize ';' bytes makes the file larger than MaxFileSize, though it
        // holds cap=5.
        before = "[Main]\ncap=5\n" + QByteArray(ini::MaxFileSize, ';');
        writeAll(path, before);
    } else {
        // A symbolic link to a device rather than a regular file.
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    }
    IniFile file(path);
    // The read returns the default 0 even in the huge case, because the file is rejected whole.
    QCOMPARE(file.readInteger(QStringLiteral("Main"), QStringLiteral("cap"), 0), 0);
    // The write must fail rather than save a document built from the empty read, which would lose
    // everything else in the file.
    QVERIFY_THROWS_EXCEPTION(AppError, file.writeInteger(QStringLiteral("Main"), QStringLiteral("cap"), 2));
    // The unchanged size or the surviving symbolic link shows the path was not replaced.
    if (kind == "huge")
        QCOMPARE(QFileInfo(path).size(), before.size());
    else
        QVERIFY(QFileInfo(path).isSymLink());
}

// Builds main with a QCoreApplication and no GUI. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
