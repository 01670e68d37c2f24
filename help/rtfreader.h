#pragma once

#include <QByteArrayView>
#include <QString>

class QTextDocument;

// A reader of the rich text format (RTF) as word processors write it, enough
// to show a user guide: groups, paragraphs and line breaks, tabs, bold, italic,
// underline, strike-out, hidden text, font sizes, the colour table with
// foreground and background colours, the font table with its character sets,
// paragraph alignment and indents, and the text encodings (\ansicpg, \fcharset,
// \cpg, \'hh escapes, \uN with \ucN). Pictures, objects, headers, footers,
// footnotes, the style sheet, the document information and every ignorable
// (\*) destination are skipped.
//
// Bad input never crashes or hangs the reader: a missing closing brace ends the
// text where the bytes end, anything after the closing brace of the outermost
// group is ignored, and the few faults it cannot read past (too deep nesting, an
// overlong control word or number) are reported with their byte offset.
namespace rtf {

// Groups may nest this deep; a deeper group makes the text unreadable as rich text.
inline constexpr int kMaxGroupDepth = 256;
// The longest control word and the most digits of a parameter that are read.
inline constexpr int kMaxControlWordLetters = 32;
inline constexpr int kMaxParameterDigits = 10;

// Why and where a text could not be read as rich text.
struct RtfError {
    QString what;
    qsizetype offset = 0; // byte offset of the fault in the input

    [[nodiscard]] QString message() const;
};

// True when the bytes begin as a rich text file does, with "{\rtf".
bool looksLikeRtf(QByteArrayView bytes);

// Replaces the whole content of doc with the rich text in bytes and returns
// true. On failure returns false, leaves doc as it was and, when error is
// given, says why and where. The document's default font is left alone, so
// text without a font of its own shows in it.
bool readRtf(QByteArrayView bytes, QTextDocument &doc, RtfError *error = nullptr);

// The text of a byte in a Windows code page (1251 and 1252 are built in; other
// pages are decoded by name when the Qt build knows them, else as 1252).
QString decodeCodePage(QByteArrayView bytes, int codePage);

// The code page of a font character set number (\fcharset), or 0 when the set
// names no code page of its own (the default set 1 and unknown sets).
int codePageOfCharset(int charset);

} // namespace rtf
