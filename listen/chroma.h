#pragma once

// The chromagram of a recording: how strongly each of the twelve pitch
// classes sounds, frame by frame, in a treble and a bass range.
//
// Samples come in at the rate given (mono, −1..1; the listening passes
// ListenRate). Every hop samples a window-long
// Hann-windowed frame is turned into a spectrum, and that spectrum is mapped
// onto a log-frequency scale of three bins per semitone from LowestPitch
// (MIDI number) up, Pitches semitones in all. Those log spectra are the only
// thing kept per frame (Pitches × 3 floats), so the memory grows with the
// number of frames and with nothing else.
//
// chroma() then estimates the tuning from the mean log spectrum (the offset,
// within ±half a semitone, at which the energy sits), reads each frame's
// semitone spectrum at that offset, keeps only what stands out of its
// neighbourhood (a running mean over an octave is taken off: broadband noise
// and drums mostly go), and folds it into a treble chroma (C3 up) and a bass
// chroma (below about D4), each with a bell-shaped weight over the range.
//
// Frame i covers samples i·hop − window/2 .. i·hop + window/2; its time is its centre.
//
// The analyser refuses sizes it cannot work with (AppError): a rate whose
// half does not lie above its highest pitch (C#7, 2.2 kHz), a window that is not a power of two from 256 to 65536 samples, a hop
// outside 1..window.

#include "apperror.h"

#include <array>
#include <complex>
#include <vector>

struct ChromaFrame {
    std::array<float, 12> treble{}; // pitch class 0 = C
    std::array<float, 12> bass{};
    float energy = 0;               // mean magnitude of the frame's log spectrum
};

struct Chromagram {
    double frameSeconds = 0;  // time between frames
    double firstSeconds = 0;  // time of frame 0 (its centre)
    double tuningSemitones = 0; // −0.5..0.5 from A = 440 Hz
    std::vector<ChromaFrame> frames;
};

// A radix-2 FFT of a fixed size, tables made once.
class Fft {
public:
    // size: a power of two, at least 2; else AppError.
    explicit Fft(int size);
    // In place, forward.
    void transform(std::vector<std::complex<float>> &data) const;
    [[nodiscard]] int size() const { return m_size; }

private:
    int m_size;
    std::vector<int> m_reverse;
    std::vector<std::complex<float>> m_twiddle;
};

struct ChromaSizes {
    int window = 4096; // samples a frame
    int hop = 1024;    // samples between frames
};

class ChromaAnalyzer {
public:
    static constexpr int LowestPitch = 26; // D1, 36.7 Hz
    static constexpr int Pitches = 72;     // up to C#7
    static constexpr int Fine = 3 * Pitches;

    // rate in Hz. Throws AppError for sizes it cannot work with.
    explicit ChromaAnalyzer(int rate, ChromaSizes sizes = {});
    // Takes samples; a frame is analysed whenever a hop's worth has come.
    void process(const float *samples, int count);
    // Number of frames analysed so far.
    [[nodiscard]] int frames() const { return static_cast<int>(m_fine.size() / Fine); }
    // The chromagram of all frames analysed.
    [[nodiscard]] Chromagram chroma() const;
    // The log spectrum of frame i (Fine bins; bin 3s+1 is semitone LowestPitch + s).
    [[nodiscard]] const float *fineFrame(int i) const { return m_fine.data() + static_cast<size_t>(i) * Fine; }

private:
    void analyseFrame();

    int m_rate;       // Hz
    int m_windowSize; // samples
    int m_hop;        // samples
    Fft m_fft;
    std::vector<float> m_window;
    std::vector<float> m_ring;     // the last Window samples
    int m_filled = 0;              // samples in m_ring
    std::vector<std::complex<float>> m_buffer;
    std::vector<float> m_magnitude;
    // The log-frequency kernel: for fine bin k, weights over FFT bins m_first[k]..
    std::vector<int> m_first;
    std::vector<std::vector<float>> m_weights;
    std::vector<float> m_fine; // frames × Fine
};

// Frames averaged between beats: frame j of the result covers beats[j] ..
// beats[j+1] (so one frame fewer than beats), less a quarter of the span (at
// most 0.15 s) at either end, where the analysis windows reach into the next
// beat; each frame of the chromagram counts with the part of its hop that
// lies in what is left.
std::vector<ChromaFrame> beatSynchronous(const Chromagram &chroma, const std::vector<double> &beats);
