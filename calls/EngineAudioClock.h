#pragma once

#include "calls/EngineClock.h"
#include "foundation/ZThread.h"
#include "platform/audio/AudioQueue.h"

// The wave-audio layer's clock for one engine thread: the engine's time, and
// waits that a fake engine clock counts as that thread asleep, so a test
// moves a call's audio devices with the rest of the engine.
class EngineAudioClock : public AudioClock {
  public:
    explicit EngineAudioClock(const ZThread& thread) : thread_(thread) {}

    int64_t NowMs() override { return TheEngineClock().NowMs(); }
    // A stop request ends the wait: a fake clock would otherwise hold the
    // owner's Join until the test moves the time.
    bool WaitFor(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                 int ms) override {
        TheEngineClock().WaitOn(wake, lock, ms, thread_);
        return !thread_.StopRequested();
    }

  private:
    const ZThread& thread_;
};
