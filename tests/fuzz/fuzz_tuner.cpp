// Fuzz target: the tuner on any samples. The input is either a WAV file (it
// begins with "RIFF": the tuner's reader, then the tracker on what it read) or
// raw blocks: byte 0 picks the sample rate, byte 1 the sample format (16-bit
// or float, any bits), bytes 2–3 the block size, the rest are samples.
//
// Properties, besides surviving without undefined behaviour or a hang:
//  - the reader fails only with AppError and a message; what it reads is
//    finite;
//  - the tracker makes one reading per hop, in time order, and a reading is
//    either none or a finite pitch within its range, clarity within 0..1,
//    whose nearest note is at most 50 cents away;
//  - a raw estimate is likewise within the range.

#include "apperror.h"
#include "fuzzcheck.h"
#include "pitchtracker.h"
#include "tuning.h"
#include "wavfile.h"

#include <QByteArray>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

void checkReadings(const tuner::PitchTracker &tracker, const std::vector<tuner::PitchReading> &readings,
                   std::size_t samples)
{
    FUZZ_REQUIRE(readings.size() == samples / tracker.hopSize(),
                 QStringLiteral("%1 readings of %2 samples").arg(readings.size()).arg(samples));
    double last = 0;
    for (const tuner::PitchReading &r : readings) {
        FUZZ_REQUIRE(r.time > last, QStringLiteral("reading at %1 s after %2 s").arg(r.time).arg(last));
        last = r.time;
        if (!r.valid()) {
            FUZZ_REQUIRE(r.hz == 0, QStringLiteral("invalid reading of %1 Hz").arg(r.hz));
            continue;
        }
        FUZZ_REQUIRE(std::isfinite(r.hz) && r.hz >= tracker.params().minHz && r.hz <= tracker.params().maxHz,
                     QStringLiteral("pitch %1 Hz out of range").arg(r.hz));
        FUZZ_REQUIRE(r.clarity >= 0 && r.clarity <= 1, QStringLiteral("clarity %1").arg(r.clarity));
        const tuner::NoteReading n = tuner::nearestNote(r.hz, 440);
        FUZZ_REQUIRE(std::abs(n.cents) <= 50.0 + 1e-9, QStringLiteral("%1 cents from %2").arg(n.cents).arg(n.name));
    }
}

void track(double rate, std::span<const float> samples, std::size_t block)
{
    tuner::PitchTracker tracker(rate);
    std::vector<tuner::PitchReading> readings;
    for (std::size_t at = 0; at < samples.size(); at += block)
        tracker.push(samples.subspan(at, std::min(block, samples.size() - at)), readings);
    checkReadings(tracker, readings, samples.size());
    if (const std::optional<tuner::PitchEstimate> e = tracker.estimate(samples)) {
        FUZZ_REQUIRE(std::isfinite(e->hz) && e->hz >= tracker.params().minHz && e->hz <= tracker.params().maxHz,
                     QStringLiteral("estimate %1 Hz out of range").arg(e->hz));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    if (bytes.startsWith("RIFF")) {
        try {
            const tuner::WavAudio audio = tuner::readWav(bytes);
            for (float v : audio.mono)
                FUZZ_REQUIRE(std::isfinite(v), QStringLiteral("a sample that is not finite"));
            // A few seconds at most: the tracker's cost grows with the audio.
            const std::size_t keep = std::min(audio.mono.size(), std::size_t(audio.sampleRate * 2));
            track(audio.sampleRate, std::span<const float>(audio.mono).first(keep), 4096);
        } catch (const AppError &e) {
            FUZZ_REQUIRE(!e.message().isEmpty(), QStringLiteral("an error without a message"));
        }
        return 0;
    }
    if (size < 4)
        return 0;
    static const double rates[] = {8000, 11025, 16000, 22050, 44100, 48000, 96000};
    const double rate = rates[data[0] % std::size(rates)];
    const bool floats = data[1] & 1;
    const std::size_t block = 1 + ((std::size_t(data[2]) << 8 | data[3]) % 8192);
    std::vector<float> samples;
    if (floats) {
        for (size_t at = 4; at + 4 <= size; at += 4) {
            float v;
            std::memcpy(&v, data + at, 4);
            samples.push_back(v);
        }
    } else {
        for (size_t at = 4; at + 2 <= size; at += 2)
            samples.push_back(float(std::int16_t(data[at] | data[at + 1] << 8)) / 32768.0F);
    }
    track(rate, samples, block);
    return 0;
}
