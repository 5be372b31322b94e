#pragma once

#include <cstdint>

namespace rtp {

// Tells speech from the quiet between it, a packet's frames at a time, for
// the sender that sends no packets while the speaker is quiet. A frame's
// level is its mean absolute sample value. The noise is measured from the
// quietest frame of each packet: it follows a quieter one at once, and rises
// by a sixteenth (at least 2) a packet only while the last 300 ms are steady
// (no frame 1.5 times the quietest), so that a voice, which rises and falls
// by syllables, never becomes the noise however long it talks on. A packet
// is speech when a frame of it is louder than three times the noise, and
// always from level 300 on (as loud as that, a steady tone is speech however
// long it lasts); in silence a level of 24 (about -60 dBFS) is enough, so a
// quiet voice or a distant microphone is heard. Speech goes on for 35 frames
// (700 ms) after the last speech packet, so the ends of words are sent; the
// last frame before the first speech packet goes too (Onset), so a soft
// start is not lost.
//
// Threads: the send thread only.
class SpeechGate {
  public:
    enum class Verdict {
        kQuiet,   // not to be sent
        kOnset,   // speech after quiet: the frame before it goes first
        kSpeech,  // speech, or within the hangover after it
    };

    // One packet of frames x 160 samples.
    Verdict Take(const int16_t* samples, int frames);

    // The noise measured so far, as a level.
    int noise() const { return noise_; }

  private:
    static constexpr int kRecentFrames = 15;

    int noise_ = 0;
    // The levels of the last frames, the oldest at next_.
    int recent_[kRecentFrames] = {};
    int next_ = 0;
    // Frames since the last speech packet; from the hangover on: quiet. A
    // call starts as speech does, so that its first 700 ms go out whatever
    // they hold: the far end's player learns the stream's timing before
    // anyone speaks.
    int quietFrames_ = 0;
};

}  // namespace rtp
