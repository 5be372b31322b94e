#include "foundation/EventLoop.h"

#include "foundation/Timer.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>

namespace {

std::atomic<EventLoop*> currentLoop{nullptr};
// 64 bits: ids of base + 10000 × serial never wrap or repeat in a run.
std::atomic<std::int64_t> nextTimerSerial{1};

}  // namespace

EventLoop::EventLoop(Clock& clock) : clock_(clock), thread_(ThreadIdentity::current()) {
    EventLoop* none = nullptr;
    currentLoop.compare_exchange_strong(none, this);
}

EventLoop::~EventLoop() {
    for (auto& [id, registration] : timers_) {
        registration.timer->loop_ = nullptr;
    }
    EventLoop* self = this;
    currentLoop.compare_exchange_strong(self, nullptr);
}

EventLoop* EventLoop::current() {
    return currentLoop.load();
}

std::int64_t EventLoop::takeTimerSerial() {
    return nextTimerSerial.fetch_add(1);
}

void EventLoop::addTimer(Timer& timer) {
    assert(isLoopThread());
    std::int64_t interval = timer.period_ != 0 ? timer.period_ : timer.delay_;
    std::int64_t due = clock_.nowMs() + std::max(interval, kMinimumIntervalMs);
    timers_[timer.id_] = Registration{&timer, due};
    due_.insert({due, timer.id_});
    timer.loop_ = this;
}

void EventLoop::removeTimer(Timer& timer) {
    assert(isLoopThread());
    auto found = timers_.find(timer.id_);
    if (found != timers_.end() && found->second.timer == &timer) {
        due_.erase({found->second.due, timer.id_});
        timers_.erase(found);
    }
    timer.loop_ = nullptr;
}

std::optional<std::int64_t> EventLoop::nextDueTime() const {
    if (due_.empty()) {
        return std::nullopt;
    }
    return due_.begin()->first;
}

int EventLoop::runDueTimers(std::int64_t now) {
    assert(isLoopThread());
    int ticks = 0;
    // Every tick taken here is either rescheduled after now or unregistered,
    // so the pass ends even when targets restart their timers.
    while (!due_.empty() && due_.begin()->first <= now) {
        auto [due, id] = *due_.begin();
        due_.erase(due_.begin());
        Registration& registration = timers_.at(id);
        Timer* timer = registration.timer;
        bool oneShot = timer->period_ == 0;
        if (!oneShot) {
            std::int64_t period = std::max<std::int64_t>(timer->period_, kMinimumIntervalMs);
            std::int64_t next = due + period;
            if (next <= now) {
                next += (now - next) / period * period + period;
            }
            registration.due = next;
            due_.insert({next, id});
        }
        if (timer->target_ != nullptr) {
            timer->target_->onTimer(static_cast<int>(id % kTimerIdStep), id - id % kTimerIdStep);
        }
        ++ticks;
        // Looked up again: the target may have stopped, restarted or deleted
        // its Timer. A one-shot Timer restarted from its own tick keeps its
        // new registration; only the registration that ticked ends here.
        if (oneShot) {
            auto still = timers_.find(id);
            if (still != timers_.end()) {
                removeTimer(*still->second.timer);
            }
        }
    }
    return ticks;
}

void EventLoop::post(std::function<void()> call) {
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> hold(postLock_);
        calls_.push_back(std::move(call));
        wake = wake_;
        posted_.notify_all();
    }
    if (wake) {
        wake();
    }
}

void EventLoop::setWakeHook(std::function<void()> wake) {
    std::lock_guard<std::mutex> hold(postLock_);
    wake_ = std::move(wake);
}

bool EventLoop::waitForPosted(int maxWaitMs) {
    std::unique_lock<std::mutex> hold(postLock_);
    return posted_.wait_for(hold, std::chrono::milliseconds(std::max(maxWaitMs, 0)),
                            [this] { return !calls_.empty(); });
}

int EventLoop::runPosted() {
    assert(isLoopThread());
    std::unique_lock<std::mutex> hold(postLock_);
    // Most rounds of the loop find nothing posted, and an empty deque
    // allocates its first block all the same: such a round makes none.
    if (calls_.empty()) {
        return 0;
    }
    std::deque<std::function<void()>> batch;
    batch.swap(calls_);
    hold.unlock();
    int ran = 0;
    for (auto& call : batch) {
        if (call) {
            call();
        }
        ++ran;
    }
    return ran;
}
