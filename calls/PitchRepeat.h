#pragma once

#include <cstdint>

namespace rtp {

// Conceals lost or missing 20 ms frames of a codec without state of its own
// (G.711) the way G.711 Appendix I does: it keeps the last 48.75 ms played,
// finds the pitch period of its end (5 to 15 ms), and plays that period
// over and over, the first 10 ms at full level and then fading by a fifth
// every 10 ms, silent from 60 ms on. The first frame of speech after it is
// joined to the repeated wave by a cross-fade, so that the seam steps no
// more than the speech itself. A codec whose packets hold 60 ms holds the
// level longer (Fade), so that a single lost packet is not heard as a dip.
//
// Threads: one object belongs to one decoder, used under its owner's lock.
class PitchRepeat {
  public:
    static constexpr int kFrameSamples = 160;

    // How the repeated wave fades: at full level for its first samples,
    // then down to silence over the next.
    struct Fade {
        int fullSamples;
        int fadeSamples;
    };
    // G.711 Appendix I's: 10 ms, then 50 ms.
    static constexpr Fade kShortFade{80, 400};

    explicit PitchRepeat(Fade fade = kShortFade) : fade_(fade) {}

    // A frame of speech about to be played (changed in place when it ends
    // a concealment).
    void Played(int16_t* frame);
    // Fills out with the next 20 ms of concealment; false (and silence) when
    // nothing was played yet to repeat.
    bool Conceal(int16_t* out);
    // The concealment begun is not played (another took its place): the
    // next frame of speech is not joined to it.
    void Drop() { concealed_ = 0; }

  private:
    static constexpr int kHistory = 390;
    static constexpr int kShortestPeriod = 40;
    static constexpr int kLongestPeriod = 120;
    static constexpr int kJoin = 32;

    int FindPeriod() const;
    // The repeated wave's next sample, attenuated for how long it has run.
    int16_t Next();

    const Fade fade_;
    int16_t history_[kHistory] = {};  // oldest first
    int heard_ = 0;                   // samples of history that were played
    int period_ = 0;
    int at_ = 0;         // the place in the repeated period
    int concealed_ = 0;  // samples concealed in a row; 0: none
};

}  // namespace rtp
