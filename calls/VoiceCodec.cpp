#include "calls/VoiceCodec.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "calls/LevelGuard.h"
#include "calls/MuLaw.h"
#include "calls/PitchRepeat.h"
#include "calls/RtpPacking.h"
#include "calls/SpeexLevelProbe.h"
#include "foundation/String.h"
#include "platform/audio/SpeexCodec.h"

namespace rtp {

namespace {

static_assert(SpeexCodec::kFrameSamples == kFrameSamples);

class SpeexFrames : public FrameCoder {
  public:
    SpeexFrames(std::unique_ptr<SpeexCodec> codec, std::unique_ptr<SpeexCodec> reference)
        : codec_(std::move(codec)), reference_(std::move(reference)) {}

    int Encode(const int16_t* samples, uint8_t* out) override {
        int count = 0;
        codec_->Encode(samples, out, &count);
        return count;
    }
    void Decode(const uint8_t* frame, int length, int16_t* out) override {
        DecodeFrame(frame, length, out, nullptr);
    }
    void DecodeAfterLoss(const uint8_t* frame, int length, int16_t* out, int16_t* tail) override {
        DecodeFrame(frame, length, out, tail);
    }
    // The decoder's own concealment fades to a sixth of the level within the
    // 60 ms of a lost packet: the speech played before is carried on instead,
    // the decoder still told of the loss so that its state moves on with the
    // sender's.
    void Conceal(int16_t* out) override {
        guard_.Lost();
        lost_ = true;
        int16_t own[kFrameSamples];
        codec_->Conceal(own);
        CarryOn(own, out);
        guard_.Pass(out);
        joinFrom_ = out[kFrameSamples - 1];
    }
    // A late frame told to the decoder as lost would throw its predictor out
    // of step with the sender's, and a steady tone's pitch with it: the twin
    // that only gives the level guesses instead, and what it guesses is
    // carried on as a lost frame's guess is.
    void Bridge(int16_t* out) override {
        if (reference_ == nullptr) {
            Conceal(out);
            return;
        }
        int16_t own[kFrameSamples];
        reference_->Conceal(own);
        CarryOn(own, out);
        guard_.Bridged(out);
        joinFrom_ = out[kFrameSamples - 1];
    }

  private:
    // Decode's, and the first frame's after a loss whose concealment ends in
    // tail: where that frame is much louder than the concealment's end, a
    // sound began within the loss, which the concealment could not carry
    // on. The concealment's last frame is then the decoded frame mirrored in
    // time, faded in over its first 10 ms: the sound is heard from 20 ms
    // before the loss ended (it most often began before that), and the seam
    // repeats the frame's first sample instead of stepping.
    void DecodeFrame(const uint8_t* frame, int length, int16_t* out, int16_t* tail) {
        int count = kFrameBytes;
        if (codec_->Decode(frame, length, out, &count) == 0) {
            // Bits the decoder cannot read (a mode it does not know, a
            // frame cut short) write no sound: the frame is as good as lost.
            Conceal(out);
            return;
        }
        if (reference_ == nullptr) {
            guard_.Pass(out);
            pitch_.Played(out);
            return;
        }
        int16_t level[kFrameSamples];
        reference_->Decode(frame, length, level, &count);
        guard_.Pass(out, level, Expected(frame, length, out));
        if (tail != nullptr && LevelGuard::Rms(out) > kOnsetRise * LevelGuard::Rms(tail)) {
            for (int i = 0; i < kFrameSamples; ++i) {
                const int w = std::min(i, kOnsetFadeSamples);
                tail[i] = static_cast<int16_t>(
                    (out[kFrameSamples - 1 - i] * w + tail[i] * (kOnsetFadeSamples - w)) /
                    kOnsetFadeSamples);
            }
            joining_ = false;
            pitch_.Drop();
        }
        if (joining_) {
            // The step from the guess's last sample fades out over 4 ms. The
            // frame may start at the other side of the wave from where the
            // guess ended: the fading step added to the wave's own rise would
            // go past either of them, up to clipping, so the join stays
            // within the louder of the two.
            int limit = std::abs(joinFrom_);
            for (int i = 0; i < kFrameSamples; ++i) {
                limit = std::max(limit, std::abs(static_cast<int>(out[i])));
            }
            limit = std::min(limit, 32767);
            const int step = joinFrom_ - out[0];
            for (int i = 0; i < kJoinSamples; ++i) {
                out[i] = static_cast<int16_t>(
                    std::clamp(out[i] + step * (kJoinSamples - i) / kJoinSamples, -limit, limit));
            }
            joining_ = false;
        }
        pitch_.Played(out);
        carrying_ = false;
    }
    static constexpr double kOnsetRise = 2.0;
    static constexpr int kOnsetFadeSamples = 80;

