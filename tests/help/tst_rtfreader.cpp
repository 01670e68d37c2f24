/*
 * Data-driven Qt Test cases for the RTF reader. Each row feeds bytes to rtf::readRtf through
 * read(), which turns the filled QTextDocument into a string with dumpDocument, or into "FAILED: "
 * plus the RtfError message, and compares that string with the expected text. Rows are grouped by
 * concern: formatting, encodings, skipped destinations, damaged input, whole fixture files and
 * refused input. Each group is a _data slot paired with a slot that fetches the two columns.
 * Further slots check that a failed read leaves the document untouched, that the default font
 * survives a read, and decodeCodePage on its own.
 */
#include "docdump.h"
#include "rtfreader.h"

#include <QFile>
#include <QStringDecoder>
#include <QTextDocument>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Reads a test file from the fixtures directory that the build passes in as a macro. A missing
// file calls qFatal, which stops the whole test run instead of failing a single row.
QByteArray fixture(const QString &name)
{
    QFile file(QStringLiteral(VIRSALON_FIXTURES_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// Reads into a fresh document each time, so no state carries over between rows. Success and
// failure both come back as one string, which lets QCOMPARE show either outcome against the
// expected text.
QString read(const QByteArray &rtf)
{
    QTextDocument doc;
    rtf::RtfError error;
    // On failure the error message is embedded after "FAILED: ", so unreadable_data can state its
    // expected messages as plain text.
    if (!rtf::readRtf(rtf, doc, &error))
        return u"FAILED: "_s + error.message();
    return dumpDocument(doc);
}

// "{\rtf1 " + n opening braces + "x" + n closing braces + "}"
QByteArray nested(int n)
{
    // The header "{\rtf1 " is 7 bytes, so the inner braces sit at bytes 7 to 7+n-1. With the outer
    // brace the depth reaches n+1: nested(kMaxGroupDepth - 1) is exactly at the limit, and
    // nested(kMaxGroupDepth) is one level over it.
    return "{\\rtf1 " + QByteArray(n, '{') + 'x' + QByteArray(n, '}') + '}';
}

} // namespace

class TestRtfReader : public QObject {
    Q_OBJECT

private slots:
    void text_data();
    void text();
    void encodings_data();
    void encodings();
    void skipped_data();
    void skipped();
    void damaged_data();
    void damaged();
    void fixtures_data();
    void fixtures();
    void unreadable_data();
    void unreadable();
    void failureLeavesDocumentAlone();
    void defaultFontIsKept();
    void decodeCodePage_data();
    void decodeCodePage();
};

// Structure and formatting.
void TestRtfReader::text_data()
{
    // In the expected strings ¶ separates paragraphs, ↵ marks a line break and ⇥ a tab. {…:text}
    // lists character formats and […] lists paragraph formats.
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain words") << QByteArray(R"({\rtf1 Hello, world})") << u"Hello, world"_s;
    QTest::newRow("empty document") << QByteArray(R"({\rtf1})") << u""_s;
    QTest::newRow("par starts a paragraph") << QByteArray(R"({\rtf1 one\par two})") << u"one¶two"_s;
    QTest::newRow("closing par opens no paragraph") << QByteArray(R"({\rtf1 one\par})") << u"one"_s;
    QTest::newRow("empty paragraph between two") << QByteArray(R"({\rtf1 a\par\par b})") << u"a¶¶b"_s;
    QTest::newRow("sect and page end paragraphs")
        << QByteArray(R"({\rtf1 a\sect b\page c})") << u"a¶b¶c"_s;
    QTest::newRow("backslash before a line end is a paragraph")
        << QByteArray("{\\rtf1 a\\\nb\\\r\nc}") << u"a¶b¶c"_s;
    QTest::newRow("line breaks in the source are not text")
        << QByteArray("{\\rtf1 a\r\nb\nc\rd}") << u"abcd"_s;
    QTest::newRow("line is a break inside the paragraph") << QByteArray(R"({\rtf1 a\line b})") << u"a↵b"_s;
    QTest::newRow("tab word and tab byte") << QByteArray("{\\rtf1 a\\tab b\tc}") << u"a⇥b⇥c"_s;
    QTest::newRow("table cells become tabs, rows paragraphs")
        << QByteArray(R"({\rtf1\trowd a\cell b\cell\row c})") << u"a⇥b⇥¶c"_s;
    // The first space ends \b and is consumed; the second space is text, which gives "{b: b}".
    QTest::newRow("space after a control word is its delimiter")
        << QByteArray(R"({\rtf1 a\b  b})") << u"a{b: b}"_s;
    QTest::newRow("bold on and off") << QByteArray(R"({\rtf1 a\b b\b0 c})") << u"a{b:b}c"_s;
    QTest::newRow("group restores formatting") << QByteArray(R"({\rtf1 a{\i b{\b c}d}e})")
                                               << u"a{i:b}{b,i:c}{i:d}e"_s;
    QTest::newRow("underline and ulnone") << QByteArray(R"({\rtf1\ul u\ulnone n\uldb d\ul0 z})")
                                          << u"{u:u}n{u:d}z"_s;
    QTest::newRow("underline colour is not underline") << QByteArray(R"({\rtf1\ulc1 a})") << u"a"_s;
    QTest::newRow("strike") << QByteArray(R"({\rtf1\strike s\strike0 t})") << u"{s:s}t"_s;
    // Sizes are in half points: \fs32 gives 16pt, and \fs17 gives 8.5pt, so odd values keep their
    // half.
    QTest::newRow("font size in half points") << QByteArray(R"({\rtf1\fs32 big\fs17 odd})")
                                              << u"{16pt:big}{8.5pt:odd}"_s;
    QTest::newRow("fs without size is the default") << QByteArray(R"({\rtf1\fs32 a\fs b})") << u"{16pt:a}b"_s;
    // The value has more than ten digits and would fail as too long, so this row checks the clamp
    // to 1638pt and not the digit limit.
    QTest::newRow("absurd font size is cut back") << QByteArray(R"({\rtf1\fs9999999999 x})") << u"{1638pt:x}"_s;
    QTest::newRow("negative font size is the default") << QByteArray(R"({\rtf1\fs-4 x})") << u"x"_s;
    QTest::newRow("plain resets character formatting")
        << QByteArray(R"({\rtf1\b\i\ul\fs30 x\plain y})") << u"{b,i,u,15pt:x}y"_s;
    // The colour table starts with an empty entry, which is the automatic colour. \cf1 is
    // therefore the first listed colour, and \cf0 means no colour.
    QTest::newRow("colour table and cf")
        << QByteArray(R"({\rtf1{\colortbl;\red255\green0\blue0;\red0\green0\blue255;}\cf1 red\cf2 blue\cf0 auto})")
        << u"{#ff0000:red}{#0000ff:blue}auto"_s;
    QTest::newRow("colour beyond the table is automatic")
        << QByteArray(R"({\rtf1{\colortbl;\red255\green0\blue0;}\cf9 x\cf-1 y})") << u"xy"_s;
    // Here the first entry is given before any ';', so \cf0 takes it, and the empty second entry
    // is automatic.
    QTest::newRow("first colour entry given, empty entry automatic")
        << QByteArray(R"({\rtf1{\colortbl\red1\green2\blue3;;}\cf0 a\cf1 b})") << u"{#010203:a}b"_s;
    QTest::newRow("highlight and cb set the background")
        << QByteArray(R"({\rtf1{\colortbl;\red255\green255\blue0;}\highlight1 h\highlight0 n\cb1 c})")
        << u"{bg#ffff00:h}n{bg#ffff00:c}"_s;
    QTest::newRow("superscript and subscript")
        << QByteArray(R"({\rtf1 x\super 2\nosupersub y\sub 3\sub0\nosupersub z\up6 u\up0 n})")
        << u"x{sup:2}y{sub:3}z{sup:u}n"_s;
    QTest::newRow("hidden text is not shown") << QByteArray(R"({\rtf1 a{\v hidden}b\v c\v0 d})") << u"abd"_s;
    QTest::newRow("escaped braces and backslash") << QByteArray(R"({\rtf1 a\{b\}c\\d})") << u"a{b}c\\d"_s;
    QTest::newRow("special characters")
        << QByteArray(R"({\rtf1\emdash\endash\bullet\lquote\rquote\ldblquote\rdblquote\~\_\-})")
        << u"—–•‘’“”\u00A0\u2011\u00AD"_s;
    QTest::newRow("unknown control words show nothing")
        << QByteArray(R"({\rtf1\viewkind4\nowidctlpar\lang1049 a\zzz12 b})") << u"ab"_s;
    QTest::newRow("centred paragraph") << QByteArray(R"({\rtf1\qc a\par\pard b})") << u"[c]a¶b"_s;
    QTest::newRow("paragraph format holds until pard")
        << QByteArray(R"({\rtf1\qr a\par b\par\pard c})") << u"[r]a¶[r]b¶c"_s;
    // The paragraph gets its alignment when \par closes it, so a \qj placed just before \par still
    // justifies "a". The following \ql is the default and prints nothing.
    QTest::newRow("paragraph format set before par applies to that paragraph")
        << QByteArray(R"({\rtf1 a\qj\par\ql b})") << u"[j]a¶b"_s;
    // Twips appear divided by 15: li 300 gives 20 and sb 75 gives 5. The negative first-line
    // indent also adds a tab stop at the left indent, which is the [tabs20] part.
    QTest::newRow("indents and spacing in twips")
        << QByteArray(R"({\rtf1\li300\ri150\fi-300\sb75\sa150 a})") << u"[li20,ri10,fi-20,sb5,sa10][tabs20]a"_s;
    // 1333.33 × 15 is 20000 twips, the value the huge indent is cut down to.
    QTest::newRow("absurd indent is cut back")
        << QByteArray(R"({\rtf1\li999999999 a})") << u"[li1333.33,ri0,fi0,sb0,sa0]a"_s;
    // Each \tq kind applies to the \tx that follows it. \tqr goes to 2880 (192r), \tqc to 720
    // (48c) and \tqdec to 4320 (288d), while 1440 stays plain (96). The stops come out sorted by
    // position.
    QTest::newRow("tab stops in twips, with their kinds")
        << QByteArray(R"({\rtf1\tx1440\tqr\tx2880\tqc\tx720\tqdec\tx4320 a\tab b})")
        << u"[tabs48c,96,192r,288d]a⇥b"_s;
    QTest::newRow("pard drops the tab stops") << QByteArray(R"({\rtf1\tx1440 a\par\pard b})") << u"[tabs96]a¶b"_s;
    // With fi-300 and li300 the first line starts at 0 and the other lines at 300 twips. A stop at
    // 300 (20) lets "1.\tab" line up with the indented text.
    QTest::newRow("hanging indent is a tab stop")
        << QByteArray(R"({\rtf1\fi-300\li300 1.\tab x})") << u"[li20,ri0,fi-20,sb0,sa0][tabs20]1.⇥x"_s;
    // An explicit \tx300 at the same place as the hanging indent gives a single stop, not two.
    QTest::newRow("hanging indent given as a tab stop already")
        << QByteArray(R"({\rtf1\fi-300\li300\tx300 x})") << u"[li20,ri0,fi-20,sb0,sa0][tabs20]x"_s;
    // Seventy \tx15 words each give a stop at 1 (15/15). Only the first 64 are kept, and duplicate
    // positions are not merged.
    QTest::newRow("tab stops beyond 64 are ignored")
        << "{\\rtf1" + QByteArray("\\tx15").repeated(70) + " x}" << u"[tabs%1]x"_s.arg(QStringList(64, u"1"_s).join(u","_s));
    QTest::newRow("deepest allowed nesting") << nested(rtf::kMaxGroupDepth - 1) << u"x"_s;
    // Exactly kMaxControlWordLetters letters is accepted; one more letter is refused in
    // unreadable_data.
    QTest::newRow("longest control word") << "{\\rtf1 \\" + QByteArray(rtf::kMaxControlWordLetters, 'z') + " x}"
                                          << u"x"_s;
    // Ten digits is the longest accepted parameter; eleven fails in unreadable_data.
    QTest::newRow("longest number") << QByteArray(R"({\rtf1\zz1234567890 x})") << u"x"_s;
    // The explicit length of 11 keeps the embedded NUL, which a plain C-string constructor would
    // cut off at.
    QTest::newRow("NUL bytes are dropped") << QByteArray("{\\rtf1 a\0b}", 11) << u"ab"_s;
}

void TestRtfReader::text()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, expected);
    QCOMPARE(read(rtf), expected);
}

