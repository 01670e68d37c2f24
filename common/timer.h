#pragma once

#include <functional>
#include <memory>

// A timer with the rules the player is written against:
//  - an enabled timer with an interval above 0 fires every interval ms until
//    it is disabled; with interval 0 it never fires, even when enabled;
//  - setting the interval or the enabled flag to the value it already has
//    changes nothing, and a running timer keeps its phase;
//  - a new interval on an enabled timer starts its period again;
//  - enabling a disabled timer starts a full period.
//
// Besides the period, a timer can be armed for one shot at an absolute time of
// its clock (armAt), which the chord timer uses to count each hold time from
// the moment the chord was due rather than from the moment its handler ran.
class Timer {
public:
    virtual ~Timer() = default;

    void setInterval(int ms);
    [[nodiscard]] int interval() const { return m_interval; }
    void setEnabled(bool on);
    [[nodiscard]] bool enabled() const { return m_enabled; }

    // Enables the timer so that its next event comes at clock time dueMs
    // (or at once, on the next turn of the event loop, when that is past).
    // The period after that event is the interval as usual. Nothing fires
    // when the interval is 0.
    void armAt(long long dueMs);

    // The clock time at which the next event is due; meaningful while the
    // timer is enabled with an interval above 0.
    [[nodiscard]] long long dueTime() const { return m_due; }

    std::function<void()> onTimer;

protected:
    // Backend: (re)start so that the first event comes at clock time dueMs;
    // cancel any pending event.
    virtual void schedule(long long dueMs) = 0;
    virtual void cancel() = 0;
    [[nodiscard]] virtual long long now() const = 0;

    // Backend calls this when the scheduled moment has come.
    void fire();

private:
    void restartPeriod();

    int m_interval = 0;
    bool m_enabled = false;
    long long m_due = 0;
};

// Makes the program's timers and tells the time of their clock.
class TimerFactory {
public:
    virtual ~TimerFactory() = default;
    virtual std::unique_ptr<Timer> create() = 0;
    [[nodiscard]] virtual long long now() const = 0;
};

// QTimer with Qt::PreciseTimer on the steady clock.
std::unique_ptr<TimerFactory> makeQtTimerFactory();
