#pragma once

// The chord browser: the one owner of the chord state of the program. It
// holds the shape file, the chosen root (shift1, shift2), chord (chordN) and
// variant slot (locchordN), the reference fret of the search modes (devbase),
// the capo fret (cap) and the variants loaded for the chord. The main window
// asks it for each change and shows the RefreshResult it returns; the window
// keeps no copy of the state.
//
//   choose (note, accidental, chord, or a whole ChordChoice) ─┐
//   applySearchMode (devbase, locchordN)                       ├─→ refresh → RefreshResult
//   setCapo                                                    ┘    (chordpipeline.h: load →
//   next / previous: the slot after or before, then refresh           order → select → draw)
//   show (a ChordChoice, from a sequence line): choose, then refresh
//   showBuilt (voicings the program built): the built slots in place of the
//              shape file's until a chord is chosen again
//
// The slot rule (common/guitar.h): the chord on name-list line k has chordN
// 8k + 1; chooseChord takes the line.

#include "chordchoice.h"
#include "chordpipeline.h"
#include "shapefile.h"

#include <QString>

#include <optional>
#include <vector>

namespace chords {

// A chord the shape file cannot show (a slash chord, a type the library
// lacks): the voicings the program built for it, as records placed at their
// own frets (nothing is transposed), best first. At most eight are taken.
struct BuiltChord {
    QString name;    // the chord as the user wrote it, e.g. "Cadd9/G"
    int shift1 = 0;  // its root as the note and accidental buttons give it
    int shift2 = 0;
    std::vector<ChordVariant> variants;
};

class ChordBrowser {
public:
    ChordBrowser() = default;
    ChordBrowser(const ChordBrowser &) = delete;
    ChordBrowser &operator=(const ChordBrowser &) = delete;

    // Binds the shape file to a bare name; it is looked up in the current
    // folder at every refresh. Until then a refresh throws AppError "File not found".
    void bindShapeFile(const QString &name);
    [[nodiscard]] bool hasShapeFile() const { return m_file.has_value(); }

    // ---------------------------------------------------------- the choice
    // None of these runs the pipeline. Choosing a note, an accidental, a
    // chord or a ChordChoice with any field set ends a built chord: the next
    // refresh reads the shape file again.
    void chooseNote(int shift1);
    void chooseAccidental(int shift2);
    // The chord on name-list line k (from 0): chordN := 8k + 1.
    void chooseChord(int line);
    // The variant slot 1..8 (0 shows the variant drawn last again); of the
    // built chord while one is shown.
    void chooseSlot(int locchordN) { m_state.locchordN = locchordN; }
    // Takes the fields that are set.
    void choose(const ChordChoice &choice);
    // The capo fret from the nut: 0 none, 1..7; −1 and 8 from a capo selector
    // without selection (no variant is skipped at −1; at 8 every variant with a
    // string below fret 8 is).
    void setCapo(int cap) { m_state.cap = cap; }
    // The reference fret as the settings keep it.
    void setDevbase(int devbase) { m_state.devbase = devbase; }
    // Applies a search mode of "Поиск следующего" (timeOfDayMs seeds the
    // random mode; the other modes ignore it).
    void applySearchMode(SearchMode mode, int timeOfDayMs);
    // Back to the state at creation: nothing chosen, nothing loaded; the
    // shape file stays bound.
    void reset();

    // ---------------------------------------------------------- the pipeline
    // Each throws AppError when the shape file cannot be opened, and the state
    // is then left as it was; see chords::refresh.
    RefreshResult refresh();
    // The variant buttons: the slot after or before, then a refresh.
    RefreshResult next();
    RefreshResult previous();
    // A chord line of a sequence: choose, then refresh.
    RefreshResult show(const ChordChoice &choice);
    // A built chord from slot 1: its variants fill slots 1..n (the rest are
    // empty) and the root is taken; chordN stays. From here on refresh, next
    // and previous step through its slots as through a chord's of the shape
    // file (empty slots passed over, a variant below the capo skipped, the
    // search modes applied), and the shape file is not read.
    RefreshResult showBuilt(const BuiltChord &chord);
    // True while a built chord is shown; its name.
    [[nodiscard]] bool showsBuilt() const { return m_built.has_value(); }
    [[nodiscard]] QString builtName() const { return m_built ? m_built->name : QString(); }

    // ---------------------------------------------------------- the state
    [[nodiscard]] const ChordState &state() const { return m_state; }
    [[nodiscard]] int shift1() const { return m_state.shift1; }
    [[nodiscard]] int shift2() const { return m_state.shift2; }
    [[nodiscard]] int chordN() const { return m_state.chordN; }
    [[nodiscard]] int locchordN() const { return m_state.locchordN; }
    [[nodiscard]] int devbase() const { return m_state.devbase; }
    [[nodiscard]] int cap() const { return m_state.cap; }
    [[nodiscard]] const ChordVariant &curVariant() const { return m_state.curVariant; }
    [[nodiscard]] const ChordVariant &prevVariant() const { return m_state.prevVariant; }
    [[nodiscard]] const VariantSlots &variants() const { return m_state.variants; }
    // The name-list line of chordN (negative when chordN names no line).
    [[nodiscard]] int chordLine() const;
    // The number of present slots among the eight loaded.
    [[nodiscard]] int presentCount() const { return chords::presentCount(m_state.variants); }

private:
    struct Built {
        QString name;
        VariantSlots records{};
    };

    ShapeFile &file();
    RefreshResult run(RefreshResult (*pipeline)(ShapeFile &, ChordState &));
    RefreshResult runBuilt(int slot);
    [[nodiscard]] RefreshResult refreshBuilt(ChordState &state) const;
    void leaveBuilt() { m_built.reset(); }

    ChordState m_state;
    std::optional<ShapeFile> m_file;
    std::optional<Built> m_built;
};

} // namespace chords
