#pragma once

// Listening to recordings, as the rest of the program sees it: what a
// recording gives (its beats, its chords as the library's chord types) and
// the four things the program asks of it. The work itself is done by the
// listening module (listen/listenmodule.cpp, with FFmpeg and aubio), which the
// program opens the first time one of these is called, so that it starts
// without those libraries; nothing here needs them.
//
// Chords are (root, row of chordTypes()) pairs: the recogniser's kinds are
// rows of that table (listen/chordkinds.h), and a sequence's chords are given
// by the rows of their library types. No chord names pass as text.
//
// Faults are AppError with the text the user is shown: AudioError for the
// decoding, ListenCancelled when the progress callback said stop, and a plain
// AppError when the module cannot be opened.

#include "apperror.h"

#include <QString>

#include <functional>
#include <vector>

class AudioError : public AppError {
public:
    using AppError::AppError;
};

// The user cancelled a run: nothing is written.
class ListenCancelled : public AudioError {
public:
    ListenCancelled() : AudioError(QStringLiteral("Отменено")) {}
};

// Called now and then with the part done, 0..1; false cancels the run.
using ListenProgress = std::function<bool(double part)>;
// Called with each block of decoded samples (mono, −1..1).
using SampleSink = std::function<void(const float *samples, int count)>;

// The sample rate everything that listens decodes to, in Hz.
inline constexpr int ListenRate = 11025;

struct AudioInfo {
    double headerSeconds = 0;  // the length the file claims, 0 when unknown
    double decodedSeconds = 0; // the length decoded
};

struct BeatGrid {
    double period = 0;          // seconds per beat
    std::vector<double> beats;  // rising, from at most one period after 0 to the end
};

struct ChordLabel {
    int root = -1; // pitch class 0..11; −1 is no chord
    int type = -1; // row of chordTypes()

    [[nodiscard]] bool isNoChord() const { return root < 0; }
    friend bool operator==(const ChordLabel &, const ChordLabel &) = default;
};

struct ChordSpan {
    double start = 0; // seconds
    double end = 0;
    ChordLabel label;
};

struct Recognition {
    double period = 0;            // seconds per beat
    std::vector<double> beats;    // the grid
    std::vector<ChordSpan> spans; // rising, joined, no chord included
    int beatsPerBar = 4;
    double duration = 0;          // seconds decoded
};

// Chords of a given order moved to where a recording has them.
struct Fitting {
    double period = 0;             // seconds per beat
    std::vector<ChordSpan> chords; // one per chord given, in its order: where it sounds
    int beatsPerBar = 4;
    double duration = 0;           // seconds decoded
};

namespace listening {

// The chords and beats of a recording. Throws "В записи не найдено аккордов"
// when no chord sounds and "Запись короче двух тактов" when fewer than two
// bars of beats were found.
Recognition recognizeFile(const QString &path, const ListenProgress &progress = {});

// The chords given (each at least a beat, in their order) moved to where the
// recording has them; a chord whose type is −1 is heard as a major triad.
// Throws also when the recording has fewer beats than chords are given.
Fitting fitFile(const QString &path, const std::vector<ChordLabel> &chords, const ListenProgress &progress = {});

// The beats of a recording (period 0 when too few were found).
BeatGrid beatsOfFile(const QString &path, const ListenProgress &progress = {});

// A recording decoded to mono samples at rate Hz, block after block.
AudioInfo decodeFile(const QString &path, int rate, const SampleSink &sink, const ListenProgress &progress = {});

} // namespace listening