// Code pages, font character sets and Unicode.
void TestRtfReader::encodings_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected");

    QTest::newRow("hex escapes in ansicpg1251") << QByteArray(R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8\'e2\'e5\'f2})")
                                                << u"Привет"_s;
    QTest::newRow("upper-case hex digits") << QByteArray(R"({\rtf1\ansicpg1251 \'CF\'D0})") << u"ПР"_s;
    QTest::newRow("raw 8-bit bytes in ansicpg1251") << QByteArray("{\\rtf1\\ansicpg1251 \xcf\xf0\xe8}")
                                                    << u"При"_s;
    // Without \ansicpg the bytes decode as code page 1252, which is where the curly quotes come
    // from.
    QTest::newRow("document without code page is 1252") << QByteArray(R"({\rtf1\ansi \'e0\'93x\'94})")
                                                        << u"à“x”"_s;
    QTest::newRow("fcharset204 font in a 1252 document")
        << QByteArray(R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fswiss\fcharset204 Arial;}}\'e0\'e1})")
        << u"{sans,Arial:аб}"_s;
    // A font's \fcharset overrides the document's \ansicpg for text in that font. The same byte
    // reads differently under \f0 and \f1.
    QTest::newRow("fcharset0 font in a 1251 document reads western")
        << QByteArray(R"({\rtf1\ansi\ansicpg1251{\fonttbl{\f0\fcharset0 Arial;}{\f1\fcharset204 Arial Cyr;}}\f0\'e0\f1\'e0})")
        << u"{Arial:à}{Arial Cyr:а}"_s;
    QTest::newRow("default charset follows the document")
        << QByteArray(R"({\rtf1\ansicpg1251{\fonttbl{\f0\fcharset1 Arial;}}\f0\'e0})") << u"{Arial:а}"_s;
    // Text before any \f uses the \deff font. \plain returns to that font, not to f0, so both
    // letters keep Verdana's charset.
    QTest::newRow("deff chooses the font of unmarked text")
        << QByteArray(R"({\rtf1\deff1{\fonttbl{\f0 Times;}{\f1\fcharset204 Verdana;}}\'e0\plain\'e1})")
        << u"{Verdana:аб}"_s;
    QTest::newRow("cpg of a font wins over its charset")
        << QByteArray(R"({\rtf1{\fonttbl{\f0\fcharset0\cpg1251 Arial;}}\f0\'e0})") << u"{Arial:а}"_s;
    // Without inner groups, each ';' ends one font entry and the next \f starts another.
    QTest::newRow("font table without inner groups")
        << QByteArray(R"({\rtf1{\fonttbl\f0\fnil Arial;\f1\fnil\fcharset204 Tahoma;}\f1\'e0\f0 b})")
        << u"{Tahoma:а}{Arial:b}"_s;
    QTest::newRow("font name written in escapes")
        << QByteArray(R"({\rtf1{\fonttbl{\f0\fcharset204 \'c0\'f0\'e8\'e0\'eb;}}\f0 x})") << u"{Ариал:x}"_s;
    QTest::newRow("font alternatives in the table are skipped")
        << QByteArray(R"({\rtf1{\fonttbl{\f0\fswiss\fcharset204{\*\panose 020b}{\*\falt Helv;}Arial;}}\f0 x})")
        << u"{sans,Arial:x}"_s;
    QTest::newRow("font family classes")
        << QByteArray(R"({\rtf1{\fonttbl{\f0\froman A;}{\f1\fswiss B;}{\f2\fmodern C;}{\f3\fscript D;})"
                      R"({\f4\fdecor E;}{\f5\fnil F;}{\f6\ftech G;}}\f0 a\f1 b\f2 c\f3 d\f4 e\f5 f\f6 g})")
        << u"{serif,A:a}{sans,B:b}{mono,C:c}{cursive,D:d}{decor,E:e}{F:f}{G:g}"_s;
    // fcharset2 marks a symbol font. Its name still appears in the dump, but no family class is
    // given.
    QTest::newRow("symbol font takes no family")
        << QByteArray(R"({\rtf1{\fonttbl{\f0\fnil\fcharset2 Symbol;}}\f0 x})") << u"x"_s;
    QTest::newRow("unknown font number uses the document page")
        << QByteArray(R"({\rtf1\ansicpg1251{\fonttbl{\f0\fcharset0 Arial;}}\f7\'e0})") << u"а"_s;
    QTest::newRow("symbol font bullet") << QByteArray(R"({\rtf1{\fonttbl{\f1\fcharset2 Symbol;}}\f1\'b7})")
                                        << u"•"_s;
    QTest::newRow("u with uc1 drops one fallback byte") << QByteArray(R"({\rtf1\uc1\u1055?\u1088?})") << u"Пр"_s;
    QTest::newRow("u is read as one unit by default") << QByteArray(R"({\rtf1\u1055?x})") << u"Пx"_s;
    QTest::newRow("u with uc2 drops two escapes") << QByteArray(R"({\rtf1\uc2\u1055\'cf\'cf x})") << u"П x"_s;
    QTest::newRow("u with uc0 drops nothing") << QByteArray(R"({\rtf1\uc0\u1055 A})") << u"ПA"_s;
    QTest::newRow("a control word counts as one fallback character")
        << QByteArray(R"({\rtf1\uc1\u1055\'3f\u1088\bullet x})") << u"Прx"_s;
    // Negative values add 65536: -10179 becomes 55357 (0xD83D) and -8704 becomes 56832 (0xDE00).
    // Together they form a surrogate pair that decodes to one emoji.
    QTest::newRow("negative u is read as unsigned 16 bits")
        << QByteArray(R"({\rtf1\u-10179?\u-8704?})") << u"😀"_s;
    QTest::newRow("uc belongs to its group") << QByteArray(R"({\rtf1{\uc2 a}\u1055?b})") << u"aПb"_s;
    QTest::newRow("a brace ends the dropping") << QByteArray(R"({\rtf1\uc3\u1055{\b x}})") << u"П{b:x}"_s;
    QTest::newRow("negative uc drops nothing") << QByteArray(R"({\rtf1\uc-5\u1055 A})") << u"ПA"_s;
    QTest::newRow("u without a number shows nothing") << QByteArray(R"({\rtf1\u x})") << u"x"_s;
}

