#pragma once

// Listening to a recording: its beats and chords, a sequence that plays in
// step with it, and a given sequence fitted to it.
//
//   decode (audiodecoder) → chromagram (chroma) and beats (beats), side by side,
//   block after block → beat-long frames → chord model (chordmodel) → spans
//   of chords → a sequence (songs/timedsequence).
//
// Faults are AppError (AudioError for the decoding) with the text the user is
// shown; nothing here writes a file.

#include "audiodecoder.h"
#include "beats.h"
#include "chordmodel.h"
#include "chroma.h"
#include "plywriter.h"

#include <QStringList>

class ChordMapper;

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

// The decoding rate of everything that listens.
inline constexpr int ListenRate = ChromaAnalyzer::Rate;

ListenFeatures listenFile(const QString &path, const AudioDecoder::Progress &progress = {});
ListenFeatures listenBytes(const QByteArray &bytes, const QString &name, const AudioDecoder::Progress &progress = {});
// Samples already at ListenRate, for tests.
ListenFeatures listenSamples(const std::vector<float> &samples);

struct ChordSpan {
    double start = 0; // seconds
    double end = 0;
    ChordLabel label;
};

struct Recognition {
    double period = 0;           // seconds per beat
    std::vector<double> beats;   // the grid
    std::vector<ChordSpan> spans; // rising, joined, no chord included
    int beatsPerBar = 4;
    double duration = 0;
};

// Throws AppError "В записи не найдено аккордов" when no chord sounds and
// "Запись короче двух тактов" when fewer than two bars of beats were found.
Recognition recognize(const ListenFeatures &features, const ChordModel &model = ChordModel());

// The recognised chords as a sequence of the library's chord types, chosen by
// the tones as chord sheets are (chords/chordsymbol.h). Time without a chord
// goes to the chord before it (or to the first delay). Throws AppError when a
// chord has no type in the library even as a plain triad.
PlySequence recognitionSequence(const Recognition &recognition, const ChordMapper &mapper);

// The chords of a sequence, in their order and with their variants, moved to
// where the recording has them. Lines of the same chord in a row count as one
// chord and share its time as they shared it before. shortNames: the
// library's short chord names (line k names type k). Throws AppError (also
// when the recording has fewer beats than the sequence has chords).
PlySequence alignSequence(const ListenFeatures &features, const PlySequence &untimed, const QStringList &shortNames,
                          const ChordModel &model = ChordModel());

// The chord of a sequence line as a template: its root and tones.
ChordTemplate lineTemplate(const PlyChord &chord, const QStringList &shortNames, const ChordModel &model);
