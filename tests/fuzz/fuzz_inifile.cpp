// Fuzz target: the settings file. The input is the file "sp.ini" as a user or
// another program may have left it. It is read, written to and read again,
// in memory and on disk.
//
// Properties, besides surviving without undefined behaviour:
//  - a read never returns more than 2047 characters, nor half of a character;
//  - saving a document and reading the bytes back gives the same sections,
//    keys and values;
//  - a value written is read back unchanged (up to its first line break and
//    its first 2047 characters), before and after the bytes go through the
//    file; the program's own names are always storable, and a name is refused
//    only when it breaks the stated rules;
//  - a write changes one line, or adds one line, or adds a section line and
//    one line at the end; every other line and every other value stays;
//  - an integer is read by the stated forms: decimal in the 32-bit range,
//    hexadecimal after "$", "0x" or "0X" up to 32 bits, one optional sign;
//    a number written is read back.

#include "fuzzcheck.h"
#include "inifile.h"

#include <QDir>
#include <QHash>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace {

// At most this many sections and keys take part in the checks, so that a
// large input does not make one run slow.
constexpr int kMaxNames = 12;
constexpr int kMaxWrites = 6;

struct Entry {
    QString section;
    QString key;
    std::optional<QString> value;
    friend bool operator==(const Entry &, const Entry &) = default;
};

std::vector<Entry> snapshot(const ini::IniDocument &doc)
{
    std::vector<Entry> out;
    const QStringList sections = doc.sections();
    for (qsizetype s = 0; s < sections.size() && s < kMaxNames; ++s) {
        const QStringList keys = doc.keys(sections[s]);
        for (qsizetype k = 0; k < keys.size() && k < kMaxNames; ++k)
            out.push_back({sections[s], keys[k], doc.value(sections[s], keys[k])});
    }
    return out;
}

QString describe(const Entry &e)
{
    return QStringLiteral("[%1] %2 = %3").arg(e.section, e.key, e.value ? QLatin1Char('<') + *e.value + QLatin1Char('>') : QStringLiteral("(none)"));
}

void checkReadable(const std::vector<Entry> &entries)
{
    for (const Entry &e : entries) {
        if (!e.value)
            continue;
        FUZZ_REQUIRE(e.value->size() <= ini::MaxValueLength, QStringLiteral("value of %1 characters").arg(e.value->size()));
        if (!e.value->isEmpty())
            FUZZ_REQUIRE(!e.value->back().isHighSurrogate(), QStringLiteral("value ends in half a character"));
    }
}

void checkSameValues(const std::vector<Entry> &a, const std::vector<Entry> &b, const QString &what)
{
    FUZZ_REQUIRE(a.size() == b.size(), QStringLiteral("%1: %2 entries became %3").arg(what).arg(a.size()).arg(b.size()));
    for (std::size_t i = 0; i < a.size(); ++i)
        FUZZ_REQUIRE(a[i] == b[i], QStringLiteral("%1: %2 became %3").arg(what, describe(a[i]), describe(b[i])));
}

QList<QByteArray> linesOf(const QByteArray &bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    lines.removeLast(); // every line ends with a line end: nothing after the last
    return lines;
}

// The names the program writes, and those the file itself uses.
QStringList sectionCandidates(const ini::IniDocument &doc)
{
    QStringList out{QStringLiteral("Main"), QStringLiteral("Help")};
    const QStringList fromFile = doc.sections();
    for (qsizetype i = 0; i < fromFile.size() && i < 4; ++i)
        out.append(fromFile[i]);
    return out;
}

QStringList keyCandidates(const ini::IniDocument &doc)
{
    QStringList out{QStringLiteral("FPlay"), QStringLiteral("chordN"), QStringLiteral("NormPos(1024x768)"),
                    QStringLiteral("sbLeftRight_Down")};
    const QStringList sections = doc.sections();
    for (qsizetype s = 0; s < sections.size() && s < 4; ++s) {
        const QStringList keys = doc.keys(sections[s]);
        for (qsizetype k = 0; k < keys.size() && k < 4; ++k)
            out.append(keys[k]);
    }
    return out;
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\v' || c == u'\f';
}

// The rule of writeString: names of the program's own kind.
bool storableName(const QString &name, QChar forbidden)
{
    return !name.isEmpty() && !isBlank(name.front()) && !isBlank(name.back()) && !name.contains(u'\n')
        && !name.contains(u'\r') && !name.contains(forbidden) && !name.startsWith(u'[');
}

// What a read returns after value was written.
QString readBack(const QString &value)
{
    qsizetype cut = 0;
    while (cut < value.size() && value[cut] != u'\r' && value[cut] != u'\n')
        ++cut;
    QString v = value.left(cut);
    if (v.size() > ini::MaxValueLength) {
        qsizetype n = ini::MaxValueLength;
        if (v[n - 1].isHighSurrogate())
            --n;
        v.truncate(n);
    }
    return v;
}

