#pragma once

#include "timer.h"

#include <vector>

// A clock that moves only when told to. Timers made by it fire during
// advance(), in the order of their due times (timers due at the same moment
// in the order they were scheduled), including events that handlers schedule
// while the clock is advancing.
class VirtualClock final : public TimerFactory {
public:
    VirtualClock() = default;
    ~VirtualClock() override;
    VirtualClock(const VirtualClock &) = delete;
    VirtualClock &operator=(const VirtualClock &) = delete;

    std::unique_ptr<Timer> create() override;
    [[nodiscard]] long long now() const override { return m_now; }

    // Moves the clock forward by ms, firing every event due up to then.
    void advance(long long ms);
    // Moves the clock to the next pending event and fires it; false if none.
    bool advanceToNext();
    // The time of the next pending event, or −1.
    [[nodiscard]] long long nextDue() const;

    // Events that come late, as on a busy event loop with slow drawing: each
    // is delivered lagMs after it was due, and its handler takes costMs (the
    // clock moves on by that much before the handler runs). Both 0 at first.
    void setLateness(long long lagMs, long long costMs);
    // The moment the last event was delivered, before its handler's cost.
    [[nodiscard]] long long delivered() const { return m_delivered; }

private:
    class VirtualTimer;
    VirtualTimer *nextPending(long long limit) const;

    void deliver(VirtualTimer &t);

    long long m_now = 0;
    long long m_lag = 0;
    long long m_cost = 0;
    long long m_delivered = 0;
    unsigned long long m_sequence = 0;
    std::vector<VirtualTimer *> m_timers;
};
