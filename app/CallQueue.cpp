#include "app/CallQueue.h"

#include <mutex>

#include "app/EventBodies.h"
#include "foundation/Clock.h"
#include "foundation/GuiThread.h"

void CallQueue::post(RpcCall&& call) {
    std::lock_guard<Mutex> lock(mutex_);
    if (!closed_) {
        incoming_.push_back(std::move(call));
    }
}

void CallQueue::moveIncoming() {
    AssertGuiThread();
    std::vector<RpcCall> moved;
    {
        std::lock_guard<Mutex> lock(mutex_);
        moved.swap(incoming_);
    }
    for (RpcCall& call : moved) {
        run_.push_back(std::move(call));
    }
    if (closed_) {
        run_.clear();
    }
}

bool CallQueue::runOne(EventBodies& target) {
    AssertGuiThread();
    if (closed_ || run_.empty()) {
        return false;
    }
    RpcCall call = std::move(run_.front());
    run_.pop_front();
    (target.*call.body())(call);
    return true;
}

void CallQueue::close() {
    std::lock_guard<Mutex> lock(mutex_);
    closed_ = true;
    incoming_.clear();
}

namespace {

int drainOne(CallQueue& queue, EventBodies& target, const Clock& clock, std::int64_t start) {
    queue.moveIncoming();
    int ran = 0;
    for (int count = queue.runCount(); count > 0; --count) {
        if (!queue.runOne(target)) {
            break;
        }
        ++ran;
        if (clock.nowMs() - start > kDrainBudgetMs) {
            break;
        }
    }
    return ran;
}

}  // namespace

int DrainCallQueues(CallQueue& calls, CallQueue& roster, EventBodies& target, const Clock& clock) {
    const std::int64_t start = clock.nowMs();
    const int ran = drainOne(calls, target, clock, start);
    return ran + drainOne(roster, target, clock, start);
}
