/*
 * Reads and writes an INI-style settings file as a list of lines. IniDocument decodes bytes
 * (UTF-8, else cp1251) into lines marked as section header, key or neither, and keeps each line's
 * text so lines it does not edit are written back unchanged, with one line-ending style for all.
 * Section and key lookups ignore letter case and use the first match only. IniFile loads the whole
 * file on every read and write: a read falls back to its default when the file cannot be read, and
 * a write refuses to replace a file that exists but cannot be read. Each write is committed
 * through PendingSave and its SafeSave, and a failure becomes an AppError "Unable to write to …".
 */
#include "inifile.h"

#include "apperror.h"
#include "cp1251.h"
#include "safesave.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <stdexcept>

namespace ini {
namespace {

bool isBlank(QChar c)
{
    // Newline is left out because it separates lines and never reaches a line's text.
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\v' || c == u'\f';
}

bool isQuote(QChar c)
{
    return c == u'"' || c == u'\'';
}

// Gives -1 for a non-digit or a digit the base does not allow: 'a' is 10, which is not below 10,
// so in base 10 it gives -1.
int digitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    int d = -1;
    if (u >= u'0' && u <= u'9')
        d = u - u'0';
    else if (u >= u'a' && u <= u'f')
        d = u - u'a' + 10;
    else if (u >= u'A' && u <= u'F')
        d = u - u'A' + 10;
    return d < base ? d : -1;
}

AppError unableToWrite(const QString &path)
{
    return AppError(QStringLiteral("Unable to write to %1").arg(path));
}

AppError unableToWrite(const SaveError &e)
{
    return AppError(QStringLiteral("Unable to write to %1: %2").arg(e.path, e.reason));
}

} // namespace

