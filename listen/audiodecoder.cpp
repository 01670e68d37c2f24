/*
 * Decodes a recording, from a file or from bytes in memory, into mono float samples at a requested
 * rate and hands them to a sink in blocks. decodeFile and decodeBytes check the rate, open an
 * FFmpeg format context and pass it to decode. decode picks the best audio stream, opens its
 * decoder and pulls packets in a loop. Each decoded frame goes through a resampler that is rebuilt
 * whenever the frame's rate, sample format or channel layout changes, and Output cuts the result
 * into blocks of at most AudioDecoder::MaxBlock samples. After the last packet the decoder and
 * resampler are flushed, and the decoded length is checked against the length the file states.
 */
#include "audiodecoder.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {

// FFmpeg frees these objects through a pointer to the pointer, so each deleter passes the address
// of its own copy to fit std::unique_ptr.
struct FormatCloser {
    void operator()(AVFormatContext *f) const { avformat_close_input(&f); }
};
struct CodecFreer {
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
struct SwrFreer {
    void operator()(SwrContext *s) const { swr_free(&s); }
};
struct PacketFreer {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
struct FrameFreer {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
struct IoFreer {
    void operator()(AVIOContext *io) const
    {
        if (io) {
            // The context's current buffer is freed, not the one given to avio_alloc_context,
            // since libavformat may replace it while reading.
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }
};

// Bytes held in memory, read through FFmpeg's I/O callbacks.
struct MemoryInput {
    const QByteArray *bytes = nullptr;
    qint64 pos = 0;

