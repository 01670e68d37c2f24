#pragma once

// The guitar synthesizer: FluidSynth with the system's General MIDI
// soundfont, as a processor with a fixed life cycle.
//
//   make     GuitarSynth::make(soundfont, rate): loads the soundfont, once;
//            a rate outside MinSampleRate..MaxSampleRate is refused
//   queue    strum(), clicks(), setInstrument(): events at frames counted from
//            the next block to be rendered; callable from any thread
//   process  process(left, right, frames): renders one block, starting each
//            event at its own frame; called by one thread at a time (the
//            sound output's, or a test's loop); allocates nothing
//   destroy  the destructor
//
// Channel 0 is the guitar, channel 9 the General MIDI percussion of the clicks.

#include "strumplan.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

typedef struct _fluid_synth_t fluid_synth_t;
typedef struct _fluid_hashtable_t fluid_settings_t;

namespace sound {

struct FluidApi;

// The system's General MIDI soundfont: the "default-GM" alternative that
// Debian's soundfont packages provide (/usr/share/sounds/sf2/default-GM.sf2,
// or the .sf3 one); unset when there is none.
std::optional<QString> defaultSoundfont();

class GuitarSynth {
public:
    // The sample rates FluidSynth renders at, in Hz.
    static constexpr int MinSampleRate = 8000;
    static constexpr int MaxSampleRate = 96000;

    // Throws SoundError (the reason in words) when FluidSynth or the
    // soundfont cannot be had, std::invalid_argument for a sample rate (Hz)
    // outside MinSampleRate..MaxSampleRate.
    static std::unique_ptr<GuitarSynth> make(const QString &soundfont, int sampleRate);
    ~GuitarSynth();
    GuitarSynth(const GuitarSynth &) = delete;
    GuitarSynth &operator=(const GuitarSynth &) = delete;

    [[nodiscard]] int sampleRate() const { return m_rate; }

    void setInstrument(Instrument instrument);
    // A strum from the next block on; the strings still ringing are damped
    // at its first onset.
    void strum(const std::vector<StrumNote> &notes);
    void clicks(const std::vector<Click> &clicks);

    // Renders frames into two channel buffers, starting every event that
    // falls into the block at its frame. A block of no frames (or fewer)
    // renders nothing and leaves the count of frames as it is.
    void process(float *left, float *right, int frames);

    // Nothing queued and no voice sounding: a block would be silence.
    [[nodiscard]] bool idle() const;
    // Frames rendered since make.
    [[nodiscard]] std::int64_t framesRendered() const { return m_frame.load(std::memory_order_acquire); }

    static constexpr int GuitarChannel = 0;
    static constexpr int ClickChannel = 9;

    // The synthesizer's output gain (linear, FluidSynth's 0..10; 0.5 keeps a
    // six-string strum with reverb below full scale) and its voices at once
    // (a strum over the last one's release, and the clicks).
    static constexpr double OutputGain = 0.5;
    static constexpr int Polyphony = 64;

private:
    struct Event {
        std::int64_t frame = 0;
        enum Kind : std::uint8_t { NoteOn, AllNotesOff, Program } kind = NoteOn;
        std::uint8_t channel = 0;
        std::uint8_t key = 0;
        std::uint8_t velocity = 0;
    };
    GuitarSynth(const FluidApi &api, fluid_settings_t *settings, fluid_synth_t *synth, int rate);
    void queue(const Event &e); // m_mutex held
    void apply(const Event &e);
    [[nodiscard]] std::int64_t framesFromMs(int ms) const;

    const FluidApi &m_api;
    fluid_settings_t *m_settings = nullptr;
    fluid_synth_t *m_synth = nullptr;
    int m_rate = 44100;
    std::atomic<std::int64_t> m_frame{0};
    mutable std::mutex m_mutex;
    std::vector<Event> m_events; // sorted by frame; capacity kept
};

// What went wrong on the way to a sound, in words for the user.
class SoundError : public std::exception {
public:
    explicit SoundError(QString message) : m_message(std::move(message)), m_bytes(m_message.toUtf8()) {}
    [[nodiscard]] const QString &message() const { return m_message; }
    [[nodiscard]] const char *what() const noexcept override { return m_bytes.constData(); }

private:
    QString m_message;
    QByteArray m_bytes;
};

// The longest offline render, in seconds.
inline constexpr double MaxRenderSeconds = 600;

// Renders a strum offline: the soundfont's guitar, mono (both channels
// mixed), seconds long (0..MaxRenderSeconds, else std::invalid_argument);
// for the tests and the command line.
std::vector<float> renderStrum(GuitarSynth &synth, const std::vector<StrumNote> &notes, double seconds);

// 16-bit PCM WAV file bytes of mono samples in −1..1 (clipped). Throws
// std::invalid_argument for a sample rate (Hz) of 0 or less, or more samples
// than the file's 32-bit sizes hold.
QByteArray wavFile(const std::vector<float> &mono, int sampleRate);

} // namespace sound
