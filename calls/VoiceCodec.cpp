#include "calls/VoiceCodec.h"

#include <cstring>

#include "calls/LevelGuard.h"
#include "calls/MuLaw.h"
#include "calls/RtpPacking.h"
#include "platform/audio/SpeexCodec.h"

namespace rtp {

namespace {

static_assert(SpeexCodec::kFrameSamples == kFrameSamples);

class SpeexFrames : public FrameCoder {
  public:
    explicit SpeexFrames(std::unique_ptr<SpeexCodec> codec) : codec_(std::move(codec)) {}

    int Encode(const int16_t* samples, uint8_t* out) override {
        int count = 0;
        codec_->Encode(samples, out, &count);
        return count;
    }
    void Decode(const uint8_t* frame, int length, int16_t* out) override {
        int count = kFrameBytes;
        codec_->Decode(frame, length, out, &count);
        guard_.Pass(out);
    }
    void Conceal(int16_t* out) override {
        guard_.Lost();
        codec_->Conceal(out);
        guard_.Pass(out);
    }

  private:
    std::unique_ptr<SpeexCodec> codec_;
    LevelGuard guard_;
};

std::unique_ptr<FrameCoder> SpeexOrNull(std::unique_ptr<SpeexCodec> codec) {
    if (codec == nullptr) {
        return nullptr;
    }
    return std::make_unique<SpeexFrames>(std::move(codec));
}

// Stateless: every code stands for one sample.
class MuLawFrames : public FrameCoder {
  public:
    int Encode(const int16_t* samples, uint8_t* out) override {
        int count = kFrameSamples;
        MuLawEncode(samples, kFrameBytes, out, &count);
        return count;
    }
    void Decode(const uint8_t* frame, int length, int16_t* out) override {
        int count = kFrameBytes;
        MuLawDecode(frame, length, out, &count);
    }
    // Nothing carries over from frame to frame: a lost one is silence.
    void Conceal(int16_t* out) override { std::memset(out, 0, kFrameBytes); }
};

}  // namespace

const VoiceCodec kSpeexCodec{
    kSpeexPayload, 0, true,
    [](int quality) { return SpeexOrNull(SpeexCodec::CreateEncoder(quality)); },
    [] { return SpeexOrNull(SpeexCodec::CreateDecoder(4)); }};

const VoiceCodec kMuLawCodec{
    kPcmuPayload, 1, false,
    [](int) -> std::unique_ptr<FrameCoder> { return std::make_unique<MuLawFrames>(); },
    []() -> std::unique_ptr<FrameCoder> { return std::make_unique<MuLawFrames>(); }};

const VoiceCodec* const* Codecs() {
    static const VoiceCodec* const kAll[kCodecCount] = {&kSpeexCodec, &kMuLawCodec};
    return kAll;
}

const VoiceCodec& CodecOf(int payloadId, const VoiceCodec& fallback) {
    for (int i = 0; i < kCodecCount; ++i) {
        if (Codecs()[i]->payloadId == payloadId) {
            return *Codecs()[i];
        }
    }
    return fallback;
}

}  // namespace rtp
