#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

// A bound on a wait for other processes that stretches with how busy the
// machine is: it passes once ms have gone by in which the most starved
// thread of those processes was not kept waiting for a CPU (each thread's
// run delay, as the kernel counts it in /proc/<pid>/task/<tid>/schedstat).
// A program that is slow only because its core is shared keeps its time; one
// that is stuck, blocked or busy with itself uses it up at the pace of the
// clock. Past kMaxStretch times ms it passes whatever the delays say, so
// that every wait ends.
class BusyDeadline {
  public:
    static constexpr int kMaxStretch = 10;

    BusyDeadline(std::vector<pid_t> processes, int ms);
    bool passed();
    // What the wait took, for a failure's message: "10.4 s, 0.3 s of it
    // kept from a CPU".
    std::string spent();

  private:
    using Clock = std::chrono::steady_clock;
    // Each live thread's run delay so far, in nanoseconds.
    std::map<pid_t, long long> runDelays() const;
    // The longest run delay a thread gathered since the wait began, in ms.
    double starvedMs() const;

    std::vector<pid_t> processes_;
    int ms_;
    Clock::time_point start_;
    std::map<pid_t, long long> startDelays_;
    Clock::time_point lastLook_;
    double starvedMs_ = 0;
};
