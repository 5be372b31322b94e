#pragma once

#include <cstdint>
#include <memory>

#include "calls/RtpPacking.h"
#include "calls/SpeechGate.h"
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
};

// The send loop's passes: pings to every remote candidate, then packets of F
// encoded frames to the elected one, each as soon as it is whole in the
// capture but at most 140 ms ahead of a fixed schedule of one every
// F × 20 ms, nothing while SpeechGate finds the speaker quiet; the last
// frame held back in the quiet goes just before the speech after it, a
// packet of its own (a whole packet would delay the speech by its length).
// The frames are coded in the codec of the call's chosen payload
// (CodecOfChosen), and the packets carry the id given.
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
    // Encodes that many frames of pcm after the header; the payload bytes.
    int EncodeFrames(const uint8_t* pcm, int frames, int headerLength);
    // Sends that many frames of pcm as the next packet, of that timestamp.
    void SendPacket(const Ipv4Endpoint& to, const uint8_t* pcm, int frames, int headerLength,
                    uint32_t stamp);

    VornixSession& session_;
    CapturedAudio& capture_;
    DatagramSend send_;
    // The payload id's codec, chosen once for the call; null when the codec
    // could not make one.
    std::unique_ptr<FrameCoder> encoder_;
    Buffer packet_{kPacketBytes};
    Buffer frame_{kFrameBytes};
    // This packet's frames, and the last ones held back in the quiet.
    Buffer pcm_{kFrameBytes * kMaxFrames};
    Buffer held_{kFrameBytes * kMaxFrames};
    bool holding_ = false;
    SpeechGate gate_;
    int payloadId_;
    int frames_;
    uint16_t sequence_ = 0;
    uint32_t timestamp_ = 0;
    uint32_t created_;
    uint32_t nextSend_ = 0;   // when the next packet is due, once scheduled_
    bool scheduled_ = false;  // a packet has gone out
};

}  // namespace rtp
