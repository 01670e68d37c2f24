/*
 * Captures mono float audio from PulseAudio, loading libpulse and libpulse-simple at run time
 * through dlopen. pulseApi resolves the needed functions once per process. inputs opens a
 * short-lived main loop and context to list non-monitor sources, the server's default first. start
 * first calls inputs to check that a server is there, then opens a simple record stream and reads
 * blocks on a thread that hands each to deliver, until stop or a failed read. The object and the
 * thread coordinate through a shared Shared: stop sets its flag and waits for the thread's.
 */
#include "pulsesource.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/simple.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace tuner {

namespace {

// The functions of libpulse and libpulse-simple the tuner calls, loaded once.
struct PulseApi {
    // decltype gives each member the exact pointer type of the libpulse function, so calls through
    // it keep their declared signatures.
    decltype(&::pa_mainloop_new) mainloopNew = nullptr;
    decltype(&::pa_mainloop_free) mainloopFree = nullptr;
    decltype(&::pa_mainloop_get_api) mainloopApi = nullptr;
    decltype(&::pa_mainloop_iterate) mainloopIterate = nullptr;
    decltype(&::pa_context_new) contextNew = nullptr;
    decltype(&::pa_context_unref) contextUnref = nullptr;
    decltype(&::pa_context_connect) contextConnect = nullptr;
    decltype(&::pa_context_disconnect) contextDisconnect = nullptr;
    decltype(&::pa_context_get_state) contextState = nullptr;
    decltype(&::pa_context_errno) contextErrno = nullptr;
    decltype(&::pa_context_get_server_info) serverInfo = nullptr;
    decltype(&::pa_context_get_source_info_list) sourceInfoList = nullptr;
    decltype(&::pa_operation_get_state) operationState = nullptr;
    decltype(&::pa_operation_unref) operationUnref = nullptr;
    decltype(&::pa_strerror) strerror = nullptr;
    decltype(&::pa_simple_new) simpleNew = nullptr;
    decltype(&::pa_simple_free) simpleFree = nullptr;
    decltype(&::pa_simple_read) simpleRead = nullptr;
};

template<class F>
bool resolve(void *library, const char *name, F &function, QString &missing)
{
    // dlsym yields a void pointer that is cast to the member's type; on failure the name is
    // recorded for the message.
    function = reinterpret_cast<F>(dlsym(library, name));
    if (!function)
        missing = QString::fromLatin1(name);
    return function != nullptr;
}

const PulseApi *pulseApi(QString *error)
{
    // call_once makes a single attempt per process; a failure's reason is stored and handed out on
    // every later call.
    static std::once_flag once;
    static PulseApi api;
    static const PulseApi *loaded = nullptr;
    static QString reason;
    std::call_once(once, [] {
        // RTLD_NOW binds every symbol at load time; RTLD_LOCAL keeps them out of the global
        // namespace. The simple library is opened only after libpulse.
        void *pulse = dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL);
        void *simple = pulse ? dlopen("libpulse-simple.so.0", RTLD_NOW | RTLD_LOCAL) : nullptr;
        if (!pulse || !simple) {
            reason = QStringLiteral("нет библиотеки PulseAudio (%1)").arg(QString::fromLocal8Bit(dlerror()));
            return;
        }
        QString missing;
        // && stops at the first symbol that is not found, so missing names exactly that one.
        const bool ok = resolve(pulse, "pa_mainloop_new", api.mainloopNew, missing)
                        && resolve(pulse, "pa_mainloop_free", api.mainloopFree, missing)
                        && resolve(pulse, "pa_mainloop_get_api", api.mainloopApi, missing)
                        && resolve(pulse, "pa_mainloop_iterate", api.mainloopIterate, missing)
                        && resolve(pulse, "pa_context_new", api.contextNew, missing)
                        && resolve(pulse, "pa_context_unref", api.contextUnref, missing)
                        && resolve(pulse, "pa_context_connect", api.contextConnect, missing)
                        && resolve(pulse, "pa_context_disconnect", api.contextDisconnect, missing)
                        && resolve(pulse, "pa_context_get_state", api.contextState, missing)
                        && resolve(pulse, "pa_context_errno", api.contextErrno, missing)
                        && resolve(pulse, "pa_context_get_server_info", api.serverInfo, missing)
                        && resolve(pulse, "pa_context_get_source_info_list", api.sourceInfoList, missing)
                        && resolve(pulse, "pa_operation_get_state", api.operationState, missing)
                        && resolve(pulse, "pa_operation_unref", api.operationUnref, missing)
                        && resolve(pulse, "pa_strerror", api.strerror, missing)
                        && resolve(simple, "pa_simple_new", api.simpleNew, missing)
                        && resolve(simple, "pa_simple_free", api.simpleFree, missing)
                        && resolve(simple, "pa_simple_read", api.simpleRead, missing);
        if (!ok) {
            reason = QStringLiteral("в библиотеке PulseAudio нет %1").arg(missing);
            return;
        }
        // loaded is set only when every function resolved.
        loaded = &api;
    });
    if (!loaded && error)
        *error = reason;
    return loaded;
}

