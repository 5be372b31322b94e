#pragma once

#include <atomic>
#include <deque>
#include <vector>

#include "app/RpcCall.h"
#include "foundation/Mutex.h"

class Clock;

// A queue of calls to the GUI thread. Any thread posts; the GUI thread moves
// what was posted onto its run list and runs the calls in posting order.
// Nothing wakes the GUI thread: the timer tick drains the queue.
class CallQueue {
  public:
    CallQueue() = default;
    CallQueue(const CallQueue&) = delete;
    CallQueue& operator=(const CallQueue&) = delete;

    // Any thread. Holds the lock only for the append; dropped once closed.
    void post(RpcCall&& call);
    // GUI thread: everything posted so far goes to the end of the run list.
    void moveIncoming();
    // GUI thread: runs the first call of the run list on target; false when
    // the run list is empty or the queue is closed.
    bool runOne(EventBodies& target);
    // GUI thread.
    int runCount() const { return static_cast<int>(run_.size()); }
    // Teardown: drops every queued call without running it; later posts are
    // dropped too. Any thread.
    void close();

  private:
    Mutex mutex_;
    std::vector<RpcCall> incoming_;    // guarded by mutex_
    std::atomic<bool> closed_{false};  // written under mutex_, read anywhere
    std::deque<RpcCall> run_;          // GUI thread only
};

// How long one tick may spend running queued calls. The budget is tested
// only between calls, so a long body is never cut short.
constexpr int kDrainBudgetMs = 150;

// The tick's drain, GUI thread: the call queue first, then the roster queue,
// both against one start time; each runs at least one call when it has any,
// and the calls posted meanwhile wait for the next tick. The number of calls run.
int DrainCallQueues(CallQueue& calls, CallQueue& roster, EventBodies& target, const Clock& clock);
