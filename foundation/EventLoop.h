#pragma once

#include "foundation/Clock.h"
#include "foundation/ThreadIdentity.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

class Timer;

// The GUI thread's loop core: it owns the registered Timers and fires them,
// and it carries calls posted from other threads onto the GUI thread. It does
// not wait by itself: a window backend asks for the next due time, sleeps in
// its own event wait until then or until woken, and calls runDueTimers and
// runPosted. A test drives it the same way with a FakeClock.
//
// The first loop constructed becomes current() until it is destroyed; Timers
// register with it. Its constructing thread is the GUI thread: everything but
// post(), setWakeHook() and waitForPosted() belongs to that thread, checked in
// debug builds.
class EventLoop {
  public:
    // A Timer's id is its base id plus this times its serial.
    static constexpr std::int64_t kTimerIdStep = 10000;
    // Shortest interval of a tick, so that a zero delay cannot make the loop spin.
    static constexpr std::int64_t kMinimumIntervalMs = 10;

    explicit EventLoop(Clock& clock = Clock::monotonic());
    // Unregisters every Timer still held and drops calls not yet run.
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // The loop Timers register with; null when there is none.
    static EventLoop* current();
    bool isLoopThread() const { return ThreadIdentity::current() == thread_; }
    Clock& clock() const { return clock_; }

    // When the earliest registered Timer is due, in the clock's milliseconds.
    std::optional<std::int64_t> nextDueTime() const;
    // Delivers one tick to every Timer due at now, earliest first (ties in id
    // order). A periodic Timer that fell behind ticks once and goes on from
    // its next period after now. Returns the number of ticks delivered.
    int runDueTimers(std::int64_t now);
    bool holdsTimer(std::int64_t id) const { return timers_.count(id) != 0; }
    std::size_t timerCount() const { return timers_.size(); }

    // Any thread: queues a call for the GUI thread and wakes the loop.
    void post(std::function<void()> call);
    // Any thread, set once before other threads post: how a backend is woken
    // from its own wait when a call is posted.
    void setWakeHook(std::function<void()> wake);
    // Waits at most maxWaitMs for a posted call; true when one is queued.
    bool waitForPosted(int maxWaitMs);
    // Runs the calls queued so far, in order; calls they post wait for the
    // next round. Returns how many ran.
    int runPosted();

  private:
    friend class Timer;

    struct Registration {
        Timer* timer;
        std::int64_t due;
    };

    static std::int64_t takeTimerSerial();
    void addTimer(Timer& timer);
    void removeTimer(Timer& timer);

    Clock& clock_;
    const ThreadId thread_;

    // GUI thread only.
    std::map<std::int64_t, Registration> timers_;          // by id
    std::set<std::pair<std::int64_t, std::int64_t>> due_;  // (due, id) of waiting ticks

    mutable std::mutex postLock_;
    std::condition_variable posted_;           // signalled under postLock_
    std::deque<std::function<void()>> calls_;  // guarded by postLock_
    std::function<void()> wake_;               // guarded by postLock_
};
