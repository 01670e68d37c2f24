// The program's side of the listening module: listening.h's functions open
// libvirsalon_listen.so the first time one is called and pass the work on.
//
// The module is looked for where the installed program keeps it (the library
// folder beside the program's bin/, VIRSALON_LISTEN_MODULE_RELATIVE), then
// where the build made it (VIRSALON_LISTEN_MODULE_BUILT); VIRSALON_LISTEN_MODULE
// in the environment names another file. It is never unloaded.

#include "listenengine.h"

#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

#include <mutex>

namespace {

QStringList modulePlaces()
{
    QStringList places;
    const QString named = qEnvironmentVariable("VIRSALON_LISTEN_MODULE");
    if (!named.isEmpty())
        places << named;
    const QString programDir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    if (!programDir.isEmpty())
        places << programDir + QStringLiteral("/" VIRSALON_LISTEN_MODULE_RELATIVE);
    places << QStringLiteral(VIRSALON_LISTEN_MODULE_BUILT);
    return places;
}

struct Loaded {
    ListenEngine *engine = nullptr;
    QString error;
};

Loaded load()
{
    Loaded l;
    QStringList tried;
    for (const QString &place : modulePlaces()) {
        if (!QFileInfo(place).isFile()) {
            tried << place;
            continue;
        }
        // Not static: a QLibrary's destructor leaves the library loaded.
        QLibrary library(place);
        const auto entry = reinterpret_cast<ListenEngineEntry>(library.resolve(VIRSALON_LISTEN_ENTRY));
        if (!entry) {
            l.error = QStringLiteral("Модуль распознавания %1 не загружается: %2").arg(place, library.errorString());
            return l;
        }
        ListenEngine *engine = entry();
        if (!engine || engine->version() != ListenEngine::Version) {
            l.error = QStringLiteral("Модуль распознавания %1 от другой версии программы").arg(place);
            return l;
        }
        l.engine = engine;
        return l;
    }
    l.error = QStringLiteral("Нет модуля распознавания записей (искали: %1)").arg(tried.join(QStringLiteral(", ")));
    return l;
}

ListenEngine &engine()
{
    static std::once_flag once;
    static Loaded loaded;
    std::call_once(once, [] { loaded = load(); });
    if (!loaded.engine)
        throw AppError(loaded.error);
    return *loaded.engine;
}

template<typename T>
T rethrown(T result, const ListenFault &fault)
{
    switch (fault.kind) {
    case ListenFault::Kind::None:
        return result;
    case ListenFault::Kind::Cancelled:
        throw ListenCancelled();
    case ListenFault::Kind::Audio:
        throw AudioError(fault.message);
    case ListenFault::Kind::App:
        break;
    }
    throw AppError(fault.message);
}

} // namespace

namespace listening {

Recognition recognizeFile(const QString &path, const ListenProgress &progress)
{
    ListenFault fault;
    Recognition r = engine().recognize(path, progress, fault);
    return rethrown(std::move(r), fault);
}

Fitting fitFile(const QString &path, const std::vector<ChordLabel> &chords, const ListenProgress &progress)
{
    ListenFault fault;
    Fitting f = engine().fit(path, chords, progress, fault);
    return rethrown(std::move(f), fault);
}

BeatGrid beatsOfFile(const QString &path, const ListenProgress &progress)
{
    ListenFault fault;
    BeatGrid g = engine().beats(path, progress, fault);
    return rethrown(std::move(g), fault);
}

AudioInfo decodeFile(const QString &path, int rate, const SampleSink &sink, const ListenProgress &progress)
{
    ListenFault fault;
    const AudioInfo info = engine().decode(path, rate, sink, progress, fault);
    return rethrown(info, fault);
}

} // namespace listening
