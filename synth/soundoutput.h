#pragma once

// The real-time side of the synthesizer: blocks of a small period rendered
// by GuitarSynth::process and handed to the desktop's sound server through
// FluidSynth's own PulseAudio (PipeWire's Pulse service included) or PipeWire
// driver. Where no server answers, a null output renders the same blocks at
// the pace of a device and drops them, so that timing stays as it would be.
//
// Life cycle: start() opens the output, which sends silence; play() gives it
// the synthesizer; waitUntilSteady() returns once the server takes blocks at
// its own pace. A server's new stream takes its first block at once and may
// then hold the next one for a long while (0.2 to 2 s, as a device wakes up
// or a sink settles its latency); a strum queued meanwhile would wait as
// long. Started before the soundfont loads, the output gets over that wait
// while the soundfont loads.

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

namespace sound {

class GuitarSynth;

class SoundOutput {
public:
    static constexpr int SampleRate = 48000;  // Hz
    static constexpr int PeriodFrames = 128; // 2.7 ms
    static constexpr int ServerPeriods = 2;   // periods the server's buffer holds
    // A sample above this (full scale 1.0) is sound, for arm() and heard().
    static constexpr float SoundFloor = 1e-4f;
    // Blocks a server output has taken when it counts as steady: the first
    // goes at once, the second after the stream's start-up wait.
    static constexpr int SteadyBlocks = 4;

    // Starts the output at SampleRate. With allowServer false, or when no
    // server answers, the null output; *problem then tells why there is no
    // sound (empty when not asked for).
    static std::unique_ptr<SoundOutput> start(bool allowServer, QString *problem);
    virtual ~SoundOutput() = default;
    SoundOutput(const SoundOutput &) = delete;
    SoundOutput &operator=(const SoundOutput &) = delete;

    // "pulseaudio", "pipewire" or "null".
    [[nodiscard]] virtual QString name() const = 0;
    // From now on the blocks come from synth, which must outlive the output;
    // before it, silence. Once. Throws std::invalid_argument for a
    // synthesizer that renders at another rate than SampleRate.
    void play(GuitarSynth &synth);
    // Something was queued: an output that rests while the synthesizer is
    // idle starts rendering again.
    virtual void wake() {}
    // Waits, at most timeout, until the output takes blocks at its own pace;
    // false when it did not within that time.
    virtual bool waitUntilSteady(std::chrono::milliseconds timeout);

    // For measuring: from arm() on, the steady-clock time of the first block
    // holding a sound (a sample above SoundFloor) as it leaves for the sound
    // server; zero until then.
    void arm() { m_firstSound.store(0); m_armed.store(true); }
    [[nodiscard]] std::chrono::steady_clock::time_point firstSound() const
    {
        return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(m_firstSound.load()));
    }
    [[nodiscard]] bool heard() const { return m_firstSound.load() != 0; }
    // Blocks rendered since start, silent ones included.
    [[nodiscard]] std::int64_t blocks() const { return m_blocks.load(std::memory_order_acquire); }

protected:
    SoundOutput() = default;
    // Renders one block (silence before play()) and notes the first sound
    // after arm().
    void render(float *left, float *right, int frames);
    [[nodiscard]] GuitarSynth *synth() const { return m_synth.load(std::memory_order_acquire); }

private:
    std::atomic<GuitarSynth *> m_synth{nullptr};
    std::atomic<std::int64_t> m_blocks{0};
    std::atomic<bool> m_armed{false};
    std::atomic<std::int64_t> m_firstSound{0};
};

} // namespace sound
