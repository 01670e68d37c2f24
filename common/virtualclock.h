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

private:
    class VirtualTimer;
    VirtualTimer *nextPending(long long limit) const;

    long long m_now = 0;
    unsigned long long m_sequence = 0;
    std::vector<VirtualTimer *> m_timers;
};
