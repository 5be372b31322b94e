#include "calls/EngineClock.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "foundation/Clock.h"
#include "foundation/ZThread.h"

namespace {

class RealEngineClock : public EngineClock {
  public:
    int64_t NowMs() override { return Clock::monotonic().nowMs(); }
    // Wakes early when the owner stops the thread: the manager deletes an
    // ended session on its own thread, and a pass of waiting there would
    // delay the call being placed behind it.
    void Sleep(int ms, const ZThread& thread, EngineClockTicket& ticket) override {
        ticket.WaitForWake(ms);
    }
    void Pause(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

RealEngineClock realClock;
std::atomic<EngineClock*> currentClock{nullptr};

}  // namespace

void EngineClock::WaitOn(std::condition_variable& wake, std::unique_lock<std::mutex>& lock, int ms,
                         const ZThread& thread) {
    wake.wait_for(lock, std::chrono::milliseconds(ms));
}

EngineClock& TheEngineClock() {
    EngineClock* clock = currentClock.load();
    return clock != nullptr ? *clock : realClock;
}

void SetEngineClock(EngineClock* clock) {
    currentClock = clock;
}

void EngineClockTicket::Start(ZThread& thread) {
    if (thread.state() == ZThread::Suspended) {
        clock_ = &TheEngineClock();
        clock_->Enter();
    }
    thread.Start();
}

void EngineClockTicket::Leave() {
    if (clock_ != nullptr) {
        clock_->Leave();
        clock_ = nullptr;
    }
}

void EngineClockTicket::Wake(ZThread& thread) {
    thread.RequestStop();
    std::lock_guard<std::mutex> hold(wakeLock_);
    woken_ = true;
    wakeup_.notify_all();
}

void EngineClockTicket::WaitForWake(int ms) {
    std::unique_lock<std::mutex> hold(wakeLock_);
    wakeup_.wait_for(hold, std::chrono::milliseconds(ms), [this] { return woken_; });
}
