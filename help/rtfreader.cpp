#include "rtfreader.h"

#include "cp1251.h"

#include <QColor>
#include <QFont>
#include <QStringDecoder>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace rtf {
namespace {

constexpr int kSymbolCharset = 2;
constexpr int kDefaultCodePage = 1252;
// Twips (1/1440 inch) to the document's pixels at 96 pixels per inch.
constexpr qreal kPixelsPerTwip = 96.0 / 1440.0;
// Indents and spacing beyond this many twips (about 14 inches) are cut back.
constexpr int kMaxTwips = 20000;
// Tab stops lie between 0 and this many twips (about 22 inches).
constexpr int kMaxTabs = 31680;
// Font sizes are read in half points; beyond 1638 points they are cut back.
constexpr int kMaxHalfPoints = 3276;
// Tab stops of one paragraph beyond this many are ignored.
constexpr size_t kMaxTabStops = 64;

// Bytes 0x80..0x9F of Windows-1252; the rest of the page is Latin-1.
constexpr std::array<char16_t, 32> k1252High = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, // 88
    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178, // 98
};

QString decode1252(QByteArrayView bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out.append(QChar(b >= 0x80 && b < 0xA0 ? k1252High[b - 0x80] : char16_t(b)));
    }
    return out;
}

// The name under which Qt's converters know a Windows code page.
QByteArray codePageName(int codePage)
{
    switch (codePage) {
    case 437: return QByteArrayLiteral("IBM437");
    case 850: return QByteArrayLiteral("IBM850");
    case 866: return QByteArrayLiteral("IBM866");
    case 932: return QByteArrayLiteral("Shift_JIS");
    case 936: return QByteArrayLiteral("GBK");
    case 949: return QByteArrayLiteral("windows-949");
    case 950: return QByteArrayLiteral("Big5");
    case 10000: return QByteArrayLiteral("macintosh");
    case 20866: return QByteArrayLiteral("KOI8-R");
    default: return QByteArrayLiteral("windows-") + QByteArray::number(codePage);
    }
}

// The Symbol font puts its own glyphs on the byte values; only the bullet that
// editors write for list items is mapped, the rest are read as Windows-1252.
QString decodeSymbol(QByteArrayView bytes)
{
    QString out = decode1252(bytes);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (static_cast<unsigned char>(bytes[i]) == 0xB7)
            out[i] = QChar(0x2022);
    }
    return out;
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Where the bytes of the current group go.
enum class Destination { Text, FontTable, ColourTable, Skip };

// Character formatting. It belongs to the group: a closing brace restores the
// formatting the group began with.
struct CharState {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    bool hidden = false;
    int halfPoints = 0; // 0: the document's default size
    int font = -1;      // font table number; -1: the default font (\deff)
    int colour = 0;     // colour table index (entry 0 is normally the automatic colour)
    int background = 0; // colour table index; 0: none
    int vertical = 0;   // 1 superscript, -1 subscript, 0 normal

    bool operator==(const CharState &) const = default;
};

// Paragraph formatting; lengths in twips.
struct ParaState {
    Qt::Alignment alignment = Qt::AlignLeft;
    int leftIndent = 0;
    int rightIndent = 0;
    int firstIndent = 0;
    int spaceBefore = 0;
    int spaceAfter = 0;
    std::vector<QTextOption::Tab> tabs; // positions in twips, in the order given
    QTextOption::TabType nextTabType = QTextOption::LeftTab; // \tqr, \tqc, \tqdec
};

struct GroupState {
    Destination destination = Destination::Text;
    CharState chars;
    ParaState para;
    int unicodeSkip = 1; // \ucN: bytes that stand in for each \uN
};

struct FontEntry {
    QString name;
    int charset = -1; // -1: not given
    int codePage = 0; // \cpg; 0: not given
    // The font's family class (\froman, \fswiss, \fmodern...), so that a font
    // this system lacks is replaced by one of the same kind.
    QFont::StyleHint hint = QFont::AnyStyle;
};

struct Run {
    QString text;
    CharState chars;
};

