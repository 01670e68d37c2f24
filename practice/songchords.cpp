/*
 * Decodes a sequence file into a Song of chord values and writes one back. readSong first reads
 * the header's times and capo. It then rewinds to keep the first three lines exactly as written,
 * and decodes every later line as a chord. writeSong joins those header lines with each chord's
 * normalised line.
 */
#include "songchords.h"

#include "guitar.h"

#include <algorithm>

namespace practice {

int programPitch(char letter, int accidental)
{
    // A letter that semitonesOf does not know counts as C. The accidental is added before the sum
    // is reduced to 0..11.
    return guitar::pitchClassOf(guitar::semitonesOf(letter).value_or(0) + accidental);
}

int SongChord::root() const
{
    return programPitch(letter, accidental);
}

double Song::weight(const SongChord &c) const
{
    // With an interval of 500 ms, 2 beats and 100 extra ms, the weight is 1100. With an interval
    // of 0 the weight is the beat count and extraMs is ignored.
    const double ms = interval > 0 ? static_cast<double>(interval) * c.beats + c.extraMs : c.beats;
    return std::max(ms, 1.0);
}

Song readSong(const QByteArray &bytes)
{
    SequenceReader reader;
    reader.bindBytes(bytes);
    PlyLine line;
    Song song;
    int firstDelay = 0;
    readHeaderTimes(reader, line, PlayMode::Sequential, song.interval, firstDelay);
    song.capo = readHeaderCapo(reader, line);
    // The header again, as text, so that it is written back as it was.
    reader.rewind();
    reader.readLine(line);
    song.intervalLine = line.text();
    reader.readLine(line);
    song.delayLine = line.text();
    reader.readLine(line);
    song.capoLine = line.text();
    while (!reader.atEnd()) {
        reader.readLine(line);
        const int number = reader.lineNumber();
        prepareChordLine(line, number);
        const DecodedChordLine d = decodeChordLine(line, number);
        if (d.error)
            throw SequenceLineError(*d.error, number);
        // A line that decodes without both root shifts has no note to read, so it is refused like
        // a line that does not decode.
        if (!d.shift1 || !d.shift2)
            throw SequenceLineError(QStringLiteral("Строка %1 последовательности не начинается с ноты").arg(number),
                                    number);
        SongChord c;
        c.line = number;
        c.letter = line.at(1);
        c.accidental = *d.shift2;
        c.type = guitar::recordType(*d.chordN);
        c.variant = *d.locchordN;
        c.beats = *d.beats;
        c.extraMs = *d.extraTime;
        c.text = line;
        song.chords.push_back(c);
    }
    // A file with header lines only is refused, and the error gives the number of the last line
    // read.
    if (song.chords.empty())
        throw SequenceLineError(QStringLiteral("В последовательности нет ни одного аккорда"), reader.lineNumber());
    return song;
}

QByteArray writeSong(const Song &song)
{
    QByteArray out = song.intervalLine + "\r\n" + song.delayLine + "\r\n" + song.capoLine + "\r\n";
    for (const SongChord &c : song.chords)
        out += c.text.text() + "\r\n";
    return out;
}

} // namespace practice