void TestRtfReader::encodings()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, expected);
    QCOMPARE(read(rtf), expected);
}

// Destinations that are not shown.
void TestRtfReader::skipped_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected");

    QTest::newRow("generator") << QByteArray(R"({\rtf1 a{\*\generator Riched20 10.0;}b})") << u"ab"_s;
    QTest::newRow("unknown ignorable destination") << QByteArray(R"({\rtf1 a{\*\foo bar {\b baz}}b})") << u"ab"_s;
    QTest::newRow("picture in hex") << QByteArray(R"({\rtf1 a{\pict\wmetafile8\picw10 0102abcdef}b})") << u"ab"_s;
    // After \bin5 and its space, the five raw bytes "}{\'x" are taken as data. The following "}"
    // then closes the picture group, and "b" is text again.
    QTest::newRow("picture in binary holding braces and backslashes")
        << QByteArray("{\\rtf1 a{\\pict\\bin5 }{\\'x}b}") << u"ab"_s;
    // A \bin count that runs past the end of the input ends the read without failing, keeping the
    // text read so far.
    QTest::newRow("binary data longer than the file") << QByteArray(R"({\rtf1 a\bin999 xyz})") << u"a"_s;
    QTest::newRow("object") << QByteArray(R"({\rtf1 a{\object\objemb{\*\objdata 0102}{\result{\pict 00}}}b})")
                            << u"ab"_s;
    QTest::newRow("header and footer") << QByteArray(R"({\rtf1{\header top}{\footerr bottom}body})") << u"body"_s;
    QTest::newRow("footnote") << QByteArray(R"({\rtf1 a{\footnote note}b})") << u"ab"_s;
    QTest::newRow("style sheet") << QByteArray(R"({\rtf1{\stylesheet{\s0 Normal;}{\s1\b heading 1;}}x})")
                                 << u"x"_s;
    QTest::newRow("document information") << QByteArray(R"({\rtf1{\info{\title T}{\author A}}x})") << u"x"_s;
    QTest::newRow("field shows its result only")
        << QByteArray(R"({\rtf1{\field{\*\fldinst HYPERLINK "https://x"}{\fldrslt link}}})") << u"link"_s;
    QTest::newRow("field instruction without star")
        << QByteArray(R"({\rtf1{\field{\fldinst PAGE}{\fldrslt 3}}})") << u"3"_s;
    // \pntext is visible text and keeps its tab, while the starred \pn definition is dropped
    // entirely.
    QTest::newRow("list text shown, list definition skipped")
        << QByteArray(R"({\rtf1{\pntext 1.\tab}{\*\pn\pnlvlbody\pndec{\pntxta .}}item})") << u"1.⇥item"_s;
    // A colour or font table inside a skipped group does not replace the real one, so \f0 and \cf1
    // still point to Arial and red.
    QTest::newRow("tables inside a skipped group are ignored")
        << QByteArray(R"({\rtf1{\colortbl;\red255\green0\blue0;}{\fonttbl{\f0 Arial;}})"
                      R"({\*\x{\colortbl;}{\fonttbl{\f0 Times;}}}\f0\cf1 r})")
        << u"{#ff0000,Arial:r}"_s;
    QTest::newRow("skipped group keeps formatting outside")
        << QByteArray(R"({\rtf1\b a{\*\x\b0 hidden}b})") << u"{b:ab}"_s;
}

