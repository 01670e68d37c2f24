// Fuzz target: a sequence file (".ply") as the player reads it. The input is
// the file. It is read in both play modes: the header, then every chord line
// through normalisation, decoding and the hold time, then the header skip that
// follows the end of the sequence.
//
// Properties, besides surviving without undefined behaviour:
//  - the reader hands out the lines of a plain model of the file rules (a CR,
//    a CR LF or an LF alone ends a line, Ctrl-Z ends the file, at most 11
//    characters of a line count), numbered from 1, and reaches the end after
//    the model's last line; a line longer than the reader's limit is refused
//    with its number, and reading ends there;
//  - a header line is accepted exactly when it holds a decimal number from 0
//    to 2^31 − 1 with optional leading blanks and sign; the error names the
//    line; values read before it are kept;
//  - an empty line or one of blanks only is refused, naming its line;
//  - a normalised chord line is always 11 characters long and is what the
//    insertion rules give when applied to a plain string; its last character
//    is "0";
//  - every decoded field matches a decoding of that string by the tables and
//    lies in its range; the hold time is interval × beats + extra time in
//    sequential mode and 0 in one-by-one mode, or refused when it does not
//    fit a timer.

#include "fuzzcheck.h"
#include "guitar.h"
#include "sequence.h"

#include <QByteArray>

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kUnset = -12345;
constexpr std::size_t kLineChars = 11;

QString text(const std::string &s)
{
    return fuzz::quoted(QByteArrayView(s.data(), static_cast<qsizetype>(s.size())));
}

// The lines of a sequence file, each cut to its first 11 characters, up to
// the first line longer than the reader takes; tooLong is that line's number
// (0: none).
std::vector<std::string> modelLines(const std::uint8_t *data, std::size_t size, int &tooLong)
{
    tooLong = 0;
    std::size_t end = 0;
    while (end < size && data[end] != 26)
        ++end;
    std::vector<std::string> lines;
    std::size_t i = 0;
    while (i < end) {
        std::string line;
        std::size_t length = 0;
        while (i < end && data[i] != '\r' && data[i] != '\n') {
            if (line.size() < kLineChars)
                line.push_back(static_cast<char>(data[i]));
            ++length;
            ++i;
        }
        if (length > static_cast<std::size_t>(SequenceReader::MaxLineBytes)) {
            tooLong = static_cast<int>(lines.size()) + 1;
            return lines;
        }
        if (i < end) {
            const bool cr = data[i] == '\r';
            ++i; // the CR or the LF
            if (cr && i < end && data[i] == '\n')
                ++i;
        }
        lines.push_back(line);
    }
    return lines;
}

// A decimal number: leading blanks, one optional sign, at least one digit.
std::optional<long long> modelNumber(std::string_view t)
{
    std::size_t i = 0;
    while (i < t.size() && t[i] == ' ')
        ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        negative = t[i] == '-';
        ++i;
    }
    if (i == t.size())
        return std::nullopt;
    long long v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9')
            return std::nullopt;
        v = v * 10 + (t[i] - '0'); // at most 11 digits: no overflow
    }
    return negative ? -v : v;
}

std::optional<int> modelInt(std::string_view t)
{
    const auto v = modelNumber(t);
    if (!v || *v < INT_MIN || *v > INT_MAX)
        return std::nullopt;
    return static_cast<int>(*v);
}

std::optional<int> modelHeaderValue(const std::string &line)
{
    const auto v = modelInt(line);
    if (!v || *v < 0)
        return std::nullopt;
    return v;
}

// "Insert c at position p" on a plain string: p limited to 1..length+1,
// characters beyond the eleventh dropped.
void modelInsert(std::string &s, int p, char c)
{
    p = std::max(1, std::min(p, static_cast<int>(s.size()) + 1));
    s.insert(static_cast<std::size_t>(p - 1), 1, c);
    if (s.size() > kLineChars)
        s.resize(kLineChars);
}

// The character at position p, or none beyond the line.
std::optional<char> modelAt(const std::string &s, int p)
{
    if (p < 1 || p > static_cast<int>(s.size()))
        return std::nullopt;
    return s[static_cast<std::size_t>(p - 1)];
}

std::string modelNormalise(std::string s)
{
    const auto isAccidental = [](std::optional<char> c) {
        return c && (*c == '#' || *c == '+' || *c == '-' || *c == 'P' || *c == 'b');
    };
    if (!isAccidental(modelAt(s, 2)))
        modelInsert(s, 2, 'P');
    if (modelAt(s, 6) == ' ' || modelAt(s, 6) == 'R')
        modelInsert(s, 6, '1');
    if (modelAt(s, 7) != 'R')
        modelInsert(s, 7, 'R');
    const std::size_t l = s.size();
    return s.substr(0, l - 1) + std::string(12 - l, '0');
}

std::optional<int> modelNote(char c)
{
    switch (c) {
    case 'C': return 0;
    case 'D': return 2;
    case 'E': return 4;
    case 'F': return 5;
    case 'G': return 7;
    case 'A': return 9;
    case 'B': return 10;
    case 'H': return 11;
    default: return std::nullopt;
    }
}