    // Copies at most size bytes from pos onward and advances pos; with nothing left it returns
    // AVERROR_EOF rather than 0. Example: 100 bytes at pos 90 with size 32768 copies 10 and leaves
    // pos at 100.
    static int read(void *opaque, uint8_t *buf, int size)
    {
        auto *in = static_cast<MemoryInput *>(opaque);
        const qint64 left = in->bytes->size() - in->pos;
        if (left <= 0)
            return AVERROR_EOF;
        const int n = static_cast<int>(std::min<qint64>(left, size));
        std::memcpy(buf, in->bytes->constData() + in->pos, static_cast<size_t>(n));
        in->pos += n;
        return n;
    }
    static int64_t seek(void *opaque, int64_t offset, int whence)
    {
        auto *in = static_cast<MemoryInput *>(opaque);
        const qint64 size = in->bytes->size();
        // AVSEEK_FORCE is only a hint, so it is masked off before the case is chosen; AVSEEK_SIZE
        // answers the total length without moving pos.
        switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return size;
        case SEEK_SET:
            break;
        case SEEK_CUR:
            offset += in->pos;
            break;
        case SEEK_END:
            offset += size;
            break;
        default:
            return -1;
        }
        // A position equal to the size is allowed and makes the next read return AVERROR_EOF;
        // anything outside 0..size fails with -1 and pos stays where it was.
        if (offset < 0 || offset > size)
            return -1;
        in->pos = offset;
        return offset;
    }
};

QString notAudio(const QString &name)
{
    return QStringLiteral("Файл «%1» не является звукозаписью").arg(name);
}

// Rounds to the nearest whole second and prints minutes with two-digit seconds: 125.6 gives 126,
// shown as "2:06".
QString minutes(double seconds)
{
    const int s = static_cast<int>(seconds + 0.5);
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// Feeds resampled mono blocks to the sink.
class Output {
public:
    // Holds the sink by reference, so the sink must outlive the Output; the buffer holds exactly
    // one block of MaxBlock floats, reused for every call of the sink.
    Output(const AudioDecoder::Sink &sink) : m_sink(sink), m_buffer(AudioDecoder::MaxBlock) {}

    void convert(SwrContext *swr, const uint8_t **in, int count)
    {
        for (;;) {
            uint8_t *out[1] = {reinterpret_cast<uint8_t *>(m_buffer.data())};
            // The output capacity is one block; input samples that do not fit stay buffered inside
            // the resampler.
            const int got = swr_convert(swr, out, AudioDecoder::MaxBlock, in, count);
            if (got < 0)
                throw AudioError(QStringLiteral("Не удалось пересчитать частоту записи"));
            if (got > 0) {
                m_samples += got;
                m_sink(m_buffer.data(), got);
            }
            // The loop ends on the first call that fills less than a whole block; a full block
            // means more output may be waiting.
            if (got < AudioDecoder::MaxBlock)
                return;
            in = nullptr; // drain what the resampler holds
            count = 0;
        }
    }
    [[nodiscard]] qint64 samples() const { return m_samples; }

private:
    const AudioDecoder::Sink &m_sink;
    std::vector<float> m_buffer;
    qint64 m_samples = 0;
};

// A recording's own rate must lie within these (Hz) for it to be sound.
constexpr int MinFileRate = 1000;
constexpr int MaxFileRate = 768000;
// More broken packets than this, and more than good frames: no recording.
constexpr int MaxBadPackets = 50;
// Packets read between two calls of the progress callback.
constexpr int PacketsPerProgress = 64;

// Reads every packet of the chosen stream, converts its frames and returns the stated and decoded
// lengths. It throws AudioError when the input is not audio, too damaged or cut short, and
// ListenCancelled when progress returns false. With ownsFormat the context is closed on every
// exit; decodeFile and decodeBytes both pass true.
AudioInfo decode(AVFormatContext *rawFormat, const QString &name, int rate, const AudioDecoder::Sink &sink,
                 const AudioDecoder::Progress &progress, bool ownsFormat)
{
    // avformat_open_input has filled rawFormat; from here on it is ours.
    std::unique_ptr<AVFormatContext, FormatCloser> format(ownsFormat ? rawFormat : nullptr);
    AVFormatContext *fmt = rawFormat;

    if (avformat_find_stream_info(fmt, nullptr) < 0)
        throw AudioError(notAudio(name));
    const AVCodec *codec = nullptr;
    // FFmpeg picks the audio stream and its decoder; packets of other streams are read but skipped
    // below.
    const int streamIndex = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (streamIndex < 0 || !codec)
        throw AudioError(notAudio(name));
    AVStream *stream = fmt->streams[streamIndex];
    if (stream->codecpar->ch_layout.nb_channels < 1 || stream->codecpar->sample_rate < MinFileRate
        || stream->codecpar->sample_rate > MaxFileRate)
        throw AudioError(notAudio(name));

    std::unique_ptr<AVCodecContext, CodecFreer> ctx(avcodec_alloc_context3(codec));
    if (!ctx || avcodec_parameters_to_context(ctx.get(), stream->codecpar) < 0)
        throw AudioError(notAudio(name));
    // Decoding runs on the calling thread alone, with no extra decoder threads.
    ctx->thread_count = 1;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0)
        throw AudioError(notAudio(name));

    // The claimed length counts only when the file states it (a header or
    // time stamps), not when it is guessed from the bit rate.
    double headerSeconds = 0;
    if (fmt->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE) {
        // Stream durations are in the stream's time base, the container's in AV_TIME_BASE units:
        // 441000 at 1/44100 gives 10 s.
        if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE)
            headerSeconds = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
        else if (fmt->duration > 0 && fmt->duration != AV_NOPTS_VALUE)
            headerSeconds = static_cast<double>(fmt->duration) / AV_TIME_BASE;
    }
    double expected = 0;
    // Unlike headerSeconds, this takes any container duration, even one guessed from the bit rate,
    // and serves only to scale progress.
    if (fmt->duration > 0 && fmt->duration != AV_NOPTS_VALUE)
        expected = static_cast<double>(fmt->duration) / AV_TIME_BASE;

    // swrRate, swrFormat and swrLayout describe the input the current resampler was built for;
    // swrLayout may own memory after av_channel_layout_copy, so every exit below uninitialises it.
    std::unique_ptr<SwrContext, SwrFreer> swr;
    int swrRate = 0;
    int swrFormat = -1;
    AVChannelLayout swrLayout{};
    Output output(sink);
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    if (!packet || !frame)
        throw AudioError(QStringLiteral("Не хватает памяти"));