// Lines after a write: one replaced, one inserted, or a section and its key
// added at the end.
void checkOneLineChanged(const QByteArray &before, const QByteArray &after, const QString &what)
{
    const QList<QByteArray> a = linesOf(before);
    const QList<QByteArray> b = linesOf(after);
    if (b.size() == a.size()) {
        int differing = 0;
        for (qsizetype i = 0; i < a.size(); ++i)
            differing += a[i] != b[i] ? 1 : 0;
        FUZZ_REQUIRE(differing <= 1, QStringLiteral("%1: %2 lines changed").arg(what).arg(differing));
        return;
    }
    if (b.size() == a.size() + 1) {
        qsizetype i = 0;
        while (i < a.size() && a[i] == b[i])
            ++i;
        for (qsizetype j = i; j < a.size(); ++j)
            FUZZ_REQUIRE(a[j] == b[j + 1], QStringLiteral("%1: line %2 changed after the new key").arg(what).arg(j + 1));
        return;
    }
    FUZZ_REQUIRE(b.size() == a.size() + 2, QStringLiteral("%1: %2 lines became %3").arg(what).arg(a.size()).arg(b.size()));
    for (qsizetype i = 0; i < a.size(); ++i)
        FUZZ_REQUIRE(a[i] == b[i], QStringLiteral("%1: line %2 changed by a new section").arg(what).arg(i + 1));
}

void checkWrite(ini::IniDocument &doc, const QString &section, const QString &key, const QString &value)
{
    const std::vector<Entry> before = snapshot(doc);
    const QByteArray bytesBefore = doc.toBytes();
    const QStringList keysBefore = doc.keys(section);
    const bool hadKey = doc.value(section, key).has_value() || keysBefore.contains(key, Qt::CaseInsensitive);
    const bool storable = storableName(section, u']') && storableName(key, u'=');
    const QString what = QStringLiteral("[%1] %2").arg(section, key);

    try {
        doc.writeString(section, key, value);
    } catch (const std::invalid_argument &) {
        FUZZ_REQUIRE(!storable, QStringLiteral("%1 refused").arg(what));
        FUZZ_REQUIRE(doc.toBytes() == bytesBefore, QStringLiteral("%1 refused but changed the file").arg(what));
        return;
    }
    FUZZ_REQUIRE(storable, QStringLiteral("%1 accepted").arg(what));

    const QString expected = readBack(value);
    const std::optional<QString> got = doc.value(section, key);
    FUZZ_REQUIRE(got == expected, QStringLiteral("%1 written as <%2>, read as <%3>").arg(what, expected, got.value_or(QStringLiteral("(none)"))));

    // The key list of the section: unchanged, or the new key at its end.
    const QStringList keysAfter = doc.keys(section);
    if (hadKey) {
        FUZZ_REQUIRE(keysAfter == keysBefore, QStringLiteral("%1 changed the keys of its section").arg(what));
    } else {
        FUZZ_REQUIRE(keysAfter == keysBefore + QStringList{key},
                     QStringLiteral("%1: keys %2 became %3").arg(what, keysBefore.join(u','), keysAfter.join(u',')));
    }

    // Every other value stays.
    for (const Entry &e : before) {
        if (e.section.compare(section, Qt::CaseInsensitive) == 0 && e.key.compare(key, Qt::CaseInsensitive) == 0)
            continue;
        const std::optional<QString> now = doc.value(e.section, e.key);
        FUZZ_REQUIRE(now == e.value, QStringLiteral("%1 changed %2 to <%3>").arg(what, describe(e), now.value_or(QStringLiteral("(none)"))));
    }
    const QByteArray bytesAfter = doc.toBytes();
    checkOneLineChanged(bytesBefore, bytesAfter, what);

    // Through the bytes of the file.
    const ini::IniDocument reread = ini::IniDocument::fromBytes(bytesAfter);
    const std::optional<QString> again = reread.value(section, key);
    FUZZ_REQUIRE(again == expected, QStringLiteral("%1 written as <%2>, read from the file as <%3>").arg(what, expected, again.value_or(QStringLiteral("(none)"))));
}

