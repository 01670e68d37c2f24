/*
 * Holds the fixed table of chord types and answers lookups into it. Each type is a symbol with its
 * tones as semitone intervals above the root, each marked required (R) or optional (O). The table
 * is built once, on the first call to chordTypes(), and lives for the rest of the program.
 * Pointers from findChordType and tone() therefore point into that table. toneBits packs a type's
 * intervals into bits 0..11, and plainDegree names intervals that no type lists.
 */
#include "chordtypes.h"

#include "guitar.h"

namespace {

// One-letter names keep each table row on a single line.
constexpr bool R = true;  // required
constexpr bool O = false; // may be left out

std::vector<ChordType> makeTable()
{
    // Extended tones are written reduced into one octave: the 9th as 2, the 11th as 5 and the 13th
    // as 9. They therefore fall on the same bits as a 2, 4 or 6 would.
    return {
        {"maj", {{0, "1", R}, {4, "3", R}, {7, "5", R}}},
        {"m", {{0, "1", R}, {3, "b3", R}, {7, "5", R}}},
        {"7", {{0, "1", R}, {4, "3", R}, {7, "5", O}, {10, "b7", R}}},
        {"maj7", {{0, "1", R}, {4, "3", R}, {7, "5", O}, {11, "7", R}}},
        {"m7", {{0, "1", R}, {3, "b3", R}, {7, "5", O}, {10, "b7", R}}},
        {"6", {{0, "1", R}, {4, "3", R}, {7, "5", O}, {9, "6", R}}},
        {"m6", {{0, "1", R}, {3, "b3", R}, {7, "5", O}, {9, "6", R}}},
        {"9", {{0, "1", R}, {4, "3", R}, {7, "5", O}, {10, "b7", R}, {2, "9", R}}},
        {"m9", {{0, "1", R}, {3, "b3", R}, {7, "5", O}, {10, "b7", R}, {2, "9", R}}},
        {"maj9", {{0, "1", R}, {4, "3", R}, {7, "5", O}, {11, "7", R}, {2, "9", R}}},
        {"add9", {{0, "1", R}, {4, "3", R}, {7, "5", O}, {2, "9", R}}},
        {"m(add9)", {{0, "1", R}, {3, "b3", R}, {7, "5", O}, {2, "9", R}}},
        {"sus2", {{0, "1", R}, {2, "2", R}, {7, "5", R}}},
        {"sus4", {{0, "1", R}, {5, "4", R}, {7, "5", R}}},
        {"7sus4", {{0, "1", R}, {5, "4", R}, {7, "5", O}, {10, "b7", R}}},
        {"9sus4", {{0, "1", R}, {5, "4", R}, {7, "5", O}, {10, "b7", R}, {2, "9", R}}},
        {"dim", {{0, "1", R}, {3, "b3", R}, {6, "b5", R}}},
        {"dim7", {{0, "1", R}, {3, "b3", R}, {6, "b5", R}, {9, "bb7", R}}},
        {"m7b5", {{0, "1", R}, {3, "b3", R}, {6, "b5", R}, {10, "b7", R}}},
        {"aug", {{0, "1", R}, {4, "3", R}, {8, "#5", R}}},
        {"7b5", {{0, "1", R}, {4, "3", R}, {6, "b5", R}, {10, "b7", R}}},
        {"7#5", {{0, "1", R}, {4, "3", R}, {8, "#5", R}, {10, "b7", R}}},
        {"7b9", {{0, "1", R}, {4, "3", R}, {7, "5", O}, {10, "b7", R}, {1, "b9", R}}},
        {"7#9", {{0, "1", R}, {4, "3", R}, {7, "5", O}, {10, "b7", R}, {3, "#9", R}}},
        {"11", {{0, "1", R}, {4, "3", O}, {7, "5", O}, {10, "b7", R}, {2, "9", O}, {5, "11", R}}},
        {"m11", {{0, "1", R}, {3, "b3", R}, {7, "5", O}, {10, "b7", R}, {2, "9", O}, {5, "11", R}}},
        {"13", {{0, "1", R}, {4, "3", R}, {7, "5", O}, {10, "b7", R}, {2, "9", O}, {9, "13", R}}},
        {"m13", {{0, "1", R}, {3, "b3", R}, {7, "5", O}, {10, "b7", R}, {2, "9", O}, {5, "11", O}, {9, "13", R}}},
        {"6/9", {{0, "1", R}, {4, "3", R}, {7, "5", O}, {9, "6", R}, {2, "9", R}}},
        {"m(maj7)", {{0, "1", R}, {3, "b3", R}, {7, "5", O}, {11, "7", R}}},
        {"5", {{0, "1", R}, {7, "5", R}}},
        {"7sus2", {{0, "1", R}, {2, "2", R}, {7, "5", O}, {10, "b7", R}}},
        {"m6/9", {{0, "1", R}, {3, "b3", R}, {7, "5", O}, {9, "6", R}, {2, "9", R}}},
        {"maj7#11", {{0, "1", R}, {4, "3", R}, {7, "5", O}, {11, "7", R}, {2, "9", O}, {6, "#11", R}}},
        {"maj7#5", {{0, "1", R}, {4, "3", R}, {8, "#5", R}, {11, "7", R}}},
        {"add11", {{0, "1", R}, {4, "3", R}, {7, "5", O}, {5, "11", R}}},
        {"13b9", {{0, "1", R}, {4, "3", R}, {7, "5", O}, {10, "b7", R}, {1, "b9", R}, {9, "13", R}}},
        {"maj13", {{0, "1", R}, {4, "3", R}, {7, "5", O}, {11, "7", R}, {2, "9", O}, {9, "13", R}}},
        {"9#11", {{0, "1", R}, {4, "3", R}, {7, "5", O}, {10, "b7", R}, {2, "9", R}, {6, "#11", R}}},
        {"9#5", {{0, "1", R}, {4, "3", R}, {8, "#5", R}, {10, "b7", R}, {2, "9", R}}},
        {"m(maj9)", {{0, "1", R}, {3, "b3", R}, {7, "5", O}, {11, "7", R}, {2, "9", R}}},
        {"13sus4", {{0, "1", R}, {5, "4", R}, {7, "5", O}, {10, "b7", R}, {2, "9", O}, {9, "13", R}}},
    };
}

} // namespace

