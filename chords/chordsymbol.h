#pragma once

// Chord symbols as chord sheets write them ("Am7", "F#m7b5", "Bb/D", "Hm",
// "C7(b9,#11)") and their mapping to the chord types of a loaded library.
//
// Roots: C D E F G A B with "#", "b", "##", "bb" (also "♯", "♭"), and the German
// H. "B" is always the English B (the program's "H"); "Bb" and the German "Hb"
// are both B flat (the program's "B"). German spellings with "is"/"es" and a
// German "B" meaning B flat are not read.
//
// Qualities: m min mi - (minor), maj M ma Δ (major seventh; alone, "maj" and
// "M" are the plain major triad and "Δ" is maj7), dim o ° (diminished; "dim7"
// the diminished seventh), ø (half-diminished seventh), aug + (augmented), sus2,
// sus4, sus (= sus4), 5 (power chord).
// Extensions 6, 7, 9, 11, 13, 6/9 (also 69), add9 add2 add11 add4 add13;
// alterations b5 #5 b9 #9 #11 b13 (also with - and + for b and #); anything
// after the quality may stand in parentheses, separated by commas.
// A slash bass "/E" follows the symbol.
//
// Tones are pitch classes above the root, 0..11, kept as bit masks (bit k for
// k semitones). A required tone must sound; an optional one may (the fifth of
// most chords, the ninth under an eleventh or thirteenth).

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

using ToneMask = std::uint16_t;

constexpr ToneMask toneBit(int semitones)
{
    return static_cast<ToneMask>(1u << (((semitones % 12) + 12) % 12));
}

struct ChordShape {
    enum class Quality { Major, Minor, Diminished, HalfDiminished, Augmented, Sus2, Sus4, Power };
    enum class Seventh { None, Minor, Major, Diminished };

    Quality quality = Quality::Major;
    Seventh seventh = Seventh::None;
    bool sixth = false;
    int extension = 0;     // 0, 9, 11 or 13: the highest stacked tone
    ToneMask added = 0;    // add9, add11, add13, and bare tensions in parentheses
    ToneMask altered = 0;  // b5 #5 b9 #9 #11 b13

    // The chord's tones, the root included.
    [[nodiscard]] ToneMask required() const;
    [[nodiscard]] ToneMask optional() const;

    // Simpler shapes, nearest first: alterations and added tones dropped, then
    // the extension lowered step by step, then the seventh or sixth dropped,
    // then the quality eased to a plain triad. The shape itself is not listed.
    [[nodiscard]] std::vector<ChordShape> simpler() const;

    friend bool operator==(const ChordShape &, const ChordShape &) = default;
};

struct ChordSymbol {
    QString text;        // as written, without surrounding blanks
    char letter = 'C';   // the program's note letter: C D E F G A H B
    int accidental = 0;  // the program's step, −2..+2
    int root = 0;        // semitones above C, 0..11
    ChordShape shape;
    std::optional<int> bass; // pitch class of a slash bass, 0..11
    QString bassText;        // the bass as written, e.g. "G#"
};

struct ChordSymbolResult {
    std::optional<ChordSymbol> symbol;
    QString error; // why the text names no chord, when symbol is unset
};

// Reads one chord symbol; the whole text must be the symbol.
ChordSymbolResult parseChordSymbol(QStringView text);

// "N.C.", "NC", "N.C": no chord is played.
bool isNoChord(QStringView text);

// The name of a root in English spelling as chord sheets write it: the
// program's "H" is "B", its "B" is "Bb"; accidentals as "#", "##", "b", "bb".
// Where the program's spelling has no such name (a raised "B") the sounding
// note is named.
QString englishRootName(char letter, int accidental);

// The chord types of a library, matched by their tones. A type takes part when
// its short name is a chord symbol whose formula the program knows
// (chords/chordtypes.h); type numbers are 1-based lines of the short list.
class ChordMapper {
public:
    explicit ChordMapper(const QStringList &shortNames);

    struct Mapping {
        int type = 0;         // 1-based line of the name list
        QString typeName;     // its short name
        bool exact = true;    // false: the nearest simpler type the library has
        bool bassDropped = false;
    };

    // The type of the library for a symbol: the type whose tones are the
    // symbol's, else that of the nearest simpler shape. Unset when the library
    // holds no type even for the plainest triad of the symbol.
    [[nodiscard]] std::optional<Mapping> map(const ChordSymbol &symbol) const;

    // The library type whose tones match the shape exactly; 0 for none.
    [[nodiscard]] int exactType(const ChordShape &shape) const;

    [[nodiscard]] int typeCount() const { return static_cast<int>(m_names.size()); }
    [[nodiscard]] const QStringList &names() const { return m_names; }

private:
    struct Type {
        int number = 0;
        ToneMask required = 0;
        ToneMask all = 0;
    };
    QStringList m_names;
    std::vector<Type> m_types;
};
