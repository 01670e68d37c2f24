/*
 * Runs a pitch tracker on the thread the sample source delivers on and publishes the results under
 * one mutex for the window to poll. start() replaces the tracker and clears the shared state
 * before the source starts, and stop() relies on the source's rule that no callback follows its
 * return.
 */
#include "tunerengine.h"

namespace tuner {

TunerEngine::TunerEngine(std::unique_ptr<SampleSource> source)
    : m_source(std::move(source))
{
}

TunerEngine::~TunerEngine()
{
    stop();
}

bool TunerEngine::start(const QString &input, QString *error)
{
    // The old source is stopped first, so its callbacks no longer use the tracker that is about to
    // be replaced.
    stop();
    m_tracker = std::make_unique<PitchTracker>(m_source->sampleRate());
    {
        const std::lock_guard lock(m_mutex);
        m_latest = {};
        m_hops = 0;
        m_failure.clear();
    }
    m_running = m_source->start(
        input,
        [this](std::span<const float> block) {
            // m_readings is used only by the delivery thread, outside the lock; only the published
            // values are locked.
            m_readings.clear();
            m_tracker->push(block, m_readings);
            if (m_readings.empty())
                return;
            const std::lock_guard lock(m_mutex);
            // Only the block's newest reading is kept, while the hop count adds all of them.
            m_latest = m_readings.back();
            m_hops += qsizetype(m_readings.size());
        },
        [this](const QString &reason) {
            const std::lock_guard lock(m_mutex);
            m_failure = reason;
            m_latest = {};
        },
        error);
    return m_running;
}

void TunerEngine::stop()
{
    if (!m_running)
        return;
    m_source->stop();
    m_running = false;
    const std::lock_guard lock(m_mutex);
    m_latest = {};
}

PitchReading TunerEngine::latest() const
{
    const std::lock_guard lock(m_mutex);
    return m_latest;
}

long long TunerEngine::hops() const
{
    const std::lock_guard lock(m_mutex);
    return m_hops;
}

QString TunerEngine::failure() const
{
    const std::lock_guard lock(m_mutex);
    return m_failure;
}

} // namespace tuner