struct Paragraph {
    ParaState para;
    std::vector<Run> runs;
};

// Destinations that are skipped with all they hold.
constexpr std::array<std::string_view, 36> kSkipped = {
    "stylesheet", "info", "pict", "object", "header", "headerl", "headerr", "headerf",
    "footer", "footerl", "footerr", "footerf", "footnote", "annotation", "fldinst",
    "xe", "tc", "txe", "rxe", "template", "private", "nonshppict", "comment",
    "pn", "listtable", "listoverridetable", "revtbl", "rsidtbl", "filetbl",
    "generator", "themedata", "colorschememapping", "latentstyles", "datastore",
    "pgdsctbl", "xmlnstbl",
};

// Control words that stand for one character of the text.
struct CharacterWord {
    std::string_view name;
    char16_t character;
};

constexpr std::array<CharacterWord, 14> kCharacterWords = {{
    {"line", QChar::LineSeparator},
    {"tab", u'\t'},
    {"cell", u'\t'},
    {"nestcell", u'\t'},
    {"emdash", 0x2014},
    {"endash", 0x2013},
    {"emspace", 0x2003},
    {"enspace", 0x2002},
    {"qmspace", 0x2005},
    {"bullet", 0x2022},
    {"lquote", 0x2018},
    {"rquote", 0x2019},
    {"ldblquote", 0x201C},
    {"rdblquote", 0x201D},
}};

struct Failure {
    RtfError error;
};

class Reader {
public:
    explicit Reader(QByteArrayView in) : m_in(in) { m_paragraphs.emplace_back(); }

    // Throws Failure.
    void read();
    void write(QTextDocument &doc) const;

private:
    void openGroup();
    bool closeGroup(); // false after the outermost group
    void controlWord();
    void controlSymbol(char symbol);
    void word(std::string_view name, bool hasParam, int param);

    // A control word with its parameter, as the actions of the word tables see it.
    struct Word {
        GroupState &st; // the state of the group the word stands in
        bool hasParam = false;
        int param = 0;

        // A toggle: on without a parameter or with one other than 0 (\b, \b1; \b0 is off).
        [[nodiscard]] bool on() const { return !hasParam || param != 0; }
        // A length in twips, cut back to kMaxTwips either way.
        [[nodiscard]] int twips() const { return std::clamp(param, -kMaxTwips, kMaxTwips); }
    };
    using WordAction = void (*)(Reader &, Word &);
    struct WordRule {
        std::string_view name;
        WordAction action;
    };
    static WordAction find(std::span<const WordRule> table, std::string_view name);
    static std::span<const WordRule> destinationWords(); // the tables: new destinations
    static std::span<const WordRule> fontTableWords();   // inside the font table
    static std::span<const WordRule> colourTableWords(); // inside the colour table
    static std::span<const WordRule> textWords();        // in the text
    void setComponent(int &component, int param);        // \red, \green, \blue
    static void addTabStop(ParaState &para, int param);  // \tx, \tb
    void textByte(char byte);
    void hexByte(char byte);
    void appendText(const QString &text);
    void paragraphBreak();
    void flushBytes();
    void endFontEntry();
    void endColourEntry();
    [[noreturn]] void fail(const QString &what, qsizetype offset) const;

    int codePageOf(int font) const;
    const FontEntry *fontOf(int font) const;
    QTextCharFormat charFormat(const CharState &chars) const;
    static QTextBlockFormat blockFormat(const ParaState &para);

    QByteArrayView m_in;
    qsizetype m_pos = 0;

    std::vector<GroupState> m_stack;
    GroupState m_state;
    int m_skip = 0; // bytes still to drop after a \uN

    int m_docCodePage = kDefaultCodePage;
    int m_defaultFont = -1;
    std::map<int, FontEntry> m_fonts;
    std::vector<std::optional<QColor>> m_colours;

    // The font table entry being read.
    int m_fontNumber = -1;
    FontEntry m_font;
    QByteArray m_fontName;

    // The colour table entry being read.
    int m_red = 0, m_green = 0, m_blue = 0;
    bool m_colourGiven = false;

