/*
 * Wraps a FluidSynth instance for the guitar and the count-in clicks, and renders offline to WAV.
 * make builds the settings and the synth, loads the soundfont and sets the nylon program. strum,
 * clicks and setInstrument insert events under m_mutex into m_events, kept sorted by frame, at
 * framesRendered() plus their offsets. process applies every event whose frame has come, renders
 * the rest of the block in pieces split at the next event's frame, then advances m_frame, the
 * shared time base. renderStrum drives that loop block by block into a mono buffer, and wavFile
 * packs it as 16-bit PCM.
 */
#include "synth.h"

#include "fluidapi.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace sound {

std::optional<QString> defaultSoundfont()
{
    // The sf2 path is tried first, and the first readable one wins.
    for (const char *path : {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf3/default-GM.sf3"}) {
        const QString p = QString::fromLatin1(path);
        if (QFileInfo(p).isReadable())
            return p;
    }
    return std::nullopt;
}

std::unique_ptr<GuitarSynth> GuitarSynth::make(const QString &soundfont, int sampleRate)
{
    // FluidSynth would keep its own rate for one out of its range, and every
    // note would sound at the wrong pitch.
    if (sampleRate < MinSampleRate || sampleRate > MaxSampleRate)
        throw std::invalid_argument("GuitarSynth: sample rate outside 8000..96000 Hz");
    QString error;
    const FluidApi *api = fluidApi(&error);
    if (!api)
        throw SoundError(error);
    fluid_settings_t *settings = api->newSettings();
    if (!settings)
        throw SoundError(QStringLiteral("FluidSynth не запускается"));
    // These are set before newSynth, which reads the settings when it creates the synthesizer.
    api->setNum(settings, "synth.sample-rate", sampleRate);
    api->setNum(settings, "synth.gain", OutputGain);
    api->setInt(settings, "synth.reverb.active", 1);
    api->setInt(settings, "synth.chorus.active", 0);
    api->setInt(settings, "synth.polyphony", Polyphony);
    fluid_synth_t *synth = api->newSynth(settings);
    if (!synth) {
        api->deleteSettings(settings);
        throw SoundError(QStringLiteral("FluidSynth не запускается: %1").arg(fluidLastError()));
    }
    if (api->sfload(synth, QFile::encodeName(soundfont).constData(), 1) == FLUID_FAILED) {
        // Each failure frees what was made so far: the synth before the settings it was built
        // from.
        api->deleteSynth(synth);
        api->deleteSettings(settings);
        throw SoundError(QStringLiteral("не читается звуковой банк %1").arg(soundfont));
    }
    std::unique_ptr<GuitarSynth> s(new GuitarSynth(*api, settings, synth, sampleRate));
    // Applied at once rather than queued: nothing renders yet, and the program must be in place
    // for the first block.
    s->apply({0, Event::Program, GuitarChannel, static_cast<std::uint8_t>(gmProgram(Instrument::Nylon)), 0});
    return s;
}

GuitarSynth::GuitarSynth(const FluidApi &api, fluid_settings_t *settings, fluid_synth_t *synth, int rate)
    : m_api(api), m_settings(settings), m_synth(synth), m_rate(rate)
{
    // Reserved so that queue seldom allocates; process only erases, which keeps the capacity.
    m_events.reserve(256);
}

GuitarSynth::~GuitarSynth()
{
    m_api.deleteSynth(m_synth);
    m_api.deleteSettings(m_settings);
}

std::int64_t GuitarSynth::framesFromMs(int ms) const
{
    // Truncates: 25 ms at 44100 Hz is 1102500 / 1000 = 1102 frames. The 64-bit product keeps ms
    // times the rate from overflowing.
    return static_cast<std::int64_t>(ms) * m_rate / 1000;
}

void GuitarSynth::queue(const Event &e)
{
    // upper_bound puts the event after any event of the same frame, so equal-frame events apply in
    // the order queued. strum relies on this to place its AllNotesOff before a note with onset 0.
    const auto at = std::upper_bound(m_events.begin(), m_events.end(), e.frame,
                                     [](std::int64_t f, const Event &x) { return f < x.frame; });
    m_events.insert(at, e);
}

void GuitarSynth::setInstrument(Instrument instrument)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    queue({framesRendered(), Event::Program, GuitarChannel, static_cast<std::uint8_t>(gmProgram(instrument)), 0});
}

void GuitarSynth::strum(const std::vector<StrumNote> &notes)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    const std::int64_t now = framesRendered();
    // A strum that is cut short by the next one must not let its late strings
    // sound into the new chord.
    std::erase_if(m_events, [](const Event &e) { return e.channel == GuitarChannel && e.kind == Event::NoteOn; });
    queue({now, Event::AllNotesOff, GuitarChannel, 0, 0});
    for (const StrumNote &n : notes) {
        // Velocity is kept at 1 or more, since a MIDI note-on with velocity 0 acts as a note-off.
        queue({now + framesFromMs(n.onsetMs), Event::NoteOn, GuitarChannel,
               static_cast<std::uint8_t>(std::clamp(n.key, 0, 127)),
               static_cast<std::uint8_t>(std::clamp(n.velocity, 1, 127))});
    }
}

