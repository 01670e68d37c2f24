#include "fluidsounder.h"

#include "soundoutput.h"
#include "synth.h"

namespace sound {

FluidSounder::FluidSounder(std::optional<QString> soundfont, bool allowServer)
    : m_soundfont(std::move(soundfont)), m_allowServer(allowServer)
{
}

FluidSounder::~FluidSounder()
{
    m_output.reset(); // stops calling into the synthesizer first
    m_synth.reset();
}

void FluidSounder::report(const QString &message)
{
    if (onProblem)
        onProblem(QStringLiteral("Звук недоступен: %1. Программа работает без звука.").arg(message));
}

bool FluidSounder::ready()
{
    if (m_tried)
        return m_synth != nullptr;
    m_tried = true;
    const std::optional<QString> font = m_soundfont ? m_soundfont : defaultSoundfont();
    if (!font) {
        report(QStringLiteral("не найден звуковой банк General MIDI (/usr/share/sounds/sf2/default-GM.sf2)"));
        return false;
    }
    // The output first: the sound server's stream gets under way while the
    // soundfont loads, and no strum waits for it afterwards.
    QString problem;
    m_output = SoundOutput::start(m_allowServer, &problem);
    try {
        m_synth = GuitarSynth::make(*font, SoundOutput::SampleRate);
    } catch (const SoundError &e) {
        m_output.reset();
        report(e.message());
        return false;
    }
    m_synth->setInstrument(m_instrument);
    m_output->play(*m_synth);
    if (!problem.isEmpty())
        report(problem);
    // A stream that never gets going is no reason to stop: its strums go
    // out when it does.
    (void)m_output->waitUntilSteady(StartWait);
    return true;
}

void FluidSounder::setInstrument(Instrument instrument)
{
    m_instrument = instrument;
    if (m_synth)
        m_synth->setInstrument(instrument);
}

void FluidSounder::strum(const std::vector<StrumNote> &notes)
{
    if (!ready())
        return;
    m_synth->strum(notes);
    m_output->wake();
}

void FluidSounder::clicks(const std::vector<Click> &clicks)
{
    if (!ready())
        return;
    m_synth->clicks(clicks);
    m_output->wake();
}

} // namespace sound
