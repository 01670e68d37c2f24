#pragma once

// Chord-sequence files (".ply").
//
// A sequence file is single-byte text: three header lines, then one chord line
// per chord in playing order.
//
//   line 1   interval: milliseconds per beat    (parsed in sequential mode only)
//   line 2   first delay: milliseconds from the end of the count-in to the
//            first chord                        (parsed in sequential mode only)
//   line 3   capo position 0..7                 (parsed in both modes)
//   line 4…  chord lines, canonical form of 11 characters:
//
//            pos 1     note letter A B C D E F G H
//            pos 2     accidental  + # P b -   (up a tone … down a tone)
//            pos 3–4   chord type number, 01 = the first name of the name list
//            pos 5     variant 1..8
//            pos 6     beat count 0..9
//            pos 7     "R", a separator that is never read
//            pos 8–11  extra milliseconds; the fourth digit always reads as 0
//
// Shorter forms are brought into that shape by normaliseChordLine().
//
// Text rules of the reader: a CR, a CR LF or an LF alone ends a line (so files
// written on Linux, on Windows and on old Macs read alike, also when a file
// mixes them); CR LF is one line end, not two. Ctrl-Z (code 26)
// ends the file. One read takes at most 11 characters of a line and skips the
// rest of it, up to MaxLineBytes: a longer line is no line of a sequence file
// (a header line is a short number, a chord line 11 characters) and is
// refused with its line number. The file is read forward through a small
// buffer, so a sequence of any length plays in constant memory.

#include "apperror.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <memory>
#include <optional>

class QIODevice;

// The one line buffer every header and chord line passes through: positions 1
// to 11 and a current length 0..11. A read overwrites positions 1..length and
// leaves the positions after it as an earlier read left them; nothing in the
// program looks at those leftovers (at() reports no character there).
struct PlyLine {
    static constexpr int Capacity = 11;

    int length = 0;
    std::array<char, Capacity> chars{}; // position p is chars[p - 1]

    // The character at position pos (1-based), or '\0' when pos is outside 1..length.
    [[nodiscard]] char at(int pos) const;
    // Positions first..last of the line (clipped to the line) as bytes.
    [[nodiscard]] QByteArray mid(int first, int last) const;
    [[nodiscard]] QByteArray text() const { return mid(1, length); }

    // Places c before position pos, pos limited to 1..length+1; a character
    // pushed beyond position 11 is dropped.
    void insert(int pos, char c);

    // A line holding text (at most 11 characters of it); for tests and tools.
    static PlyLine fromText(QByteArrayView text);
};

enum class PlayMode { Sequential = 0, OneByOne = 1 };

// Reader of one sequence file. Bound to a path (or to bytes in memory), opened
// by rewind(), then read forward one line at a time.
class SequenceReader {
public:
    static constexpr char CtrlZ = 26;

    SequenceReader();
    explicit SequenceReader(const QString &path);
    ~SequenceReader();
    SequenceReader(const SequenceReader &) = delete;
    SequenceReader &operator=(const SequenceReader &) = delete;

    // Binds another file; the one read so far is closed.
    void bind(const QString &path);
    // Binds text held in memory (path() becomes empty); the file read so far is closed.
    void bindBytes(const QByteArray &bytes);
    [[nodiscard]] const QString &path() const { return m_path; }

    // Opens the bound file at its start, reopening it when it is open. Only
    // regular files are opened (no folders, devices or pipes).
    // Throws AppError "Cannot open file <path>"; the reader is then closed.
    void rewind();
    void close();
    [[nodiscard]] bool isOpen() const;

    // True when no character is left or the next one is Ctrl-Z.
    // Throws AppError when the reader is not open or the device fails.
    [[nodiscard]] bool atEnd();

    // Reads the next line into line (at most 11 characters; the rest of the
    // line and its line end are skipped). At the end of the file the line
    // comes back empty. Throws like atEnd(), and SequenceLineError for a line
    // longer than MaxLineBytes (counted as read).
    void readLine(PlyLine &line);

    // Number of lines read since the last rewind: after a readLine, the
    // number of the line just read (1 = first header line).
    [[nodiscard]] int lineNumber() const { return m_lineNumber; }

    // Size of the read buffer, the reader's whole memory for file contents.
    static constexpr int BufferSize = 4096;
    // The longest line read, in bytes without its line end.
    static constexpr int MaxLineBytes = 4096;

private:
    int peek();
    void advance() { ++m_pos; }
    void ensureOpen() const;

