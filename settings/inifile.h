#pragma once

// The settings file: an INI text file of sections ("[Main]") and "key=value"
// lines. Reads and writes follow the file rules below, which settings files
// written on Windows follow too, so such a file reads the same here.
//
//   IniDocument  the file's lines in memory; lookups and in-place replacement.
//                Works on bytes, needs no file.
//   IniFile      a path; every read loads the file anew (nothing is cached, so
//                a read always sees the last write) and every write replaces
//                the whole file through a temporary file and a rename
//                (common/safesave.h), so a save that is cut off or finds the
//                disk full leaves the old file or the new one, never half of
//                one.
//
// File rules:
//   - Section and key names are matched without regard to letter case; the
//     first section of a name is the one used, and within it the first key.
//   - Blanks around section names, keys and values are not part of them.
//   - A new key goes after the last entry of its section, a new section at the
//     end of the file, so keys stand in the order of their first creation; a
//     written key replaces its own line and leaves every other line as it was.
//   - Lines end in LF or CR LF. A new file is written with LF; an existing
//     file keeps the line end of its first line.
//   - Text is written as UTF-8. A file that is not valid UTF-8 is read as
//     Windows-1251, the code page of settings files written on Windows.
//   - Quotes: a read removes one pair of double or single quotes that encloses
//     the whole value. A write wraps a value in one more pair of double quotes
//     when it begins and ends with the same quote, or begins or ends with a
//     blank, so that it reads back unchanged.
//   - A read returns at most MaxValueLength characters.
//   - A value is written up to its first line break: the rest cannot be kept
//     on one line and must not turn into lines of its own.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <optional>
#include <vector>

class SafeSave;

namespace ini {

// The longest text a read returns, in characters.
inline constexpr int MaxValueLength = 2047;

// Largest file the program reads. Anything bigger is not a settings file; it
// is treated as unreadable (and is never overwritten).
inline constexpr qint64 MaxFileSize = 16 * 1024 * 1024;

// An integer in one of the forms the file accepts: optional blanks, an
// optional sign, then decimal digits, or hexadecimal digits after "$", "0x" or
// "0X". Decimal values must lie in the 32-bit signed range; hexadecimal ones
// may use all 32 bits (so "$FFFFFFFF" is −1), and a sign before them negates
// the 32-bit value. Anything else, trailing characters and empty text
// included, is unreadable.
std::optional<int> parseInt(QStringView text);
// parseInt, with def for unreadable text.
int toIntDef(QStringView text, int def);

// "True" or "False" without regard to letter case; nothing for other text.
std::optional<bool> parseBool(QStringView text);
QString boolText(bool value);

// The text without blanks (space, tab, CR, VT, FF) at its ends.
QString trimBlanks(QStringView text);

// Value as it is written to a line (quote wrapping, cut at a line break).
QString encodeValue(QStringView value);
// Value as a read returns it (one enclosing pair of quotes removed, limited
// to MaxValueLength characters).
QString decodeValue(QStringView stored);

class IniDocument {
public:
    IniDocument() = default;

    // Any bytes give a document; lines that are neither sections nor keys are
    // kept as they are.
    static IniDocument fromBytes(const QByteArray &bytes);
    [[nodiscard]] QByteArray toBytes() const;

    // The value as a read returns it, or nothing when the section or key is
    // missing or the key's line has no "=".
    [[nodiscard]] std::optional<QString> value(QStringView section, QStringView key) const;
    [[nodiscard]] QString readString(QStringView section, QStringView key, const QString &def) const;

    // Creates the section and the key when missing, else replaces the key's
    // line. section must not contain "]" or a line break, key neither "=" nor
    // a line break, and neither may be empty or begin or end with a blank
    // (std::invalid_argument otherwise: these are the program's own names).
    void writeString(const QString &section, const QString &key, const QString &value);

    // Section names in file order, and the keys of the first section of a name.
    [[nodiscard]] QStringList sections() const;
    [[nodiscard]] QStringList keys(QStringView section) const;

private:
    enum class Kind { Other, Section, Key };
    struct Line {
        QString text;     // the whole line, without its line end
        Kind kind = Kind::Other;
        QString name;     // section name, or key name
        bool hasValue = false;
        QString value;    // raw value of a key line, blanks removed
    };
    static Line parseLine(const QString &text);
    // Index of the first section line of that name, or −1.
    [[nodiscard]] qsizetype findSection(QStringView section) const;
    // Index of the line just past the section's last line (next section or end).
    [[nodiscard]] qsizetype sectionEnd(qsizetype sectionLine) const;
    [[nodiscard]] qsizetype findKey(qsizetype sectionLine, QStringView key) const;

    std::vector<Line> m_lines;
    bool m_crlf = false;
};

// A replacement of a settings file under way. The temporary file is made in
// the file's folder at construction, so a file that cannot be written fails
// there, before anything is prepared for it; commit() writes the document,
// flushes it to the disk and renames the temporary file over the old one,
// which keeps its permissions. Dropped without a commit, or when a write
// fails, it removes the temporary file and leaves the old file as it was.
// Failures throw AppError "Unable to write to <path>: <reason>".
class PendingSave {
public:
    explicit PendingSave(QString path);
    ~PendingSave();
    PendingSave(const PendingSave &) = delete;
    PendingSave &operator=(const PendingSave &) = delete;
    void commit(const IniDocument &doc);

private:
    QString m_path;
    std::unique_ptr<SafeSave> m_file;
};

// A settings file on disk.
class IniFile {
public:
    explicit IniFile(QString path);
    [[nodiscard]] const QString &path() const { return m_path; }

    // The file as it is now: an empty document when it does not exist;
    // nothing when it exists but cannot be read (a folder, no permission, a
    // device, bigger than MaxFileSize).
    [[nodiscard]] std::optional<IniDocument> load() const;
    // The document to change and save: as load(), but a file that exists and
    // cannot be read throws "Unable to write to %s", since writing over it
    // would lose what it holds.
    [[nodiscard]] IniDocument loadForWrite() const;
    // Replaces the file at once (a PendingSave committed).
    void save(const IniDocument &doc) const;

    // One call, one load: the default when the file, the section or the key is
    // missing or the file cannot be read.
    [[nodiscard]] QString readString(const QString &section, const QString &key, const QString &def) const;
    [[nodiscard]] int readInteger(const QString &section, const QString &key, int def) const;
    // One call, one load and one save.
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);

private:
    QString m_path;
};

} // namespace ini
