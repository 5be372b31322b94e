#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

#include "calls/EngineClock.h"
#include "foundation/Mutex.h"
#include "foundation/ZThread.h"

// The phone's vibration. This machine has no vibration motor, so the
// vibrator keeps its on/off state and a log of its latest pulses with their
// lengths instead of switching one; the timing is the real one.
//
// Threads: Start and the readers on any thread (the GUI thread in use);
// Main on the vibrator's thread.
class Vibrator : public ZThread {
  public:
    struct Pulse {
        int64_t startMs = 0;  // engine clock
        int lengthMs = 0;
    };
    // The pulses kept: the oldest goes when one more comes.
    static constexpr size_t kKeptPulses = 16;

    // Starts the thread, idle until the first Start.
    Vibrator();
    ~Vibrator() override;

    // Asks for one pulse of durationUs microseconds; the strength is kept
    // but not used. A request made during a pulse is taken after it ends; a
    // newer request replaces one not taken yet.
    Vibrator& Start(uint32_t durationUs, int strength);
    // The same with the duration in milliseconds (both names are in use).
    Vibrator& StartMilliseconds(int milliseconds, int strength);
    Vibrator& StartSeconds(int milliseconds, int strength) {
        return StartMilliseconds(milliseconds, strength);
    }

    bool IsOn() const { return on_.load(); }
    // The latest kKeptPulses pulses, oldest first.
    std::vector<Pulse> Pulses();

  protected:
    void Main() override;

  private:
    // Written by Start, taken by Main: the duration before the flag.
    std::atomic<uint32_t> durationUs_{0};
    std::atomic<int> strength_{0};
    std::atomic<bool> pending_{false};
    std::atomic<bool> on_{false};  // written by Main
    Mutex logLock_;
    std::deque<Pulse> pulses_;  // guarded by logLock_
    EngineClockTicket ticket_;
};
