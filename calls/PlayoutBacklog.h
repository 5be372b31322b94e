#pragma once

#include <cstdint>

class Buffer;

// Brings the speech that waits to be played back to what the network's
// jitter needs after anything made it pile up: a pause of the receiving
// process, a network stall that ends in a burst, repeated packets, a load
// episode. Without it such a backlog stays for the rest of the call, since
// speech comes in and goes out at the same rate.
//
// The player tells it, at every refill of a device buffer, what is still
// pending and how much was played. The least pending over a second of play
// was never needed to bridge a late packet in that second: that many whole
// frames are dropped over the next second, at most one per refill (a third
// faster than real time at 60 ms buffers), each time the quietest frame of
// what waits, joined to what follows by a short cross-fade, so that no
// click is heard and loud sounds stay whole.
//
// Threads: the player's, under the player's lock.
class PlayoutBacklog {
  public:
    static constexpr int kFrameBytes = 320;
    // A second of play at 8 kHz mono 16-bit.
    static constexpr int kWindowBytes = 16000;

    // Before a refill, with `pending` bytes waiting: true when a frame is to
    // go from them now (DropQuietestFrame).
    bool DropDue(int pending);
    // After a refill that played `played` bytes and left `pending` bytes.
    void Refilled(int pending, int played);

    // Removes one frame from pending PCM (16-bit samples): the quietest of
    // those followed by another whole frame, the oldest of equals. False,
    // and pending untouched, when it holds fewer than two frames.
    static bool DropQuietestFrame(Buffer& pending);

    // Frames dropped since the call began.
    int dropped() const { return dropped_; }

  private:
    int windowPlayed_ = 0;
    int windowLeast_ = -1;  // -1: no refill yet in this window
    int toDrop_ = 0;
    int dropped_ = 0;
};