const ChordTone *ChordType::tone(int semitones) const
{
    // Linear search: the first tone with that interval wins, and an interval the type lacks gives
    // nullptr.
    for (const ChordTone &t : tones) {
        if (t.semitones == semitones)
            return &t;
    }
    return nullptr;
}

unsigned ChordType::toneBits(bool requiredOnly) const
{
    // E.g. "7" with requiredOnly sets bits 0, 4 and 10, giving 0x411; without it, bit 7 is added,
    // giving 0x491.
    unsigned bits = 0;
    for (const ChordTone &t : tones)
        if (t.required || !requiredOnly)
            bits |= 1u << t.semitones;
    return bits;
}

const std::vector<ChordType> &chordTypes()
{
    // Function-local static, so it is initialised once, even with concurrent first callers, and
    // its address stays fixed.
    static const std::vector<ChordType> table = makeTable();
    return table;
}

const ChordType *findChordType(QStringView symbol)
{
    for (const ChordType &type : chordTypes()) {
        // Exact, case-sensitive comparison with the symbol's bytes read as Latin-1, so "Maj" or "
        // m" match nothing.
        if (symbol == QLatin1StringView(type.symbol.data(), static_cast<qsizetype>(type.symbol.size())))
            return &type;
    }
    return nullptr;
}

std::string_view plainDegree(int semitones)
{
    static constexpr std::string_view names[12] = {"1", "b2", "2", "b3", "3", "4",
                                                   "b5", "5", "#5", "6", "b7", "7"};
    // The index comes from guitar::pitchClassOf, which must yield 0..11 for the lookup to stay
    // inside the twelve names.
    return names[guitar::pitchClassOf(semitones)];
}