// The whole text must be the number: leading spaces and tabs, an optional sign, an optional "$" or
// "0x"/"0X" for hexadecimal, then only digits up to the end. Trailing blanks make it fail.
std::optional<int> parseInt(QStringView text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i < n && text[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    // A sign or prefix with no digits after it, such as "-" or "0x", is no number.
    if (i == n)
        return std::nullopt;
    // Hexadecimal may fill all 32 bits; decimal goes up to 2^31 (for the
    // negative end), checked against the sign below.
    const quint64 limit = base == 16 ? 0xFFFFFFFFull : 0x80000000ull;
    // The check after each digit keeps v at most limit*16+15, so the 64-bit accumulator cannot
    // overflow.
    quint64 v = 0;
    for (; i < n; ++i) {
        const int d = digitValue(text[i], base);
        if (d < 0)
            return std::nullopt;
        v = v * static_cast<quint64>(base) + static_cast<quint64>(d);
        if (v > limit)
            return std::nullopt;
    }
    if (base == 16) {
        // Hex keeps the 32-bit pattern: "$FFFFFFFF" gives -1, and "-$1" also gives -1 because 0 -
        // 1 wraps to 0xFFFFFFFF.
        quint32 bits = static_cast<quint32>(v);
        if (negative)
            bits = 0u - bits;
        return static_cast<int>(bits); // two's complement wrap
    }
    // Decimal 2^31 is only allowed when negative: "-2147483648" gives INT_MIN, and "2147483648"
    // fails.
    if (!negative && v > 0x7FFFFFFFull)
        return std::nullopt;
    const qint64 signedValue = negative ? -static_cast<qint64>(v) : static_cast<qint64>(v);
    return static_cast<int>(signedValue);
}

int toIntDef(QStringView text, int def)
{
    return parseInt(text).value_or(def);
}

std::optional<bool> parseBool(QStringView text)
{
    if (text.compare(u"True", Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(u"False", Qt::CaseInsensitive) == 0)
        return false;
    return std::nullopt;
}

QString boolText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

QString trimBlanks(QStringView text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && isBlank(text[b]))
        ++b;
    while (e > b && isBlank(text[e - 1]))
        --e;
    return text.mid(b, e - b).toString();
}

// A value is one line, so everything from the first CR or LF is dropped. parseLine trims blanks
// and decodeValue strips one pair of matching quotes. A value that already looks quoted, or that
// starts or ends with a blank, is therefore wrapped in double quotes: " a" is stored as "\" a\""
// and reads back as " a", and "'x'" is stored as "\"'x'\"" and reads back as "'x'".
QString encodeValue(QStringView value)
{
    qsizetype cut = 0;
    while (cut < value.size() && value[cut] != u'\r' && value[cut] != u'\n')
        ++cut;
    const QStringView v = value.first(cut);
    if (v.isEmpty())
        return QString();
    const bool enclosedInQuotes = v.size() >= 2 && isQuote(v.front()) && v.back() == v.front();
    const bool blankAtEnd = isBlank(v.front()) || isBlank(v.back());
    if (enclosedInQuotes || blankAtEnd)
        return QLatin1Char('"') + v.toString() + QLatin1Char('"');
    return v.toString();
}

// Strips one pair of matching quotes, then cuts the value to MaxValueLength UTF-16 units.
QString decodeValue(QStringView stored)
{
    QStringView v = stored;
    if (v.size() >= 2 && isQuote(v.front()) && v.back() == v.front())
        v = v.sliced(1, v.size() - 2);
    if (v.size() > MaxValueLength) {
        qsizetype n = MaxValueLength;
        // A high surrogate in the last kept place would lose its low half to the cut, so the cut
        // moves one unit earlier.
        if (v[n - 1].isHighSurrogate())
            --n; // do not keep half of a character
        v = v.first(n);
    }
    return v.toString();
}

// ---------------------------------------------------------------- IniDocument

IniDocument::Line IniDocument::parseLine(const QString &text)
{
    // The raw text is what toBytes writes back. The name and value fields only serve lookups.
    Line line;
    line.text = text;
    const QString t = trimBlanks(text);
    // The name lies between '[' and the first ']' and is trimmed. Whatever follows the ']' is
    // ignored, and "[]" gives an empty name.
    if (t.startsWith(u'[')) {
        const qsizetype close = t.indexOf(u']');
        if (close > 0) {
            line.kind = Kind::Section;
            line.name = trimBlanks(QStringView(t).sliced(1, close - 1));
            return line;
        }
        // "[" without "]" is no section header: it is read as a key line.
    }
    // An empty or blank-only line is neither a section nor a key and is kept only as text.
    if (t.isEmpty())
        return line;
    line.kind = Kind::Key;
    const qsizetype eq = t.indexOf(u'=');
    // Lines such as ";note" get no special handling and become keys. Without '=' the key has no
    // value, so value() treats it as missing.
    if (eq < 0) {
        line.name = t;
        return line;
    }
    line.name = trimBlanks(QStringView(t).first(eq));
    line.hasValue = true;
    // Only the first '=' splits the line, so "a=b=c" gives key "a" and value "b=c".
    line.value = trimBlanks(QStringView(t).sliced(eq + 1));
    return line;
}

IniDocument IniDocument::fromBytes(const QByteArray &bytes)
{
    // Any invalid UTF-8 sequence makes the whole file decode as cp1251.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (utf8.hasError())
        text = cp1251::decode(bytes);
    // Byte order marks are not text. The decoder drops one; a file that
    // begins with several would otherwise keep the others in its first line,
    // and a save (which writes none) would change what that line says.
    qsizetype marks = 0;
    while (marks < text.size() && text.at(marks) == QChar(0xFEFF))
        ++marks;
    text.remove(0, marks);

    IniDocument doc;
    const qsizetype firstLf = text.indexOf(u'\n');
    // The line-ending style comes from the first line alone, and toBytes uses it for every line.
    doc.m_crlf = firstLf > 0 && text.at(firstLf - 1) == u'\r';

    // A final "\n" adds no empty line, so "a\n" gives one line and is written back as "a\n". A
    // file without a final newline gains one on save, and an empty file gives no lines.
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        const qsizetype next = end < 0 ? text.size() : end + 1;
        if (end < 0)
            end = text.size();
        qsizetype stop = end;
        // A CR is stripped only when it comes right before an LF.
        if (stop > start && text.at(stop - 1) == u'\r')
            --stop;
        doc.m_lines.push_back(parseLine(text.mid(start, stop - start)));
        start = next;
    }
    return doc;
}

QByteArray IniDocument::toBytes() const
{
    const QString eol = m_crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QString text;
    for (const Line &line : m_lines) {
        text += line.text;
        text += eol;
    }
    // The output is always UTF-8 without a byte order mark, even for a file that was read as
    // cp1251.
    return text.toUtf8();
}

