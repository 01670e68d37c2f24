#pragma once

// What the main window lends its parts (app/*part.h): the guard every entry
// from the event loop goes through, the board the chords are drawn on, the
// two modes and the start-up folder. TfmMain implements it; a part reaches
// the window through nothing else, and parts never reach one another except
// through what the window hands them when it wires them.

#include <QString>

#include <functional>

struct ChordLine;
class MarksGrid;
namespace chords {
struct BuiltChord;
}

class WindowHost {
public:
    virtual ~WindowHost() = default;

    // Runs one event handler; an error ends it and reaches the general error handler.
    virtual void guarded(const std::function<void()> &handler) = 0;
    // The general error handler: a box, or the error output at the end of the session.
    virtual void showError(const QString &message) = 0;
    // The start-up folder: the chord library and sp.ini are there, the file
    // dialogs start there.
    [[nodiscard]] virtual QString startFolder() const = 0;

    // ---- the board
    // A sequence line's chord into the chord state, drawn unless chord.draw is false.
    virtual void showSequenceChord(const ChordLine &chord) = 0;
    // The chord state drawn again (the chord pipeline's refresh).
    virtual void redrawChord() = 0;
    virtual void clearBoard() = 0;
    // The capo selector set to item 0..7 as if chosen, and the capo placed.
    virtual void showCapoItem(int item) = 0;
    // The capo placed on fret 0..7 from the nut, whichever way the board is
    // mirrored: the selector's item for that fret, as if chosen.
    virtual void showCapoFret(int fret) = 0;
    [[nodiscard]] virtual const MarksGrid &marks() const = 0;
    // A chord of the dictionary as if chosen with the identify panel: the note
    // button (letter C D E F G A H B; "Показать «B»" ticked for B), the
    // accidental (−2..2) and the name list's line (from 0) pressed, the search
    // mode applied, then drawn.
    virtual void chooseChord(char letter, int accidental, int line) = 0;
    // Voicings the program built, drawn in place of the shape file's chord
    // (chords/chordbrowser.h); the note and accidental buttons follow the root.
    virtual void showBuiltChord(const chords::BuiltChord &chord) = 0;

    // ---- the modes ("Вид → Вирсалон / Проигрыватель")
    [[nodiscard]] virtual bool playerMode() const = 0;
    virtual void enterPlayerMode() = 0;
    virtual void enterIdentifyMode() = 0;
};
