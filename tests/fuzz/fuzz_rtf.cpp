// Fuzz target: the help text "help.rtf". The input is the file. It goes
// through the rich text reader and through the loading of the help window
// (rich text, else plain text); its bytes are also written as the text of a
// small rich text file in three ways (literal, \'hh escapes, \uN escapes) and
// read back. The last two read the text again and run on a share of the
// inputs (kSecondReadEvery).
//
// Properties, besides surviving without undefined behaviour:
//  - a text that cannot be read leaves the document as it was and says where:
//    the offset lies in the input, at the "{" of a group nested too deep or at
//    the "\" of an overlong control word or number; a group nested too deep
//    needs more opening braces than the depth allowed;
//  - a text that is read gives a document of no more characters than the
//    input has bytes (nothing grows out of proportion);
//  - the help window shows rich text when the reader takes it, else plain
//    text without CR, and reports "Failed to Load Stream" only when the bytes
//    are neither, leaving its document as it was;
//  - any Windows-1251 text written into a rich text file reads back as that
//    text, whichever way its characters are written.

#include "apperror.h"
#include "cp1251.h"
#include "fuzzcheck.h"
#include "helptext.h"
#include "rtfreader.h"

#include <QGuiApplication>
#include <QHashFunctions>
#include <QTextDocument>

#include <cstdint>
#include <cstdlib>

namespace {

const QString kSentinel = QStringLiteral("the text shown before");

// Only the start of a long input is used for the written-out texts.
constexpr qsizetype kMaxEchoBytes = 128;

// The two checks that read the text once more (the help window's loading of
// rich text the reader takes, and the written-out texts) run on one input in
// this many, chosen by the input's hash so that a finding repeats. Each costs
// as much as the reader itself; run on every input they would halve the
// search. Inputs the reader refuses always go through the help window.
constexpr std::size_t kSecondReadEvery = 8;

QTextDocument &sentinelDocument(QTextDocument &doc)
{
    doc.setPlainText(kSentinel);
    return doc;
}

void checkReader(QByteArrayView bytes, QTextDocument &readDoc, bool &readOk)
{
    QTextDocument &doc = sentinelDocument(readDoc);
    rtf::RtfError error;
    error.offset = -1;
    readOk = rtf::readRtf(bytes, doc, &error);
    if (!readOk) {
        FUZZ_REQUIRE(doc.toRawText() == kSentinel, QStringLiteral("a failed read changed the document"));
        FUZZ_REQUIRE(!error.what.isEmpty(), QStringLiteral("a failure without a reason"));
        FUZZ_REQUIRE(error.offset >= 0 && error.offset <= bytes.size(),
                     QStringLiteral("failure at byte %1 of %2: %3").arg(error.offset).arg(bytes.size()).arg(error.what));
        if (!rtf::looksLikeRtf(bytes)) {
            FUZZ_REQUIRE(error.offset == 0, QStringLiteral("not rich text, yet failing at byte %1").arg(error.offset));
        } else {
            FUZZ_REQUIRE(error.offset < bytes.size(), QStringLiteral("failure at the end: %1").arg(error.what));
            const char at = bytes[error.offset];
            FUZZ_REQUIRE(at == '{' || at == '\\', QStringLiteral("failure at byte %1 (%2): %3")
                                                     .arg(error.offset)
                                                     .arg(fuzz::quoted(bytes.sliced(error.offset, 1)))
                                                     .arg(error.what));
            if (at == '{')
                FUZZ_REQUIRE(bytes.count('{') > rtf::kMaxGroupDepth,
                             QStringLiteral("nesting refused with %1 opening braces").arg(bytes.count('{')));
        }
        return;
    }
    FUZZ_REQUIRE(rtf::looksLikeRtf(bytes), QStringLiteral("text without the rich text mark was read as rich text"));
    const qsizetype chars = doc.characterCount() - 1; // the last paragraph's end
    FUZZ_REQUIRE(chars <= bytes.size(), QStringLiteral("%1 characters from %2 bytes").arg(chars).arg(bytes.size()));
}

void checkHelpWindowText(QByteArrayView bytes, bool readOk, const QTextDocument &readDoc)
{
    QTextDocument doc;
    sentinelDocument(doc);
    const std::optional<QString> plain = decodePlainText(bytes);
    if (plain)
        FUZZ_REQUIRE(!plain->contains(u'\r'), QStringLiteral("plain text keeps a CR"));
    try {
        loadHelpText(bytes, doc);
    } catch (const AppError &e) {
        FUZZ_REQUIRE(!readOk && !plain, QStringLiteral("help text refused: %1").arg(e.message()));
        FUZZ_REQUIRE(e.message() == QStringLiteral("Failed to Load Stream"), e.message());
        FUZZ_REQUIRE(doc.toRawText() == kSentinel, QStringLiteral("a refused help text changed the document"));
        return;
    }
    if (readOk) {
        FUZZ_REQUIRE(doc.toRawText() == readDoc.toRawText(), QStringLiteral("the help window reads the rich text otherwise"));
    } else {
        FUZZ_REQUIRE(plain.has_value(), QStringLiteral("bytes that are no text were shown"));
        QString expected = *plain;
        expected.replace(u'\n', QChar::ParagraphSeparator);
        FUZZ_REQUIRE(doc.toRawText() == expected, QStringLiteral("plain text shown otherwise"));
    }
}

// The bytes of the input without control characters, as the text of a
// Windows-1251 rich text file, written in one of three ways.
enum class Spelling { Literal, HexEscapes, UnicodeEscapes };

QByteArray richText(QByteArrayView text, Spelling spelling)
{
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset204 Arial;}}\\f0\\fs20 ";
    if (spelling == Spelling::UnicodeEscapes)
        out += "\\uc1 ";
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        switch (spelling) {
        case Spelling::Literal:
            if (c == '\\' || c == '{' || c == '}')
                out += '\\';
            out += c;
            break;
        case Spelling::HexEscapes:
            out += "\\'" + QByteArray::number(b, 16).rightJustified(2, '0');
            break;
        case Spelling::UnicodeEscapes: {
            const int unit = cp1251::toUnicode(b);
            // A signed 16-bit number, then the one byte that stands in for it.
            out += "\\u" + QByteArray::number(unit > 32767 ? unit - 65536 : unit) + "?";
            break;
        }
        }
    }
    out += "\\par}";
    return out;
}

