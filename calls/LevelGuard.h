#pragma once

#include <cstdint>

namespace rtp {

// Keeps what a Speex decoder plays after a lost frame from going louder than
// the sender's sound. After a loss two decoders play the frames that follow:
// the one told of the loss (its concealment faded the excitation it predicts
// from) and a twin never told of it (it predicts from the excitation before
// the gap). Both are out of step with the sender, each in its own way: either
// can come back quieter or louder than sent for a few hundred milliseconds,
// and on a steady sound, whose pitch predictor carries its error on without
// end, both can grow to many times the level for the rest of the call. So
// neither is a level to trust alone, nor is the level before the loss (a
// syllable may have ended or begun within it).
//
// The frame's own bits give another view: its excitation gain and filter, as
// SpeexLevelProbe reads them, against the last frame played before the loss
// give the level it would have, scaled as that frame played (the estimate;
// none after a frame near silence, whose level says nothing of what
// follows). From a loss until the twins agree again (their difference under
// a tenth of their level, and no louder than half as much again as the
// estimate, for five frames running), a frame on which they do not plays at
// the quieter twin's level, raised towards the untold twin's where that is
// louder but not past the estimate (a syllable that ended within the loss:
// both carry it on), or to the estimate itself while the frame's spectrum is
// within two bits of the frame's before the loss (the same sound goes on,
// and the estimate holds: both twins came back faded), at most sixteenfold;
// and never more than twice the estimate. A frame on which they agree plays
// as decoded. The gain moves across each frame from the last one's (or from
// what keeps the frame's start at the last one's level, where that is less:
// the decoder climbed meanwhile), so that no step is heard; the first frame
// after a loss takes its gain from its first sample, where it joins the
// concealment.
//
// Threads: one object belongs to one decoder's thread.
class LevelGuard {
  public:
    // A frame was lost after a frame that played at beforeRms and whose bits
    // give the level beforeExpected (0: not known). Frames lost in a row
    // keep the first one's.
    void Lost(double beforeRms, double beforeExpected);
    // Whether the frames decoded since the last loss are still guarded.
    bool guarding() const { return guarding_; }
    // A decoded frame of 160 samples about to be played, changed in place;
    // reference is the same frame from the twin never told of a loss;
    // expected, the level its bits give it (0: not known); continues, its
    // spectrum is that of the frame before the loss.
    void Pass(int16_t* frame, const int16_t* reference, double expected, bool continues = false);
    // Whether two decodings of one frame agree: their difference is within
    // a tenth of the louder's level (or of a floor near silence).
    static bool Agree(const int16_t* a, const int16_t* b);

    // The RMS of one frame of 160 samples.
    static double Rms(const int16_t* frame);
    // The RMS of count samples.
    static double Rms(const int16_t* samples, int count);

  private:
    bool guarding_ = false;
    bool lost_ = false;     // no frame decoded since the last loss
    int agreed_ = 0;        // frames in a row on which the twins agreed
    int decoded_ = 0;       // frames decoded since the last loss
    double beforeRms_ = 0;  // of the last frame played before the loss
    double beforeExpected_ = 0;
    double gain_ = 1.0;   // at the end of the last frame passed
    double lastRms_ = 0;  // of the last frame passed, as played
};

}  // namespace rtp
