#pragma once

#include <QObject>

#include <initializer_list>
#include <vector>

class QSocketNotifier;

// Turns the termination signals of the process (SIGTERM at log-out, SIGINT,
// SIGHUP) into a Qt signal delivered on the event loop. The signal handler
// only writes the signal's number into a socket pair (a self-pipe); the
// notifier reads it on the window's thread, where anything may run.
// One bridge per process.
class SignalBridge : public QObject {
    Q_OBJECT
public:
    explicit SignalBridge(std::initializer_list<int> signalNumbers, QObject *parent = nullptr);
    ~SignalBridge() override;
    SignalBridge(const SignalBridge &) = delete;
    SignalBridge &operator=(const SignalBridge &) = delete;

    // False when the socket pair or a handler could not be set up.
    [[nodiscard]] bool isActive() const { return m_active; }

signals:
    void received(int signalNumber);

private:
    void readPending();

    QSocketNotifier *m_notifier = nullptr;
    std::vector<int> m_signals;
    bool m_active = false;
};
