#pragma once

// Between the program and the listening module: the module
// (libvirsalon_listen.so, built from listenmodule.cpp and the listening code)
// gives one ListenEngine through the C function ListenEngineEntry; the
// program's side (listenloader.cpp) opens it on first use and calls it for
// listening.h's functions.
//
// No exception crosses the line: the engine catches every fault and hands it
// back as a ListenFault, and the program's side throws it again as the same
// kind of AppError. Version is raised whenever this class changes, so that a
// module left over from another build is refused, not called.

#include "listening.h"

struct ListenFault {
    enum class Kind { None, App, Audio, Cancelled };
    Kind kind = Kind::None;
    QString message;
};

class ListenEngine {
public:
    static constexpr int Version = 1;

    virtual ~ListenEngine() = default;
    [[nodiscard]] virtual int version() const = 0;
    virtual Recognition recognize(const QString &path, const ListenProgress &progress, ListenFault &fault) = 0;
    virtual Fitting fit(const QString &path, const std::vector<ChordLabel> &chords, const ListenProgress &progress,
                        ListenFault &fault) = 0;
    virtual BeatGrid beats(const QString &path, const ListenProgress &progress, ListenFault &fault) = 0;
    virtual AudioInfo decode(const QString &path, int rate, const SampleSink &sink, const ListenProgress &progress,
                             ListenFault &fault) = 0;
};

// The module's one exported function: its engine, which lives as long as the program.
#define VIRSALON_LISTEN_ENTRY "virsalon_listen_engine"
extern "C" {
using ListenEngineEntry = ListenEngine *(*)();
}
