#pragma once

#include "foundation/ThreadIdentity.h"
#include "platform/ProgramThread.h"

#include <functional>
#include <memory>

// A platform thread that is created held at a gate: its body runs only once
// open() is called, and never when cancel() comes first. The body runs under
// the thread number id(), known before the thread starts. The body and the gate
// belong to the thread itself, so a detached thread touches nothing of this
// object.
class GatedThread {
  public:
    explicit GatedThread(std::function<void()> body);
    // A thread still held is cancelled and awaited; a running one is detached.
    ~GatedThread();
    GatedThread(const GatedThread&) = delete;
    GatedThread& operator=(const GatedThread&) = delete;

    // False when the platform could not create the thread.
    bool created() const { return created_; }
    ThreadId id() const { return id_; }
    bool isHeld() const;

    void open();
    void cancel();
    // Waits without time-out for the thread to end; nothing when there is no
    // thread, it was detached, or the caller is the thread itself.
    void join();
    void detach();

  private:
    struct Gate;
    std::shared_ptr<Gate> gate_;
    ThreadId id_;
    ProgramThread thread_;
    bool created_ = false;
};
