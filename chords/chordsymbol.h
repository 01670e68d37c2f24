#pragma once

// Chord symbols as chord sheets write them ("Am7", "F#m7b5", "Bb/D", "Hm",
// "C7(b9,#11)", "CMA7", "Fis", "C2/E") and their mapping to the chord types
// of a loaded library.
//
// Roots: C D E F G A B H with "#", "b", "##", "bb" (also "♯", "♭"), and the
// German names Cis Dis Eis Fis Gis Ais His, Ces Des Es Fes Ges As Hes (and
// their doubles Cisis, Eses …). A symbol is read in one of two namings:
//   English: "B" is B natural (the program's "H"), "Bb" B flat (the
//            program's "B"); "H" is read as B natural too;
//   German:  "H" is B natural, "B" is B flat; a flat written after B ("Bb")
//            says the same once more, a sharp ("B#") gives the program's H.
// Only a "B" without a flat differs between the two. Of "bb" after a root the
// reading with one flat is taken when it names a chord: the second "b" then
// lowers the degree after it ("Abb97" is A flat 7 flat 9) or, before a 6 or
// a 7, repeats the flat ("Gbb69sus" is G flat 6/9 sus). Else "bb" is a
// double flat ("Bbb").
//
// Qualities: m min minor mi - (minor); maj major M, and ma before a number or
// alone (major seventh before a number; alone, "maj", "ma" and "M" are the
// plain major triad); Δ and ^ (major seventh, also alone); dim diminished o °
// (diminished: "dim7", "°7" and a "7" followed by "°" are the diminished
// seventh); ø h (half-diminished seventh); aug augmented + (augmented); sus
// with 2 or 4 (alone: sus4), "sus2sus4" both, "sus7" "sus9" "sus13" the
// seventh, ninth, thirteenth over a sus4; 5 (power chord). Words of two
// letters and more are read in any case ("MA7", "Sus4", "DIMINISHED"); the
// single letters are not ("M" major, "m" minor). An "M" right after the 7
// makes that seventh major ("C7M", "Am7M"). "dim", "aug", "min", "maj" and
// "ma" may end in a dot.
// Numbers: 6, 7, 9, 11, 13, 6/9 (also 69 and 9/6); a bare 2 adds the ninth
// ("C2" is Cadd9), a bare 4 or "+4" is sus4 ("C4", "C(+4)"), in parentheses a
// bare 4 is the eleventh; add9 add2 add11 add4 add13, "add" also before a
// blank ("C(add 9)"), add3 after a sus (the third put back); omit3 no3 omit5
// no5, in parentheses also as a list ("(omit3,5)"); alterations b5 #5 b9 #9
// #11 b13 (also with - and + for b and #) and the added b6; "+9" before any
// seventh is the augmented ninth chord ("F#+9" = F#9#5). Anything after the
// quality may stand in parentheses, separated by commas or not ("7(b9#11)").
// A slash bass "/E" follows the symbol; a number after a slash is no bass and
// names no chord, except in 6/9 and 9/6. A symbol that says a thing twice
// ("Amm", "A77", "C7M7", "CmajM7", "Cadd9add9", "Csussus4", "Caug#5"), puts
// two qualities side by side ("Cmajmin") or has an empty part ("A(,,)")
// names no chord.
//
// Tones are pitch classes above the root, 0..11, kept as bit masks (bit k for
// k semitones). A required tone must sound; an optional one may (the fifth of
// most chords, the ninth under an eleventh or thirteenth).

#include "guitar.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

using ToneMask = std::uint16_t;

constexpr ToneMask toneBit(int semitones)
{
    return static_cast<ToneMask>(1u << guitar::pitchClassOf(semitones));
}

enum class NoteNaming { English, German };

struct ChordShape {
    enum class Quality { Major, Minor, Diminished, HalfDiminished, Augmented, Sus2, Sus4, Power };
    enum class Seventh { None, Minor, Major, Diminished };

    Quality quality = Quality::Major;
    Seventh seventh = Seventh::None;
    bool sixth = false;
    int extension = 0;     // 0, 9, 11 or 13: the highest stacked tone
    ToneMask added = 0;    // add9, add11, add13, and bare tensions in parentheses
    ToneMask altered = 0;  // b5 #5 b9 #9 #11 b13
    bool fifthAltered = false; // a b5 or #5 among them: the plain fifth is not played
    bool ninthAltered = false; // a b9 or #9 among them: the plain ninth is not played
    bool noThird = false;  // omit3, no3: the fifth stays
    bool noFifth = false;  // omit5, no5
    // Two written degrees fall on one pitch class: "m(#9)" (the sharp ninth is
    // the minor third), "7(b5#11)". A type may hold the tones, but not what
    // was written, so no type matches such a chord exactly.
    bool tonesMerged = false;