    // Text bytes waiting to be decoded together (a multi-byte character may be
    // written as several \'hh escapes in a row).
    QByteArray m_bytes;

    std::vector<Paragraph> m_paragraphs;
};

void Reader::fail(const QString &what, qsizetype offset) const
{
    throw Failure{RtfError{what, offset}};
}

void Reader::read()
{
    if (!looksLikeRtf(m_in))
        fail(QStringLiteral("not rich text"), 0);

    while (m_pos < m_in.size()) {
        const char c = m_in[m_pos];
        switch (c) {
        case '{':
            openGroup();
            ++m_pos;
            break;
        case '}':
            ++m_pos;
            if (!closeGroup())
                return; // what follows the outermost group is not part of the text
            break;
        case '\\':
            controlWord();
            break;
        case '\r':
        case '\n':
        case '\0':
            ++m_pos;
            break;
        default:
            ++m_pos;
            if (m_skip > 0) {
                --m_skip;
                break;
            }
            if (c == '\t')
                controlSymbol('\t');
            else if (static_cast<unsigned char>(c) >= 0x20)
                textByte(c);
            break;
        }
    }
    // A file cut short: the text read so far stands.
    flushBytes();
    if (m_state.destination == Destination::FontTable)
        endFontEntry();
}

void Reader::openGroup()
{
    flushBytes();
    m_skip = 0;
    if (m_stack.size() >= static_cast<size_t>(kMaxGroupDepth))
        fail(QStringLiteral("groups nested deeper than %1").arg(kMaxGroupDepth), m_pos);
    m_stack.push_back(m_state);
}

bool Reader::closeGroup()
{
    flushBytes();
    m_skip = 0;
    if (m_stack.empty())
        return false;
    if (m_state.destination == Destination::FontTable)
        endFontEntry();
    m_state = std::move(m_stack.back());
    m_stack.pop_back();
    return !m_stack.empty();
}

void Reader::controlWord()
{
    const qsizetype start = m_pos;
    ++m_pos; // the backslash
    if (m_pos >= m_in.size())
        return;
    const char first = m_in[m_pos];
    if (!isLetter(first)) {
        ++m_pos;
        if (first == '\'') {
            // \'hh: one byte in hexadecimal. Without two hex digits the escape
            // is dropped and what follows it is read as usual.
            if (m_pos + 1 >= m_in.size()) {
                m_pos = m_in.size(); // cut short at the end of the file
                return;
            }
            const int hi = hexValue(m_in[m_pos]);
            const int lo = hexValue(m_in[m_pos + 1]);
            if (hi < 0 || lo < 0)
                return;
            m_pos += 2;
            if (m_skip > 0)
                --m_skip;
            else
                hexByte(static_cast<char>(hi * 16 + lo));
            return;
        }
        if (m_skip > 0) {
            --m_skip;
            return;
        }
        controlSymbol(first);
        return;
    }

    const qsizetype nameStart = m_pos;
    while (m_pos < m_in.size() && isLetter(m_in[m_pos])) {
        if (m_pos - nameStart >= kMaxControlWordLetters)
            fail(QStringLiteral("control word longer than %1 letters").arg(kMaxControlWordLetters),
                 start);
        ++m_pos;
    }
    const std::string_view name(m_in.data() + nameStart, size_t(m_pos - nameStart));

    bool hasParam = false;
    bool negative = false;
    std::int64_t value = 0;
    if (m_pos + 1 < m_in.size() && m_in[m_pos] == '-' && isDigit(m_in[m_pos + 1])) {
        negative = true;
        ++m_pos;
    }
    const qsizetype digitsStart = m_pos;
    while (m_pos < m_in.size() && isDigit(m_in[m_pos])) {
        if (m_pos - digitsStart >= kMaxParameterDigits)
            fail(QStringLiteral("number longer than %1 digits").arg(kMaxParameterDigits), start);
        value = value * 10 + (m_in[m_pos] - '0');
        hasParam = true;
        ++m_pos;
    }
    if (m_pos < m_in.size() && m_in[m_pos] == ' ')
        ++m_pos; // the delimiter belongs to the control word
    if (negative)
        value = -value;
    const int param = static_cast<int>(
        std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));

    if (name == "bin") {
        // Binary data follows, as many bytes as the parameter says.
        const qsizetype length = hasParam && param > 0 ? param : 0;
        m_pos += std::min(length, m_in.size() - m_pos);
        if (m_skip > 0)
            --m_skip;
        return;
    }
    if (m_skip > 0) {
        --m_skip;
        return;
    }
    word(name, hasParam, param);
}

