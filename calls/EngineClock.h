#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

class EngineClockTicket;
class ZThread;

// The call engine's time and its sleeps. Every time-out of the engine is the
// unsigned difference of two 32-bit microsecond stamps (milliseconds times
// 1000, wrapping after about 71.6 minutes); durations use the 64-bit
// milliseconds. A test puts a FakeEngineClock in place of the real one, so
// that it drives every pass and time-out by hand.
//
// Threads: any thread; implementations are thread-safe.
class EngineClock {
  public:
    virtual ~EngineClock() = default;

    virtual int64_t NowMs() = 0;
    uint32_t NowUs() { return static_cast<uint32_t>(NowMs() * 1000); }

    // Sleeps ms on thread's behalf (ticket is the thread's); returns early
    // once the owner stops the thread (ZThread::Join after ticket.Wake).
    virtual void Sleep(int ms, const ZThread& thread, EngineClockTicket& ticket) = 0;

    // A short wait on a thread that is not the engine's (the start of a
    // video call's media); a fake clock does not wait.
    virtual void Pause(int ms) = 0;

    // Waits on thread's behalf as a condition wait does (lock held on entry
    // and on return): until wake is notified or ms have passed. A fake clock
    // counts the thread asleep meanwhile and wakes it when its time passes.
    virtual void WaitOn(std::condition_variable& wake, std::unique_lock<std::mutex>& lock, int ms,
                        const ZThread& thread);

    // A socket read on an engine thread waits in real time, which a fake
    // clock cannot see: a read meant to wait ms waits ReadWaitMs(ms) instead
    // and, when nothing came, the thread then sleeps ReadPauseMs() on the
    // clock (0: no sleep).
    virtual int ReadWaitMs(int ms) { return ms; }
    virtual int ReadPauseMs() { return 0; }

    // An engine thread is about to run (Enter, on the thread that starts it)
    // or has left its Main (Leave, on the thread itself); a fake clock counts
    // them to know when every pass has come to rest.
    virtual void Enter() {}
    virtual void Leave() {}
};

// The clock the engine reads: the real one unless a test set another.
EngineClock& TheEngineClock();
// Replaces the engine's clock; null restores the real one. The caller keeps
// ownership and keeps it alive while any engine object lives.
void SetEngineClock(EngineClock* clock);

// Tells the engine clock that one engine thread runs: Start (on the owner's
// thread) enters the clock and lets the thread go; Leave (at the end of its
// Main) leaves it. A thread that was never let go, or could not be made,
// leaves nothing.
//
// It also cuts the thread's sleep short: the owner calls Wake right before
// it joins the thread.
class EngineClockTicket {
  public:
    void Start(ZThread& thread);
    void Leave();
    // Asks thread (the ticket's) to stop, then ends its sleep. The stop comes
    // first: a thread woken without it would pass again and again, never
    // sleeping, until its owner's Join set it (on one busy core, a whole
    // time slice).
    void Wake(ZThread& thread);
    // Waits ms, or less when Wake came.
    void WaitForWake(int ms);

  private:
    // Written before the thread is let go, read by it afterwards.
    EngineClock* clock_ = nullptr;
    std::mutex wakeLock_;
    std::condition_variable wakeup_;
    bool woken_ = false;  // guarded by wakeLock_
};
