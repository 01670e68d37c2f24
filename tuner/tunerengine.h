#pragma once

// The tuner at work: a sample source feeding a pitch tracker on the source's
// thread, and the latest reading kept for the window, which asks for it as
// often as it draws (tunerpart's timer). The reference and the preset are
// the window's business; the engine only hears.

#include "pitchtracker.h"
#include "samplesource.h"

#include <QString>

#include <memory>
#include <mutex>

namespace tuner {

class TunerEngine {
public:
    explicit TunerEngine(std::unique_ptr<SampleSource> source);
    ~TunerEngine();
    TunerEngine(const TunerEngine &) = delete;
    TunerEngine &operator=(const TunerEngine &) = delete;

    std::vector<AudioInput> inputs(QString *error) { return m_source->inputs(error); }

    // Starts hearing the input (empty: the default); false with the reason.
    bool start(const QString &input, QString *error);
    void stop();
    [[nodiscard]] bool running() const { return m_running; }

    // The latest reading, and how many hops have been heard; thread-safe.
    [[nodiscard]] PitchReading latest() const;
    [[nodiscard]] long long hops() const;
    // The reason capture stopped by itself; empty while it runs.
    [[nodiscard]] QString failure() const;

private:
    std::unique_ptr<SampleSource> m_source;
    std::unique_ptr<PitchTracker> m_tracker;
    std::vector<PitchReading> m_readings;
    bool m_running = false;

    mutable std::mutex m_mutex;
    PitchReading m_latest;
    long long m_hops = 0;
    QString m_failure;
};

} // namespace tuner