// The integer forms, written out plainly.
std::optional<int> modelInt(const QString &t)
{
    qsizetype i = 0;
    while (i < t.size() && (t[i] == u' ' || t[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
        negative = t[i++] == u'-';
    int base = 10;
    if (t.mid(i, 1) == u"$") {
        base = 16;
        i += 1;
    } else if (t.mid(i, 2) == u"0x" || t.mid(i, 2) == u"0X") {
        base = 16;
        i += 2;
    }
    const QString digits = t.mid(i);
    if (digits.isEmpty())
        return std::nullopt;
    for (QChar c : digits) {
        const bool ok = base == 10 ? (c >= u'0' && c <= u'9')
                                   : ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'));
        if (!ok)
            return std::nullopt;
    }
    // Leading zeros do not count towards the range.
    qsizetype first = 0;
    while (first + 1 < digits.size() && digits[first] == u'0')
        ++first;
    const QString significant = digits.mid(first);
    if (significant.size() > (base == 16 ? 8 : 10))
        return std::nullopt;
    bool ok = false;
    const qulonglong v = significant.toULongLong(&ok, base);
    if (!ok)
        return std::nullopt;
    if (base == 16) {
        const auto bits = static_cast<std::uint32_t>(v);
        return static_cast<int>(negative ? 0u - bits : bits);
    }
    const long long s = negative ? -static_cast<long long>(v) : static_cast<long long>(v);
    if (s < INT32_MIN || s > INT32_MAX)
        return std::nullopt;
    return static_cast<int>(s);
}

void checkIntegers(const std::vector<Entry> &entries, const std::uint8_t *data, std::size_t size)
{
    int checked = 0;
    for (const Entry &e : entries) {
        if (!e.value || ++checked > 16)
            continue;
        const std::optional<int> got = ini::parseInt(*e.value);
        const std::optional<int> expected = modelInt(*e.value);
        FUZZ_REQUIRE(got == expected, QStringLiteral("integer <%1> read as %2, expected %3")
                                          .arg(*e.value, got ? QString::number(*got) : QStringLiteral("nothing"),
                                               expected ? QString::number(*expected) : QStringLiteral("nothing")));
    }
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < size && i < 4; ++i)
        bits = bits << 8 | data[i];
    const int n = static_cast<int>(bits);
    FUZZ_REQUIRE(ini::parseInt(QString::number(n)) == n, QStringLiteral("%1 does not read back").arg(n));
}

// The file on disk: IniFile reads it, writes a value over it and reads the
// value back; the values it held before stay.
void checkOnDisk(const QByteArray &bytes, const std::vector<Entry> &before, const QString &value)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sp.ini"));
    {
        QFile f(path);
        FUZZ_REQUIRE(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size(),
                     QStringLiteral("cannot write %1").arg(path));
    }
    ini::IniFile file(path);
    file.writeString(QStringLiteral("Main"), QStringLiteral("FPlay"), value);
    FUZZ_REQUIRE(file.readString(QStringLiteral("Main"), QStringLiteral("FPlay"), QString()) == readBack(value),
                 QStringLiteral("FPlay <%1> does not read back from the file").arg(value));
    const std::optional<ini::IniDocument> saved = file.load();
    FUZZ_REQUIRE(saved.has_value(), QStringLiteral("the saved file cannot be read"));
    for (const Entry &e : before) {
        if (e.section.compare(u"Main", Qt::CaseInsensitive) == 0 && e.key.compare(u"FPlay", Qt::CaseInsensitive) == 0)
            continue;
        const std::optional<QString> now = saved->value(e.section, e.key);
        FUZZ_REQUIRE(now == e.value, QStringLiteral("saving FPlay changed %1 to <%2>").arg(describe(e), now.value_or(QStringLiteral("(none)"))));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::keepTemporaryFilesInMemory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        ini::IniDocument doc = ini::IniDocument::fromBytes(bytes);
        const std::vector<Entry> original = snapshot(doc);
        checkReadable(original);
        checkIntegers(original, data, size);

        // Saved and read back: the same entries.
        const ini::IniDocument reread = ini::IniDocument::fromBytes(doc.toBytes());
        checkSameValues(original, snapshot(reread), QStringLiteral("save and read"));

        // Values to write: the input's own lines, as a program would pass them.
        QStringList values;
        for (const QByteArray &line : bytes.split('\n')) {
            if (values.size() == kMaxWrites)
                break;
            values.append(QString::fromUtf8(line));
        }
        if (!values.isEmpty() && values.back().size() < ini::MaxValueLength)
            values.append(values.back().repeated(ini::MaxValueLength / std::max<qsizetype>(1, values.back().size()) + 2));

        const QStringList sections = sectionCandidates(doc);
        const QStringList keys = keyCandidates(doc);
        for (qsizetype i = 0; i < values.size(); ++i)
            checkWrite(doc, sections[i % sections.size()], keys[(i * 3 + 1) % keys.size()], values[i]);

        // The file on disk takes a write, three reads and a save: only one
        // input in 1024 goes through it, the rest stay in memory.
        if (qHash(bytes) % 1024 == 0)
            checkOnDisk(bytes, original, values.value(0));
    } catch (const std::exception &e) {
        FUZZ_REQUIRE(false, QStringLiteral("unexpected error: %1").arg(QString::fromLocal8Bit(e.what())));
    }
    return 0;
}
