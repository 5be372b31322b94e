#pragma once

#include <time.h>

// The CPU time the calling thread has used so far, in microseconds: what
// the GUI thread spends on an item, whatever else the machine runs.
inline double ThreadCpuMicros() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}
