#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

// The process's resident set now, in kB.
inline long ResidentKb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The largest resident set the process has had, in kB.
inline long PeakResidentKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
