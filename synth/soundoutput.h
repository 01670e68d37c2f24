#pragma once

// The real-time side of the synthesizer: blocks of a small period rendered
// by GuitarSynth::process and handed to the desktop's sound server through
// FluidSynth's own PulseAudio (PipeWire's Pulse service included) or PipeWire
// driver. Where no server answers, a null output renders the same blocks at
// the pace of a device and drops them, so that timing stays as it would be.

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

namespace sound {

class GuitarSynth;

class SoundOutput {
public:
    static constexpr int SampleRate = 48000;
    static constexpr int PeriodFrames = 128; // 2.7 ms

    // Starts the output for synth (which must outlive it). With
    // allowServer false, or when no server answers, the null output;
    // *problem then tells why there is no sound (empty when not asked for).
    static std::unique_ptr<SoundOutput> start(GuitarSynth &synth, bool allowServer, QString *problem);
    virtual ~SoundOutput() = default;

    // "pulseaudio", "pipewire" or "null".
    [[nodiscard]] virtual QString name() const = 0;
    // Something was queued: an output that rests while the synthesizer is
    // idle starts rendering again.
    virtual void wake() {}

    // For measuring: from arm() on, the steady-clock time of the first block
    // holding a sound (a sample above the noise floor) as it leaves for the
    // sound server; zero until then.
    void arm() { m_firstSound.store(0); m_armed.store(true); }
    [[nodiscard]] std::chrono::steady_clock::time_point firstSound() const
    {
        return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(m_firstSound.load()));
    }
    [[nodiscard]] bool heard() const { return m_firstSound.load() != 0; }

protected:
    // Renders one block and notes the first sound after arm().
    void render(GuitarSynth &synth, float *left, float *right, int frames);

private:
    std::atomic<bool> m_armed{false};
    std::atomic<std::int64_t> m_firstSound{0};
};

} // namespace sound
