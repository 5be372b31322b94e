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
    void Sleep(int ms, const ZThread& thread) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    void Pause(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

RealEngineClock realClock;
std::atomic<EngineClock*> currentClock{nullptr};

}  // namespace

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