void Reader::controlSymbol(char symbol)
{
    switch (symbol) {
    case '\\':
    case '{':
    case '}':
        textByte(symbol);
        return;
    case '*':
        // An ignorable destination: none of them is shown.
        flushBytes();
        m_state.destination = Destination::Skip;
        return;
    case '\r':
    case '\n':
        flushBytes();
        paragraphBreak();
        return;
    }
    flushBytes();
    switch (symbol) {
    case '\t': appendText(QStringLiteral("\t")); break;
    case '~': appendText(QString(QChar(0x00A0))); break;  // non-breaking space
    case '-': appendText(QString(QChar(0x00AD))); break;  // optional hyphen
    case '_': appendText(QString(QChar(0x2011))); break;  // non-breaking hyphen
    default: break; // index entry marks and unknown symbols show nothing
    }
}

// ------------------------------------------------------------------ control words
//
// A control word is looked up by its name: first among the destinations,
// then in the table of the destination being read (the font table, the colour
// table or the text). A word that no table names changes nothing shown.

void Reader::word(std::string_view name, bool hasParam, int param)
{
    flushBytes();
    if (m_state.destination == Destination::Skip)
        return; // nothing inside a skipped group counts, tables included
    Word w{m_state, hasParam, param};
    if (const WordAction action = find(destinationWords(), name)) {
        action(*this, w);
        return;
    }
    if (std::find(kSkipped.begin(), kSkipped.end(), name) != kSkipped.end()) {
        m_state.destination = Destination::Skip;
        return;
    }
    std::span<const WordRule> table;
    switch (m_state.destination) {
    case Destination::FontTable: table = fontTableWords(); break;
    case Destination::ColourTable: table = colourTableWords(); break;
    case Destination::Text: table = textWords(); break;
    case Destination::Skip: return;
    }
    if (const WordAction action = find(table, name)) {
        action(*this, w);
        return;
    }
    if (m_state.destination != Destination::Text)
        return;
    const auto character = std::find_if(kCharacterWords.begin(), kCharacterWords.end(),
                                        [name](const CharacterWord &c) { return c.name == name; });
    if (character != kCharacterWords.end()) {
        appendText(QString(QChar(character->character)));
        return;
    }
    // \ul, \uld, \ulw, \ulwave ... are all one underline here; \ulc is its colour.
    if (name.starts_with("ul") && name != "ulc")
        m_state.chars.underline = w.on();
}

Reader::WordAction Reader::find(std::span<const WordRule> table, std::string_view name)
{
    const auto rule = std::find_if(table.begin(), table.end(), [name](const WordRule &r) { return r.name == name; });
    return rule == table.end() ? nullptr : rule->action;
}

std::span<const Reader::WordRule> Reader::destinationWords()
{
    static constexpr WordRule rules[] = {
        {"fonttbl",
         [](Reader &r, Word &w) {
             w.st.destination = Destination::FontTable;
             r.m_fontNumber = -1;
         }},
        {"colortbl",
         [](Reader &r, Word &w) {
             w.st.destination = Destination::ColourTable;
             r.m_colours.clear();
             r.m_colourGiven = false;
             r.m_red = r.m_green = r.m_blue = 0;
         }},
    };
    return rules;
}

