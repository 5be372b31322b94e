#pragma once

#include <cstdint>

namespace rtp {

// How loud a Speex narrowband frame plays from a decoder that has the
// excitation its sender had. A syllable that begins inside a lost packet
// leaves the decoder, and a twin never told of the loss, without the pitch
// pulses the frames after it predict from: they play at a quarter to half
// of their level for up to a third of a second, and neither decoder tells
// how loud they should be. Each frame carries it: its open-loop excitation
// gain is an absolute level (5 bits, in steps of e^(1/3.5)), and its line
// spectral pairs give the synthesis filter that gain goes through. The
// filter's gain is measured by decoding, in a fresh decoder, a frame of
// coded noise with the frame's line spectral pairs put in place of its own.
//
// Over coded talk, half of the estimates lie within 0.75 to 1.3 times what
// a decoder that heard every frame plays; one in twenty is under 0.45 of
// it, or, on a frame the decoder plays whole, over three times it: a level
// to raise a starved decoder towards, not one to hold every frame to.
//
// Threads: one object belongs to one decoder's thread.
class SpeexLevelProbe {
  public:
    // The frame's excitation gain index (0 to 31); -1 for a frame shorter
    // than its mode's first fields or of a mode not read here (wideband,
    // and the narrowband modes other than 8, 11 and 15 kbit/s).
    static int ExcitationIndex(const uint8_t* frame, int length);
    // How far apart two frames' spectra are: the bits in which their line
    // spectral pairs differ; -1 where they are of different modes or either
    // frame's ExcitationIndex is -1.
    static int SpectrumDistance(const uint8_t* a, int aLength, const uint8_t* b, int bLength);
    // Whether two frames code one steady sound: the same line spectral pairs
    // and excitation gains at most one step apart.
    static bool SameSound(const uint8_t* a, int aLength, const uint8_t* b, int bLength);
    // The RMS the frame plays at from a decoder with its sender's excitation;
    // 0 where ExcitationIndex is -1 or no decoder could be made.
    double Expected(const uint8_t* frame, int length);

  private:
    // The RMS of the second of two decodings of frame by a fresh decoder
    // (the first sets the filter it interpolates from).
    static double DecodeTwice(const uint8_t* frame, int length);

    int mode_ = -1;            // of the probe frame; -1: none made yet
    uint8_t probe_[160] = {};  // room for what an encoder may write
    int probeLength_ = 0;
    double probeRms_ = 0;
};

}  // namespace rtp