struct Listing {
    std::vector<AudioInput> inputs;
    QString defaultName;
    bool done = false;
};

// Runs the main loop until done() or a failure of the context; false on failure.
template<class Done>
bool iterateUntil(const PulseApi &pa, pa_mainloop *loop, pa_context *context, Done done)
{
    // Bounded to 2000 iterations, each blocking for events, so a server that never answers cannot
    // hang the caller.
    for (int i = 0; i < 2000 && !done(); ++i) {
        const pa_context_state_t state = pa.contextState(context);
        if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)
            return false;
        if (pa.mainloopIterate(loop, 1, nullptr) < 0)
            return false;
    }
    // Checked again, so reaching the bound without done reports failure.
    return done();
}

} // namespace

// Held through a shared_ptr by the object and by the thread, so a detached thread keeps its flags
// alive after stop drops the object's share.
struct PulseSource::Shared {
    std::mutex mutex;
    std::condition_variable ended;
    bool stopping = false;
    bool finished = false;
};

PulseSource::~PulseSource()
{
    stop();
}

std::vector<AudioInput> PulseSource::inputs(QString *error)
{
    QString reason;
    const PulseApi *pa = pulseApi(&reason);
    if (!pa) {
        if (error)
            *error = reason;
        return {};
    }
    pa_mainloop *loop = pa->mainloopNew();
    if (!loop) {
        if (error)
            *error = QStringLiteral("PulseAudio не создал цикл событий");
        return {};
    }
    pa_context *context = pa->contextNew(pa->mainloopApi(loop), "Virsalon");
    Listing listing;
    // PA_CONTEXT_NOAUTOSPAWN makes connecting fail when no server runs, rather than starting one.
    bool ok = context && pa->contextConnect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
    ok = ok && iterateUntil(*pa, loop, context, [&] { return pa->contextState(context) == PA_CONTEXT_READY; });
    if (ok) {
        // Both queries are queued before iterating; their callbacks fill listing through the user
        // pointer.
        pa_operation *info = pa->serverInfo(
            context,
            [](pa_context *, const pa_server_info *i, void *user) {
                if (i && i->default_source_name)
                    static_cast<Listing *>(user)->defaultName = QString::fromUtf8(i->default_source_name);
            },
            &listing);
        pa_operation *list = pa->sourceInfoList(
            context,
            [](pa_context *, const pa_source_info *i, int eol, void *user) {
                auto *l = static_cast<Listing *>(user);
                // A nonzero eol ends the list, and done lets the loop below stop.
                if (eol) {
                    l->done = true;
                    return;
                }
                // Monitors of the outputs hear the program itself, not a string.
                if (i && i->monitor_of_sink == PA_INVALID_INDEX)
                    l->inputs.push_back({QString::fromUtf8(i->name), QString::fromUtf8(i->description)});
            },
            &listing);
        // Waits for the end of the list and for the server-info query to finish, so defaultName is
        // set before sorting.
        ok = info && list && iterateUntil(*pa, loop, context, [&] {
                 return listing.done && pa->operationState(info) != PA_OPERATION_RUNNING;
             });
        if (info)
            pa->operationUnref(info);
        if (list)
            pa->operationUnref(list);
    }
    // With a context, the message comes from its last error code.
    if (!ok && error)
        *error = context ? QString::fromUtf8(pa->strerror(pa->contextErrno(context)))
                         : QStringLiteral("PulseAudio не создал соединение");
    if (context) {
        pa->contextDisconnect(context);
        pa->contextUnref(context);
    }
    pa->mainloopFree(loop);
    if (!ok)
        return {};
    // The default first.
    std::stable_partition(listing.inputs.begin(), listing.inputs.end(),
                          [&](const AudioInput &a) { return a.name == listing.defaultName; });
    if (listing.inputs.empty() && error)
        *error = QStringLiteral("нет ни одного входа");
    return listing.inputs;
}