std::span<const Reader::WordRule> Reader::fontTableWords()
{
    static constexpr WordRule rules[] = {
        {"f",
         [](Reader &r, Word &w) {
             r.endFontEntry();
             r.m_fontNumber = w.param;
         }},
        {"fcharset", [](Reader &r, Word &w) { r.m_font.charset = w.param; }},
        {"cpg", [](Reader &r, Word &w) { r.m_font.codePage = w.param; }},
        {"froman", [](Reader &r, Word &) { r.m_font.hint = QFont::Serif; }},
        {"fswiss", [](Reader &r, Word &) { r.m_font.hint = QFont::SansSerif; }},
        {"fmodern", [](Reader &r, Word &) { r.m_font.hint = QFont::TypeWriter; }},
        {"fscript", [](Reader &r, Word &) { r.m_font.hint = QFont::Cursive; }},
        {"fdecor", [](Reader &r, Word &) { r.m_font.hint = QFont::Decorative; }},
    };
    return rules;
}

std::span<const Reader::WordRule> Reader::colourTableWords()
{
    static constexpr WordRule rules[] = {
        {"red", [](Reader &r, Word &w) { r.setComponent(r.m_red, w.param); }},
        {"green", [](Reader &r, Word &w) { r.setComponent(r.m_green, w.param); }},
        {"blue", [](Reader &r, Word &w) { r.setComponent(r.m_blue, w.param); }},
    };
    return rules;
}

std::span<const Reader::WordRule> Reader::textWords()
{
    static constexpr WordRule rules[] = {
        // Document settings.
        {"ansi", [](Reader &r, Word &) { r.m_docCodePage = kDefaultCodePage; }},
        {"ansicpg", [](Reader &r, Word &w) { r.m_docCodePage = w.param > 0 ? w.param : kDefaultCodePage; }},
        {"mac", [](Reader &r, Word &) { r.m_docCodePage = 10000; }},
        {"pc", [](Reader &r, Word &) { r.m_docCodePage = 437; }},
        {"pca", [](Reader &r, Word &) { r.m_docCodePage = 850; }},
        {"deff", [](Reader &r, Word &w) { r.m_defaultFont = w.param; }},
        // Breaks (the characters are kCharacterWords).
        {"par", [](Reader &r, Word &) { r.paragraphBreak(); }},
        {"sect", [](Reader &r, Word &) { r.paragraphBreak(); }},
        {"page", [](Reader &r, Word &) { r.paragraphBreak(); }},
        {"row", [](Reader &r, Word &) { r.paragraphBreak(); }},
        {"nestrow", [](Reader &r, Word &) { r.paragraphBreak(); }},
        // Unicode characters.
        {"u",
         [](Reader &r, Word &w) {
             if (!w.hasParam)
                 return;
             // A signed 16-bit number; characters beyond U+FFFF come as two
             // \u words, one for each half of the surrogate pair.
             const char16_t unit = static_cast<char16_t>(w.param < 0 ? w.param + 65536 : w.param);
             if (unit != 0)
                 r.appendText(QString(QChar(unit)));
             r.m_skip = w.st.unicodeSkip;
         }},
        {"uc", [](Reader &, Word &w) { w.st.unicodeSkip = std::max(w.param, 0); }},
        // Character formatting (\ul and its kinds: see word()).
        {"plain", [](Reader &, Word &w) { w.st.chars = CharState{}; }},
        {"b", [](Reader &, Word &w) { w.st.chars.bold = w.on(); }},
        {"i", [](Reader &, Word &w) { w.st.chars.italic = w.on(); }},
        {"ulnone", [](Reader &, Word &w) { w.st.chars.underline = false; }},
        {"strike", [](Reader &, Word &w) { w.st.chars.strikeOut = w.on(); }},
        {"striked", [](Reader &, Word &w) { w.st.chars.strikeOut = w.on(); }},
        {"v", [](Reader &, Word &w) { w.st.chars.hidden = w.on(); }},
        {"fs",
         [](Reader &, Word &w) {
             w.st.chars.halfPoints = w.hasParam && w.param > 0 ? std::min(w.param, kMaxHalfPoints) : 0;
         }},
        {"f", [](Reader &, Word &w) { w.st.chars.font = w.param; }},
        {"cf", [](Reader &, Word &w) { w.st.chars.colour = w.param; }},
        {"cb", [](Reader &, Word &w) { w.st.chars.background = w.param; }},
        {"highlight", [](Reader &, Word &w) { w.st.chars.background = w.param; }},
        {"super", [](Reader &, Word &w) { w.st.chars.vertical = 1; }},
        {"sub", [](Reader &, Word &w) { w.st.chars.vertical = -1; }},
        {"nosupersub", [](Reader &, Word &w) { w.st.chars.vertical = 0; }},
        {"up", [](Reader &, Word &w) { w.st.chars.vertical = w.on() ? 1 : 0; }},
        {"dn", [](Reader &, Word &w) { w.st.chars.vertical = w.on() ? -1 : 0; }},
        // Paragraph formatting.
        {"pard", [](Reader &, Word &w) { w.st.para = ParaState{}; }},
        {"ql", [](Reader &, Word &w) { w.st.para.alignment = Qt::AlignLeft; }},
        {"qc", [](Reader &, Word &w) { w.st.para.alignment = Qt::AlignHCenter; }},
        {"qr", [](Reader &, Word &w) { w.st.para.alignment = Qt::AlignRight; }},
        {"qj", [](Reader &, Word &w) { w.st.para.alignment = Qt::AlignJustify; }},
        {"li", [](Reader &, Word &w) { w.st.para.leftIndent = w.twips(); }},
        {"ri", [](Reader &, Word &w) { w.st.para.rightIndent = w.twips(); }},
        {"fi", [](Reader &, Word &w) { w.st.para.firstIndent = w.twips(); }},
        {"sb", [](Reader &, Word &w) { w.st.para.spaceBefore = w.twips(); }},
        {"sa", [](Reader &, Word &w) { w.st.para.spaceAfter = w.twips(); }},
        {"tqr", [](Reader &, Word &w) { w.st.para.nextTabType = QTextOption::RightTab; }},
        {"tqc", [](Reader &, Word &w) { w.st.para.nextTabType = QTextOption::CenterTab; }},
        {"tqdec", [](Reader &, Word &w) { w.st.para.nextTabType = QTextOption::DelimiterTab; }},
        {"tx", [](Reader &, Word &w) { addTabStop(w.st.para, w.param); }},
        {"tb", [](Reader &, Word &w) { addTabStop(w.st.para, w.param); }},
    };
    return rules;
}

