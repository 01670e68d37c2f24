/*
 * Turns a PlySequence into the canonical bytes of a sequence file, and reads such a file back with
 * the program's sequence reader. Writing checks each header value and chord field before adding
 * it, so any value out of range throws AppError and no bytes come back. Reading takes the header
 * times and capo first, then decodes each remaining line into a PlyChord, in file order.
 */
#include "plywriter.h"

#include "guitar.h"
#include "sequence.h"

namespace {

void requireRange(const char *field, int value, int low, int high)
{
    // Both bounds are inclusive; the message names the field, its value and the range.
    if (value < low || value > high)
        throw AppError(QStringLiteral("%1 %2 вне пределов от %3 до %4")
                           .arg(QLatin1StringView(field))
                           .arg(value)
                           .arg(low)
                           .arg(high));
}

} // namespace

QByteArray plyChordLine(const PlyChord &chord)
{
    if (!guitar::semitonesOf(chord.letter))
        throw AppError(QStringLiteral("Нота «%1» не из C D E F G A H B").arg(QLatin1Char(chord.letter)));
    const char sign = guitar::signOf(chord.accidental);
    if (sign == '\0')
        throw AppError(QStringLiteral("Знак альтерации %1 вне пределов от -2 до 2").arg(chord.accidental));
    requireRange("Номер аккорда", chord.type, 1, 99);
    requireRange("Номер варианта", chord.variant, 1, 8);
    requireRange("Число долей", chord.beats, 0, MaxLineBeats);
    requireRange("Добавочное время", chord.extraTime, 0, MaxExtraTime);
    // The four digits of the extra time are written as given, so only multiples of 10 pass: 250 is
    // written as 0250, while 255 is refused.
    if (chord.extraTime % 10 != 0)
        throw AppError(QStringLiteral("Добавочное время %1 мс не кратно 10").arg(chord.extraTime));
    QByteArray line;
    line += chord.letter;
    line += sign;
    // The checks above keep every field within its width. Type 2 becomes 02, so A natural, type 2,
    // variant 1, 4 beats and 250 ms reads AP0214R0250, 11 characters.
    line += QByteArray::number(chord.type).rightJustified(2, '0');
    line += QByteArray::number(chord.variant);
    line += QByteArray::number(chord.beats);
    line += 'R';
    line += QByteArray::number(chord.extraTime).rightJustified(4, '0');
    return line;
}

QByteArray writePly(const PlySequence &sequence)
{
    requireRange("Интервал", sequence.interval, 0, std::numeric_limits<int>::max());
    requireRange("Задержка первого аккорда", sequence.firstDelay, 0, std::numeric_limits<int>::max());
    requireRange("Каподастр", sequence.capo, 0, 7);
    QByteArray out;
    // Each chord line takes 13 bytes with its CR LF; 32 is room for the header lines.
    out.reserve(static_cast<qsizetype>(32 + 13 * sequence.chords.size()));
    out += QByteArray::number(sequence.interval) + "\r\n";
    out += QByteArray::number(sequence.firstDelay) + "\r\n";
    out += QByteArray::number(sequence.capo) + "\r\n";
    for (const PlyChord &chord : sequence.chords)
        out += plyChordLine(chord) + "\r\n";
    return out;
}

namespace {

PlySequence readPlyFrom(SequenceReader &reader)
{
    PlyLine line;
    PlySequence seq;
    // The header is read in sequential mode and fills interval and first delay; line is the buffer
    // each later read reuses.
    readHeaderTimes(reader, line, PlayMode::Sequential, seq.interval, seq.firstDelay);
    seq.capo = readHeaderCapo(reader, line);
    while (!reader.atEnd()) {
        reader.readLine(line);
        const int number = reader.lineNumber();
        prepareChordLine(line, number);
        const DecodedChordLine d = decodeChordLine(line, number);
        if (d.error)
            throw SequenceLineError(*d.error, number);
        // Even with no decode error, a line lacking shift1 or shift2 is refused with the line's
        // number.
        if (!d.shift1 || !d.shift2)
            throw SequenceLineError(QStringLiteral("Строка %1 последовательности: нет ноты или знака альтерации")
                                        .arg(number),
                                    number);
        PlyChord c;
        c.letter = line.at(1);
        c.accidental = *d.shift2;
        c.type = guitar::recordType(*d.chordN);
        c.variant = *d.locchordN;
        c.beats = *d.beats;
        c.extraTime = *d.extraTime;
        seq.chords.push_back(c);
    }
    return seq;
}

} // namespace

PlySequence readPly(const QByteArray &bytes)
{
    SequenceReader reader;
    reader.bindBytes(bytes);
    return readPlyFrom(reader);
}

PlySequence readPlyFile(const QString &path)
{
    SequenceReader reader(path);
    return readPlyFrom(reader);
}
