#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

// The time of the wave-audio layer. The real clock is the system's monotonic
// one; a test injects a clock it moves by hand, and the call engine one that
// follows its own clock.
class AudioClock {
  public:
    virtual ~AudioClock() = default;
    virtual int64_t NowMs() = 0;
    // Waits as a condition wait does (lock held on entry and on return):
    // until wake is notified, ms have passed on this clock, or earlier; the
    // caller looks again afterwards. A clock moved by hand may sleep through
    // a notify until its time passes the wait. False when the waiting thread
    // is asked to stop: the queue's wait then ends at once.
    virtual bool WaitFor(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                         int ms) = 0;

    static AudioClock& Real();
};

// One device buffer: the opener's memory, handed to a device to play (its
// length bytes) or to fill (up to its capacity, length set to what was
// recorded).
struct AudioBlock {
    uint8_t* data = nullptr;
    int capacity = 0;
    int length = 0;
};

// What a device posts when it is done with a block.
enum AudioMessageKind : int {
    kAudioPlayed = 957,
    kAudioCaptured = 960,
};

struct AudioMessage {
    int kind = 0;
    AudioBlock* block = nullptr;
};

// The opener's own queue: a device posts its finished and filled blocks, the
// opener's thread waits for them. A message can be posted for a later moment
// of the clock (a file device "plays" in the clock's time); it leaves the
// queue once the clock reaches it, in time order, posting order among equals.
//
// Threads: any thread posts; one thread waits.
class AudioQueue {
  public:
    explicit AudioQueue(AudioClock& clock = AudioClock::Real()) : clock_(clock) {}

    void Post(AudioMessage message);
    void PostAt(int64_t dueMs, AudioMessage message);
    // The next message that is due, waiting at most timeoutMs on the clock
    // (0: only look); empty after the time-out, or when the clock ends the
    // wait.
    std::optional<AudioMessage> Wait(int timeoutMs);
    // Drops every message, due or not (a device closes).
    void Clear();

    AudioClock& clock() const { return clock_; }

  private:
    struct Timed {
        int64_t dueMs;
        AudioMessage message;
    };

    AudioClock& clock_;
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<Timed> messages_;  // guarded by mutex_, in due order
};