void Reader::setComponent(int &component, int param)
{
    component = std::clamp(param, 0, 255);
    m_colourGiven = true;
}

void Reader::addTabStop(ParaState &para, int param)
{
    if (para.tabs.size() < kMaxTabStops) {
        QTextOption::Tab tab(std::clamp(param, 0, kMaxTabs), para.nextTabType);
        if (para.nextTabType == QTextOption::DelimiterTab)
            tab.delimiter = QLatin1Char('.');
        para.tabs.push_back(tab);
    }
    para.nextTabType = QTextOption::LeftTab;
}

void Reader::textByte(char byte)
{
    switch (m_state.destination) {
    case Destination::Text:
        if (!m_state.chars.hidden)
            m_bytes.append(byte);
        break;
    case Destination::FontTable:
        if (byte == ';')
            endFontEntry();
        else
            m_fontName.append(byte);
        break;
    case Destination::ColourTable:
        if (byte == ';')
            endColourEntry();
        break;
    case Destination::Skip:
        break;
    }
}

void Reader::hexByte(char byte)
{
    // In a table an escaped byte is part of a name, never a separator.
    if (m_state.destination == Destination::FontTable)
        m_fontName.append(byte);
    else if (m_state.destination == Destination::Text && !m_state.chars.hidden)
        m_bytes.append(byte);
}

void Reader::flushBytes()
{
    if (m_bytes.isEmpty())
        return;
    const int font = m_state.chars.font >= 0 ? m_state.chars.font : m_defaultFont;
    const FontEntry *entry = fontOf(font);
    const QByteArray bytes = std::exchange(m_bytes, {});
    if (entry && entry->charset == kSymbolCharset)
        appendText(decodeSymbol(bytes));
    else
        appendText(decodeCodePage(bytes, codePageOf(font)));
}