void TestRtfReader::skipped()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, expected);
    QCOMPARE(read(rtf), expected);
}

// Damaged files that still give a readable text.
void TestRtfReader::damaged_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected");

    // A missing closing brace is tolerated: the text read up to the end of the input is kept.
    QTest::newRow("no closing brace") << QByteArray(R"({\rtf1 a{\b b)") << u"a{b:b}"_s;
    QTest::newRow("cut inside a control word") << QByteArray(R"({\rtf1 a\pa)") << u"a"_s;
    QTest::newRow("cut inside a hex escape") << QByteArray(R"({\rtf1 a\'c)") << u"a"_s;
    QTest::newRow("cut after a backslash") << QByteArray(R"({\rtf1 a\)") << u"a"_s;
    QTest::newRow("cut inside a number") << QByteArray(R"({\rtf1 a\fs2)") << u"a"_s;
    QTest::newRow("cut inside the font table") << QByteArray(R"({\rtf1{\fonttbl{\f0 Ari)") << u""_s;
    // When \' is not followed by hex digits, the escape gives nothing and the letters after it are
    // kept as ordinary text.
    QTest::newRow("hex escape without hex digits") << QByteArray(R"({\rtf1 a\'zzb})") << u"azzb"_s;
    // Everything after the brace that closes the outer group is ignored, including well-formed
    // groups.
    QTest::newRow("text after the closing brace") << QByteArray(R"({\rtf1 a}b{\b c})") << u"a"_s;
    QTest::newRow("extra closing brace ends the text") << QByteArray(R"({\rtf1 a}}b)") << u"a"_s;
    // A full escape followed by a truncated one keeps the first character and drops the partial
    // escape.
    QTest::newRow("cut inside a multi-escape character")
        << QByteArray(R"({\rtf1\ansicpg1251 \'cf\'f)") << u"П"_s;
}