std::optional<int> modelAccidental(char c)
{
    switch (c) {
    case '+': return 2;
    case '#': return 1;
    case 'P': return 0;
    case 'b': return -1;
    case '-': return -2;
    default: return std::nullopt;
    }
}

QString optionalText(const std::optional<int> &v)
{
    return v ? QString::number(*v) : QStringLiteral("unset");
}

void checkField(const char *name, const std::optional<int> &got, const std::optional<int> &expected,
                const std::string &line)
{
    FUZZ_REQUIRE(got == expected, QStringLiteral("%1 of %2: %3, expected %4")
                                      .arg(QLatin1String(name), text(line), optionalText(got), optionalText(expected)));
}

// Decodes the normalised line s the way the tables say, field by field, and
// compares with the program's decoding.
void checkDecoding(const DecodedChordLine &d, const std::string &s)
{
    checkField("shift1", d.shift1, modelNote(s[0]), s);
    checkField("shift2", d.shift2, modelAccidental(s[1]), s);

    DecodedChordLine m;
    bool failed = false;
    const auto number = [&](std::size_t first, std::size_t count) -> std::optional<int> {
        const auto v = modelInt(std::string_view(s).substr(first, count));
        failed = !v;
        return v;
    };
    do {
        const auto type = number(2, 2);
        if (failed)
            break;
        m.chordN = guitar::typeRecord(*type); // a type of 0 or below names no chord and decodes
        const auto variant = number(4, 1);
        if (failed)
            break;
        if (*variant < 1 || *variant > 8) {
            failed = true;
            break;
        }
        m.locchordN = variant;
        m.beats = number(5, 1);
        if (failed)
            break;
        const auto extra = number(7, 4);
        if (failed)
            break;
        if (*extra < 0) {
            failed = true;
            break;
        }
        m.extraTime = extra;
    } while (false);

    checkField("chordN", d.chordN, m.chordN, s);
    checkField("locchordN", d.locchordN, m.locchordN, s);
    checkField("beats", d.beats, m.beats, s);
    checkField("extraTime", d.extraTime, m.extraTime, s);
    FUZZ_REQUIRE(d.error.has_value() == failed,
                 QStringLiteral("error of %1: %2").arg(text(s), d.error.value_or(QStringLiteral("none"))));
    if (d.error)
        FUZZ_REQUIRE(!d.error->isEmpty(), QStringLiteral("empty error message for %1").arg(text(s)));
    if (d.beats)
        FUZZ_REQUIRE(*d.beats >= 0 && *d.beats <= 9, QStringLiteral("beats %1").arg(*d.beats));
    if (d.extraTime)
        FUZZ_REQUIRE(*d.extraTime >= 0 && *d.extraTime <= 9990 && *d.extraTime % 10 == 0,
                     QStringLiteral("extra time %1").arg(*d.extraTime));
}

void checkHoldTime(PlayMode mode, int interval, const DecodedChordLine &d, int lineNumber)
{
    if (!d.beats || !d.extraTime)
        return;
    const long long expected = mode == PlayMode::OneByOne ? 0 : static_cast<long long>(interval) * *d.beats + *d.extraTime;
    try {
        const int ms = holdTime(mode, interval, *d.beats, *d.extraTime, lineNumber);
        FUZZ_REQUIRE(ms == expected, QStringLiteral("hold time %1, expected %2").arg(ms).arg(expected));
    } catch (const SequenceLineError &e) {
        FUZZ_REQUIRE(expected < 0 || expected > INT_MAX,
                     QStringLiteral("hold time %1 refused: %2").arg(expected).arg(e.message()));
        FUZZ_REQUIRE(e.lineNumber() == lineNumber, QStringLiteral("error names line %1").arg(e.lineNumber()));
    }
}

std::string lineText(const PlyLine &line)
{
    const QByteArray t = line.text();
    return std::string(t.constData(), static_cast<std::size_t>(t.size()));
}

