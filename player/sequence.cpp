/*
 * Reads sequence files line by line and decodes their numeric header and their chord lines.
 * PlyLine is a fixed-capacity line addressed by 1-based positions. SequenceReader pulls bytes from
 * a file or from an in-memory copy through its own buffer; it treats the first Ctrl-Z as the end
 * and counts lines for error messages. bind and bindBytes only choose the source, and rewind must
 * run before any read. The header is three lines read after rewind. Chord lines are padded by
 * normaliseChordLine into fixed columns, which decodeChordLine parses field by field, and holdTime
 * turns beats into milliseconds.
 */
#include "sequence.h"

#include "cp1251.h"
#include "guitar.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <limits>

// ------------------------------------------------------------------ PlyLine

char PlyLine::at(int pos) const
{
    // Positions outside 1..length yield '\0', so callers can probe columns past the end without
    // their own bounds checks.
    if (pos < 1 || pos > length)
        return '\0';
    return chars[static_cast<std::size_t>(pos - 1)];
}

QByteArray PlyLine::mid(int first, int last) const
{
    first = std::max(first, 1);
    last = std::min(last, length);
    if (first > last)
        return {};
    // Out-of-range bounds are clipped. For example, with length 5, mid(3, 9) becomes mid(3, 5) and
    // returns the three bytes from index 2.
    return QByteArray(chars.data() + first - 1, last - first + 1);
}

void PlyLine::insert(int pos, char c)
{
    // A position past the end is clamped to length+1, which appends.
    pos = std::clamp(pos, 1, length + 1);
    if (pos > Capacity)
        return; // a full line: the new character itself falls off the end
    // On a full line the length stays at Capacity and the shift below pushes the last character
    // out.
    const int newLength = std::min(length + 1, Capacity);
    for (int p = newLength; p > pos; --p)
        chars[static_cast<std::size_t>(p - 1)] = chars[static_cast<std::size_t>(p - 2)];
    chars[static_cast<std::size_t>(pos - 1)] = c;
    length = newLength;
}

PlyLine PlyLine::fromText(QByteArrayView text)
{
    PlyLine line;
    // Text longer than Capacity is cut at Capacity bytes.
    line.length = static_cast<int>(std::min<qsizetype>(text.size(), Capacity));
    for (int i = 0; i < line.length; ++i)
        line.chars[static_cast<std::size_t>(i)] = text[i];
    return line;
}

// ------------------------------------------------------------------ SequenceReader

SequenceReader::SequenceReader() = default;

SequenceReader::SequenceReader(const QString &path) : m_path(path) {}

SequenceReader::~SequenceReader() = default;

void SequenceReader::bind(const QString &path)
{
    close();
    m_path = path;
    // With no byte copy held, rewind opens the file at m_path.
    m_bytes.reset();
}

void SequenceReader::bindBytes(const QByteArray &bytes)
{
    close();
    m_path.clear();
    // Clearing the path leaves rewind reading the buffer; error texts then show an empty path.
    m_bytes = bytes;
}

void SequenceReader::close()
{
    m_device.reset();
    // Only the read state is reset; the bound source stays for the next rewind.
    m_pos = m_len = 0;
    m_deviceDone = false;
    m_offset = 0;
    m_lineNumber = 0;
}

bool SequenceReader::isOpen() const
{
    return m_device != nullptr;
}

