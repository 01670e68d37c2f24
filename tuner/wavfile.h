#pragma once

// A small WAV reader for the tuner: PCM of 16 bits or IEEE float of 32 bits,
// plain or in the extensible header, any number of channels (mixed to mono).
// Bytes in memory; the file is a thin wrapper. Errors are AppError with the
// byte offset of what is wrong.
//
// The writer makes what the reader reads, for tests and for feeding a
// microphone.

#include <QByteArray>
#include <QString>

#include <span>
#include <vector>

namespace tuner {

struct WavAudio {
    double sampleRate = 0;
    std::vector<float> mono; // the channels' mean, full scale ±1
};

WavAudio readWav(QByteArrayView bytes);
WavAudio readWavFile(const QString &path);

enum class WavSampleFormat { Pcm16, Float32 };

// channels: 1 or 2; for 2 the mono samples go to both.
QByteArray wavBytes(std::span<const float> mono, int sampleRate, WavSampleFormat format = WavSampleFormat::Pcm16,
                    int channels = 1);

} // namespace tuner
