#include "gui/EventScope.h"

#include <utility>

thread_local int EventScope::depth_ = 0;
thread_local std::vector<EventScope::Pending> EventScope::pending_;

EventScope::EventScope() {
    ++depth_;
}

EventScope::~EventScope() {
    if (--depth_ == 0) {
        drain();
    }
}

void EventScope::dispose(void* object, void (*destroy)(void*)) {
    if (depth_ > 0) {
        pending_.push_back({object, destroy});
    } else {
        destroy(object);
    }
}

bool EventScope::inEvent() {
    return depth_ > 0;
}

int EventScope::waiting() {
    return static_cast<int>(pending_.size());
}

void EventScope::drain() {
    // Outside every scope now: what a destructor deletes in turn goes at once.
    while (!pending_.empty()) {
        std::vector<Pending> batch = std::exchange(pending_, {});
        for (const Pending& each : batch) {
            each.destroy(each.object);
        }
    }
}
