#include "timer.h"

#include <QElapsedTimer>
#include <QTimer>

void Timer::setInterval(int ms)
{
    if (ms == m_interval)
        return;
    m_interval = ms;
    if (m_enabled)
        restartPeriod();
}

void Timer::setEnabled(bool on)
{
    if (on == m_enabled)
        return;
    m_enabled = on;
    if (on)
        restartPeriod();
    else
        cancel();
}

void Timer::armAt(long long dueMs)
{
    m_enabled = true;
    cancel();
    if (m_interval <= 0)
        return;
    m_due = dueMs;
    schedule(m_due);
}

void Timer::restartPeriod()
{
    cancel();
    if (m_interval <= 0)
        return;
    m_due = now() + m_interval;
    schedule(m_due);
}

void Timer::fire()
{
    if (!m_enabled || m_interval <= 0)
        return;
    // The next period counts from the moment this event was due, not from
    // the moment it was delivered, so a periodic timer keeps its phase.
    m_due += m_interval;
    schedule(m_due);
    if (onTimer)
        onTimer();
}

namespace {

// The clock in whole milliseconds, rounded to the nearest: truncating would
// start every period counted from a button press up to a millisecond early.
long long roundedMs(const QElapsedTimer &clock)
{
    return (clock.nsecsElapsed() + 500'000) / 1'000'000;
}

class QtTimer final : public Timer {
public:
    explicit QtTimer(const QElapsedTimer &clock) : m_clock(clock)
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { arrive(); });
    }

protected:
    void schedule(long long dueMs) override
    {
        // The event loop wakes timers with millisecond granularity and some
        // delay; waking a little early and waiting out the rest here keeps
        // the chords within a fraction of a millisecond of their moment.
        m_dueNs = dueMs * 1'000'000;
        const long long waitNs = m_dueNs - m_clock.nsecsElapsed() - kLeadNs;
        m_timer.start(static_cast<int>(waitNs > 0 ? waitNs / 1'000'000 : 0));
    }
    void cancel() override { m_timer.stop(); }
    [[nodiscard]] long long now() const override { return roundedMs(m_clock); }

private:
    static constexpr long long kLeadNs = 1'000'000;

    void arrive()
    {
        while (m_clock.nsecsElapsed() < m_dueNs) {
            // the lead plus the rounding of the wait: under two milliseconds
        }
        fire();
    }

    const QElapsedTimer &m_clock;
    QTimer m_timer;
    long long m_dueNs = 0;
};

class QtTimerFactory final : public TimerFactory {
public:
    QtTimerFactory() { m_clock.start(); }
    std::unique_ptr<Timer> create() override { return std::make_unique<QtTimer>(m_clock); }
    [[nodiscard]] long long now() const override { return roundedMs(m_clock); }

private:
    QElapsedTimer m_clock;
};

} // namespace

std::unique_ptr<TimerFactory> makeQtTimerFactory()
{
    return std::make_unique<QtTimerFactory>();
}
