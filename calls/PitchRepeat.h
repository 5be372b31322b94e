#pragma once

#include <cstdint>

namespace rtp {

// Conceals lost or missing 20 ms frames of a codec without state of its own
// (G.711) the way G.711 Appendix I does: it keeps the last 48.75 ms played,
// finds the pitch period of its end (5 to 15 ms), and plays that period
// over and over, the first 10 ms at full level and then fading by a fifth
// every 10 ms, silent from 60 ms on. The first frame of speech after it is
// joined to the repeated wave by a cross-fade, so that the seam steps no
// more than the speech itself.
//
// Threads: one object belongs to one decoder, used under its owner's lock.
class PitchRepeat {
  public:
    static constexpr int kFrameSamples = 160;

    // A frame of speech about to be played (changed in place when it ends
    // a concealment).
    void Played(int16_t* frame);
    // Fills out with the next 20 ms of concealment; false (and silence) when
    // nothing was played yet to repeat.
    bool Conceal(int16_t* out);

  private:
    static constexpr int kHistory = 390;
    static constexpr int kShortestPeriod = 40;
    static constexpr int kLongestPeriod = 120;
    static constexpr int kJoin = 32;

    int FindPeriod() const;
    // The repeated wave's next sample, attenuated for how long it has run.
    int16_t Next();

    int16_t history_[kHistory] = {};  // oldest first
    int heard_ = 0;                   // samples of history that were played
    int period_ = 0;
    int at_ = 0;         // the place in the repeated period
    int concealed_ = 0;  // samples concealed in a row; 0: none
};

}  // namespace rtp
