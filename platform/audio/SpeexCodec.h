#pragma once

#include <cstdint>
#include <memory>

// Speex narrowband for one direction of a call: 20 ms frames of 160 samples
// at 8 kHz. Each frame is coded on its own, so frames start on byte
// boundaries and can be put one after another in a packet.
//
// Threads: one object belongs to one media thread.
class SpeexCodec {
  public:
    static constexpr int kFrameSamples = 160;

    // An encoder at quality (0 to 10), complexity 2, voice activity
    // detection off; null when the library cannot make one.
    static std::unique_ptr<SpeexCodec> CreateEncoder(int quality);
    // A decoder with perceptual enhancement on; quality is kept, not used.
    static std::unique_ptr<SpeexCodec> CreateDecoder(int quality);
    ~SpeexCodec();

    // Codes one frame of samples into out (room for frameSize() bytes);
    // *count becomes the bytes written. Always 1.
    int Encode(const int16_t* samples, uint8_t* out, int* count);
    // Decodes one frame into out (160 samples); *count becomes 320. 0 when
    // the decoder found the frame damaged or the stream ended; out then holds
    // whatever it produced.
    int Decode(const uint8_t* frame, int length, int16_t* out, int* count);
    // Fills out (160 samples) with the decoder's guess for one lost frame,
    // carried on from the frames before it.
    void Conceal(int16_t* out);

    // Samples per frame, as the encoder reports (160).
    int frameSize() const { return frameSize_; }
    int quality() const { return quality_; }

  private:
    struct State;
    SpeexCodec(std::unique_ptr<State> state, int frameSize, int quality);

    std::unique_ptr<State> state_;
    int frameSize_;
    int quality_;
};
