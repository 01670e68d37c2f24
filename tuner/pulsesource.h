#pragma once

// The microphone through PulseAudio (or PipeWire's Pulse service). The
// client library is loaded on first use: the program starts without it, and
// a machine without it has a tuner that says why it hears nothing.
//
// The inputs are listed with the asynchronous API (never spawning a server);
// capture runs on a thread of its own with the simple API, 48 kHz mono float,
// in blocks of 10 ms.

#include "samplesource.h"

#include <atomic>
#include <memory>
#include <thread>

namespace tuner {

class PulseSource final : public SampleSource {
public:
    PulseSource() = default;
    ~PulseSource() override;
    PulseSource(const PulseSource &) = delete;
    PulseSource &operator=(const PulseSource &) = delete;

    std::vector<AudioInput> inputs(QString *error) override;
    bool start(const QString &input, const Deliver &deliver, const Fail &fail, QString *error) override;
    void stop() override;
    [[nodiscard]] double sampleRate() const override { return Rate; }

    static constexpr int Rate = 48000;

private:
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
};

} // namespace tuner
