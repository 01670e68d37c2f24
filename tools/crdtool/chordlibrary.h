#pragma once

#include "chordvariant.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

// The chord library: every chord type with its eight variant slots and its long
// and short names, as the three data files hold it ("01.crd", "cnamlong.crd",
// "cnamshrt.crd"), plus the bytes of those files that belong to no chord, so
// that any set of files can be read and written back unchanged.

struct ChordEntry {
    QString shortName; // line of the short list; the chord symbol names the chord type
    QString longName;  // line of the long list
    std::array<ChordVariant, 8> variants{};
    // Shapes that the source marks as a stretch of five frets.
    std::array<bool, 8> stretch{};

    // Where the chord and its slots stand in the text form, 1-based; 0 when
    // the entry was read from the data files or the slot was not written.
    int line = 0;
    std::array<int, 8> slotLines{};
};

struct ChordLibrary {
    std::array<std::uint8_t, 16> record0{}; // comes before the first chord, never read
    std::vector<ChordEntry> chords;
    QByteArray tail; // bytes after the last whole chord: an incomplete chord
};

// An empty slot as the tool writes it. The program sorts slots 1..6 by their
// transposed base fret without looking at the present byte, so an empty slot
// with base fret 0 could land in front of the chord's variants and break the
// stepping. Base fret 100 stays at 86..101 after any transposition, behind
// every variant (0..12).
inline constexpr std::uint8_t ParkedBase = 100;
ChordVariant parkedSlot();

// The three data files.
struct ChordFiles {
    QByteArray shapes;     // 01.crd
    QByteArray longNames;  // cnamlong.crd
    QByteArray shortNames; // cnamshrt.crd
};

inline constexpr int RecordSize = 16;
inline constexpr int ChordSize = guitar::SlotCount * RecordSize;

// The files of a library. Throws AppError when a name has no Windows-1251 form.
ChordFiles compileLibrary(const ChordLibrary &library);

// The library that the three files hold. Throws AppError when the shape file is
// shorter than its first record or the name lists do not have one line per
// chord.
ChordLibrary readLibrary(const ChordFiles &files);

// A range of fret offsets; both -1 when empty.
struct OffsetRange {
    int low = -1;
    int high = -1;
    [[nodiscard]] int frets() const { return low < 0 ? 0 : high - low + 1; }
    void add(int offset);
};

// The offsets of the played strings.
OffsetRange playedRange(const ChordVariant &v);

// The offsets that the fretting hand must reach: the played strings and the
// ring marks. More than 4 frets is a stretch.
OffsetRange reachRange(const ChordVariant &v);

// The ring marks of a variant whose string is 1..6.
struct RingMark {
    int string = 0;
    int offset = 0;
};
std::vector<RingMark> ringMarks(const ChordVariant &v);
inline bool isStringNumber(int s) { return s >= 1 && s <= 6; }

// A string with a fret offset 0..15 is played; 255 is muted; 16..254 draw nothing.
inline bool isPlayed(std::uint8_t offset) { return offset <= 15; }
