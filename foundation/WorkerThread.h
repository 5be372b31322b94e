#pragma once

#include "foundation/GatedThread.h"

#include <functional>

// Runs one function on a thread of its own. The thread is created held and
// runs nothing until start(). Deleting the object neither stops nor waits for
// a running function: it goes on to its end, so an owner deletes the object
// only when the function no longer touches anything the owner frees. An object
// deleted before start() never runs its function.
//
// A subclass may instead override run(); its thread then calls run() on the
// object, so such an object must outlive its running thread.
class WorkerThread {
  public:
    // fn may be empty: the thread then does nothing.
    explicit WorkerThread(std::function<void()> fn);
    virtual ~WorkerThread() = default;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Lets the thread run; nothing when the thread could not be created.
    void start() { thread_.open(); }
    // Waits for the function to end; nothing when it never started or the
    // caller is the thread itself.
    void join() { thread_.join(); }
    // The thread's number: CurrentThreadId() on the thread gives this value.
    ThreadId threadId() const { return thread_.id(); }

    // The calling thread sleeps ms milliseconds.
    static void sleep(int ms);

  protected:
    WorkerThread();
    virtual void run() {}

  private:
    GatedThread thread_;
};