void TestRtfReader::damaged()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, expected);
    QCOMPARE(read(rtf), expected);
}

// Whole files as editors write them.
void TestRtfReader::fixtures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");

    QTest::newRow("WordPad, Cyrillic in escapes")
        << u"wordpad-cyrillic-1251.rtf"_s
        << u"[c]{b,14pt,sans,Arial CYR:Справка}¶{10pt,serif,Times New Roman CYR:Метки: }"
           u"{10pt,#ff0000,serif,Times New Roman CYR:красный}{10pt,serif,Times New Roman CYR: шар.}"_s;
    QTest::newRow("Unicode with fallbacks") << u"unicode-with-uc-fallbacks.rtf"_s
                                            << u"{12pt,serif,Times New Roman:Гриф аб}"_s;
    QTest::newRow("pictures") << u"pictures-are-skipped.rtf"_s << u"a¶¶b"_s;
    QTest::newRow("missing closing brace") << u"missing-closing-brace.rtf"_s
                                           << u"{Arial:first}¶{b,Arial:second}"_s;
    QTest::newRow("text after closing brace") << u"text-after-closing-brace.rtf"_s << u"shown"_s;
    QTest::newRow("list bullet") << u"list-bullet-in-symbol-font.rtf"_s
                                 << u"[li20,ri0,fi-20,sb0,sa0][tabs20]•⇥{sans,Arial:раз}"_s;
}