    // The chord's tones, the root included.
    [[nodiscard]] ToneMask required() const;
    [[nodiscard]] ToneMask optional() const;
    // The tone that gives the chord its kind, one bit: the third, or the
    // suspended second or fourth; 0 when the chord has none that must sound
    // (a power chord, "no3", an eleventh chord over a major triad).
    [[nodiscard]] ToneMask third() const;
    // The tones a chord is built on: root, third, fifth, seventh or sixth,
    // as far as the chord has them.
    [[nodiscard]] ToneMask core() const;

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

    // How the symbol is spelled, for guessing the naming of a sheet.
    bool germanSpelling = false; // an "H" or a German name ("Fis", "Es") as root or bass
    bool rootPlainB = false;     // root "B" without a flat: B flat in German naming
    bool bassPlainB = false;     // the same for the bass
};

struct ChordSymbolResult {
    std::optional<ChordSymbol> symbol;
    QString error; // why the text names no chord, when symbol is unset
};

// Reads one chord symbol; the whole text must be the symbol.
ChordSymbolResult parseChordSymbol(QStringView text, NoteNaming naming = NoteNaming::English);

// The same symbol read in another naming (only a plain "B" changes).
ChordSymbol inNaming(const ChordSymbol &symbol, NoteNaming naming);

// The text with the Cyrillic letters that look like chord letters put in
// Latin: С А Е Н В, and the м of "Ам". Other text is left as it is.
QString latinLookalikes(QStringView text);
// True when the text holds one of those Cyrillic letters.
bool hasCyrillicLookalikes(QStringView text);

// "N.C.", "NC", "N.C": no chord is played.
bool isNoChord(QStringView text);

// The name of a root in English spelling as chord sheets write it: the
// program's "H" is "B", its "B" is "Bb"; accidentals as "#", "##", "b", and
// "♭♭" for a double flat, which "bb" would not say before every chord type
// ("Abb7" is A flat 7). Where the program's spelling has no such name (a
// raised "B") the sounding note is named.
QString englishRootName(char letter, int accidental);

// The program's note for a pitch class, 0..11: a natural where there is one
// (the program's "B" is a natural: B flat), else a sharp, or a flat when
// preferFlat.
void programNote(int pitch, bool preferFlat, char &letter, int &accidental);

// The chord types of a library, matched by their tones. A type takes part when
// its short name is a chord symbol whose formula the program knows
// (chords/chordtypes.h); type numbers are 1-based lines of the short list.
//
// A type fits a symbol exactly when every tone the symbol requires is one the
// type requires, and every tone the type requires is a tone of the symbol.
// Else the nearest simpler type is taken: one that requires no tone the symbol
// lacks and keeps its root and third (or suspended tone), with the fewest of
// the symbol's required tones dropped; on a tie, fewer dropped from the root,
// third, fifth and seventh, then fewer optional tones dropped, fewer tones of
// the type outside the symbol, more tones shared. Where no such type exists, a
// chord without a third (a sus chord, "omit3", a power chord) takes the
// nearest type without a third: the one that keeps its suspended tone (a
// "Csus4(no5)" is a sus4), else the power chord where the library has it.
// Only where that fails too (a "C(no5)", a library of thirds alone) the
// plainest triad the library has for the symbol is taken.
//
// A symbol that writes two degrees on one pitch class ("Bbm(+9)") is never
// an exact match, though a type holds its tones.
class ChordMapper {
public:
    explicit ChordMapper(const QStringList &shortNames);

    struct Mapping {
        int type = 0;         // 1-based line of the name list
        QString typeName;     // its short name
        bool exact = true;    // false: the nearest simpler type the library has
        bool withoutThird = false; // not exact, nothing nearer, and the chord has no third: a
                                   // sus or power chord taken (openType)
        bool triad = false;   // not exact, and nothing nearer than a plain triad
        bool bassDropped = false;
    };

    // The type of the library for a symbol. Unset when the library holds no
    // type even for the plainest triad of the symbol.
    [[nodiscard]] std::optional<Mapping> map(const ChordSymbol &symbol) const;

    // The library type whose tones match the shape exactly; 0 for none.
    [[nodiscard]] int exactType(const ChordShape &shape) const;
    // The nearest simpler type as above, without the triad fallback; 0 for none.
    [[nodiscard]] int nearestType(const ChordShape &shape) const;
    // For a chord without a third: the type without a third nearest to it,
    // keeping its suspended tone where one can; 0 when the library has none.
    [[nodiscard]] int openType(const ChordShape &shape) const;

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