    QString m_path;
    std::optional<QByteArray> m_bytes; // set when bound to memory
    std::unique_ptr<QIODevice> m_device;
    std::array<char, BufferSize> m_buffer{};
    int m_pos = 0;
    int m_len = 0;
    bool m_deviceDone = false;
    long long m_offset = 0; // file offset of m_buffer[0]
    int m_lineNumber = 0;
};

// A decimal integer read the way the program has always read numbers: leading
// blanks and one sign are allowed, then at least one digit and nothing else
// (no trailing blanks); the value must fit 32 bits.
// Throws AppError "'<text>' is not a valid integer value".
int strToInt(QByteArrayView text);
std::optional<int> tryStrToInt(QByteArrayView text);

// An error in one line of a sequence file; the message is what the user is
// shown, lineNumber() says where (line 1 = the first header line).
class SequenceLineError : public AppError {
public:
    SequenceLineError(const QString &message, int lineNumber) : AppError(message), m_line(lineNumber) {}
    [[nodiscard]] int lineNumber() const { return m_line; }

private:
    int m_line;
};

// Header reading. Rewinds the reader and reads lines 1 to 3. In sequential
// mode lines 1 and 2 are parsed into interval and firstDelay; in one-by-one
// mode they are read and not parsed. Line 3 is parsed and returned as the capo
// position. Negative values are refused. Throws at the first line that cannot
// be read or parsed; the values parsed before it have already been stored.
int readHeader(SequenceReader &reader, PlyLine &line, PlayMode mode, int &interval, int &firstDelay);
// The two halves of readHeader: rewind and lines 1 and 2; then line 3.
void readHeaderTimes(SequenceReader &reader, PlyLine &line, PlayMode mode, int &interval, int &firstDelay);
int readHeaderCapo(SequenceReader &reader, PlyLine &line);

// Header skip at the end of a sequence: rewind, then three lines read and not parsed.
void skipHeader(SequenceReader &reader, PlyLine &line);

// Brings a chord line into its 11-character form, in place:
//  1. a line without an accidental at position 2 gets "P" inserted there;
//  2. a blank or "R" at position 6 gets a beat count of "1" inserted before it;
//  3. a line without "R" at position 7 gets "R" inserted there;
//  4. the last character is dropped and zeros fill the line up to 11.
// A position beyond the line's current length holds no character.
void normaliseChordLine(PlyLine &line);

// A decoded chord line. The fields are decoded in the order declared; when one
// fails, error says why and it and the fields after it stay unset.
struct DecodedChordLine {
    std::optional<int> shift1;    // unset also when position 1 is no note letter
    std::optional<int> shift2;    // unset also when position 2 is no accidental
    std::optional<int> chordN;    // 8·n − 7 for chord type n (guitar::typeRecord); below 1 for n ≤ 0 (no chord)
    std::optional<int> locchordN; // 1..8
    std::optional<int> beats;     // 0..9
    std::optional<int> extraTime; // 0..9990
    std::optional<QString> error;

    [[nodiscard]] bool ok() const { return !error.has_value(); }
};

// Decodes a normalised chord line; lineNumber is used in the messages.
// Refused besides numbers that are no integers: a variant outside 1..8 and a
// negative extra time. A chord type of 0 or below decodes, to a record number
// before the shape file's first chord: the chord is missing, as one beyond
// the file is.
DecodedChordLine decodeChordLine(const PlyLine &line, int lineNumber);

// The hold time of a chord: interval × beats + extraTime milliseconds in
// sequential mode, 0 in one-by-one mode. Throws SequenceLineError when the
// time does not fit 0 .. 2^31 − 1 ms.
int holdTime(PlayMode mode, int interval, int beats, int extraTime, int lineNumber);

// Reading a chord line: an empty line or one of blanks only is refused
// (SequenceLineError, "Строка N последовательности пуста"), any other line is
// normalised in place.
void prepareChordLine(PlyLine &line, int lineNumber);

// Note letter → semitone above C ("H" 11, "B" 10); nullopt for other
// characters. The tables are the buttons' own (guitar.h).
std::optional<int> noteShift(char letter);
// Accidental → step ("+" 2, "#" 1, "P" 0, "b" −1, "-" −2); nullopt for others.
std::optional<int> accidentalShift(char sign);

