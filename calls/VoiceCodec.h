#pragma once

#include <cstdint>
#include <memory>

// The codecs of a call's speech, each described once: its payload id, how
// its frames are coded and decoded, and whether its packets must reach the
// decoder in order. The sender and the receiver pick a descriptor and use
// it; neither tells the codecs apart itself.

namespace rtp {

// One direction of a call's speech in one codec: 20 ms frames of 160
// samples at 8 kHz, each coded on its own so that frames follow one another
// in a packet.
//
// Threads: one object belongs to one media thread.
class FrameCoder {
  public:
    virtual ~FrameCoder() = default;
    // Codes one frame into out (room for 160 bytes): the bytes written, 0
    // when the codec wrote none.
    virtual int Encode(const int16_t* samples, uint8_t* out) = 0;
    // Decodes one frame of length bytes into out (room for 160 samples).
    virtual void Decode(const uint8_t* frame, int length, int16_t* out) = 0;
    // Fills out (160 samples) with the decoder's guess for one lost frame,
    // fading out over a few of them.
    virtual void Conceal(int16_t* out) = 0;
    // A lost frame whose time the player has filled already (Bridge): a
    // decoder with state moves it on as Conceal does; nothing is played.
    virtual void Skip() {}
    // The same for a frame that is only late (the player ran dry before it
    // came): the decoder's own state is left as it is, for the frame will
    // still be decoded, and the next frame decoded joins what was filled in
    // without a step.
    virtual void Bridge(int16_t* out) { Conceal(out); }
    // Decodes the first frame after lost ones, whose concealment ends in
    // tail (160 samples, not played yet): the codec may rewrite tail so
    // that it leads into the frame.
    virtual void DecodeAfterLoss(const uint8_t* frame, int length, int16_t* out,
                                 int16_t* /*tail*/) {
        Decode(frame, length, out);
    }
};

struct VoiceCodec {
    // Its static or customary payload id; the id of a call's packets is the
    // one its offer named.
    int payloadId;
    // Its place in Codecs().
    int index;
    // The encoder at a Speex quality (0 to 10) and the decoder; null when
    // the codec's library cannot make one.
    std::unique_ptr<FrameCoder> (*makeEncoder)(int quality);
    std::unique_ptr<FrameCoder> (*makeDecoder)();
    // How offers name it.
    const char* name;
    int clockRate;
};

// Speex narrowband, payload 98.
extern const VoiceCodec kSpeexCodec;
// G.711 mu-law, payload 0.
extern const VoiceCodec kMuLawCodec;

constexpr int kCodecCount = 2;
// Every codec, each at its index.
const VoiceCodec* const* Codecs();

// The codec of a payload id; fallback for an id that is neither's.
const VoiceCodec& CodecOf(int payloadId, const VoiceCodec& fallback);

// The codec an offer names: its name (ASCII case ignored) at its clock rate
// (empty: the codec's own); null for one coded here in neither.
const VoiceCodec* CodecNamed(const char* name, const char* clockRate);

}  // namespace rtp
