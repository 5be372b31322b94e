#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "platform/gui/GuiEvent.h"

// A queue of GuiEvents that any thread may fill and one thread drains with a
// bounded wait. Wake events that pile up are kept as one.
class EventQueue {
  public:
    void push(GuiEvent event);
    // Queues a Wake event unless one is already waiting.
    void pushWake();
    // The oldest event; waits at most timeoutMs (0: only look, negative: no
    // limit).
    std::optional<GuiEvent> take(int timeoutMs);
    bool empty() const;

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<GuiEvent> events_;  // guarded by mutex_
    bool wakeQueued_ = false;      // guarded by mutex_
};
