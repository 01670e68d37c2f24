/*
 * Converts between frequencies, MIDI numbers and the program's German note names, and keeps the
 * guitar tuning presets in a function-local static table built on the first call.
 */
#include "tuning.h"

#include "guitar.h"

#include <cmath>

namespace tuner {

namespace {

// Semitones above C → the name of the note.
constexpr std::array<const char *, 12> NoteNames = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "B", "H"};

} // namespace

double snapA4(double hz)
{
    if (!std::isfinite(hz))
        return DefaultA4;
    // Clamp, then round to the half hertz: 447.3 gives 447.5 and 460 gives 450; infinities were
    // sent to the default above.
    const double clamped = std::fmin(MaxA4, std::fmax(MinA4, hz));
    return std::round(clamped / A4Step) * A4Step;
}

QString noteName(int midi)
{
    const int pitch = guitar::pitchClassOf(midi);
    // Subtracting the pitch class leaves a multiple of 12: for E2 (40) with class 4, 36 / 12 − 1 =
    // 2.
    const int octave = (midi - pitch) / 12 - 1;
    return QString::fromLatin1(NoteNames[std::size_t(pitch)]) + QString::number(octave);
}

double noteHz(int midi, double a4)
{
    // MIDI 69 is A4; MIDI 40 at 440 gives 440·2^(−29/12) ≈ 82.41 Hz.
    return a4 * std::exp2((midi - 69) / 12.0);
}

NoteReading nearestNote(double hz, double a4)
{
    // A fractional MIDI number; rounding to the nearest note keeps cents within ±50. Example:
    // 82.26 Hz at 440 gives 39.969, so MIDI 40 (E2) and about −3.1 cents.
    const double semitones = 12.0 * std::log2(hz / a4) + 69.0;
    NoteReading r;
    r.midi = int(std::lround(semitones));
    r.cents = (semitones - r.midi) * 100.0;
    r.name = noteName(r.midi);
    return r;
}

const std::vector<TuningPreset> &tuningPresets()
{
    // Open notes from string 1 to string 6.
    static const std::vector<TuningPreset> presets = {
        {QStringLiteral("standard"), QStringLiteral("Стандартный (E A D G H E)"), {0, 64, 59, 55, 50, 45, 40}},
        {QStringLiteral("dropd"), QStringLiteral("Drop D (D A D G H E)"), {0, 64, 59, 55, 50, 45, 38}},
        {QStringLiteral("dadgad"), QStringLiteral("DADGAD (D A D G A D)"), {0, 62, 57, 55, 50, 45, 38}},
        {QStringLiteral("openg"), QStringLiteral("Открытый G (D G D G H D)"), {0, 62, 59, 55, 50, 43, 38}},
        {QStringLiteral("opend"), QStringLiteral("Открытый D (D A D F# A D)"), {0, 62, 57, 54, 50, 45, 38}},
        {QStringLiteral("halfdown"), QStringLiteral("На полтона ниже (D# G# C# F# B D#)"), {0, 63, 58, 54, 49, 44, 39}},
    };
    return presets;
}

std::optional<TuningPreset> tuningPreset(const QString &id)
{
    for (const TuningPreset &p : tuningPresets()) {
        if (p.id == id)
            return p;
    }
    return std::nullopt;
}

int stringOfNote(const TuningPreset &preset, int midi)
{
    // Strings are searched from 1 up, so a note that two strings share would return the thinner;
    // notes an octave apart differ in MIDI number and never match each other.
    for (int s = 1; s <= 6; ++s) {
        if (preset.openMidi[std::size_t(s)] == midi)
            return s;
    }
    return 0;
}

} // namespace tuner
