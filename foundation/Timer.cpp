#include "foundation/Timer.h"

#include "foundation/EventLoop.h"

void Timer::start(TimerTarget* target, int baseId, int delay, int period) {
    stop();
    id_ = baseId + EventLoop::kTimerIdStep * EventLoop::takeTimerSerial();
    target_ = target;
    delay_ = delay;
    period_ = period;
    if (EventLoop* loop = EventLoop::current()) {
        loop->addTimer(*this);
    }
}

void Timer::stop() {
    if (loop_ != nullptr) {
        loop_->removeTimer(*this);
    }
}
