#pragma once

// Where the tuner's samples come from: the seam between the tuner and the
// microphone. A source delivers blocks of mono float samples (full scale ±1)
// on a thread of its own, never the window's; tests give it samples they made.

#include <QString>

#include <functional>
#include <span>
#include <vector>

namespace tuner {

struct AudioInput {
    QString name;        // as the sound server knows it (kept in sp.ini)
    QString description; // as the list shows it
};

class SampleSource {
public:
    using Deliver = std::function<void(std::span<const float> block)>;
    // A failure after a successful start (the server went away).
    using Fail = std::function<void(const QString &reason)>;

    virtual ~SampleSource() = default;

    // The inputs to choose from, the default first; empty with the reason in
    // *error when the server cannot be reached.
    virtual std::vector<AudioInput> inputs(QString *error) = 0;

    // Starts delivering from the named input (empty: the default). False with
    // the reason in *error when it cannot. Deliver and fail are called on the
    // source's thread.
    virtual bool start(const QString &input, const Deliver &deliver, const Fail &fail, QString *error) = 0;

    // Stops; no call of deliver or fail is made after it returns.
    virtual void stop() = 0;

    [[nodiscard]] virtual double sampleRate() const = 0;
};

} // namespace tuner