bool PulseSource::start(const QString &input, const Deliver &deliver, const Fail &fail, QString *error)
{
    // Any running capture is stopped first, so at most one thread delivers.
    stop();
    QString reason;
    const PulseApi *pa = pulseApi(&reason);
    // Asked first without spawning a server: the simple API would start one.
    if (pa && inputs(&reason).empty())
        pa = nullptr;
    if (!pa) {
        if (error)
            *error = reason;
        return false;
    }
    // Mono 32-bit little-endian float at Rate Hz; a block is Rate / 100 frames, 10 ms.
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, std::uint32_t(Rate), 1};
    constexpr std::uint32_t BlockFrames = Rate / 100;
    pa_buffer_attr attr{};
    // (uint32_t)−1 leaves those sizes to the server; fragsize asks for one block per fragment.
    attr.maxlength = std::uint32_t(-1);
    attr.tlength = std::uint32_t(-1);
    attr.prebuf = std::uint32_t(-1);
    attr.minreq = std::uint32_t(-1);
    attr.fragsize = BlockFrames * sizeof(float);
    int code = 0;
    const QByteArray device = input.toUtf8();
    // An empty input passes no device name, so the server's default source is used.
    pa_simple *stream = pa->simpleNew(nullptr, "Virsalon", PA_STREAM_RECORD, input.isEmpty() ? nullptr : device.constData(),
                                      "Тюнер", &spec, nullptr, &attr, &code);
    if (!stream) {
        if (error)
            *error = QString::fromUtf8(pa->strerror(code));
        return false;
    }
    m_shared = std::make_shared<Shared>();
    // The thread takes copies of deliver, fail and the shared_ptr, so it needs nothing of the
    // object once running.
    m_thread = std::thread([shared = m_shared, pa, stream, deliver, fail] {
        std::vector<float> block(BlockFrames);
        for (;;) {
            int failure = 0;
            // The read blocks until a whole block has arrived.
            const bool read = pa->simpleRead(stream, block.data(), block.size() * sizeof(float), &failure) >= 0;
            // Delivered under the lock: once stop() has set the flag, never again.
            const std::lock_guard lock(shared->mutex);
            // Checked after each read under the mutex, so no block is delivered once stop has set
            // the flag.
            if (shared->stopping)
                break;
            if (!read) {
                fail(QString::fromUtf8(pa->strerror(failure)));
                break;
            }
            deliver(block);
        }
        // The stream is freed on the thread itself; finished is then set under the mutex for stop
        // to see.
        pa->simpleFree(stream);
        const std::lock_guard lock(shared->mutex);
        shared->finished = true;
        shared->ended.notify_all();
    });
    return true;
}

void PulseSource::stop()
{
    if (!m_thread.joinable())
        return;
    std::unique_lock lock(m_shared->mutex);
    m_shared->stopping = true;
    // wait_for releases the mutex while waiting, letting the thread take it, see stopping and
    // finish; it gives up after StopWaitMs.
    const bool ended = m_shared->ended.wait_for(lock, std::chrono::milliseconds(StopWaitMs),
                                                [this] { return m_shared->finished; });
    lock.unlock();
    // A thread still blocked in a read is detached; it keeps its own Shared and frees the stream
    // when the read returns.
    if (ended)
        m_thread.join();
    else
        m_thread.detach();
    // With the thread joined or detached, a later stop returns at once, since m_thread is no
    // longer joinable.
    m_shared.reset();
}

} // namespace tuner
