#pragma once

// FluidSynth, loaded on first use: the program starts without the library
// and its dependencies (the sound servers' client libraries among them), and
// loads them only when something is to sound. The functions are those of
// <fluidsynth.h>, reached through this table.

#include <fluidsynth.h>

#include <QString>

namespace sound {

struct FluidApi {
    decltype(&::new_fluid_settings) newSettings = nullptr;
    decltype(&::delete_fluid_settings) deleteSettings = nullptr;
    decltype(&::fluid_settings_setnum) setNum = nullptr;
    decltype(&::fluid_settings_setint) setInt = nullptr;
    decltype(&::fluid_settings_setstr) setStr = nullptr;
    decltype(&::new_fluid_synth) newSynth = nullptr;
    decltype(&::delete_fluid_synth) deleteSynth = nullptr;
    decltype(&::fluid_synth_sfload) sfload = nullptr;
    decltype(&::fluid_synth_program_change) programChange = nullptr;
    decltype(&::fluid_synth_noteon) noteOn = nullptr;
    decltype(&::fluid_synth_noteoff) noteOff = nullptr;
    decltype(&::fluid_synth_all_notes_off) allNotesOff = nullptr;
    decltype(&::fluid_synth_write_float) writeFloat = nullptr;
    decltype(&::fluid_synth_get_active_voice_count) activeVoices = nullptr;
    decltype(&::new_fluid_audio_driver2) newAudioDriver2 = nullptr;
    decltype(&::delete_fluid_audio_driver) deleteAudioDriver = nullptr;
    decltype(&::fluid_set_log_function) setLogFunction = nullptr;
};

// The library's functions; nullptr when it cannot be loaded, with the reason
// in *error. Loaded once; later calls give the same answer.
const FluidApi *fluidApi(QString *error = nullptr);

// The last error FluidSynth reported (its log is kept from the terminal).
QString fluidLastError();

} // namespace sound
