/*
 * Loads FluidSynth at run time with dlopen and looks up each function it needs into a FluidApi
 * table. It then routes the library's log so that panics and errors are kept for fluidLastError
 * and the other levels are silenced. The loading happens once, and its result, failure included,
 * is shared by every caller.
 */
#include "fluidapi.h"

#include <dlfcn.h>

#include <mutex>

namespace sound {

namespace {

std::mutex g_logMutex;
QString g_lastError;

// Only the latest error is kept, each one overwriting the last; the mutex guards g_lastError
// between this callback and fluidLastError.
void keepError(int, const char *message, void *)
{
    const std::lock_guard<std::mutex> lock(g_logMutex);
    g_lastError = QString::fromLocal8Bit(message);
}

void dropMessage(int, const char *, void *)
{
}

template<typename F>
bool resolve(void *library, const char *name, F &function)
{
    function = reinterpret_cast<F>(dlsym(library, name));
    return function != nullptr;
}

struct Loaded {
    FluidApi api;
    bool ok = false;
    QString error;
};

Loaded load()
{
    Loaded l;
    // RTLD_NOW binds all of the library's symbols at load, so an unresolved dependency fails here
    // rather than mid-sound; RTLD_LOCAL keeps its symbols from resolving other libraries.
    void *library = dlopen("libfluidsynth.so.3", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        l.error = QStringLiteral("нет библиотеки FluidSynth (libfluidsynth.so.3)");
        return l;
    }
    FluidApi &a = l.api;
    // The && chain stops at the first missing name and leaves later members null, but ok stays
    // false, so the partial table is never handed out.
    const bool all = resolve(library, "new_fluid_settings", a.newSettings) &&
                     resolve(library, "delete_fluid_settings", a.deleteSettings) &&
                     resolve(library, "fluid_settings_setnum", a.setNum) &&
                     resolve(library, "fluid_settings_setint", a.setInt) &&
                     resolve(library, "fluid_settings_setstr", a.setStr) &&
                     resolve(library, "new_fluid_synth", a.newSynth) &&
                     resolve(library, "delete_fluid_synth", a.deleteSynth) &&
                     resolve(library, "fluid_synth_sfload", a.sfload) &&
                     resolve(library, "fluid_synth_program_change", a.programChange) &&
                     resolve(library, "fluid_synth_noteon", a.noteOn) &&
                     resolve(library, "fluid_synth_noteoff", a.noteOff) &&
                     resolve(library, "fluid_synth_all_notes_off", a.allNotesOff) &&
                     resolve(library, "fluid_synth_write_float", a.writeFloat) &&
                     resolve(library, "fluid_synth_get_active_voice_count", a.activeVoices) &&
                     resolve(library, "new_fluid_audio_driver2", a.newAudioDriver2) &&
                     resolve(library, "delete_fluid_audio_driver", a.deleteAudioDriver) &&
                     resolve(library, "fluid_set_log_function", a.setLogFunction);
    if (!all) {
        // The library stays loaded: unloading a sound library mid-run is not worth the risk.
        l.error = QStringLiteral("библиотека FluidSynth неполная");
        return l;
    }
    // Errors are kept for the message the user sees; the rest is dropped.
    a.setLogFunction(FLUID_PANIC, keepError, nullptr);
    a.setLogFunction(FLUID_ERR, keepError, nullptr);
    a.setLogFunction(FLUID_WARN, dropMessage, nullptr);
    a.setLogFunction(FLUID_INFO, dropMessage, nullptr);
    a.setLogFunction(FLUID_DBG, dropMessage, nullptr);
    l.ok = true;
    return l;
}

} // namespace

const FluidApi *fluidApi(QString *error)
{
    // A function-local static is initialised once even with concurrent first calls; a failed load
    // is not retried.
    static const Loaded loaded = load();
    if (!loaded.ok && error)
        *error = loaded.error;
    return loaded.ok ? &loaded.api : nullptr;
}

QString fluidLastError()
{
    const std::lock_guard<std::mutex> lock(g_logMutex);
    return g_lastError;
}

} // namespace sound
