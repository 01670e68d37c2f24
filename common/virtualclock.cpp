/*
 * Drives timers from a hand-moved clock: each VirtualTimer registers with its clock and, when
 * scheduled, records its due time and a rising sequence number. advance() and advanceToNext()
 * repeatedly fire the earliest pending timer, with ties broken by that number, so events a handler
 * schedules join the same sweep.
 */
#include "virtualclock.h"

#include <algorithm>
#include <limits>

class VirtualClock::VirtualTimer final : public Timer {
public:
    explicit VirtualTimer(VirtualClock *clock) : m_clock(clock) { m_clock->m_timers.push_back(this); }
    ~VirtualTimer() override
    {
        if (m_clock != nullptr)
            std::erase(m_clock->m_timers, this);
    }

    void detach() { m_clock = nullptr; }
    void deliver()
    {
        // Cleared before fire(), which may mark a periodic timer pending again.
        m_pending = false;
        fire();
    }

    bool m_pending = false;
    long long m_at = 0;
    unsigned long long m_order = 0;

protected:
    void schedule(long long dueMs) override
    {
        m_pending = true;
        m_at = dueMs;
        m_order = m_clock != nullptr ? ++m_clock->m_sequence : 0;
    }
    void cancel() override { m_pending = false; }
    [[nodiscard]] long long now() const override { return m_clock != nullptr ? m_clock->m_now : 0; }

private:
    VirtualClock *m_clock;
};

VirtualClock::~VirtualClock()
{
    // Timers that outlive the clock then skip erasing themselves from its list.
    for (auto *t : m_timers)
        t->detach();
}

std::unique_ptr<Timer> VirtualClock::create()
{
    return std::make_unique<VirtualTimer>(this);
}

VirtualClock::VirtualTimer *VirtualClock::nextPending(long long limit) const
{
    VirtualTimer *best = nullptr;
    for (auto *t : m_timers) {
        if (!t->m_pending || t->m_at > limit)
            continue;
        if (best == nullptr || t->m_at < best->m_at || (t->m_at == best->m_at && t->m_order < best->m_order))
            best = t;
    }
    return best;
}

long long VirtualClock::nextDue() const
{
    auto *t = nextPending(std::numeric_limits<long long>::max());
    return t != nullptr ? t->m_at : -1;
}

void VirtualClock::setLateness(long long lagMs, long long costMs)
{
    m_lag = lagMs;
    m_cost = costMs;
}

void VirtualClock::deliver(VirtualTimer &t)
{
    // Lag 5, cost 3, now 0, due 10: delivered at 15, and the handler runs at 18; the clock never
    // goes back.
    m_delivered = std::max(m_now, t.m_at + m_lag);
    m_now = m_delivered + m_cost;
    t.deliver();
}

void VirtualClock::advance(long long ms)
{
    const long long target = m_now + ms;
    // Only events whose lagged delivery falls by the target qualify.
    while (auto *t = nextPending(target - m_lag))
        deliver(*t);
    // Handler costs may already have carried the clock past the target.
    m_now = std::max(m_now, target);
}

bool VirtualClock::advanceToNext()
{
    auto *t = nextPending(std::numeric_limits<long long>::max());
    if (t == nullptr)
        return false;
    deliver(*t);
    return true;
}
