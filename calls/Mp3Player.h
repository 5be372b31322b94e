#pragma once

#include <atomic>
#include <memory>

#include "calls/EngineClock.h"
#include "calls/Mp3Decoder.h"
#include "foundation/String.h"
#include "foundation/ZThread.h"

// Plays one MP3 sound: the decoder starts on the file as soon as the player
// is made, and the player's own thread, let go later by Play, feeds the
// decoder's PCM to the wave output at the file's sample rate in stereo,
// scaled by the volume (0 to 100). The output starts with three buffers of
// silence and ends when the decoder has nothing more or the player is
// stopped.
//
// Threads: made, played, stopped and deleted by its owner (the sound
// queue's thread; Stop also by a thread that holds the owner's lock); Main
// on the player's thread.
class Mp3Player : public ZThread {
  public:
    Mp3Player(const String& fileName, int volume);
    // Stops the player and then the decoder, waiting for both.
    ~Mp3Player() override;

    // Lets the player's thread run; its Main plays at the decoder's rate.
    void Play();
    // Ends the playing (or never starts it) and waits for the thread, but
    // leaves the object to its owner.
    void Stop();

    const Mp3Decoder& decoder() const { return *decoder_; }
    // Main is done with the sound: set before the thread counts itself out
    // of the engine's clock, so an owner on a fake clock sees it at once.
    bool Finished() const { return finished_.load(); }

  protected:
    void Main() override;

  private:
    const int volume_;
    std::unique_ptr<Mp3Decoder> decoder_;  // made by the constructor, read by Main
    std::atomic<bool> finished_{false};
    EngineClockTicket ticket_;
};
