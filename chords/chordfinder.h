#pragma once

// Finding a chord by its symbol: the text a user types ("F#m7b5", "Cadd9/G",
// "H7", "Bb13#11", with Cyrillic look-alike letters too) turned into what the
// dictionary shows.
//
//   a chord of a library type, no slash bass      → that type and root, shown as
//                                                    if chosen with the buttons;
//   a slash chord, or a type the library lacks    → up to eight voicings of the
//                                                    generator at their own frets,
//                                                    captioned "построено программой";
//   no playable shape holds every required tone   → "Нет удобной аппликатуры" and
//                                                    the voicings of the nearest
//                                                    simpler chord that has some;
//   text that names no chord                      → the symbol reader's refusal.
//
// The symbol is read as chords/chordsymbol.h reads the symbols of a sheet, in
// English naming ("B" is B natural, "H" too).

#include "chordsymbol.h"
#include "chordvariant.h"
#include "voicinggenerator.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace chords {

// The caption of voicings the program built, and the word for a chord no
// playable shape holds.
QString builtCaption();
QString noPlayableShapeText();

inline constexpr std::size_t FoundVoicings = 8; // the dictionary's slots

struct FoundChord {
    enum class Kind {
        Refused,   // the text names no chord: `message` says why
        Library,   // `type` of the library at the root
        Generated, // `voicings` and `variants` built by the program
    };
    Kind kind = Kind::Refused;
    QString message;         // Refused: the reader's message; Generated: empty, or noPlayableShapeText()
    QString caption;         // Generated: builtCaption()
    char letter = 'C';       // the root as the note and accidental buttons give it
    int accidental = 0;      // −2..+2
    int root = 0;            // pitch class, 0..11
    std::optional<int> bass; // pitch class of a slash bass
    int type = 0;            // Library: 1-based line of the name lists
    // Generated: best first along the neck (lowest position first), at most
    // eight; variants[i] is voicings[i] as a record for the board, placed at
    // its own frets (the program does not move it to another root).
    std::vector<Voicing> voicings;
    std::vector<ChordVariant> variants;
};

class ChordFinder {
public:
    // The chord types of the loaded library: its short name list.
    explicit ChordFinder(const QStringList &shortNames);

    [[nodiscard]] FoundChord find(QStringView text) const;

private:
    [[nodiscard]] std::vector<Voicing> voicingsFor(const ChordSymbol &symbol, const ChordShape &shape, bool withBass,
                                                   VoicingRequest &request) const;

    ChordMapper m_mapper;
};

} // namespace chords