void GuitarSynth::clicks(const std::vector<Click> &clicks)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    const std::int64_t now = framesRendered();
    for (const Click &c : clicks) {
        queue({now + framesFromMs(c.atMs), Event::NoteOn, ClickChannel,
               static_cast<std::uint8_t>(c.accent ? AccentClickKey : BeatClickKey),
               static_cast<std::uint8_t>(c.accent ? AccentClickVelocity : BeatClickVelocity)});
    }
}

void GuitarSynth::apply(const Event &e)
{
    switch (e.kind) {
    case Event::NoteOn:
        m_api.noteOn(m_synth, e.channel, e.key, e.velocity);
        break;
    case Event::AllNotesOff:
        m_api.allNotesOff(m_synth, e.channel);
        break;
    case Event::Program:
        m_api.programChange(m_synth, e.channel, e.key);
        break;
    }
}

bool GuitarSynth::idle() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_events.empty() && m_api.activeVoices(m_synth) == 0;
}

void GuitarSynth::process(float *left, float *right, int frames)
{
    if (frames <= 0)
        return;
    // m_frame is written only by process, which one thread runs at a time, so start holds for the
    // whole block.
    const std::int64_t start = framesRendered();
    const std::int64_t end = start + frames;
    int done = 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    while (done < frames) {
        // Events due by the current frame start now; the block is rendered up
        // to the next event's frame.
        std::size_t applied = 0;
        // An event whose frame has already passed, such as one queued during the last block,
        // starts at the current frame.
        while (applied < m_events.size() && m_events[applied].frame <= start + done)
            apply(m_events[applied++]);
        m_events.erase(m_events.begin(), m_events.begin() + static_cast<std::ptrdiff_t>(applied));
        const std::int64_t next = m_events.empty() ? end : std::min(end, m_events.front().frame);
        // Every event left lies after the current frame, so len is at least 1 and the loop ends.
        // With 256 frames from frame 1000 and an event at 1100, it renders 100 frames, applies the
        // event, then renders 156.
        const int len = static_cast<int>(next - (start + done));
        m_api.writeFloat(m_synth, len, left, done, 1, right, done, 1);
        done += len;
    }
    lock.unlock();
    // Stored after the unlock with release order, pairing with the acquire load in framesRendered.
    m_frame.store(end, std::memory_order_release);
}

std::vector<float> renderStrum(GuitarSynth &synth, const std::vector<StrumNote> &notes, double seconds)
{
    // Written as a negation so that a NaN length is refused too.
    if (!(seconds >= 0 && seconds <= MaxRenderSeconds))
        throw std::invalid_argument("renderStrum: length outside 0..600 s");
    // 2 s at 44100 Hz gives 88200 frames: 344 full blocks and one of 136.
    const int total = static_cast<int>(std::lround(seconds * synth.sampleRate()));
    std::vector<float> mono(static_cast<std::size_t>(total));
    constexpr int Block = 256; // frames rendered at a time
    float left[Block];
    float right[Block];
    synth.strum(notes);
    for (int at = 0; at < total; at += Block) {
        const int n = std::min(Block, total - at);
        synth.process(left, right, n);
        for (int i = 0; i < n; ++i)
            mono[static_cast<std::size_t>(at + i)] = 0.5f * (left[i] + right[i]);
    }
    return mono;
}

QByteArray wavFile(const std::vector<float> &mono, int sampleRate)
{
    constexpr int BytesPerSample = 2; // 16-bit PCM, mono
    constexpr int HeaderBytes = 44;
    // The cap keeps the byte rate, sampleRate * 2, within a 32-bit field.
    if (sampleRate <= 0 || sampleRate > std::numeric_limits<std::int32_t>::max() / BytesPerSample)
        throw std::invalid_argument("wavFile: sample rate of 0 Hz or less, or too high");
    // The RIFF size, 36 + dataBytes, must fit in 32 bits.
    if (mono.size() > (std::numeric_limits<std::uint32_t>::max() - HeaderBytes) / BytesPerSample)
        throw std::invalid_argument("wavFile: more samples than a WAV file holds");
    const auto dataBytes = static_cast<std::uint32_t>(mono.size() * BytesPerSample);
    QByteArray out;
    out.reserve(static_cast<qsizetype>(HeaderBytes + dataBytes));
    const auto u32 = [&out](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    const auto u16 = [&out](std::uint16_t v) {
        out.append(static_cast<char>(v & 0xFF));
        out.append(static_cast<char>(v >> 8));
    };
    out.append("RIFF");
    u32(HeaderBytes - 8 + dataBytes); // the size of all after this field
    out.append("WAVEfmt ");
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(static_cast<std::uint32_t>(sampleRate));
    u32(static_cast<std::uint32_t>(sampleRate) * BytesPerSample); // bytes a second
    u16(BytesPerSample);                                           // bytes a frame
    u16(16);
    out.append("data");
    u32(dataBytes);
    for (float x : mono) {
        // 0.5 scales to 16383.5 and rounds to 16384; −1 gives −32767.
        const long v = std::lround(std::clamp(x, -1.0f, 1.0f) * 32767.0f);
        // Going through int16 keeps the two's-complement bit pattern, which u16 writes low byte
        // first.
        u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
    }
    return out;
}

} // namespace sound