void SequenceReader::rewind()
{
    close();
    std::unique_ptr<QIODevice> device;
    if (m_bytes) {
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData(*m_bytes);
        device = std::move(buffer);
    } else {
        // Only a regular file: a folder cannot be read, and a device or a pipe
        // might never end or never answer.
        if (!QFileInfo(m_path).isFile())
            throw cannotOpenFile(m_path);
        device = std::make_unique<QFile>(m_path);
    }
    // Unbuffered: the reader's own buffer is the only copy of the contents.
    if (!device->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw cannotOpenFile(m_path);
    m_device = std::move(device);
}

void SequenceReader::ensureOpen() const
{
    if (!m_device)
        throw AppError(QStringLiteral("File not open: %1").arg(m_path));
}

// Returns the next byte as 0..255 without consuming it, or -1 at the end. When the buffer is used
// up, the consumed length is added to m_offset, so m_offset stays the file offset of the buffer's
// first byte. m_deviceDone stops further reads once the device has returned 0.
int SequenceReader::peek()
{
    if (m_pos < m_len)
        return static_cast<unsigned char>(m_buffer[static_cast<std::size_t>(m_pos)]);
    if (m_deviceDone)
        return -1;
    m_offset += m_len;
    m_pos = m_len = 0;
    const qint64 n = m_device->read(m_buffer.data(), BufferSize);
    // The offset reported is the start of the chunk whose read failed.
    if (n < 0)
        throw AppError(QStringLiteral("Read error in file %1 at byte %2").arg(m_path).arg(m_offset));
    if (n == 0) {
        m_deviceDone = true;
        return -1;
    }
    m_len = static_cast<int>(n);
    return static_cast<unsigned char>(m_buffer[0]);
}

bool SequenceReader::atEnd()
{
    ensureOpen();
    const int c = peek();
    // A Ctrl-Z marks the end even if more bytes follow it.
    return c < 0 || c == CtrlZ;
}

void SequenceReader::readLine(PlyLine &line)
{
    ensureOpen();
    int n = 0;
    for (;;) {
        const int c = peek();
        // Storing stops at Capacity; the rest of an over-long line is scanned and dropped by the
        // second loop.
        if (n == PlyLine::Capacity || c < 0 || c == CtrlZ || c == '\r' || c == '\n')
            break;
        line.chars[static_cast<std::size_t>(n++)] = static_cast<char>(c);
        advance();
    }
    line.length = n;
    // The rest of the line and its end. Ctrl-Z is never consumed, so the file
    // stays at its end once it has been reached.
    int length = n;
    for (;;) {
        const int c = peek();
        if (c < 0 || c == CtrlZ)
            break;
        advance();
        // CR, LF and CRLF each end one line; a lone CR does not swallow the line after it.
        if (c == '\r') {
            if (peek() == '\n')
                advance();
            break;
        }
        if (c == '\n')
            break;
        if (++length > MaxLineBytes) {
            // Counted before the throw, so the error names the 1-based number of this line.
            ++m_lineNumber;
            throw SequenceLineError(QStringLiteral("Строка %1 последовательности длиннее %2 байт")
                                        .arg(m_lineNumber)
                                        .arg(MaxLineBytes),
                                    m_lineNumber);
        }
    }
    ++m_lineNumber;
}

// ------------------------------------------------------------------ numbers

std::optional<int> tryStrToInt(QByteArrayView text)
{
    // Only leading spaces are skipped; a trailing space or any other non-digit makes the text
    // invalid.
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // An empty string, only spaces, or a lone sign give no value.
    if (i == n)
        return std::nullopt;
    long long value = 0;
    for (; i < n; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        // Capping at INT_MAX+1 keeps the long long from overflowing and still admits
        // "-2147483648"; "2147483648" without a sign is then refused by the range check below.
        if (value > 1LL + std::numeric_limits<int>::max())
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        return std::nullopt;
    return static_cast<int>(value);
}

int strToInt(QByteArrayView text)
{
    if (auto v = tryStrToInt(text))
        return *v;
    throw AppError(QStringLiteral("'%1' is not a valid integer value").arg(cp1251::decode(text)));
}

// ------------------------------------------------------------------ header

namespace {

// Parse errors are rethrown with the line number; negative header values are refused.
int parseHeaderLine(const PlyLine &line, int lineNumber)
{
    int value = 0;
    try {
        value = strToInt(line.text());
    } catch (const AppError &e) {
        throw SequenceLineError(e.message(), lineNumber);
    }
    if (value < 0)
        throw SequenceLineError(
            QStringLiteral("Строка %1 последовательности: отрицательное значение %2").arg(lineNumber).arg(value),
            lineNumber);
    return value;
}

} // namespace

// Both lines are always consumed, whatever the mode, so the next read is the third header line. In
// other modes interval and firstDelay keep their old values.
void readHeaderTimes(SequenceReader &reader, PlyLine &line, PlayMode mode, int &interval, int &firstDelay)
{
    reader.rewind();
    reader.readLine(line);
    if (mode == PlayMode::Sequential)
        interval = parseHeaderLine(line, reader.lineNumber());
    reader.readLine(line);
    if (mode == PlayMode::Sequential)
        firstDelay = parseHeaderLine(line, reader.lineNumber());
}

// Reads the third header line, so it must follow readHeaderTimes.
int readHeaderCapo(SequenceReader &reader, PlyLine &line)
{
    reader.readLine(line);
    return parseHeaderLine(line, reader.lineNumber());
}

int readHeader(SequenceReader &reader, PlyLine &line, PlayMode mode, int &interval, int &firstDelay)
{
    readHeaderTimes(reader, line, mode, interval, firstDelay);
    return readHeaderCapo(reader, line);
}

void skipHeader(SequenceReader &reader, PlyLine &line)
{
    reader.rewind();
    // Reads the same three header lines without parsing them, leaving the reader at the first
    // chord line.
    for (int i = 0; i < 3; ++i)
        reader.readLine(line);
}

// ------------------------------------------------------------------ chord lines

std::optional<int> noteShift(char letter)
{
    return guitar::semitonesOf(letter);
}

std::optional<int> accidentalShift(char sign)
{
    return guitar::stepOf(sign);
}

void normaliseChordLine(PlyLine &line)
{
    // Column 2 holds the accidental; when it holds none, 'P' is inserted and the rest shifts right
    // by one.
    if (!accidentalShift(line.at(2)))
        line.insert(2, 'P');
    // A blank or 'R' in column 6 means the beat count is missing, so '1' is put in as the count.
    if (line.at(6) == ' ' || line.at(6) == 'R')
        line.insert(6, '1');
    // Column 7 must be the 'R' separator between beats and the extra time in columns 8-11.
    if (line.at(7) != 'R')
        line.insert(7, 'R');
    // The last character goes; zeros fill the line to its full length.
    const int keep = line.length - 1;
    for (int p = keep + 1; p <= PlyLine::Capacity; ++p)
        line.chars[static_cast<std::size_t>(p - 1)] = '0';
    line.length = PlyLine::Capacity;
}

void prepareChordLine(PlyLine &line, int lineNumber)
{
    // A line of only spaces, or an empty one (count 0 equals length 0), is refused.
    if (line.text().count(' ') == line.length)
        throw SequenceLineError(QStringLiteral("Строка %1 последовательности пуста").arg(lineNumber), lineNumber);
    normaliseChordLine(line);
}

DecodedChordLine decodeChordLine(const PlyLine &line, int lineNumber)
{
    DecodedChordLine d;
    d.shift1 = noteShift(line.at(1));
    d.shift2 = accidentalShift(line.at(2));

    // Parses a column range; on failure it records the error, and the caller returns d with only
    // the fields decoded so far set.
    const auto field = [&](int first, int last) -> std::optional<int> {
        const QByteArray text = line.mid(first, last);
        // Leading spaces are accepted, so a field such as " 7" parses, while an all-space field
        // fails.
        auto v = tryStrToInt(text);
        if (!v)
            d.error = QStringLiteral("'%1' is not a valid integer value").arg(cp1251::decode(text));
        return v;
    };

    const auto type = field(3, 4);
    if (!type)
        return d;
    // A type below 1 names no chord, like one beyond the shape file: the
    // record number lies outside the file and the chord is reported missing.
    d.chordN = guitar::typeRecord(*type);

    const auto variant = field(5, 5);
    if (!variant)
        return d;
    // Variants run from 1 to 8; anything outside that range is reported rather than stored.
    if (*variant < 1 || *variant > 8) {
        d.error = QStringLiteral("Строка %1 последовательности: номер варианта %2 вне пределов от 1 до 8")
                      .arg(lineNumber)
                      .arg(*variant);
        return d;
    }
    d.locchordN = *variant;

    const auto beats = field(6, 6);
    if (!beats)
        return d;
    d.beats = *beats;

    const auto extra = field(8, 11);
    if (!extra)
        return d;
    if (*extra < 0) {
        d.error = QStringLiteral("Строка %1 последовательности: отрицательное добавочное время %2")
                      .arg(lineNumber)
                      .arg(*extra);
        return d;
    }
    d.extraTime = *extra;
    return d;
}

int holdTime(PlayMode mode, int interval, int beats, int extraTime, int lineNumber)
{
    if (mode == PlayMode::OneByOne)
        return 0;
    // Computed in long long so a large product cannot overflow. For example, interval 500, 4 beats
    // and 120 extra give 2120 ms.
    const long long ms = static_cast<long long>(interval) * beats + extraTime;
    if (ms < 0 || ms > std::numeric_limits<int>::max())
        throw SequenceLineError(
            QStringLiteral("Строка %1 последовательности: время аккорда %2 мс вне допустимых пределов")
                .arg(lineNumber)
                .arg(ms),
            lineNumber);
    return static_cast<int>(ms);
}
