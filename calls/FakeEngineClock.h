#pragma once

#include <condition_variable>
#include <mutex>
#include <set>

#include "calls/EngineClock.h"

// An engine clock that stands still until a test moves it. Engine threads
// that sleep on it wake only when the time passes their wake-up; Settle waits
// until every engine thread has gone back to sleep, so a test advances the
// time pass by pass and then looks at what the passes did.
class FakeEngineClock : public EngineClock {
  public:
    explicit FakeEngineClock(int64_t startMs = 1000) : nowMs_(startMs) {}

    int64_t NowMs() override;
    void Sleep(int ms, const ZThread& thread, EngineClockTicket& ticket) override;
    void Pause(int ms) override {}
    // A notify does not end the wait: the thread sleeps until the time
    // passes, as in Sleep.
    void WaitOn(std::condition_variable& wake, std::unique_lock<std::mutex>& lock, int ms,
                const ZThread& thread) override;
    // Reads only look: the reading thread then sleeps a 20 ms pass.
    int ReadWaitMs(int ms) override { return 1; }
    int ReadPauseMs() override { return 20; }
    void Enter() override;
    void Leave() override;

    // Moves the time on by ms and wakes the sleepers that are due; does not
    // wait for them.
    void Advance(int64_t ms);
    // Waits until no engine thread is running; false when one still ran
    // after a bounded real wait of 10 s.
    bool Settle();
    // Advances by ms in steps of stepMs, settling after each step.
    bool Run(int64_t ms, int64_t stepMs = 100);

  private:
    void SleepFor(int ms, const ZThread& thread);

    std::mutex mutex_;
    std::condition_variable changed_;
    int64_t nowMs_;                 // guarded by mutex_
    int running_ = 0;               // guarded by mutex_: engine threads not asleep
    std::multiset<int64_t> wakes_;  // guarded by mutex_: wake-ups of the sleepers
};

// A fake clock in the engine's place for as long as this lives, however the
// test ends; it moves only when the test moves it, so engine threads made
// meanwhile otherwise sleep until they are stopped.
struct FakeEngineClockInPlace {
    FakeEngineClockInPlace() { SetEngineClock(&clock); }
    ~FakeEngineClockInPlace() { SetEngineClock(nullptr); }
    FakeEngineClockInPlace(const FakeEngineClockInPlace&) = delete;
    FakeEngineClockInPlace& operator=(const FakeEngineClockInPlace&) = delete;
    FakeEngineClock clock;
};
