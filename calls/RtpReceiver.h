#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "calls/RtpPacking.h"
#include "calls/SequenceTrack.h"
#include "calls/VoiceCodec.h"
#include "foundation/Buffer.h"
#include "foundation/Mutex.h"

class VornixSession;

namespace rtp {

// The receive loop's handling of one datagram and the once-a-second
// availability check and election. Media is played only when it comes from
// a remote candidate's address and port; a PING teaches a new candidate only
// when it names the own candidate's username first. Each packet is decoded
// by the codec its payload type has in the call's offer or accept, by name
// and clock rate whatever the id (PayloadCodecs). A packet with a sequence number that
// came before is dropped in every codec; packets of a codec that keeps state
// (Speex) reach its decoder in order only: late ones are dropped and a gap
// is filled with the decoder's concealment. A sender that starts its
// numbers anew is followed (SequenceTrack).
//
// Threads: the receive thread, and Conceal the player's; the session's
// fields under its mutex.
class RtpReceiver {
  public:
    // PCM to play, the RTP timestamp of its first sample when the packet
    // carried one, and whether it fills the time of lost packets (the
    // concealment played before the packet after them).
    using Play = std::function<void(const Buffer&, std::optional<uint32_t>, bool filled)>;

    RtpReceiver(VornixSession& session, Play play, DatagramSend send, uint32_t nowUs);
    ~RtpReceiver();

    void Take(const uint8_t* data, int length, const Ipv4Endpoint& from, uint32_t nowUs);
    void CheckAvailability(uint32_t nowUs);
    // For the player that ran dry inside speech (its thread): one frame of
    // the concealment of the codec last received (FrameCoder::Bridge), which
    // carries on to the speech that comes next. False, out untouched, before
    // any speech.
    bool Conceal(int16_t* out);

  private:
    void TakeMedia(const uint8_t* data, int length, const Ipv4Endpoint& from);
    void TakeCheck(const uint8_t* data, int length, const Ipv4Endpoint& from, uint32_t nowUs);
    void TakePing(const uint8_t* data, const Buffer& username, const Ipv4Endpoint& from,
                  uint32_t nowUs);
    void TakePong(const Buffer& username, const Ipv4Endpoint& from, uint32_t nowUs);
    // True when from is the address and port of a remote candidate that is
    // not in error.
    bool FromCandidate(const Ipv4Endpoint& from);
    // For a packet with that sequence number and frame count: false when it
    // is to be dropped (it came before, or late); for one after a gap the
    // decoder's concealment of the lost frames is made, to be played first.
    bool Admit(uint16_t sequence, int frames, FrameCoder* decoder);

    VornixSession& session_;
    Play play_;
    DatagramSend send_;
    // Taken around every use of a decoder, and never while playing: the
    // player calls Conceal under its own lock.
    Mutex decoderMutex_;
    // One per codec, at its index; null when the codec could not make one.
    std::unique_ptr<FrameCoder> decoders_[kCodecCount];  // guarded by decoderMutex_
    int lastCodec_ = -1;                                 // guarded by decoderMutex_
    // Frames the player bridged since the last packet was decoded.
    int bridged_ = 0;  // guarded by decoderMutex_
    Buffer pcm_{kFrameBytes * kMaxFrames};
    // The concealment of the frames lost before the packet being taken.
    Buffer concealed_{kFrameBytes * kMaxFrames};
    uint32_t created_;
    uint32_t lastCheck_;
    SequenceTrack sequences_;
    // The index in Codecs() of each payload type; set once in the
    // constructor.
    int8_t codecOf_[128];
};

}  // namespace rtp
