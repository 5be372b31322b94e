#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/Buffer.h"
#include "platform/net/Ipv4Endpoint.h"

class SpeexCodec;
class VornixCandidate;
class VornixSession;

// What goes over a call's RTP socket: media packets in the 12-byte header
// (mode 2) or the 2-byte compact form (mode 3), and the candidate checks
// (PING, PONG, error) in the STUN layout with a USERNAME made of the
// receiving and the sending candidate's usernames.

namespace rtp {

constexpr int kPacketBytes = 2048;
constexpr int kFrameBytes = 320;  // 20 ms of 8 kHz mono 16-bit PCM
constexpr int kMaxFrames = 7;
constexpr int kSpeexPayload = 98;
constexpr int kPcmuPayload = 0;
constexpr int kSilenceLevel = 300;
constexpr int kSilentFrames = 35;
constexpr uint16_t kPing = 0x0001;
constexpr uint16_t kPong = 0x0101;
constexpr uint16_t kCheckError = 0x0111;

// Frames per packet and the socket's send-buffer size for a payload id and
// Speex quality.
struct Packing {
    int frames;
    int sendBuffer;
};
Packing PackingFor(int payloadId, int quality);

// Frame size and count of a received payload of that many bytes; false when
// the length is not one a peer sends.
bool FramesOfPayload(int payloadBytes, int* frameSize, int* frames);

// The header length of a received media packet (2 or 12), from its first
// byte.
int HeaderLength(uint8_t first);

// A username for a log line: of every 16-character part the first four
// characters stand, the rest become '*'.
std::string Masked(const Buffer& username);

// The candidate elected among the session's remote ones (the caller holds
// the session's mutex): available and "udp" only; a private address first,
// then a public "local", "stun", "relay".
VornixCandidate* ElectCandidate(VornixSession& session);

// Sends one datagram to the named destination: the count sent, or -1.
using DatagramSend = std::function<int(const Ipv4Endpoint&, const uint8_t*, int)>;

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
// thread that owns it sleeps what Pass answers.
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
    std::unique_ptr<SpeexCodec> encoder_;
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

// The receive loop's handling of one datagram and the once-a-second
// availability check and election. Media is played only when it comes from
// a remote candidate's address and port; a PING teaches a new candidate only
// when it names the own candidate's username first. Speex packets with a
// sequence number reach the decoder in order only: late ones are dropped and
// a gap is filled with the decoder's concealment.
//
// Threads: the receive thread only; the session's fields under its mutex.
class RtpReceiver {
  public:
    using Play = std::function<void(const Buffer&)>;

    RtpReceiver(VornixSession& session, Play play, DatagramSend send, uint32_t nowUs);
    ~RtpReceiver();

    void Take(const uint8_t* data, int length, const Ipv4Endpoint& from, uint32_t nowUs);
    void CheckAvailability(uint32_t nowUs);

  private:
    void TakeMedia(const uint8_t* data, int length, const Ipv4Endpoint& from);
    void TakeCheck(const uint8_t* data, int length, const Ipv4Endpoint& from, uint32_t nowUs);
    void TakePing(const uint8_t* data, const Buffer& username, const Ipv4Endpoint& from,
                  uint32_t nowUs);
    void TakePong(const Buffer& username, const Ipv4Endpoint& from, uint32_t nowUs);
    // True when from is the address and port of a remote candidate that is
    // not in error.
    bool FromCandidate(const Ipv4Endpoint& from);
    // For a Speex packet with that sequence number and frame count: false
    // when it comes late or again (it is dropped); for one after a gap the
    // decoder's concealment of the lost frames is played first.
    bool InSequence(uint16_t sequence, int frames);

    VornixSession& session_;
    Play play_;
    DatagramSend send_;
    std::unique_ptr<SpeexCodec> decoder_;
    Buffer pcm_{kFrameBytes * kMaxFrames};
    uint32_t created_;
    uint32_t lastCheck_;
    bool sequenced_ = false;     // a sequenced Speex packet has been played
    uint16_t lastSequence_ = 0;  // its sequence number
};

}  // namespace rtp
