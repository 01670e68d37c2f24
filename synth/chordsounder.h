#pragma once

// The window's way to make sounds: strums of a chord and the clicks of a
// count-in. The program's sounder plays them through the synthesizer
// (fluidsounder.h); tests put a recorder in its place.

#include "strumplan.h"

#include <vector>

namespace sound {

class ChordSounder {
public:
    virtual ~ChordSounder() = default;

    // The guitar the strums sound with from now on.
    virtual void setInstrument(Instrument instrument) = 0;
    // Plays a strum now (onsets counted from now); a strum still ringing is
    // damped as the new one starts.
    virtual void strum(const std::vector<StrumNote> &notes) = 0;
    // Plays clicks now (onsets counted from now).
    virtual void clicks(const std::vector<Click> &clicks) = 0;
};

} // namespace sound
