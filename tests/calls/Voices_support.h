#pragma once

// Sounds the call tests send: synthetic talk and voices, a tone, and the
// captured audio that plays them.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "calls/RtpSender.h"

// Captured audio that plays samples over and over.
class SamplesMicrophone : public rtp::CapturedAudio {
  public:
    explicit SamplesMicrophone(std::vector<int16_t> samples) : samples_(std::move(samples)) {}
    int Length() override { return 100000; }
    void Read(Buffer& frame) override;

  private:
    const std::vector<int16_t> samples_;
    size_t at_ = 0;
};

// n samples of talk without a pause long enough to stop the sender:
// syllables of 100-280 ms, each rising from near silence within 15 ms, a
// voice of six harmonics on a gliding pitch at -20 to -8 dBFS, 30-160 ms
// apart and now and then after a pause of up to half a second (draws from
// seed).
std::vector<int16_t> Talk(size_t n, uint32_t seed);

// n samples of voiced speech without pauses: syllables of 120-300 ms, each
// on a pitch of its own (90-220 Hz, gliding by up to a fifth) and a vowel of
// its own (three formants shaping a glottal pulse's harmonics), the level
// moving to a new one between 0.35 and 1 of -12 dBFS over the syllable's
// first 20 ms (draws from seed).
std::vector<int16_t> VoicedTalk(size_t n, uint32_t seed);

// n samples of four talkers at once (Talk of seeds seed to seed + 3, each at
// half its level), as in a busy room.
std::vector<int16_t> Babble(size_t n, uint32_t seed);

// n samples of a sung vowel held throughout: "a" on 220 Hz with a vibrato of
// 5.5 Hz and a sixtieth of the pitch, its level swelling by a tenth twice a
// second, at about -12 dBFS.
std::vector<int16_t> HeldVowel(size_t n);

// Talk in spurts, as people talk, for seconds: voiced talk (VoicedTalk of
// seed) at -28 dBFS in spurts of 1 to 4 s, rising over 40 ms and falling
// over 60, between pauses that take each length from 0.3 to 2 s in turn
// (0.3, 0.5, 0.7, 0.8, 0.9, 1.0, 1.1, 1.2, 1.5, 2.0); *spurts gets each
// spurt's samples [first, second).
std::vector<int16_t> Spurts(int seconds, uint32_t seed,
                            std::vector<std::pair<size_t, size_t>>* spurts);

// n samples of a steady tone of that frequency and peak.
std::vector<int16_t> Tone(size_t n, double hertz, double peak);
