// The listening module: listening.h's work behind the ListenEngine the
// program opens on first use (listenengine.h).

#include "listenengine.h"

#include "recognizer.h"

namespace {

// Runs work and turns any exception into fault plus a value-initialised result, so nothing thrown
// leaves the module. The handlers go from most to least derived, since ListenCancelled derives
// from AudioError and AudioError from AppError; in another order a cancel would come back as an
// audio fault. fault is cleared first, so None means success.
template<typename F>
auto guard(ListenFault &fault, F &&work) -> decltype(work())
{
    fault = {};
    try {
        return work();
    } catch (const ListenCancelled &e) {
        fault = {ListenFault::Kind::Cancelled, e.message()};
    } catch (const AudioError &e) {
        fault = {ListenFault::Kind::Audio, e.message()};
    } catch (const AppError &e) {
        fault = {ListenFault::Kind::App, e.message()};
    } catch (const std::bad_alloc &) {
        fault = {ListenFault::Kind::App, QStringLiteral("Не хватает памяти")};
    } catch (const std::exception &e) {
        fault = {ListenFault::Kind::App, QString::fromLocal8Bit(e.what())};
    }
    return {};
}

class Engine final : public ListenEngine {
public:
    [[nodiscard]] int version() const override { return Version; }

    Recognition recognize(const QString &path, const ListenProgress &progress, ListenFault &fault) override
    {
        return guard(fault, [&] { return ::recognize(listenFile(path, progress)); });
    }

    Fitting fit(const QString &path, const std::vector<ChordLabel> &chords, const ListenProgress &progress,
                ListenFault &fault) override
    {
        return guard(fault, [&] {
            if (chords.empty()) // refused before the recording is decoded
                throw AppError(QStringLiteral("В последовательности нет аккордов"));
            return fitChords(listenFile(path, progress), chords);
        });
    }

    BeatGrid beats(const QString &path, const ListenProgress &progress, ListenFault &fault) override
    {
        // The whole recording is decoded and analysed, but only the grid is returned.
        return guard(fault, [&] { return listenFile(path, progress).grid; });
    }

    AudioInfo decode(const QString &path, int rate, const SampleSink &sink, const ListenProgress &progress,
                     ListenFault &fault) override
    {
        return guard(fault, [&] { return AudioDecoder::decodeFile(path, rate, sink, progress); });
    }
};

} // namespace

// The name matches VIRSALON_LISTEN_ENTRY, which the program resolves. The engine is a
// function-local static: it is made on the first call, and every call returns the same object.
extern "C" __attribute__((visibility("default"))) ListenEngine *virsalon_listen_engine()
{
    static Engine engine;
    return &engine;
}
