/*
 * Renders the synthesizer's blocks for either a sound server or a null output. The base class
 * fills each block from the synthesizer, or with silence before play(). It also counts the blocks
 * and records when the first sound leaves after arm(). ServerOutput lets FluidSynth's audio driver
 * pull blocks through a callback on the driver's thread. NullOutput runs its own thread that
 * renders at the device's pace and rests while there is nothing to play. start() tries the servers
 * and otherwise falls back to the null output.
 */
#include "soundoutput.h"

#include "fluidapi.h"
#include "synth.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace sound {

void SoundOutput::play(GuitarSynth &synth)
{
    if (synth.sampleRate() != SampleRate)
        throw std::invalid_argument("SoundOutput: the synthesizer renders at another rate");
    // The release store pairs with the acquire in synth() on the rendering thread, so the fully
    // made synthesizer is visible there.
    m_synth.store(&synth, std::memory_order_release);
    wake();
}

// The default, which the null output uses, has no start-up wait and reports steady at once.
bool SoundOutput::waitUntilSteady(std::chrono::milliseconds)
{
    return true;
}

void SoundOutput::render(float *left, float *right, int frames)
{
    GuitarSynth *source = synth();
    if (source) {
        source->process(left, right, frames);
    } else {
        std::fill(left, left + frames, 0.0f);
        std::fill(right, right + frames, 0.0f);
    }
    // Every block is counted, silent ones included; waitUntilSteady polls this count.
    m_blocks.fetch_add(1, std::memory_order_acq_rel);
    // The measurement runs only after arm(), and only once, because m_armed is cleared at the
    // first sample above SoundFloor.
    if (!source || !m_armed.load(std::memory_order_relaxed))
        return;
    for (int i = 0; i < frames; ++i) {
        if (std::fabs(left[i]) > SoundFloor || std::fabs(right[i]) > SoundFloor) {
            m_firstSound.store(std::chrono::steady_clock::now().time_since_epoch().count());
            m_armed.store(false);
            return;
        }
    }
}

namespace {

// FluidSynth's audio driver calling back for each period, from its own
// thread; it hands each block to the server, and waits there while the
// server's buffer is full.
class ServerOutput final : public SoundOutput {
public:
    ServerOutput(const FluidApi &api, QString driver) : m_api(api), m_driverName(std::move(driver)) {}
    ~ServerOutput() override
    {
        if (m_driver)
            m_api.deleteAudioDriver(m_driver);
        if (m_settings)
            m_api.deleteSettings(m_settings);
    }

    bool open()
    {
        m_settings = m_api.newSettings();
        if (!m_settings)
            return false;
        const QByteArray driver = m_driverName.toLatin1();
        // A driver name this FluidSynth build does not know fails here, and start() then tries the
        // next one.
        if (m_api.setStr(m_settings, "audio.driver", driver.constData()) == FLUID_FAILED)
            return false;
        m_api.setNum(m_settings, "synth.sample-rate", SampleRate);
        m_api.setInt(m_settings, "audio.period-size", PeriodFrames);
        m_api.setInt(m_settings, "audio.periods", ServerPeriods);
        m_api.setStr(m_settings, "audio.pulseaudio.media-role", "music");
        // From here render runs on the driver's thread with this as data; the destructor deletes
        // the driver before the settings it was made from.
        m_driver = m_api.newAudioDriver2(m_settings, &ServerOutput::callback, this);
        return m_driver != nullptr;
    }

    QString name() const override { return m_driverName; }

    bool waitUntilSteady(std::chrono::milliseconds timeout) override
    {
        // Once, at the first sound: a short poll does it.
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (blocks() < SteadyBlocks) {
            if (std::chrono::steady_clock::now() >= until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

private:
    // len is frames per channel, and out[0] and out[1] are left and right; with fewer than two
    // outputs the block is refused.
    static int callback(void *data, int len, int, float *[], int nout, float *out[])
    {
        auto *self = static_cast<ServerOutput *>(data);
        if (nout < 2 || len <= 0)
            return FLUID_FAILED;
        self->render(out[0], out[1], len);
        return FLUID_OK;
    }

    const FluidApi &m_api;
    QString m_driverName;
    fluid_settings_t *m_settings = nullptr;
    fluid_audio_driver_t *m_driver = nullptr;
};

// No server: the blocks are rendered at a device's pace and dropped. While
// there is nothing to render (no synthesizer yet, or an idle one) the thread
// rests until wake().
class NullOutput final : public SoundOutput {
public:
    NullOutput() : m_thread([this] { run(); }) {}
    ~NullOutput() override
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }

    QString name() const override { return QStringLiteral("null"); }

    void wake() override
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_woken = true;
        }
        m_cv.notify_all();
    }

private:
    void run()
    {
        float left[PeriodFrames];
        float right[PeriodFrames];
        // 1e9 × 128 / 48000 gives 2,666,666 ns, about 2.67 ms per block.
        const auto period = std::chrono::nanoseconds(1'000'000'000LL * PeriodFrames / SampleRate);
        auto deadline = std::chrono::steady_clock::now();
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                if (m_stop)
                    return;
                const GuitarSynth *source = synth();
                // The thread sleeps only when not woken and there is no synthesizer or it is idle;
                // after waking, the deadline restarts from now so the rest does not count as lag.
                if (!m_woken && (!source || source->idle())) {
                    m_cv.wait(lock, [this] { return m_stop || m_woken; });
                    if (m_stop)
                        return;
                    deadline = std::chrono::steady_clock::now();
                }
                // m_woken is cleared under the lock, so a wake() that arrives during render leads
                // to at least one more block.
                m_woken = false;
            }
            render(left, right, PeriodFrames);
            deadline += period;
            const auto now = std::chrono::steady_clock::now();
            if (deadline < now)
                deadline = now; // fell behind: no burst to catch up
            std::this_thread::sleep_until(deadline);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_stop = false;
    bool m_woken = false;
    std::thread m_thread; // last: it starts once the rest is made
};

} // namespace

std::unique_ptr<SoundOutput> SoundOutput::start(bool allowServer, QString *problem)
{
    if (allowServer) {
        if (const FluidApi *api = fluidApi()) {
            // Tries PulseAudio first, then PipeWire, and the first driver that opens is used.
            for (const char *driver : {"pulseaudio", "pipewire"}) {
                auto out = std::make_unique<ServerOutput>(*api, QString::fromLatin1(driver));
                if (out->open())
                    return out;
            }
        }
        // *problem is set only when a server was allowed and none opened; with allowServer false
        // it is left untouched.
        if (problem)
            *problem = QStringLiteral("нет звукового сервера (PulseAudio или PipeWire)");
    }
    return std::make_unique<NullOutput>();
}

} // namespace sound
