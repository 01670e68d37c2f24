/*
 * Routes POSIX signals into the Qt event loop through one socket pair shared by the whole process.
 * onSignal writes each signal's number as a single byte into g_fds[0]. The QSocketNotifier on
 * g_fds[1] then wakes readPending on the object's thread, and readPending emits received once per
 * byte. The constructor opens the pair, then installs the handlers. The destructor puts back the
 * default actions before it closes the pair.
 */
#include "signalbridge.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// [0]: written by the handler; [1]: read by the notifier.
int g_fds[2] = {-1, -1};

extern "C" void onSignal(int signalNumber)
{
    // Only async-signal-safe calls here.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // The pair is non-blocking, so when it is full the write fails at once and the byte is lost;
    // the handler never waits.
    [[maybe_unused]] const ssize_t n = ::write(g_fds[0], &byte, 1);
    errno = savedErrno;
}

} // namespace

SignalBridge::SignalBridge(std::initializer_list<int> signalNumbers, QObject *parent) : QObject(parent)
{
    // A second bridge leaves g_fds to the first one and gets no notifier, so its destructor
    // returns at once and does not touch the pair.
    if (g_fds[0] >= 0)
        return; // one bridge per process
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, g_fds) != 0) {
        g_fds[0] = g_fds[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalBridge::readPending);

    m_active = true;
    for (const int signalNumber : signalNumbers) {
        struct sigaction action = {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        // A handler that fails to install clears m_active, but the others stay installed; only the
        // installed ones are listed for the destructor to reset.
        if (::sigaction(signalNumber, &action, nullptr) == 0)
            m_signals.push_back(signalNumber);
        else
            m_active = false;
    }
}

SignalBridge::~SignalBridge()
{
    if (m_notifier == nullptr)
        return;
    // The default actions come back before the pair is closed.
    for (const int signalNumber : m_signals)
        ::signal(signalNumber, SIG_DFL);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(g_fds[0]);
    ::close(g_fds[1]);
    g_fds[0] = g_fds[1] = -1;
}

void SignalBridge::readPending()
{
    unsigned char bytes[16];
    for (;;) {
        // A read on the drained non-blocking socket returns -1, which ends the loop. A burst of
        // signals is read 16 bytes at a time, and each byte becomes one received signal.
        const ssize_t n = ::read(g_fds[1], bytes, sizeof bytes);
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i)
            emit received(bytes[i]);
    }
}