void TestRtfReader::fixtures()
{
    QFETCH(QString, file);
    QFETCH(QString, expected);
    QCOMPARE(read(fixture(file)), expected);
}

// Input that is not read as rich text, with what and where.
void TestRtfReader::unreadable_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");

    // The header must be exactly "{\rtf" at byte 0: leading blanks, an upper-case header and empty
    // input are all refused there.
    QTest::newRow("plain text") << QByteArray("Hello") << u"not rich text at byte 0"_s;
    QTest::newRow("empty") << QByteArray() << u"not rich text at byte 0"_s;
    QTest::newRow("blank before the header") << QByteArray(R"( {\rtf1 x})") << u"not rich text at byte 0"_s;
    QTest::newRow("upper-case header") << QByteArray(R"({\RTF1 x})") << u"not rich text at byte 0"_s;
    // The reported offset is that of the brace which goes one level too deep: the last inner brace
    // of nested(kMaxGroupDepth).
    QTest::newRow("one group too deep") << nested(rtf::kMaxGroupDepth)
                                        << u"groups nested deeper than 256 at byte %1"_s.arg(7 + rtf::kMaxGroupDepth - 1);
    // Groups are counted inside ignored destinations too. The prefix is 11 bytes with depth 2, so
    // the brace at byte 11+k gives depth 3+k, and depth 257 is reached at byte 265.
    QTest::newRow("deep nesting inside a skipped group")
        << "{\\rtf1{\\*\\x" + QByteArray(400, '{') << u"groups nested deeper than 256 at byte %1"_s.arg(10 + 255);
    QTest::newRow("nesting file") << fixture(u"groups-nested-too-deep.rtf"_s)
                                  << u"groups nested deeper than 256 at byte 262"_s;
    // The offset of a control word that is too long is that of its backslash, byte 9, after
    // "{\rtf1 ab".
    QTest::newRow("control word one letter too long")
        << "{\\rtf1 ab\\" + QByteArray(rtf::kMaxControlWordLetters + 1, 'z') + " x}"
        << u"control word longer than 32 letters at byte 9"_s;
    // A 1 MiB control word still reports byte 6, so the reader fails at the letter limit instead
    // of reading through the whole word.
    QTest::newRow("huge control word") << "{\\rtf1\\" + QByteArray(1 << 20, 'z')
                                       << u"control word longer than 32 letters at byte 6"_s;
    // Numbers that are too long also report the backslash of their control word; in the huge row
    // the minus sign does not change that offset.
    QTest::newRow("number one digit too long") << QByteArray(R"({\rtf1\fs12345678901 x})")
                                               << u"number longer than 10 digits at byte 6"_s;
    QTest::newRow("huge negative number") << "{\\rtf1\\li-" + QByteArray(100000, '9')
                                          << u"number longer than 10 digits at byte 6"_s;
}

