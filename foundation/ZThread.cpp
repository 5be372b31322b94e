/*
 * Runs a subclass's Main on a gated thread, with state_ going from Suspended to Started to None as
 * the gate opens and Main returns.
 */
#include "foundation/ZThread.h"

#include <pthread.h>

#include <cstdio>

ZThread::ZThread(const char* name, int priority)
    : thread_([this, name] {
          // The system keeps 15 characters; a profile or a debugger shows them.
          char shown[16] = {};
          // Cut to fit, since pthread_setname_np refuses a longer name outright.
          std::snprintf(shown, sizeof shown, "%s", name);
          pthread_setname_np(pthread_self(), shown);
          Main();
          state_ = None;
      }) {
    if (thread_.created()) {
        state_ = Suspended;
    } else {
        std::fprintf(stderr, "ZThread::ZThread() cannot create thread: %s\n", name);
    }
}

ZThread::~ZThread() {
    stop_ = true;
    thread_.cancel();
    thread_.join();
}

void ZThread::Start() {
    int expected = Suspended;
    // Of several callers, one alone wins the exchange and opens the gate.
    if (state_.compare_exchange_strong(expected, Started)) {
        thread_.open();
    }
}

void ZThread::Join() {
    stop_ = true;
    // A thread still held would never end, and the join below would wait forever.
    Start();
    thread_.join();
    state_ = None;
}
