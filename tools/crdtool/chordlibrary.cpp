/*
 * Converts a chord library between its in-memory form and three files: a shape file of fixed-size
 * records and two name lists. compileLibrary writes record0, then every chord's variant records in
 * order, then the tail bytes. It checks that each name survives Windows-1251 and formats the names
 * into the lists. readLibrary reverses this: it cuts the bytes after the first record into chords
 * of ChordSize, requires one name line per chord in each list, and flags variants whose reach
 * spans more than four frets. The range helpers give the lowest and highest offset over played
 * strings and ring marks.
 */
#include "chordlibrary.h"

#include "apperror.h"
#include "cp1251.h"
#include "namelist.h"

#include <algorithm>

// An empty variant marked only by baseFret = ParkedBase.
ChordVariant parkedSlot()
{
    ChordVariant v;
    v.baseFret = ParkedBase;
    return v;
}

namespace {

void appendRecord(QByteArray &out, const ChordVariant &v)
{
    // toBytes gives 16 bytes, of which the first RecordSize are written.
    const std::array<std::uint8_t, 16> bytes = v.toBytes();
    out.append(reinterpret_cast<const char *>(bytes.data()), RecordSize);
}

ChordVariant recordAt(const QByteArray &bytes, qsizetype offset)
{
    // Reads 16 bytes from offset. The caller keeps offset + 16 within bytes; readLibrary's offsets
    // stay inside its whole chords.
    std::array<std::uint8_t, 16> b{};
    for (std::size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<std::uint8_t>(bytes[offset + static_cast<qsizetype>(i)]);
    return ChordVariant::fromBytes(b);
}

QByteArray encodeName(const QString &name, const char *list, std::size_t chord)
{
    // Encoding and then decoding must give the name back. Any character Windows-1251 lacks changes
    // the round trip and throws, with the chord numbered from 1, so index 0 is "chord 1".
    const QByteArray bytes = cp1251::encode(name);
    if (cp1251::decode(bytes) != name) {
        throw AppError(QStringLiteral("chord %1: the %2 name \"%3\" has characters that Windows-1251 cannot hold")
                           .arg(chord + 1)
                           .arg(QLatin1StringView(list), name));
    }
    return bytes;
}

} // namespace

ChordFiles compileLibrary(const ChordLibrary &library)
{
    ChordFiles files;
    // Reserves the exact size of record0, the whole chords and the tail.
    files.shapes.reserve(RecordSize + ChordSize * static_cast<qsizetype>(library.chords.size())
                         + library.tail.size());
    files.shapes.append(reinterpret_cast<const char *>(library.record0.data()), RecordSize);
    QStringList longNames;
    QStringList shortNames;
    for (std::size_t k = 0; k < library.chords.size(); ++k) {
        const ChordEntry &chord = library.chords[k];
        // Every variant record of the chord is appended in order.
        for (const ChordVariant &v : chord.variants)
            appendRecord(files.shapes, v);
        // Called only for the check: the bytes are discarded, and formatNameList receives the
        // QStrings.
        encodeName(chord.longName, "long", k);
        encodeName(chord.shortName, "short", k);
        longNames.append(chord.longName);
        shortNames.append(chord.shortName);
    }
    files.shapes.append(library.tail);
    files.longNames = formatNameList(longNames);
    files.shortNames = formatNameList(shortNames);
    return files;
}

ChordLibrary readLibrary(const ChordFiles &files)
{
    // Fewer bytes than one record leave no room for record0.
    if (files.shapes.size() < RecordSize) {
        throw AppError(QStringLiteral("01.crd: %1 bytes is too short for a shape file (at least %2)")
                           .arg(files.shapes.size())
                           .arg(RecordSize));
    }
    ChordLibrary library;
    std::copy_n(files.shapes.constData(), RecordSize, reinterpret_cast<char *>(library.record0.data()));

    // Integer division: bytes short of a whole chord are not a chord, and end up in the tail
    // below.
    const qsizetype chordCount = (files.shapes.size() - RecordSize) / ChordSize;
    const QStringList longNames = parseNameList(files.longNames);
    const QStringList shortNames = parseNameList(files.shortNames);
    // Line k of each list names chord k, so a list with any other number of lines is refused.
    const auto checkCount = [chordCount](const QStringList &names, const char *file) {
        if (names.size() != chordCount) {
            throw AppError(QStringLiteral("%1 has %2 lines, but 01.crd holds %3 chords; "
                                          "line k of a name list names chord k")
                               .arg(QLatin1StringView(file))
                               .arg(names.size())
                               .arg(chordCount));
        }
    };
    checkCount(longNames, "cnamlong.crd");
    checkCount(shortNames, "cnamshrt.crd");

    library.chords.resize(static_cast<std::size_t>(chordCount));
    for (qsizetype k = 0; k < chordCount; ++k) {
        ChordEntry &chord = library.chords[static_cast<std::size_t>(k)];
        chord.longName = longNames[k];
        chord.shortName = shortNames[k];
        // Eight records per chord, spaced RecordSize apart.
        for (std::size_t s = 0; s < 8; ++s) {
            chord.variants[s] = recordAt(files.shapes, RecordSize + k * ChordSize
                                                        + static_cast<qsizetype>(s) * RecordSize);
            // A present variant is flagged as a stretch when the frets() of its reach range exceed
            // 4.
            chord.stretch[s] = chord.variants[s].present != 0 && reachRange(chord.variants[s]).frets() > 4;
        }
    }
    // Everything after the last whole chord, so compiling what was read writes the same bytes
    // back.
    library.tail = files.shapes.mid(RecordSize + chordCount * ChordSize);
    return library;
}

void OffsetRange::add(int offset)
{
    // A negative low means nothing has been added yet, so the first offset always sets it.
    if (low < 0 || offset < low)
        low = offset;
    if (offset > high)
        high = offset;
}

OffsetRange playedRange(const ChordVariant &v)
{
    OffsetRange r;
    // Only frets for which isPlayed holds count.
    for (std::uint8_t f : v.stringFret) {
        if (isPlayed(f))
            r.add(f);
    }
    return r;
}

OffsetRange reachRange(const ChordVariant &v)
{
    OffsetRange r = playedRange(v);
    // Ring marks widen the range beyond the played frets.
    for (const RingMark &ring : ringMarks(v))
        r.add(ring.offset);
    return r;
}

std::vector<RingMark> ringMarks(const ChordVariant &v)
{
    std::vector<RingMark> rings;
    // A ring is kept only when its string field passes isStringNumber, so the result has zero, one
    // or two entries.
    if (isStringNumber(v.ring1String))
        rings.push_back({v.ring1String, v.ring1Fret});
    if (isStringNumber(v.ring2String))
        rings.push_back({v.ring2String, v.ring2Fret});
    return rings;
}
