#include "calls/FakeEngineClock.h"

#include <chrono>

#include "foundation/ZThread.h"

int64_t FakeEngineClock::NowMs() {
    std::lock_guard<std::mutex> hold(mutex_);
    return nowMs_;
}

void FakeEngineClock::Sleep(int ms, const ZThread& thread, EngineClockTicket& ticket) {
    SleepFor(ms, thread);
}

void FakeEngineClock::WaitOn(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                             int ms, const ZThread& thread) {
    lock.unlock();
    SleepFor(ms, thread);
    lock.lock();
}

void FakeEngineClock::SleepFor(int ms, const ZThread& thread) {
    std::unique_lock<std::mutex> hold(mutex_);
    int64_t wake = nowMs_ + ms;
    auto mine = wakes_.insert(wake);
    --running_;
    changed_.notify_all();
    // A stop request does not notify: the short real wait notices it, so an
    // owner's Join never waits for a test to move the time.
    while (nowMs_ < wake && !thread.StopRequested()) {
        changed_.wait_for(hold, std::chrono::milliseconds(5));
    }
    wakes_.erase(mine);
    ++running_;
}

void FakeEngineClock::Enter() {
    std::lock_guard<std::mutex> hold(mutex_);
    ++running_;
}

void FakeEngineClock::Leave() {
    std::lock_guard<std::mutex> hold(mutex_);
    --running_;
    changed_.notify_all();
}

void FakeEngineClock::Advance(int64_t ms) {
    std::lock_guard<std::mutex> hold(mutex_);
    nowMs_ += ms;
    changed_.notify_all();
}

bool FakeEngineClock::Settle() {
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_for(hold, std::chrono::seconds(10), [this] {
        return running_ <= 0 && (wakes_.empty() || *wakes_.begin() > nowMs_);
    });
}

bool FakeEngineClock::Run(int64_t ms, int64_t stepMs) {
    for (int64_t done = 0; done < ms; done += stepMs) {
        Advance(stepMs);
        if (!Settle()) {
            return false;
        }
    }
    return true;
}
