#include "calls/VoiceCodec.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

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

// Where the first frame after a loss is this much quieter than the
// concealment's last frame (tail, not played yet), the sound ended within the
// loss, which the concealment carried on: the tail fades out across its 20
// ms instead, and the frame is not joined to the carried-on wave (the join's
// 4 ms of it were 20 times louder than the silence after a syllable). True
// when it did.
bool EndedWithinLoss(const int16_t* frame, int16_t* tail) {
    constexpr double kFall = 4.0;
    if (LevelGuard::Rms(frame) * kFall >= LevelGuard::Rms(tail)) {
        return false;
    }
    for (int i = 0; i < kFrameSamples; ++i) {
        tail[i] = static_cast<int16_t>(tail[i] * (kFrameSamples - i) / kFrameSamples);
    }
    return true;
}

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
    // 60 ms of a lost packet: the speech played before is carried on instead
    // (a steady sound held as it was), the decoder still told of the loss so
    // that its state moves on with the sender's.
    void Conceal(int16_t* out) override {
        Lose();
        int16_t own[kFrameSamples];
        codec_->Conceal(own);
        if (holding_) {
            hold_.Conceal(out);
        } else {
            CarryOn(own, out);
        }
        joinFrom_ = out[kFrameSamples - 1];
    }
    void Skip() override {
        Lose();
        int16_t own[kFrameSamples];
        codec_->Conceal(own);
    }
    // A late frame told to the decoder as lost would throw its predictor out
    // of step with the sender's, and a steady tone's pitch with it: the twin
    // that only gives the level guesses instead, and what it guesses is
    // carried on as a lost frame's guess is.
    void Bridge(int16_t* out) override {
        if (holding_) {
            hold_.Conceal(out);
        } else if (reference_ == nullptr) {
            Conceal(out);
            return;
        } else {
            int16_t own[kFrameSamples];
            reference_->Conceal(own);
            CarryOn(own, out);
        }
        joinFrom_ = out[kFrameSamples - 1];
    }

  private:
    // A frame is lost: the first of a row tells the guard the level the
    // sound had, and a sound steady until then is held.
    void Lose() {
        if (!lost_ && reference_ != nullptr) {
            guard_.Lost(lastRms_, lastLength_ > 0 ? probe_.Expected(last_, lastLength_) : 0);
            std::copy(last_, last_ + lastLength_, before_);
            beforeLength_ = lastLength_;
            holding_ = holding_ || steady_ >= kSteadyFrames;
        }
        lost_ = true;
    }

    // Keeps the frame's bits; true when it codes the same steady sound as the
    // one before it.
    void Remember(const uint8_t* frame, int length) {
        if (length <= 0 || length > kKeptBytes) {
            lastLength_ = 0;
            steady_ = 0;
            return;
        }
        const bool same =
            lastLength_ > 0 && SpeexLevelProbe::SameSound(frame, length, last_, lastLength_);
        steady_ = same ? steady_ + 1 : 0;
        std::copy(frame, frame + length, last_);
        lastLength_ = length;
    }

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
        lost_ = false;
        Remember(frame, length);
        if (reference_ == nullptr) {
            Played(out);
            return;
        }
        int16_t level[kFrameSamples];
        reference_->Decode(frame, length, level, &count);
        if (holding_ && SpeexLevelProbe::SameSound(frame, length, before_, beforeLength_)) {
            hold_.Conceal(out);
            pitch_.Played(out);
            carrying_ = false;
            lastRms_ = LevelGuard::Rms(out);
            return;
        }
        holding_ = false;
        if (guard_.guarding()) {
            const int distance =
                SpeexLevelProbe::SpectrumDistance(frame, length, before_, beforeLength_);
            guard_.Pass(out, level, probe_.Expected(frame, length),
                        distance >= 0 && distance <= kSameSpectrumBits);
        }
        if (tail != nullptr && EndedWithinLoss(out, tail)) {
            joining_ = false;
            pitch_.Drop();
            hold_.Drop();
        } else if (tail != nullptr && LevelGuard::Rms(out) > kOnsetRise * LevelGuard::Rms(tail)) {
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
        Played(out);
    }
    static constexpr double kOnsetRise = 2.0;
    static constexpr int kOnsetFadeSamples = 80;

    // A decoded frame about to be played.
    void Played(int16_t* out) {
        pitch_.Played(out);
        hold_.Played(out);
        carrying_ = false;
        lastRms_ = LevelGuard::Rms(out);
    }

    // Fills out with one frame carried on over a gap: the last pitch period
    // played repeated, or, with too little played yet to repeat, own (a
    // decoder's guess, which on a steady tone came out up to three times its
    // level) no louder than the last frame played. pitch_ joins the frame
    // decoded next to a repeated wave, and the step from a decoder's guess
    // fades out over kJoinSamples.
    void CarryOn(const int16_t* own, int16_t* out) {
        if (!carrying_) {
            carrying_ = true;
            repeating_ = pitch_.Conceal(out);
            if (!repeating_) {
                pitch_.Drop();
            }
        } else if (repeating_) {
            pitch_.Conceal(out);
        }
        if (!repeating_) {
            const double level = LevelGuard::Rms(own);
            const double scale = level > lastRms_ && level > 0 ? lastRms_ / level : 1.0;
            for (int i = 0; i < kFrameSamples; ++i) {
                out[i] = static_cast<int16_t>(std::lround(own[i] * scale));
            }
        }
        joining_ = !repeating_;
    }

    std::unique_ptr<SpeexCodec> codec_;
    // Decodes every frame that came and is never told of a lost one: the
    // other view of what follows a loss (LevelGuard). Null for an encoder.
    std::unique_ptr<SpeexCodec> reference_;
    LevelGuard guard_;
    SpeexLevelProbe probe_;
    bool lost_ = false;   // a frame was lost since the last one decoded
    double lastRms_ = 0;  // of the last frame played
    // The bits of the last frame decoded (none when longer than kept), and
    // how many frames before it coded the same sound in a row.
    static constexpr int kKeptBytes = 64;
    uint8_t last_[kKeptBytes] = {};
    int lastLength_ = 0;
    int steady_ = 0;
    // The bits of the last frame decoded before the loss.
    uint8_t before_[kKeptBytes] = {};
    int beforeLength_ = 0;
    // A frame whose line spectral pairs differ from that frame's in at most
    // this many bits codes the same sound going on.
    static constexpr int kSameSpectrumBits = 2;
    // A sound that was steady for this many frames before a loss is held:
    // the pitch predictor of a decoder out of step repeats its error on it
    // without end (it played 3 to 10 times too loud and off its pitch for the
    // rest of a tone, and both decoders could settle on one wrong wave), so
    // its last period goes on playing, at its level, for as long as the
    // frames code that sound.
    static constexpr int kSteadyFrames = 5;
    bool holding_ = false;
    PitchRepeat hold_{{std::numeric_limits<int>::max() / 2, 1}, PitchRepeat::kLongestLag};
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
    void DecodeAfterLoss(const uint8_t* frame, int length, int16_t* out, int16_t* tail) override {
        int count = kFrameBytes;
        MuLawDecode(frame, length, out, &count);
        if (EndedWithinLoss(out, tail)) {
            pitch_.Drop();
        }
        pitch_.Played(out);
    }
    void Conceal(int16_t* out) override { pitch_.Conceal(out); }

  private:
    // A lost packet's 60 ms carried on as Speex carries them: full level for
    // 40 ms, then fading over 100 ms.
    PitchRepeat pitch_{{2 * kFrameSamples, 800}};
};

}  // namespace

const VoiceCodec kSpeexCodec{
    kSpeexPayload,
    0,
    [](int quality) { return SpeexOrNull(SpeexCodec::CreateEncoder(quality)); },
    [] { return SpeexOrNull(SpeexCodec::CreateDecoder(4), SpeexCodec::CreateDecoder(4)); },
    "speex",
    8000};

const VoiceCodec kMuLawCodec{
    kPcmuPayload,
    1,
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
