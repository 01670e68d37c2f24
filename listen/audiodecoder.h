#pragma once

// Decoding a recording into mono samples, block after block.
//
// Any format FFmpeg's libraries read (MP3, OGG, FLAC, WAV, M4A …) is decoded,
// mixed down to one channel and resampled to the rate asked for, as 32-bit
// floats in −1..1. The samples are handed to the sink in blocks of at most
// MaxBlock samples as they are decoded, so the memory used does not grow with
// the length of the recording.
//
// Faults are AudioError with the text the user is shown:
//  - the file cannot be opened;
//  - the file holds no sound ("… не является звукозаписью");
//  - the recording ends before the length its header gives, or its last
//    frames are broken ("… обрывается …");
//  - the run was cancelled (ListenCancelled).

#include "listening.h"

#include <QByteArray>
#include <QString>

#include <functional>

class AudioDecoder {
public:
    static constexpr int MaxBlock = 4096;

    using Sink = SampleSink;
    using Progress = ListenProgress;

    // The rates it decodes to, in Hz; another is an AppError.
    static constexpr int MinRate = 1000;
    static constexpr int MaxRate = 192000;

    // Decodes the file at path. Throws AudioError.
    static AudioInfo decodeFile(const QString &path, int rate, const Sink &sink, const Progress &progress = {});
    // Decodes a file held in memory (name is used in messages). Throws AudioError.
    static AudioInfo decodeBytes(const QByteArray &bytes, const QString &name, int rate, const Sink &sink,
                                 const Progress &progress = {});
};
