#pragma once

#include "foundation/GatedThread.h"

#include <atomic>

// Base of the long-lived engine and sound threads: the virtual Main runs on a
// thread of the object's own, created held and let go by Start. The owner asks
// the thread to end and waits for it with Join, which every subclass calls
// first in its destructor; Main tests StopRequested() at the top of each pass.
class ZThread {
  public:
    enum State { None = 0, Suspended = 1, Started = 2 };

    ZThread(const ZThread&) = delete;
    ZThread& operator=(const ZThread&) = delete;

    // Lets the held thread run; nothing when it could not be created or was
    // already started.
    void Start();
    // Sets the stop flag and waits without time-out until Main has returned.
    // A thread never started runs Main once with the flag already set. Must
    // not be called on the thread itself.
    void Join();
    // Sets the stop flag only: Main ends at the top of its next pass.
    void RequestStop() { stop_ = true; }

    int state() const { return state_.load(); }
    bool StopRequested() const { return stop_.load(); }
    ThreadId threadId() const { return thread_.id(); }

  protected:
    // name (a literal; the first 15 characters) names the thread as the
    // system shows it, and labels the failure message. priority is the engine's
    // eight-level scale (2 above normal, 3 normal); threads run at the normal
    // level here, since raising a thread's priority needs privileges.
    ZThread(const char* name, int priority);
    // Awaits the thread when a subclass has not; a thread still held is then
    // cancelled rather than let into a half-destroyed object.
    virtual ~ZThread();

    virtual void Main() = 0;

  private:
    std::atomic<bool> stop_{false};
    std::atomic<int> state_{None};
    GatedThread thread_;  // last: its thread reads the fields above
};
