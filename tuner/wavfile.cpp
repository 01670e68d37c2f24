/*
 * Reads and writes RIFF/WAVE in memory. readWav walks the chunks from byte 12, records the format
 * chunk, and on the first data chunk mixes every channel to mono floats and returns; malformed or
 * unsupported input throws AppError with the byte offset. readWavFile adds the path to those
 * errors, and wavBytes writes a 44-byte header followed by each sample repeated over the channels.
 */
#include "wavfile.h"

#include "apperror.h"

#include <QFile>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace tuner {

namespace {

constexpr std::uint16_t FormatPcm = 1;
constexpr std::uint16_t FormatFloat = 3;
constexpr std::uint16_t FormatExtensible = 0xFFFE;

std::uint32_t le32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    // Bytes are assembled one at a time as little-endian, so the result holds on any host byte
    // order and needs no alignment.
    return std::uint32_t(u[0]) | std::uint32_t(u[1]) << 8 | std::uint32_t(u[2]) << 16 | std::uint32_t(u[3]) << 24;
}

std::uint16_t le16(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return std::uint16_t(u[0] | u[1] << 8);
}

AppError badWav(const QString &what, qsizetype offset)
{
    return AppError(QStringLiteral("not a WAV file the tuner reads: %1 (byte %2)").arg(what).arg(offset));
}

void put16(QByteArray &out, std::uint16_t v)
{
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}

void put32(QByteArray &out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

} // namespace

WavAudio readWav(QByteArrayView bytes)
{
    const char *data = bytes.data();
    const qsizetype size = bytes.size();
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        throw badWav(QStringLiteral("no RIFF/WAVE header"), 0);

    std::uint16_t format = 0, channels = 0, bits = 0;
    std::uint32_t rate = 0;
    bool haveFormat = false;
    qsizetype at = 12;
    while (at + 8 <= size) {
        const char *chunk = data + at;
        const qsizetype length = qsizetype(le32(chunk + 4));
        const qsizetype body = at + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The body + 16 check keeps the reads up to the bit depth at bytes 14..15 inside the
            // buffer.
            if (length < 16 || body + 16 > size)
                throw badWav(QStringLiteral("format chunk too short"), at);
            format = le16(data + body);
            channels = le16(data + body + 2);
            rate = le32(data + body + 4);
            // Bytes 8..13, the byte rate and block align, are skipped; the frame size is computed
            // from channels and bits instead.
            bits = le16(data + body + 14);
            if (format == FormatExtensible) {
                if (length < 40 || body + 26 > size)
                    throw badWav(QStringLiteral("extensible format chunk too short"), at);
                // Offset 24 is past the 16 base bytes, the extension size, the valid bits and the
                // channel mask.
                format = le16(data + body + 24); // the sub-format GUID begins with the format code
            }
            if (format != FormatPcm && format != FormatFloat)
                throw badWav(QStringLiteral("sample format %1 (only PCM and float)").arg(format), body);
            if ((format == FormatPcm && bits != 16) || (format == FormatFloat && bits != 32))
                throw badWav(QStringLiteral("%1 bits a sample (PCM 16 or float 32)").arg(bits), body + 14);
            if (channels < 1 || channels > 8)
                throw badWav(QStringLiteral("%1 channels").arg(channels), body + 2);
            if (rate < 8000 || rate > 384000)
                throw badWav(QStringLiteral("sample rate %1 Hz").arg(rate), body + 4);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat)
                throw badWav(QStringLiteral("data before the format chunk"), at);
            // A length past the end (a recording cut short) reads what is there.
            const qsizetype available = std::min(length, size - body);
            // The checks above guarantee 1..8 channels of 2 or 4 bytes, so the frame size is never
            // 0; a trailing partial frame is dropped.
            const qsizetype frameBytes = qsizetype(channels) * (bits / 8);
            const qsizetype frames = available / frameBytes;
            WavAudio audio;
            audio.sampleRate = rate;
            audio.mono.resize(std::size_t(frames));
            for (qsizetype f = 0; f < frames; ++f) {
                double sum = 0;
                const char *p = data + body + f * frameBytes;
                for (int c = 0; c < channels; ++c) {
                    if (format == FormatPcm) {
                        // Dividing by 32768 maps −32768..32767 onto −1..just below 1.
                        sum += std::int16_t(le16(p + 2 * c)) / 32768.0;
                    } else {
                        const float v = std::bit_cast<float>(le32(p + 4 * c));
                        // NaN and infinite samples count as silence in the mix.
                        sum += std::isfinite(v) ? double(v) : 0.0;
                    }
                }
                // Channels are averaged: a stereo frame of 0.5 and −0.5 gives 0.
                audio.mono[std::size_t(f)] = float(sum / channels);
            }
            return audio;
        }
        // Chunk bodies are padded to an even length; a chunk claiming to run past the end stops
        // the walk.
        if (length < 0 || body + length + (length & 1) > size)
            break;
        at = body + length + (length & 1);
    }
    // Reached when the chunks run out, or one overruns, before a data chunk could be read.
    throw badWav(haveFormat ? QStringLiteral("no data chunk") : QStringLiteral("no format chunk"), at);
}

WavAudio readWavFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
    try {
        return readWav(file.readAll());
    } catch (const AppError &e) {
        // The reader's message gets the path in front, keeping its byte offset.
        throw AppError(QStringLiteral("%1: %2").arg(path, e.message()));
    }
}

QByteArray wavBytes(std::span<const float> mono, int sampleRate, WavSampleFormat format, int channels)
{
    const int bytesPerSample = format == WavSampleFormat::Pcm16 ? 2 : 4;
    // Example: one second of 48 kHz stereo PCM16 is 48000·2·2 = 192000 bytes.
    const auto dataBytes = std::uint32_t(mono.size() * std::size_t(channels * bytesPerSample));
    QByteArray out;
    out.reserve(qsizetype(44 + dataBytes));
    out.append("RIFF");
    // The RIFF size counts everything after its own 8 bytes: the 36 header bytes that follow plus
    // the data.
    put32(out, 36 + dataBytes);
    out.append("WAVEfmt ");
    put32(out, 16);
    put16(out, format == WavSampleFormat::Pcm16 ? FormatPcm : FormatFloat);
    put16(out, std::uint16_t(channels));
    put32(out, std::uint32_t(sampleRate));
    put32(out, std::uint32_t(sampleRate * channels * bytesPerSample));
    put16(out, std::uint16_t(channels * bytesPerSample));
    put16(out, std::uint16_t(8 * bytesPerSample));
    out.append("data");
    put32(out, dataBytes);
    for (float v : mono) {
        for (int c = 0; c < channels; ++c) {
            if (format == WavSampleFormat::Pcm16)
                put16(out, std::uint16_t(std::int16_t(std::clamp(std::lround(double(v) * 32768.0), -32768L, 32767L))));
            else
                put32(out, std::bit_cast<std::uint32_t>(v));
        }
    }
    return out;
}

} // namespace tuner
