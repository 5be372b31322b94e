#include "platform/gui/EventQueue.h"

#include <chrono>

void EventQueue::push(GuiEvent event) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(std::move(event));
    }
    changed_.notify_one();
}

void EventQueue::pushWake() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (wakeQueued_) {
            return;
        }
        wakeQueued_ = true;
        events_.push_back(GuiEvent::of(GuiEvent::Type::Wake));
    }
    changed_.notify_one();
}

std::optional<GuiEvent> EventQueue::take(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto ready = [this] { return !events_.empty(); };
    if (timeoutMs < 0) {
        changed_.wait(lock, ready);
    } else if (timeoutMs == 0) {
        // Only a look: a wait whose time is up already still gives the
        // processor away, to any other process, for as long as it keeps it.
        if (!ready()) {
            return std::nullopt;
        }
    } else if (!changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready)) {
        return std::nullopt;
    }
    GuiEvent event = std::move(events_.front());
    events_.pop_front();
    if (event.type == GuiEvent::Type::Wake) {
        wakeQueued_ = false;
    }
    return event;
}

bool EventQueue::empty() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_.empty();
}