    int badPackets = 0;
    int goodFrames = 0;
    bool lastPacketBad = false;
    qint64 decodedInput = 0; // samples at the file's own rate
    int sinceProgress = 0;

    auto takeFrames = [&]() {
        for (;;) {
            const int r = avcodec_receive_frame(ctx.get(), frame.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return;
            if (r < 0) {
                ++badPackets;
                lastPacketBad = true;
                return;
            }
            // Frames with no samples, no channels or too low a rate are dropped without counting
            // as good or bad.
            if (frame->nb_samples <= 0 || frame->ch_layout.nb_channels < 1 || frame->sample_rate < MinFileRate) {
                av_frame_unref(frame.get());
                continue;
            }
            ++goodFrames;
            // Example: a switch from 44100 Hz stereo to 22050 Hz mono builds a new resampler at
            // the first 22050 Hz frame, still producing mono float at rate.
            if (!swr || frame->sample_rate != swrRate || frame->format != swrFormat
                || av_channel_layout_compare(&frame->ch_layout, &swrLayout) != 0) {
                if (swr) // a change of format in mid-stream: flush nothing, start anew
                    swr.reset();
                SwrContext *s = nullptr;
                AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
                if (swr_alloc_set_opts2(&s, &mono, AV_SAMPLE_FMT_FLT, rate, &frame->ch_layout,
                                        static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0,
                                        nullptr)
                        < 0
                    || swr_init(s) < 0) {
                    swr_free(&s);
                    throw AudioError(notAudio(name));
                }
                swr.reset(s);
                swrRate = frame->sample_rate;
                swrFormat = frame->format;
                av_channel_layout_uninit(&swrLayout);
                av_channel_layout_copy(&swrLayout, &frame->ch_layout);
            }
            // decodedInput counts samples at the file's rate and feeds only the progress estimate.
            decodedInput += frame->nb_samples;
            output.convert(swr.get(), const_cast<const uint8_t **>(frame->extended_data), frame->nb_samples);
            av_frame_unref(frame.get());
        }
    };

    try {
        for (;;) {
            const int r = av_read_frame(fmt, packet.get());
            if (r < 0)
                break;
            if (packet->stream_index == streamIndex) {
                // Each packet of the stream overwrites lastPacketBad, so after the loop it tells
                // only whether the final packet was flagged corrupt or failed in the decoder.
                lastPacketBad = (packet->flags & AV_PKT_FLAG_CORRUPT) != 0;
                const int s = avcodec_send_packet(ctx.get(), packet.get());
                if (s < 0 && s != AVERROR(EAGAIN)) {
                    ++badPackets;
                    lastPacketBad = true;
                }
                takeFrames();
                // Example: 60 bad packets against 40 good frames stop the decoding; 60 against 70,
                // or 50 against none, go on.
                if (badPackets > MaxBadPackets && goodFrames < badPackets)
                    throw AudioError(notAudio(name));
            }
            av_packet_unref(packet.get());
            // Progress counts packets of every stream; done is the seconds decoded at the current
            // resampler's input rate, so 30 s of an expected 120 s reports 0.25, and an unknown
            // length reports 0.
            if (++sinceProgress >= PacketsPerProgress && progress) {
                sinceProgress = 0;
                const double done = swrRate > 0 ? static_cast<double>(decodedInput) / swrRate : 0;
                if (!progress(expected > 0 ? std::min(1.0, done / expected) : 0.0))
                    throw ListenCancelled();
            }
        }
        // A null packet puts the decoder into draining, so takeFrames gets the frames it still
        // holds; then the resampler is flushed with null input.
        avcodec_send_packet(ctx.get(), nullptr);
        takeFrames();
        if (swr)
            output.convert(swr.get(), nullptr, 0);
    } catch (...) {
        // swrLayout is not held by a smart pointer, so it is released here before any exception
        // leaves.
        av_channel_layout_uninit(&swrLayout);
        throw;
    }
    av_channel_layout_uninit(&swrLayout);

    if (goodFrames == 0)
        throw AudioError(notAudio(name));
    AudioInfo info;
    info.headerSeconds = headerSeconds;
    // The length comes from the samples actually given to the sink, at the target rate.
    info.decodedSeconds = static_cast<double>(output.samples()) / rate;
    // Short of the header's length by more than half a second or 2 % of it (seconds).
    constexpr double ShortBySeconds = 0.5;
    constexpr double ShortByShare = 0.02;
    // The tolerance is the larger of 0.5 s and 2 %: a 100 s header needs at least 98 s, a 10 s
    // header 9.5 s; a file with no stated length is judged only by its last packet.
    const bool shortOfHeader = headerSeconds > 0
                               && info.decodedSeconds
                                      < headerSeconds - std::max(ShortBySeconds, ShortByShare * headerSeconds);
    if (shortOfHeader || lastPacketBad)
        throw AudioError(QStringLiteral("Запись «%1» обрывается на %2%3")
                             .arg(name, minutes(info.decodedSeconds),
                                  headerSeconds > 0 ? QStringLiteral(" из %1").arg(minutes(headerSeconds))
                                                    : QString()));
    return info;
}

void checkRate(int rate)
{
    // A rate outside MinRate..MaxRate is thrown as AppError, not as a fault of the recording.
    if (rate < AudioDecoder::MinRate || rate > AudioDecoder::MaxRate)
        throw AppError(QStringLiteral("Decoding to %1 Hz").arg(rate));
}

} // namespace

AudioInfo AudioDecoder::decodeFile(const QString &path, int rate, const Sink &sink, const Progress &progress)
{
    checkRate(rate);
    // This sets FFmpeg's log level for the whole process, not only for this call.
    av_log_set_level(AV_LOG_QUIET);
    const QString name = QFileInfo(path).fileName();
    // A missing file is reported with its full path, before FFmpeg is asked to open it.
    if (!QFileInfo(path).isFile())
        throw AudioError(QStringLiteral("Нет файла %1").arg(path));
    AVFormatContext *fmt = nullptr;
    if (avformat_open_input(&fmt, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        throw AudioError(notAudio(name));
    return decode(fmt, name, rate, sink, progress, true);
}

AudioInfo AudioDecoder::decodeBytes(const QByteArray &bytes, const QString &name, int rate, const Sink &sink,
                                    const Progress &progress)
{
    checkRate(rate);
    av_log_set_level(AV_LOG_QUIET);
    // The MemoryInput and the bytes are reached through raw pointers only while decode runs inside
    // this call, so both stay valid throughout.
    MemoryInput input{&bytes, 0};
    constexpr int BufferSize = 32768;
    auto *buffer = static_cast<unsigned char *>(av_malloc(BufferSize));
    if (!buffer)
        throw AudioError(QStringLiteral("Не хватает памяти"));
    // Write flag 0 and no write callback make the context read-only; seeking goes through
    // MemoryInput::seek.
    std::unique_ptr<AVIOContext, IoFreer> io(
        avio_alloc_context(buffer, BufferSize, 0, &input, &MemoryInput::read, nullptr, &MemoryInput::seek));
    // The buffer is freed by hand here because no context took it over.
    if (!io) {
        av_free(buffer);
        throw AudioError(QStringLiteral("Не хватает памяти"));
    }
    AVFormatContext *fmt = avformat_alloc_context();
    if (!fmt)
        throw AudioError(QStringLiteral("Не хватает памяти"));
    fmt->pb = io.get();
    // With AVFMT_FLAG_CUSTOM_IO, closing the format context leaves pb alone; io is freed after
    // decode returns, when the context that reads through it is already closed.
    fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (avformat_open_input(&fmt, nullptr, nullptr, nullptr) < 0) // frees fmt on failure
        throw AudioError(notAudio(name));
    return decode(fmt, name, rate, sink, progress, true);
}
