#pragma once

#include <cstdint>

namespace rtp {

// Keeps what a decoder plays after a lost frame within the loudest level
// the stream reached before. A lost frame leaves the decoder's excitation out
// of step with the sender's; on a steady sound the pitch predictor repeats
// that difference frame after frame and, with the sender's own corrections
// added, it can grow to twice the level and clip for seconds. From a loss
// until the decoder's frames have stayed within that level for two seconds,
// a frame whose peak or RMS goes past the loudest of a frame played before
// the loss, or past a sine at half scale when that is more, is scaled down to
// it (the gain moving across each frame, so that no step is heard).
//
// The other way round, a decoder that concealed a loss comes back quiet: its
// concealment faded the excitation it predicts from, and on a steady sound
// it takes a second to climb back. For up to two seconds after a loss, a
// decoded frame quieter than the same frame from a decoder that never heard
// of the loss (its reference) is raised to the reference's RMS, at most
// eightfold.
//
// Threads: one object belongs to one decoder's thread.
class LevelGuard {
  public:
    // A frame was lost: the frames from the next Pass on are guarded.
    void Lost();
    // A frame of 160 samples about to be played, changed in place;
    // reference, when given, is the same frame from a decoder that was told
    // of no loss.
    void Pass(int16_t* frame, const int16_t* reference = nullptr);

  private:
    int loudestPeak_ = 0;  // the highest of a frame played unguarded
    double loudestRms_ = 0;
    bool guarding_ = false;
    int calm_ = 0;        // frames in a row within the level
    int recovering_ = 0;  // frames after a loss that may still be raised
    double gain_ = 1.0;
};

}  // namespace rtp
