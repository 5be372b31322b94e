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
// it takes seconds to climb back. After a loss, a decoded frame is raised
// towards the level the sound had before it (the last frame played before
// the first of losses in a row of recoveries; a concealed frame that
// bridged a late one only where it was louder), scaled by how far the
// decoder's own output fell below its loudest since the loss (the sound fell
// quiet), or to the loudest of the last three frames of a decoder that never
// heard of the loss (its reference; its own level wanders after a loss), or
// to the level its owner expects of the frame (a sound that began within the
// loss, which neither decoder heard), when that is more: at most sixteenfold, until the decoder has
// climbed back by itself (a frame that needs no raise after two seconds), five seconds at most. The
// first frame decoded after a loss is raised from its first sample (at most fourfold, unless its
// owner expects a level for it, and then quarter by quarter as it swells) and is left out of the
// loudest. Speech is not a steady sound: once both decoders have fallen quiet (a pause) the level
// before the loss is no longer a target, nor is it kept for the next loss; and where the reference
// fades and the decoder's own output with it, the reference's fading frame is the target, not its
// louder last three.
//
// Threads: one object belongs to one decoder's thread.
class LevelGuard {
  public:
    // A frame was lost: the frames from the next Pass on are guarded.
    void Lost();
    // A frame of 160 samples about to be played, changed in place;
    // reference, when given, is the same frame from a decoder that was told
    // of no loss; expected, when more than 0, the RMS the frame would have
    // from a decoder that heard the frames lost before it (a sound that
    // began or rose within the loss, which neither decoder heard), raised
    // towards as the reference's level is.
    void Pass(int16_t* frame, const int16_t* reference = nullptr, double expected = 0);
    // A concealed frame played while a frame is late (it may still come),
    // guarded as Pass does; should the late frame turn out lost, the level
    // to get back to stays that of the frame decoded before it, unless the
    // concealment came out louder: a concealment that fades is not the
    // level the sound had.
    void Bridged(int16_t* frame);

    // The RMS of one frame of 160 samples.
    static double Rms(const int16_t* frame);
    // The RMS of count samples.
    static double Rms(const int16_t* samples, int count);

  private:
    int loudestPeak_ = 0;  // the highest of a frame played unguarded
    double loudestRms_ = 0;
    bool guarding_ = false;
    int calm_ = 0;          // frames in a row within the level
    int recovering_ = 0;    // frames after a loss before a raise may end
    bool raising_ = false;  // frames may be raised
    double gain_ = 1.0;
    double lastRms_ = 0;             // of the last frame played
    double beforeLossRms_ = 0;       // the level to get back to
    bool lost_ = false;              // no frame decoded since the last loss
    double referenceRms_[3] = {};    // the reference's last frames, the newest first
    int decodedSince_ = 0;           // frames decoded since the last loss, up to 2
    double rawPeak_ = 0;             // the loudest of them from the second on
    int raised_ = 0;                 // frames decoded since the last loss
    bool ended_ = false;             // the sound before the loss has ended
    bool raisedToExpected_ = false;  // the last frame's raise took the owner's level
};

}  // namespace rtp
