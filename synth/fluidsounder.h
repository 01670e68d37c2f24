#pragma once

// The program's ChordSounder: the guitar synthesizer and its real-time
// output, made on the first sound (the soundfont is loaded then, not at
// start-up). When FluidSynth, the soundfont or a sound server is missing,
// onProblem hears it once, in words for the user, and the sounder stays
// silent (without a server the null output keeps the timing).

#include "chordsounder.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace sound {

class GuitarSynth;
class SoundOutput;

class FluidSounder final : public ChordSounder {
public:
    // soundfont: unset for the system's default GM soundfont.
    explicit FluidSounder(std::optional<QString> soundfont = std::nullopt, bool allowServer = true);
    ~FluidSounder() override;

    void setInstrument(Instrument instrument) override;
    void strum(const std::vector<StrumNote> &notes) override;
    void clicks(const std::vector<Click> &clicks) override;

    // Told once, when the first sound finds something missing.
    std::function<void(const QString &message)> onProblem;

    // Makes the synthesizer and the output now, and waits (StartWait at
    // most) until the output is steady; false when there is no synthesizer.
    bool ready();
    static constexpr std::chrono::milliseconds StartWait{3000};
    // The output in use (nullptr before the first sound or without a synthesizer).
    [[nodiscard]] SoundOutput *output() const { return m_output.get(); }

private:
    void report(const QString &message);

    std::optional<QString> m_soundfont;
    bool m_allowServer = true;
    bool m_tried = false;
    Instrument m_instrument = Instrument::Nylon;
    std::unique_ptr<GuitarSynth> m_synth;
    std::unique_ptr<SoundOutput> m_output;
};

} // namespace sound