// Only the first header with the name counts. Keys under a later duplicate header are never found
// or written, though sections() lists both headers.
qsizetype IniDocument::findSection(QStringView section) const
{
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const Line &line = m_lines[i];
        if (line.kind == Kind::Section && line.name.compare(section, Qt::CaseInsensitive) == 0)
            return static_cast<qsizetype>(i);
    }
    return -1;
}

// Returns the index of the next section header, or the line count when there is none.
qsizetype IniDocument::sectionEnd(qsizetype sectionLine) const
{
    auto i = static_cast<std::size_t>(sectionLine) + 1;
    while (i < m_lines.size() && m_lines[i].kind != Kind::Section)
        ++i;
    return static_cast<qsizetype>(i);
}

qsizetype IniDocument::findKey(qsizetype sectionLine, QStringView key) const
{
    const qsizetype end = sectionEnd(sectionLine);
    for (qsizetype i = sectionLine + 1; i < end; ++i) {
        const Line &line = m_lines[static_cast<std::size_t>(i)];
        if (line.kind == Kind::Key && line.name.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

std::optional<QString> IniDocument::value(QStringView section, QStringView key) const
{
    // An empty section or key name never matches.
    if (section.isEmpty() || key.isEmpty())
        return std::nullopt;
    const qsizetype s = findSection(section);
    if (s < 0)
        return std::nullopt;
    const qsizetype k = findKey(s, key);
    if (k < 0)
        return std::nullopt;
    const Line &line = m_lines[static_cast<std::size_t>(k)];
    if (!line.hasValue)
        return std::nullopt;
    return decodeValue(line.value);
}

QString IniDocument::readString(QStringView section, QStringView key, const QString &def) const
{
    return value(section, key).value_or(def);
}

// Rejects names that would not read back as written: edge blanks are trimmed away, CR/LF split
// lines, ']' ends a header, '=' splits a key, and a leading '[' can turn a key line into a header.
// These throw std::invalid_argument, not AppError.
void IniDocument::writeString(const QString &section, const QString &key, const QString &value)
{
    auto badName = [](const QString &name) {
        return name.isEmpty() || isBlank(name.front()) || isBlank(name.back())
            || name.contains(u'\n') || name.contains(u'\r');
    };
    if (badName(section) || section.contains(u']') || section.startsWith(u'['))
        throw std::invalid_argument("settings section name not storable");
    if (badName(key) || key.contains(u'=') || key.startsWith(u'['))
        throw std::invalid_argument("settings key not storable");

    Line entry;
    entry.kind = Kind::Key;
    entry.name = key;
    entry.hasValue = true;
    const QString encoded = encodeValue(value);
    entry.value = encoded;

    const qsizetype s = findSection(section);
    // A missing section is appended at the end of the document together with its key, with no
    // blank line before it.
    if (s < 0) {
        Line header;
        header.kind = Kind::Section;
        header.name = section;
        header.text = QLatin1Char('[') + section + QLatin1Char(']');
        m_lines.push_back(header);
        entry.text = key + QLatin1Char('=') + encoded;
        m_lines.push_back(entry);
        return;
    }
    const qsizetype k = findKey(s, key);
    // The line is rebuilt as "name=value", so any spacing around '=' is lost, while the key keeps
    // the spelling it had in the file.
    if (k >= 0) {
        Line &line = m_lines[static_cast<std::size_t>(k)];
        entry.name = line.name; // the key keeps its spelling
        entry.text = line.name + QLatin1Char('=') + encoded;
        line = entry;
        return;
    }
    // After the section's last entry; blank and other lines that follow it
    // stay after the new key.
    qsizetype at = s + 1;
    const qsizetype end = sectionEnd(s);
    for (qsizetype i = s + 1; i < end; ++i) {
        if (m_lines[static_cast<std::size_t>(i)].kind == Kind::Key)
            at = i + 1;
    }
    entry.text = key + QLatin1Char('=') + encoded;
    m_lines.insert(m_lines.begin() + at, entry);
}

QStringList IniDocument::sections() const
{
    QStringList out;
    for (const Line &line : m_lines) {
        if (line.kind == Kind::Section)
            out.append(line.name);
    }
    return out;
}

QStringList IniDocument::keys(QStringView section) const
{
    QStringList out;
    const qsizetype s = findSection(section);
    if (s < 0)
        return out;
    const qsizetype end = sectionEnd(s);
    for (qsizetype i = s + 1; i < end; ++i) {
        const Line &line = m_lines[static_cast<std::size_t>(i)];
        if (line.kind == Kind::Key)
            out.append(line.name);
    }
    return out;
}

// ---------------------------------------------------------------- IniFile

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

// An empty path or a missing file gives an empty document, so reads return defaults and a write
// creates the file. A path that is not a regular file, cannot be opened, is too large or fails
// while reading gives nullopt.
std::optional<IniDocument> IniFile::load() const
{
    const QFileInfo info(m_path);
    if (m_path.isEmpty() || !info.exists())
        return IniDocument();
    if (!info.isFile())
        return std::nullopt;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Room for the file's present size and one byte more: reading takes as
    // much memory as it asks for, and the limit is far above any settings
    // file. A file that is longer than it said (it grew meanwhile) is read on
    // up to the limit.
    const qint64 size = file.size();
    if (size > MaxFileSize)
        return std::nullopt;
    // Getting more than size bytes means the file grew. Reading goes on to MaxFileSize+1 so that a
    // result over the limit shows up in the check below.
    QByteArray bytes = file.read(size + 1);
    if (bytes.size() > size && file.error() == QFileDevice::NoError)
        bytes += file.read(MaxFileSize + 1 - bytes.size());
    if (file.error() != QFileDevice::NoError || bytes.size() > MaxFileSize)
        return std::nullopt;
    return IniDocument::fromBytes(bytes);
}

IniDocument IniFile::loadForWrite() const
{
    // Fails instead of replacing a file whose contents could not be read. The reason reports a
    // directory, a non-regular file, or an unreadable one.
    std::optional<IniDocument> doc = load();
    if (!doc) { // writing over it would lose what it holds
        const QFileInfo info(m_path);
        const QString reason = info.isDir()     ? saveErrorReason(EISDIR)
                             : !info.isFile()   ? QStringLiteral("это не обычный файл")
                                                : QStringLiteral("файл есть, но прочесть его нельзя");
        throw unableToWrite(SaveError{m_path, reason, 0});
    }
    return std::move(*doc);
}

void IniFile::save(const IniDocument &doc) const
{
    // Every call opens and commits its own PendingSave.
    PendingSave(m_path).commit(doc);
}

// ---------------------------------------------------------------- PendingSave

PendingSave::PendingSave(QString path) : m_path(std::move(path)), m_file(std::make_unique<SafeSave>(m_path))
{
    // The SafeSave is opened here and a failure throws, so a constructed PendingSave holds an open
    // SafeSave until its commit.
    if (const std::optional<SaveError> e = m_file->open())
        throw unableToWrite(*e);
}

PendingSave::~PendingSave() = default; // an uncommitted save removes its temporary file

void PendingSave::commit(const IniDocument &doc)
{
    // A second commit finds m_file empty and throws "Unable to write to" with the path only.
    if (!m_file)
        throw unableToWrite(m_path);
    // Taking the SafeSave out first makes a failed commit the only one as well. The SafeSave is
    // destroyed when commit returns or throws.
    const std::unique_ptr<SafeSave> file = std::move(m_file); // one commit
    if (const std::optional<SaveError> e = file->commit(doc.toBytes()))
        throw unableToWrite(*e);
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    // Each call reads the whole file again. A file that cannot be read gives def.
    const std::optional<IniDocument> doc = load();
    if (!doc)
        return def;
    return doc->readString(section, key, def);
}

int IniFile::readInteger(const QString &section, const QString &key, int def) const
{
    const std::optional<IniDocument> doc = load();
    if (!doc)
        return def;
    const std::optional<QString> text = doc->value(section, key);
    // A present value that is not an integer also gives def.
    return text ? toIntDef(*text, def) : def;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    // Load, edit, replace. Bad names throw before anything is written, and load or commit failures
    // throw AppError, so each call either replaces the whole file or leaves it as it was.
    IniDocument doc = loadForWrite();
    doc.writeString(section, key, value);
    save(doc);
}

void IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

} // namespace ini
