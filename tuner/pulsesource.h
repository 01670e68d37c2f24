#pragma once

// The microphone through PulseAudio (or PipeWire's Pulse service). The
// client library is loaded on first use: the program starts without it, and
// a machine without it has a tuner that says why it hears nothing.
//
// The inputs are listed with the asynchronous API (never spawning a server);
// capture runs on a thread of its own with the simple API, 48 kHz mono float,
// in blocks of 10 ms.

#include "samplesource.h"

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

    // A read can wait for ever on a source that sends nothing (a pipe
    // nobody writes, a suspended device): stop() waits this long for the
    // capture thread, then leaves it to end by itself, never to deliver again.
    static constexpr int StopWaitMs = 300;

    struct Shared; // what the capture thread and stop() share

private:
    std::thread m_thread;
    std::shared_ptr<Shared> m_shared;
};

} // namespace tuner