void TestRtfReader::unreadable()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QCOMPARE(read(bytes), u"FAILED: "_s + message);
}

void TestRtfReader::failureLeavesDocumentAlone()
{
    QTextDocument doc;
    doc.setPlainText(u"old text"_s);
    rtf::RtfError error;
    // Depth 1001 fails well past the first byte, so this checks that a partly read document never
    // replaces the existing content.
    QVERIFY(!rtf::readRtf(nested(1000), doc, &error));
    QCOMPARE(doc.toPlainText(), u"old text"_s);
    // readRtf also accepts being called without an error object.
    QVERIFY(!rtf::readRtf(QByteArray("not rich"), doc)); // no error wanted
    QCOMPARE(doc.toPlainText(), u"old text"_s);

    // After two failures, a successful read does replace the text.
    QVERIFY(rtf::readRtf(QByteArray(R"({\rtf1 new})"), doc));
    QCOMPARE(doc.toPlainText(), u"new"_s);
}

void TestRtfReader::defaultFontIsKept()
{
    QTextDocument doc;
    QFont font(u"DejaVu Serif"_s, 13);
    doc.setDefaultFont(font);
    QVERIFY(rtf::readRtf(QByteArray(R"({\rtf1 a\par b})"), doc));
    // Reading plain text must not reset the document's default font, while \par still gives the
    // document two blocks.
    QCOMPARE(doc.defaultFont(), font);
    QCOMPARE(doc.blockCount(), 2);
}

