#include "soundoutput.h"

#include "fluidapi.h"
#include "synth.h"

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace sound {

void SoundOutput::render(GuitarSynth &synth, float *left, float *right, int frames)
{
    synth.process(left, right, frames);
    if (!m_armed.load(std::memory_order_relaxed))
        return;
    for (int i = 0; i < frames; ++i) {
        if (std::fabs(left[i]) > 1e-4f || std::fabs(right[i]) > 1e-4f) {
            m_firstSound.store(std::chrono::steady_clock::now().time_since_epoch().count());
            m_armed.store(false);
            return;
        }
    }
}

namespace {

// FluidSynth's audio driver calling back for each period.
class ServerOutput final : public SoundOutput {
public:
    ServerOutput(const FluidApi &api, GuitarSynth &synth, QString driver)
        : m_api(api), m_synth(synth), m_driverName(std::move(driver))
    {
    }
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
        if (m_api.setStr(m_settings, "audio.driver", driver.constData()) == FLUID_FAILED)
            return false;
        m_api.setNum(m_settings, "synth.sample-rate", m_synth.sampleRate());
        m_api.setInt(m_settings, "audio.period-size", PeriodFrames);
        m_api.setInt(m_settings, "audio.periods", 2);
        m_api.setStr(m_settings, "audio.pulseaudio.media-role", "music");
        m_driver = m_api.newAudioDriver2(m_settings, &ServerOutput::callback, this);
        return m_driver != nullptr;
    }

    QString name() const override { return m_driverName; }

private:
    static int callback(void *data, int len, int, float *[], int nout, float *out[])
    {
        auto *self = static_cast<ServerOutput *>(data);
        if (nout < 2)
            return FLUID_FAILED;
        self->render(self->m_synth, out[0], out[1], len);
        return FLUID_OK;
    }

    const FluidApi &m_api;
    GuitarSynth &m_synth;
    QString m_driverName;
    fluid_settings_t *m_settings = nullptr;
    fluid_audio_driver_t *m_driver = nullptr;
};

// No server: the blocks are rendered at a device's pace and dropped. While
// the synthesizer is idle the thread rests until wake().
class NullOutput final : public SoundOutput {
public:
    explicit NullOutput(GuitarSynth &synth) : m_synth(synth), m_thread([this] { run(); }) {}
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
        const auto period = std::chrono::nanoseconds(1'000'000'000LL * PeriodFrames / SampleRate);
        auto deadline = std::chrono::steady_clock::now();
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                if (m_stop)
                    return;
                if (!m_woken && m_synth.idle()) {
                    m_cv.wait(lock, [this] { return m_stop || m_woken; });
                    if (m_stop)
                        return;
                    deadline = std::chrono::steady_clock::now();
                }
                m_woken = false;
            }
            render(m_synth, left, right, PeriodFrames);
            deadline += period;
            const auto now = std::chrono::steady_clock::now();
            if (deadline < now)
                deadline = now; // fell behind: no burst to catch up
            std::this_thread::sleep_until(deadline);
        }
    }

    GuitarSynth &m_synth;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_stop = false;
    bool m_woken = false;
    std::thread m_thread; // last: it starts once the rest is made
};

} // namespace

std::unique_ptr<SoundOutput> SoundOutput::start(GuitarSynth &synth, bool allowServer, QString *problem)
{
    if (allowServer) {
        if (const FluidApi *api = fluidApi()) {
            for (const char *driver : {"pulseaudio", "pipewire"}) {
                auto out = std::make_unique<ServerOutput>(*api, synth, QString::fromLatin1(driver));
                if (out->open())
                    return out;
            }
        }
        if (problem)
            *problem = QStringLiteral("нет звукового сервера (PulseAudio или PipeWire)");
    }
    return std::make_unique<NullOutput>(synth);
}

} // namespace sound