void Reader::appendText(const QString &text)
{
    if (text.isEmpty() || m_state.destination != Destination::Text || m_state.chars.hidden)
        return;
    Paragraph &p = m_paragraphs.back();
    p.para = m_state.para;
    if (!p.runs.empty() && p.runs.back().chars == m_state.chars)
        p.runs.back().text += text;
    else
        p.runs.push_back(Run{text, m_state.chars});
}

void Reader::paragraphBreak()
{
    if (m_state.destination != Destination::Text)
        return;
    m_paragraphs.back().para = m_state.para;
    m_paragraphs.emplace_back();
    m_paragraphs.back().para = m_state.para;
}

void Reader::endFontEntry()
{
    if (m_fontNumber >= 0 || !m_fontName.isEmpty()) {
        if (m_fontNumber >= 0) {
            FontEntry entry = m_font;
            const int cp = entry.codePage > 0 ? entry.codePage : codePageOfCharset(entry.charset);
            entry.name = decodeCodePage(m_fontName, cp > 0 ? cp : m_docCodePage).trimmed();
            m_fonts[m_fontNumber] = entry;
        }
    }
    m_fontNumber = -1;
    m_font = FontEntry{};
    m_fontName.clear();
}

void Reader::endColourEntry()
{
    if (m_colourGiven)
        m_colours.emplace_back(QColor(m_red, m_green, m_blue));
    else
        m_colours.emplace_back(std::nullopt); // the automatic colour
    m_colourGiven = false;
    m_red = m_green = m_blue = 0;
}

const FontEntry *Reader::fontOf(int font) const
{
    const auto it = m_fonts.find(font);
    return it == m_fonts.end() ? nullptr : &it->second;
}

int Reader::codePageOf(int font) const
{
    if (const FontEntry *entry = fontOf(font)) {
        if (entry->codePage > 0)
            return entry->codePage;
        if (const int cp = codePageOfCharset(entry->charset); cp > 0)
            return cp;
    }
    return m_docCodePage;
}

QTextCharFormat Reader::charFormat(const CharState &chars) const
{
    QTextCharFormat format;
    if (chars.bold)
        format.setFontWeight(QFont::Bold);
    if (chars.italic)
        format.setFontItalic(true);
    if (chars.underline)
        format.setFontUnderline(true);
    if (chars.strikeOut)
        format.setFontStrikeOut(true);
    if (chars.halfPoints > 0)
        format.setFontPointSize(chars.halfPoints / 2.0);
    const int font = chars.font >= 0 ? chars.font : m_defaultFont;
    if (const FontEntry *entry = fontOf(font); entry && entry->charset != kSymbolCharset) {
        if (!entry->name.isEmpty())
            format.setFontFamilies(QStringList{entry->name});
        if (entry->hint != QFont::AnyStyle)
            format.setFontStyleHint(entry->hint);
    }
    const auto colour = [this](int index) -> std::optional<QColor> {
        if (index < 0 || static_cast<size_t>(index) >= m_colours.size())
            return std::nullopt;
        return m_colours[static_cast<size_t>(index)];
    };
    // Entry 0 is normally the automatic colour; a background of 0 is none.
    if (const auto fg = colour(chars.colour))
        format.setForeground(*fg);
    if (chars.background > 0) {
        if (const auto bg = colour(chars.background))
            format.setBackground(*bg);
    }
    if (chars.vertical > 0)
        format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (chars.vertical < 0)
        format.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    return format;
}

