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
//
// The slot rule (common/guitar.h): the chord on name-list line k has chordN
// 8k + 1; chooseChord takes the line.

#include "chordchoice.h"
#include "chordpipeline.h"
#include "shapefile.h"

#include <QString>

#include <optional>

namespace chords {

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
    // None of these runs the pipeline.
    void chooseNote(int shift1) { m_state.shift1 = shift1; }
    void chooseAccidental(int shift2) { m_state.shift2 = shift2; }
    // The chord on name-list line k (from 0): chordN := 8k + 1.
    void chooseChord(int line);
    // The variant slot 1..8 (0 shows the variant drawn last again).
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
    void reset() { m_state = ChordState{}; }

    // ---------------------------------------------------------- the pipeline
    // Each throws AppError when the shape file cannot be opened, and the state
    // is then left as it was; see chords::refresh.
    RefreshResult refresh();
    // The variant buttons: the slot after or before, then a refresh.
    RefreshResult next();
    RefreshResult previous();
    // A chord line of a sequence: choose, then refresh.
    RefreshResult show(const ChordChoice &choice);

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
    ShapeFile &file();
    RefreshResult run(RefreshResult (*pipeline)(ShapeFile &, ChordState &));

    ChordState m_state;
    std::optional<ShapeFile> m_file;
};

} // namespace chords
