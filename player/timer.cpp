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

class QtTimerFactory;

class QtTimer final : public Timer {
public:
    explicit QtTimer(const QElapsedTimer &clock) : m_clock(clock)
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { fire(); });
    }

protected:
    void schedule(long long dueMs) override
    {
        // From the clock's nanoseconds, rounded: whole milliseconds of
        // elapsed() would make every wait up to a millisecond too long.
        const long long waitNs = dueMs * 1'000'000 - m_clock.nsecsElapsed();
        const long long wait = (waitNs + 500'000) / 1'000'000;
        m_timer.start(static_cast<int>(wait > 0 ? wait : 0));
    }
    void cancel() override { m_timer.stop(); }
    [[nodiscard]] long long now() const override { return m_clock.elapsed(); }

private:
    const QElapsedTimer &m_clock;
    QTimer m_timer;
};

class QtTimerFactory final : public TimerFactory {
public:
    QtTimerFactory() { m_clock.start(); }
    std::unique_ptr<Timer> create() override { return std::make_unique<QtTimer>(m_clock); }
    [[nodiscard]] long long now() const override { return m_clock.elapsed(); }

private:
    QElapsedTimer m_clock;
};

} // namespace

std::unique_ptr<TimerFactory> makeQtTimerFactory()
{
    return std::make_unique<QtTimerFactory>();
}