void play(const QByteArray &file, const std::vector<std::string> &lines, int tooLong, PlayMode mode)
{
    const auto modelLine = [&](std::size_t k) { return k < lines.size() ? lines[k] : std::string(); };

    SequenceReader reader;
    reader.bindBytes(file);
    PlyLine line;
    int interval = kUnset;
    int firstDelay = kUnset;

    // The header: which line must fail, and the values stored before it.
    int failingLine = 0;
    int expectedInterval = kUnset;
    int expectedDelay = kUnset;
    std::optional<int> expectedCapo;
    // Line by line: a line too long to read, or one that is parsed (line 3,
    // and lines 1 and 2 in sequential mode) and holds no valid number.
    for (int k = 1; k <= 3 && failingLine == 0; ++k) {
        if (k == tooLong) {
            failingLine = k;
            break;
        }
        if (k < 3 && mode != PlayMode::Sequential)
            continue;
        const auto v = modelHeaderValue(modelLine(static_cast<std::size_t>(k - 1)));
        if (!v)
            failingLine = k;
        else if (k == 1)
            expectedInterval = *v;
        else if (k == 2)
            expectedDelay = *v;
        else
            expectedCapo = v;
    }

    int capo = kUnset;
    try {
        capo = readHeader(reader, line, mode, interval, firstDelay);
        FUZZ_REQUIRE(failingLine == 0, QStringLiteral("header accepted, line %1 should fail: %2")
                                           .arg(failingLine)
                                           .arg(text(modelLine(static_cast<std::size_t>(failingLine - 1)))));
    } catch (const SequenceLineError &e) {
        FUZZ_REQUIRE(e.lineNumber() == failingLine,
                     QStringLiteral("header fails at line %1, expected %2: %3")
                         .arg(e.lineNumber())
                         .arg(failingLine)
                         .arg(e.message()));
        FUZZ_REQUIRE(!e.message().isEmpty(), QStringLiteral("empty header error"));
    }
    FUZZ_REQUIRE(interval == expectedInterval && firstDelay == expectedDelay,
                 QStringLiteral("header values %1, %2; expected %3, %4")
                     .arg(interval)
                     .arg(firstDelay)
                     .arg(expectedInterval)
                     .arg(expectedDelay));
    if (failingLine != 0)
        return;
    FUZZ_REQUIRE(capo == *expectedCapo, QStringLiteral("capo %1, expected %2").arg(capo).arg(*expectedCapo));
    FUZZ_REQUIRE(reader.lineNumber() == 3, QStringLiteral("after the header at line %1").arg(reader.lineNumber()));

    const int playInterval = mode == PlayMode::Sequential ? interval : 500;
    std::size_t k = 3;
    while (!reader.atEnd()) {
        if (static_cast<int>(k) + 1 == tooLong) {
            try {
                reader.readLine(line);
                FUZZ_REQUIRE(false, QStringLiteral("line %1, too long, was read").arg(tooLong));
            } catch (const SequenceLineError &e) {
                FUZZ_REQUIRE(e.lineNumber() == tooLong,
                             QStringLiteral("too long line %1 named %2").arg(tooLong).arg(e.lineNumber()));
            }
            return;
        }
        FUZZ_REQUIRE(k < lines.size(), QStringLiteral("line %1 read beyond the model's %2 lines")
                                           .arg(k + 1)
                                           .arg(lines.size()));
        reader.readLine(line);
        const int number = reader.lineNumber();
        FUZZ_REQUIRE(number == static_cast<int>(k + 1), QStringLiteral("line %1 numbered %2").arg(k + 1).arg(number));
        FUZZ_REQUIRE(line.length >= 0 && line.length <= PlyLine::Capacity, QStringLiteral("length %1").arg(line.length));
        const std::string raw = lineText(line);
        FUZZ_REQUIRE(raw == lines[k], QStringLiteral("line %1 read as %2, expected %3")
                                          .arg(number)
                                          .arg(text(raw), text(lines[k])));
        ++k;

        const bool blank = raw.find_first_not_of(' ') == std::string::npos; // empty, or blanks only
        try {
            prepareChordLine(line, number);
        } catch (const SequenceLineError &e) {
            FUZZ_REQUIRE(blank, QStringLiteral("line %1 refused: %2").arg(text(raw), e.message()));
            FUZZ_REQUIRE(e.lineNumber() == number, QStringLiteral("error names line %1").arg(e.lineNumber()));
            continue;
        }
        FUZZ_REQUIRE(!blank, QStringLiteral("an empty or blank line was accepted"));
        const std::string normalised = lineText(line);
        const std::string expected = modelNormalise(raw);
        FUZZ_REQUIRE(line.length == PlyLine::Capacity && normalised == expected,
                     QStringLiteral("%1 normalised to %2 (length %3), expected %4")
                         .arg(text(raw), text(normalised))
                         .arg(line.length)
                         .arg(text(expected)));
        FUZZ_REQUIRE(normalised.back() == '0', QStringLiteral("%1 keeps its last digit").arg(text(normalised)));

        const DecodedChordLine d = decodeChordLine(line, number);
        checkDecoding(d, normalised);
        checkHoldTime(mode, playInterval, d, number);
    }
    FUZZ_REQUIRE(k == lines.size(), QStringLiteral("end after %1 lines, the model has %2").arg(k).arg(lines.size()));

    // The end of the sequence: back to the start, the header skipped.
    skipHeader(reader, line);
    FUZZ_REQUIRE(reader.lineNumber() == 3 && lineText(line) == lines[2],
                 QStringLiteral("header skip ends at line %1 with %2").arg(reader.lineNumber()).arg(text(lineText(line))));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray file(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    int tooLong = 0;
    const std::vector<std::string> lines = modelLines(data, size, tooLong);
    FUZZ_REQUIRE(lines.size() <= size, QStringLiteral("%1 lines from %2 bytes").arg(lines.size()).arg(size));
    try {
        play(file, lines, tooLong, PlayMode::Sequential);
        play(file, lines, tooLong, PlayMode::OneByOne);
    } catch (const std::exception &e) {
        FUZZ_REQUIRE(false, QStringLiteral("unexpected error: %1").arg(QString::fromLocal8Bit(e.what())));
    }
    return 0;
}
