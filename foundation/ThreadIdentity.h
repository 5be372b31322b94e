#pragma once

#include <cstdint>

// A number that names one thread for the whole run of the program. Numbers are
// handed out from one counter and never reused, so a finished thread's number
// can never be mistaken for a later thread's.
using ThreadId = std::uint64_t;

class ThreadIdentity {
  public:
    // The calling thread's number; a thread not started by us gets one on
    // first asking.
    static ThreadId current();
    // A fresh number for a thread that is about to be created.
    static ThreadId allocate();
    // Called first on a new thread: it takes the number its creator allocated.
    static void adopt(ThreadId id);
};
