#pragma once

#include <cstdint>

class Buffer;

// Brings the speech that waits to be played back to what the network's
// jitter needs after anything made it pile up: a pause of the receiving
// process, a network stall that ends in a burst, repeated packets, a load
// episode. Without it such a backlog stays for the rest of the call, since
// speech comes in and goes out at the same rate.
//
// The player tells it when speech comes in, and at every refill of a device
// buffer how much it took and played. The refill that takes speech that
// waited least in the last second of play shows what was never needed to
// bridge a late packet in that second: the backlog, and how long after a
// packet's arrival the device asked for it. A wait is the speech's own: what
// was played of a packet before the refill is taken off the packet's wait,
// so that the wait follows every millisecond dropped instead of stepping by
// a whole packet (60 ms) when a packet's last byte goes.
//
// Part of that wait is kept as a jitter allowance, as adaptive jitter
// buffers keep one: 10 ms and the spread of the arrivals' waits in a second
// (how much later than the earliest, measured against the speech already
// come, the latest of them came), the largest of the last five seconds. A
// packet that waits less than that may be late enough the next second to
// find nothing to play. A second whose spread passes 100 ms saw a stall, not
// jitter: it adds nothing to the allowance, and the wait is trimmed down to
// the least wait of the last second before the stall when that was less:
// the call played without a gap at that wait, and what the stall added
// comes off whole instead of leaving the delay up to the allowance above
// where it was. That floor holds until five seconds after the trim reached
// it, however long the trim took, so that a second stall before the first
// was trimmed (whose floor stays) comes off too. The player running dry
// inside speech sets the same floor when it had not run dry for five
// seconds: what it filled in while a packet was late once is delay added
// for the rest of the call, unless the waits after it show it was needed.
// Dry again within five seconds, the floor it set is let go: that is the
// link's jitter, which the allowance keeps.
//
// What waited beyond what is kept is dropped over the next second when it
// comes to 15 ms or more, at most a frame (20 ms) per refill (a third faster
// than real time at 60 ms buffers), each time from the start of the
// quietest frame of what waits, joined to what follows by a short
// cross-fade, so that no click is heard and loud sounds stay whole.
//
// Threads: the player's, under the player's lock.
class PlayoutBacklog {
  public:
    static constexpr int kFrameBytes = 320;
    // A second of play at 8 kHz mono 16-bit.
    static constexpr int kWindowBytes = 16000;

    // Speech appended to what is pending, at nowMs; filled: it fills the time
    // of lost packets and came with the packet after them, which it does not
    // make late.
    void Arrived(int bytes, int64_t nowMs, bool filled = false);
    // Before a refill, with `pending` bytes waiting: the bytes to drop from
    // them now (DropQuiet), 0 for none.
    int DropDue(int pending);
    // That many bytes were dropped from what is pending.
    void Dropped(int bytes);
    // A refill at nowMs took `taken` pending bytes, speech (a frame or
    // more) or not, and played `played` bytes.
    void Refilled(int64_t nowMs, int taken, bool speech, int played);

    // Removes `bytes` (even, at most a frame) of pending PCM (16-bit
    // samples) from the start of its quietest frame, the oldest of equals,
    // among those with enough after them for the cross-fade. False, and
    // pending untouched, when it is too short for that.
    static bool DropQuiet(Buffer& pending, int bytes);

    // Bytes dropped since the call began.
    int dropped() const { return dropped_; }
    // The longest wait it leaves alone, in ms: the jitter allowance and
    // what is too little to drop.
    int64_t KeptMs() const;

  private:
    // The wait kept for the network's jitter, in ms.
    int64_t AllowanceMs() const;
    // Keeps the least wait before a disturbance as the trim's floor.
    void HoldFloor();
    // The pending bytes leave in the order they came.
    void Consume(int bytes);

    struct Arrival {
        int bytes;  // still pending
        int size;   // as it came
        int64_t ms;
    };
    static constexpr int kArrivals = 32;
    Arrival arrivals_[kArrivals] = {};  // oldest first, adding up to what is pending
    int arrivalCount_ = 0;
    int windowPlayed_ = 0;
    int64_t windowLeastMs_ = 0;
    bool windowTaken_ = false;  // speech taken in this window
    // Arrivals: the last one's time, the speech come before it, and this
    // window's least and most of an arrival's time less that speech's length.
    int64_t lastArrivalMs_ = -1;
    int64_t cameBytes_ = 0;
    int64_t windowEarliestMs_ = 0;
    int64_t windowLatestMs_ = 0;
    bool windowArrived_ = false;
    // The spread of each of the last windows, in ms, the newest first.
    static constexpr int kSpreadWindows = 5;
    int64_t spreadMs_[kSpreadWindows] = {};
    // The least wait of the last window without a stall, and the one before
    // the first of the last disturbances (a stall, or running dry once): the
    // trim's floor (held) until kSpreadWindows windows after the trim
    // reached it, at most kMostHeldWindows.
    int64_t settledMs_ = 0;
    bool settled_ = false;
    int64_t targetMs_ = 0;
    bool holding_ = false;
    int windowsHeld_ = 0;
    int windowsReached_ = -1;  // -1: not reached yet
    bool spoke_ = false;       // the last refill took speech
    int windowsSinceDry_ = kSpreadWindows;
    bool dryHold_ = false;  // the floor held is one running dry set
    int toDrop_ = 0;        // bytes
    int dropped_ = 0;
};
