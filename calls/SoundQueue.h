#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "calls/EngineClock.h"
#include "calls/Mp3Player.h"
#include "foundation/Mutex.h"
#include "foundation/String.h"
#include "foundation/ZThread.h"

struct SoundQueueEntry {
    String file;
    int volume = 0;
    int repeatCount = 1;   // plays left, counted down
    uint32_t pauseUs = 0;  // silence before each play
};

// Plays notification sounds one after another on a thread of its own: a
// file whose name holds ".mp3" or ".MP3" through an Mp3Player, any other as
// a WAV file at its own rate (nothing for a missing file or another format).
// A long sound never holds up Play or Stop: the thread keeps the lock only
// while it looks at the queue.
//
// Threads: Play and Stop on any thread (the GUI thread in use); Main on the
// queue's thread, which alone deletes the current player.
class SoundQueue : public ZThread {
  public:
    SoundQueue();
    // Stops what plays and waits for the thread.
    ~SoundQueue() override;

    // Appends an entry played repeatCount times, each after pauseUs of
    // silence; with flush, first drops every entry and stops what plays.
    void Play(const String& file, int volume, bool flush, int repeatCount, uint32_t pauseUs);
    // Drops every entry and stops what plays.
    void Stop();

  protected:
    void Main() override;

  private:
    void StopLocked();
    void PlayMp3(Mp3Player& player);
    void PlayOther(const String& file, int volume, uint64_t stops);

    Mutex mutex_;
    std::vector<SoundQueueEntry> entries_;  // guarded by mutex_, in play order
    std::unique_ptr<Mp3Player> player_;     // guarded by mutex_; deleted by Main only
    // Counts the stops and flushes (written under mutex_): a WAV file plays
    // while the count is the one seen when its entry was taken.
    std::atomic<uint64_t> stops_{0};
    EngineClockTicket ticket_;
};
