#pragma once

#include <cstdint>
#include <memory>

#include "calls/RtpPacking.h"
#include "foundation/Buffer.h"

class VornixSession;

namespace rtp {

class FrameCoder;

// What the send side reads captured speech from.
class CapturedAudio {
  public:
    virtual ~CapturedAudio() = default;
    virtual int Length() = 0;
    // Fills frame (320 bytes) from the front of what is captured.
    virtual void Read(Buffer& frame) = 0;
    virtual int Level() = 0;
};

// The send loop's passes: pings to every remote candidate, then packets of F
// encoded frames to the elected one, each as soon as it is whole in the
// capture but at most 140 ms ahead of a fixed schedule of one every
// F × 20 ms, nothing while the speaker has been quiet for 35 frames. The
// frames are coded in the codec of the call's chosen payload (CodecOfChosen),
// and the packets carry the id given.
//
// Threads: the send thread only; the session's fields under its mutex.
class RtpSender {
  public:
    RtpSender(VornixSession& session, CapturedAudio& capture, DatagramSend send, int payloadId,
              int quality, uint32_t nowUs);
    ~RtpSender();

    // One pass at nowUs: the milliseconds to sleep before the next.
    int Pass(uint32_t nowUs);

    int frames() const { return frames_; }
    uint16_t sequence() const { return sequence_; }
    uint32_t timestamp() const { return timestamp_; }

  private:
    void PingPass(uint32_t nowUs);
    // Encodes F frames after the header; the payload bytes.
    int EncodeFrames(int headerLength);

    VornixSession& session_;
    CapturedAudio& capture_;
    DatagramSend send_;
    // The payload id's codec, chosen once for the call; null when the codec
    // could not make one.
    std::unique_ptr<FrameCoder> encoder_;
    Buffer packet_{kPacketBytes};
    Buffer frame_{kFrameBytes};
    int payloadId_;
    int frames_;
    int silentFrames_ = 0;
    uint16_t sequence_ = 0;
    uint32_t timestamp_ = 0;
    uint32_t created_;
    uint32_t nextSend_ = 0;   // when the next packet is due, once scheduled_
    bool scheduled_ = false;  // a packet has gone out
};

}  // namespace rtp