void checkEcho(QByteArrayView bytes)
{
    QByteArray text;
    for (char c : bytes.first(std::min(bytes.size(), kMaxEchoBytes))) {
        if (static_cast<unsigned char>(c) >= 0x20)
            text += c;
    }
    const QString expected = cp1251::decode(text);
    for (Spelling spelling : {Spelling::Literal, Spelling::HexEscapes, Spelling::UnicodeEscapes}) {
        const QByteArray rtf = richText(text, spelling);
        QTextDocument doc;
        rtf::RtfError error;
        FUZZ_REQUIRE(rtf::readRtf(rtf, doc, &error),
                     QStringLiteral("%1 not read: %2").arg(fuzz::quoted(rtf), error.message()));
        FUZZ_REQUIRE(doc.toRawText() == expected, QStringLiteral("%1 read as <%2>, expected <%3>")
                                                       .arg(fuzz::quoted(rtf), doc.toRawText(), expected));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_rtf";
    static char *argv[] = {name, nullptr};
    // Fonts and text documents need the GUI application; it lives to the end.
    new QGuiApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        QTextDocument readDoc;
        bool readOk = false;
        checkReader(bytes, readDoc, readOk);
        const bool sampled = qHash(bytes) % kSecondReadEvery == 0;
        if (!readOk || sampled)
            checkHelpWindowText(bytes, readOk, readDoc);
        if (sampled)
            checkEcho(bytes);
    } catch (const std::exception &e) {
        FUZZ_REQUIRE(false, QStringLiteral("unexpected error: %1").arg(QString::fromLocal8Bit(e.what())));
    }
    return 0;
}
