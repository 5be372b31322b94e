#pragma once

#include <cstdint>

class EventLoop;

// What receives the ticks of a Timer: the Timer's base id and the instance part
// of its id (serial × 10000), so one target tells its timers apart by the base
// id. A base id of 10000 or more arrives cut to its last four digits.
class TimerTarget {
  public:
    virtual void onTimer(int baseId, std::int64_t instance) = 0;

  protected:
    ~TimerTarget() = default;
};

// A one-shot or periodic tick on the GUI thread, owned as a member by the
// object that uses it. Its id is the base id plus 10000 times a process-wide
// serial that grows at every start, so every start registers a new id. It is
// started, stopped and fired on the GUI thread only, through the event loop
// current when it starts; without a loop it stays unregistered and never
// ticks.
class Timer {
  public:
    Timer() = default;
    ~Timer() { stop(); }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Stops an earlier registration, then registers anew. With period 0 the
    // timer is one-shot and ticks once, delay ms after the start; otherwise it
    // ticks every period ms, the first tick one period after the start (the
    // delay is then not used). target may be null: the ticks then do nothing.
    void start(TimerTarget* target, int baseId, int delay, int period);
    // Unregisters the timer; nothing when it is not registered.
    void stop();

    TimerTarget* target() const { return target_; }
    // The id of the latest start; 0 before the first.
    std::int64_t id() const { return id_; }
    int delay() const { return delay_; }
    int period() const { return period_; }
    bool isRunning() const { return loop_ != nullptr; }

  private:
    friend class EventLoop;

    TimerTarget* target_ = nullptr;
    std::int64_t id_ = 0;
    int delay_ = 0;
    int period_ = 0;
    EventLoop* loop_ = nullptr;  // the loop holding the registration; null when idle
};
