#pragma once

#include <algorithm>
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

    // longestPeriod: the longest period looked for, at most kLongestLag;
    // past the usual 120 (15 ms) the repeated wave is a steady sound's,
    // which is repeated in the longest period that matches nearly as well as
    // the best, as that puts its pitch the most exactly.
    explicit PitchRepeat(Fade fade = kShortFade, int longestPeriod = kLongestPeriod)
        : fade_(fade), longestPeriod_(std::min(longestPeriod, kLongestLag)) {}

    static constexpr int kLongestLag = 230;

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
    // kLongestLag and the 160 it is matched over; the whole of it (100 ms)
    // gives a steady sound's strongest frequency.
    static constexpr int kHistory = 800;
    // What must have been heard before there is anything to repeat.
    static constexpr int kReady = 390;
    static constexpr int kShortestPeriod = 40;
    static constexpr int kLongestPeriod = 120;
    static constexpr int kJoin = 32;
    static constexpr double kNearlyAsGood = 0.9;
    static constexpr double kRate = 8000;
    static constexpr double kCoarseHertz = 10;
    static constexpr double kFineHertz = 0.25;

    int FindPeriod() const;
    // The frequency at which the history is strongest, to a quarter hertz.
    double StrongestHertz() const;
    static double Rms(const int16_t* samples, int count);
    // The repeated wave's next sample, attenuated for how long it has run.
    int16_t Next();

    const Fade fade_;
    const int longestPeriod_;
    int16_t history_[kHistory] = {};  // oldest first
    int heard_ = 0;                   // samples of history that were played
    int period_ = 0;
    int at_ = 0;          // the place in the repeated period
    int concealed_ = 0;   // samples concealed in a row; 0: none
    double scale_ = 1.0;  // of the repeated period
};

}  // namespace rtp
