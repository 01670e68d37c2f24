#pragma once

// Listening to a recording: its beats and chords, and a given order of chords
// fitted to it.
//
//   decode (audiodecoder) → chromagram (chroma) and beats (beats), side by side,
//   block after block → beat-long frames → chord model (chordmodel) → viterbi
//   → spans of (root, chord type) (listening.h).
//
// Making a sequence of the spans is songs/fromrecording's work. Faults are
// AppError (AudioError for the decoding) with the text the user is shown;
// nothing here writes a file.

#include "audiodecoder.h"
#include "beats.h"
#include "chordmodel.h"
#include "chroma.h"
#include "listening.h"

// What is kept of a recording: its features, no samples.
struct ListenFeatures {
    double duration = 0;            // seconds decoded
    std::vector<double> foundBeats; // as the tracker gave them
    BeatGrid grid;                  // the music's beats
    std::vector<double> frameTimes; // where the frames of beatFrames start: the grid's beats, or twice as many
                                    // where the tracker ran at twice the music's tempo
    Chromagram chroma;
    std::vector<ChromaFrame> beatFrames; // one per frame time, less one
    float loud = 0;                 // the loud level of the beat frames (of the chromagram's frames when there are none)
};

// A recording needs this many bars of four beats (and a beat to close the
// last) to be recognised or fitted.
inline constexpr int MinBarsToRecognise = 2;

ListenFeatures listenFile(const QString &path, const ListenProgress &progress = {});
ListenFeatures listenBytes(const QByteArray &bytes, const QString &name, const ListenProgress &progress = {});
// Samples already at ListenRate, for tests.
ListenFeatures listenSamples(const std::vector<float> &samples);

// Throws AppError "В записи не найдено аккордов" when no chord sounds and
// "Запись короче двух тактов" when fewer than two bars of beats were found.
Recognition recognize(const ListenFeatures &features, const ChordModel &model = ChordModel());

// The chords given, in their order, each at least one frame, moved to where
// the recording has them. Throws AppError (also when the recording has fewer
// beats than chords are given, or none is given).
Fitting fitChords(const ListenFeatures &features, const std::vector<ChordLabel> &chords,
                  const ChordModel &model = ChordModel());

// A chord as a template: its root and tones.
ChordTemplate chordTemplate(const ChordLabel &chord, const ChordModel &model);