QTextBlockFormat Reader::blockFormat(const ParaState &para)
{
    QTextBlockFormat format;
    format.setAlignment(para.alignment);
    format.setLeftMargin(para.leftIndent * kPixelsPerTwip);
    format.setRightMargin(para.rightIndent * kPixelsPerTwip);
    format.setTextIndent(para.firstIndent * kPixelsPerTwip);
    format.setTopMargin(para.spaceBefore * kPixelsPerTwip);
    format.setBottomMargin(para.spaceAfter * kPixelsPerTwip);

    QList<QTextOption::Tab> tabs;
    for (const QTextOption::Tab &tab : para.tabs)
        tabs.append(QTextOption::Tab(tab.position * kPixelsPerTwip, tab.type, tab.delimiter));
    // With a hanging indent the left indent is a tab stop of its own, so that
    // "1.<tab>text" and bullets line up the text with the lines below.
    if (para.firstIndent < 0 && para.leftIndent > 0) {
        const qreal left = para.leftIndent * kPixelsPerTwip;
        const bool given = std::any_of(tabs.cbegin(), tabs.cend(),
                                       [left](const QTextOption::Tab &t) { return t.position == left; });
        if (!given)
            tabs.append(QTextOption::Tab(left, QTextOption::LeftTab));
    }
    std::stable_sort(tabs.begin(), tabs.end(),
                     [](const QTextOption::Tab &a, const QTextOption::Tab &b) { return a.position < b.position; });
    if (!tabs.isEmpty())
        format.setTabPositions(tabs);
    return format;
}

void Reader::write(QTextDocument &doc) const
{
    // The paragraph mark at the end of the text opens no paragraph of its own.
    size_t count = m_paragraphs.size();
    if (count > 1 && m_paragraphs.back().runs.empty())
        --count;

    const bool undo = doc.isUndoRedoEnabled();
    doc.setUndoRedoEnabled(false);
    doc.clear();
    QTextCursor cursor(&doc);
    cursor.beginEditBlock();
    for (size_t i = 0; i < count; ++i) {
        const Paragraph &p = m_paragraphs[i];
        if (i == 0)
            cursor.setBlockFormat(blockFormat(p.para));
        else
            cursor.insertBlock(blockFormat(p.para), QTextCharFormat());
        for (const Run &run : p.runs)
            cursor.insertText(run.text, charFormat(run.chars));
    }
    cursor.endEditBlock();
    doc.setUndoRedoEnabled(undo);
}

} // namespace

QString RtfError::message() const
{
    return QStringLiteral("%1 at byte %2").arg(what).arg(offset);
}

bool looksLikeRtf(QByteArrayView bytes)
{
    return bytes.startsWith(QByteArrayView("{\\rtf"));
}

bool readRtf(QByteArrayView bytes, QTextDocument &doc, RtfError *error)
{
    Reader reader(bytes);
    try {
        reader.read();
    } catch (const Failure &failure) {
        if (error)
            *error = failure.error;
        return false;
    }
    reader.write(doc);
    return true;
}

int codePageOfCharset(int charset)
{
    switch (charset) {
    case 0: return 1252;   // ANSI
    case 2: return 1252;   // Symbol (its own glyphs; see the reader)
    case 77: return 10000; // Macintosh
    case 128: return 932;  // Shift-JIS
    case 129: return 949;  // Hangul
    case 134: return 936;  // GB 2312
    case 136: return 950;  // Big5
    case 161: return 1253; // Greek
    case 162: return 1254; // Turkish
    case 163: return 1258; // Vietnamese
    case 177: return 1255; // Hebrew
    case 178: return 1256; // Arabic
    case 186: return 1257; // Baltic
    case 204: return 1251; // Cyrillic
    case 222: return 874;  // Thai
    case 238: return 1250; // Eastern European
    case 255: return 437;  // OEM
    default: return 0;     // 1 (default) and unknown sets: the document's page
    }
}

QString decodeCodePage(QByteArrayView bytes, int codePage)
{
    switch (codePage) {
    case 1251:
        return cp1251::decode(bytes);
    case 1252:
        return decode1252(bytes);
    case 65001:
        return QString::fromUtf8(bytes);
    default:
        break;
    }
    const QByteArray name = codePageName(codePage);
    QStringDecoder decoder(name.constData(), QStringDecoder::Flag::Stateless);
    if (!decoder.isValid())
        return decode1252(bytes);
    return decoder.decode(bytes);
}

} // namespace rtf