    // The level the guard raises a decoded frame towards where a sound began
    // or rose within a loss (its excitation gain is above the lowest of the
    // last kRiseFrom frames' before the loss: a syllable that began a frame
    // or two before the loss goes on rising through it, and the gain of its
    // first frame alone hid that): the probe's, while that is more than twice
    // what the decoder plays, and from then on more than half as much again,
    // within the first 200 ms after the loss; else 0. Frames the decoder
    // plays whole are left to the guard's other levels: the probe's estimate
    // of them runs up to three times too loud.
    double Expected(const uint8_t* frame, int length, const int16_t* decoded) {
        const int index = SpeexLevelProbe::ExcitationIndex(frame, length);
        if (lost_) {
            lost_ = false;
            const auto lowest = std::min_element(lastIndices_, lastIndices_ + kRiseFrom);
            probing_ = index >= 0 && *lowest >= 0 && index > *lowest ? kProbedFrames : 0;
            starved_ = false;
        }
        std::copy_backward(lastIndices_, lastIndices_ + kRiseFrom - 1, lastIndices_ + kRiseFrom);
        lastIndices_[0] = index;
        if (probing_ == 0) {
            return 0;
        }
        --probing_;
        const double expected = probe_.Expected(frame, length);
        const double played = LevelGuard::Rms(decoded);
        starved_ = expected > (starved_ ? 1.5 : 2.0) * played;
        if (!starved_) {
            probing_ = 0;
            return 0;
        }
        return expected;
    }

    // Fills out with one frame carried on over a gap: the last pitch period
    // played repeated where, at the gap's start, that is the louder of the
    // two, else own (a decoder's guess). The frame decoded next is raised
    // from its first sample on (LevelGuard): pitch_ joins it to a repeated
    // wave, and the step from a decoder's guess fades out over kJoinSamples.
    void CarryOn(const int16_t* own, int16_t* out) {
        if (!carrying_) {
            carrying_ = true;
            repeating_ = pitch_.Conceal(out) && LevelGuard::Rms(out) > LevelGuard::Rms(own);
            if (!repeating_) {
                pitch_.Drop();
            }
        } else if (repeating_) {
            pitch_.Conceal(out);
        }
        if (!repeating_) {
            std::copy(own, own + kFrameSamples, out);
        }
        joining_ = !repeating_;
    }

    std::unique_ptr<SpeexCodec> codec_;
    // Decodes every frame that came and is never told of a lost one: the
    // level a frame after a loss would have had but for the concealment's
    // fade (LevelGuard). Null for an encoder.
    std::unique_ptr<SpeexCodec> reference_;
    LevelGuard guard_;
    SpeexLevelProbe probe_;
    static constexpr int kProbedFrames = 10;
    bool lost_ = false;  // a frame was lost since the last one decoded
    static constexpr int kRiseFrom = 3;
    // The excitation gain indexes of the last frames decoded, the newest
    // first; -1 for none or one not read.
    int lastIndices_[kRiseFrom] = {-1, -1, -1};
    int probing_ = 0;       // frames after a loss still to be probed
    bool starved_ = false;  // the last frame probed played under the probe's level
    // Full level for 40 ms, then fading over 100 ms: a lost packet's 60 ms
    // stay at the level (its last 20 ms down to four fifths of it), and the
    // longest concealment (seven frames) ends in silence.
    PitchRepeat pitch_{{2 * kFrameSamples, 800}};
    static constexpr int kJoinSamples = 32;
    bool carrying_ = false;   // the last frame played was carried on over a gap
    bool repeating_ = false;  // and came from pitch_
    bool joining_ = false;    // or from a decoder's guess
    int joinFrom_ = 0;        // its last sample
};

std::unique_ptr<FrameCoder> SpeexOrNull(std::unique_ptr<SpeexCodec> codec,
                                        std::unique_ptr<SpeexCodec> reference = nullptr) {
    if (codec == nullptr) {
        return nullptr;
    }
    return std::make_unique<SpeexFrames>(std::move(codec), std::move(reference));
}

// Every code stands for one sample; only the concealment keeps what was
// played.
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
        pitch_.Played(out);
    }
    void Conceal(int16_t* out) override { pitch_.Conceal(out); }

  private:
    PitchRepeat pitch_;
};

}  // namespace

const VoiceCodec kSpeexCodec{
    kSpeexPayload,
    0,
    true,
    [](int quality) { return SpeexOrNull(SpeexCodec::CreateEncoder(quality)); },
    [] { return SpeexOrNull(SpeexCodec::CreateDecoder(4), SpeexCodec::CreateDecoder(4)); },
    "speex",
    8000};

const VoiceCodec kMuLawCodec{
    kPcmuPayload,
    1,
    false,
    [](int) -> std::unique_ptr<FrameCoder> { return std::make_unique<MuLawFrames>(); },
    []() -> std::unique_ptr<FrameCoder> { return std::make_unique<MuLawFrames>(); },
    "PCMU",
    8000};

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

const VoiceCodec* CodecNamed(const char* name, const char* clockRate) {
    for (int i = 0; i < kCodecCount; ++i) {
        const VoiceCodec& codec = *Codecs()[i];
        if (EqualsNoCase(name, codec.name) &&
            (*clockRate == 0 || std::strtol(clockRate, nullptr, 10) == codec.clockRate)) {
            return &codec;
        }
    }
    return nullptr;
}

}  // namespace rtp