void TestRtfReader::decodeCodePage_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("codePage");
    QTest::addColumn<QString>("expected");

    QTest::newRow("1251 letters and signs") << QByteArray("\xa8\xb8\xb9\x96") << 1251 << u"Ёё№–"_s;
    QTest::newRow("1252 upper half") << QByteArray("\x80\x8a\x9f\xe9\xff") << 1252 << u"€ŠŸéÿ"_s;
    // Byte 0x81 has no character in 1252 and comes out as U+FFFD.
    QTest::newRow("1252 unassigned byte") << QByteArray("\x81") << 1252 << u"\uFFFD"_s;
    QTest::newRow("65001 is UTF-8") << QByteArray("\xd0\x96") << 65001 << u"Ж"_s;
    // A code page number the reader does not know falls back to 1252, as the curly quotes show.
    QTest::newRow("unknown page reads as 1252") << QByteArray("\x93x\x94") << 4242 << u"“x”"_s;
}

void TestRtfReader::decodeCodePage()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, codePage);
    QFETCH(QString, expected);
    QCOMPARE(rtf::decodeCodePage(bytes, codePage), expected);
}

// QTEST_MAIN builds a full application object, which QTextDocument and QFont need.
QTEST_MAIN(TestRtfReader)
#include "tst_rtfreader.moc"
