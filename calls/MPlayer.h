#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "calls/EngineClock.h"
#include "calls/PlayoutBacklog.h"
#include "foundation/Buffer.h"
#include "foundation/Mutex.h"
#include "foundation/ZThread.h"

class VornixSession;
struct AudioBlock;
class AudioDevice;

// Plays a call's received speech: 8 kHz mono 16-bit PCM written by the
// receive thread is kept pending (up to 500 ms) and handed to the wave output
// in three rotating 60 ms device buffers, the call starting with 180 ms of
// silence. A buffer that comes back when less than one 20 ms frame is
// pending right after speech plays the codec's concealment of a 20 ms frame
// (which fades out by 60 ms and joins the speech that comes next), and 20
// ms of comfort noise once that has faded, or when there is no concealer.
// Speech that comes after a pause is put where its RTP timestamp places it
// against the speech before the pause (comfort noise before it), so each
// talk spurt plays at the delay the call had instead of starting early and
// running dry. Speech stamped before the spurt placed last (a link that
// put the quiet frame sent just before a spurt behind the spurt's first
// packet) goes into its place in the comfort noise before that spurt while
// that is still pending, and is dropped otherwise, never put into the
// speech after it. Speech is scaled by the engine-wide volume (volume / 100,
// clipped). A wait of received speech that a whole second never needed is
// dropped from quiet frames (PlayoutBacklog), so a disturbance adds no
// delay for good.
//
// Threads: its own (Main), and the receive thread (Write) under mutex_.
class MPlayer : public ZThread {
  public:
    static constexpr int kPendingBytes = 8000;
    static constexpr int kDeviceBytes = 960;
    static constexpr int kFrameBytes = 320;

    // session is for logging only.
    explicit MPlayer(VornixSession& session);
    ~MPlayer() override;

    // Appends PCM to what is pending; what does not fit in 500 ms is dropped
    // and logged. stamp: the RTP timestamp of its first sample, when the
    // packet carried one; filled: it fills the time of lost packets, written
    // together with the packet after them.
    void Write(const Buffer& pcm, std::optional<uint32_t> stamp = std::nullopt,
               bool filled = false);
    // The bytes pending now.
    int PendingLength();
    // The bytes dropped so far to shorten what was pending.
    int DroppedBytes();
    // Fills 160 samples with the concealment of a missing frame; false when
    // it has none. Called on the player's thread under its lock.
    using Concealer = std::function<bool(int16_t* out)>;
    void SetConcealer(Concealer concealer);

  protected:
    void Main() override;

  private:
    // Puts the next pending speech, or comfort noise, into a returned device
    // buffer.
    void Refill(AudioBlock& block);
    // The refill's share of what is pending: speech or comfort noise.
    void TakeBlock(AudioBlock& block);  // under mutex_
    // Speech stamped before the last spurt placed: what of it falls on the
    // comfort noise before that spurt, still pending, goes there; the rest
    // is dropped.
    void PlaceLate(const Buffer& pcm, uint32_t stamp);  // under mutex_

    VornixSession& session_;
    Mutex mutex_;
    Buffer pending_{kPendingBytes};  // guarded by mutex_: length is the pending length
    PlayoutBacklog backlog_;         // guarded by mutex_
    Concealer concealer_;            // guarded by mutex_
    // Frames concealed since speech last played; -1: no speech to carry on.
    int concealed_ = -1;  // guarded by mutex_
    // Bytes handed to the device since the call began: a byte at position p
    // plays p / 16 ms after the first.
    int64_t handed_ = 0;  // guarded by mutex_
    // The lengths of the last three buffers handed, the newest first.
    int handedLengths_[3] = {kDeviceBytes, kDeviceBytes, kDeviceBytes};  // guarded by mutex_
    // The timestamp just after the last speech written and the position it
    // was written up to; placed_: both known.
    uint32_t endStamp_ = 0;    // guarded by mutex_
    int64_t endPosition_ = 0;  // guarded by mutex_
    bool placed_ = false;      // guarded by mutex_
    // The comfort noise put before the last speech placed, [fillFrom_,
    // fillTo_) in positions, and the timestamp of the speech at fillTo_.
    int64_t fillFrom_ = 0;    // guarded by mutex_
    int64_t fillTo_ = 0;      // guarded by mutex_
    uint32_t fillStamp_ = 0;  // guarded by mutex_
    bool filled_ = false;     // guarded by mutex_: a spurt was placed
    EngineClockTicket ticket_;
};
