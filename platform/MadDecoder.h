#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// One MPEG audio stream decoded by libmad, frame by frame: the caller hands
// it a stretch of bytes, decodes one frame at a time and reads the frame's
// samples as 28-bit fixed-point values (1.0 is 1 << 28). The bytes stay the
// caller's and must live until the next SetInput.
class MadDecoder {
  public:
    enum class Result {
        Frame,     // a frame was decoded; Synthesize gives its samples
        Skipped,   // a damaged frame or lost sync: try again further on
        NeedMore,  // the bytes end inside a frame: keep Remaining(), add more
        Failed,    // an error that decoding further cannot get past
    };

    // Sets up the stream, frame and synthesis state.
    MadDecoder();
    // Finishes the frame and the stream.
    ~MadDecoder();
    MadDecoder(const MadDecoder&) = delete;
    MadDecoder& operator=(const MadDecoder&) = delete;

    // The stream now reads these bytes from their start, its last error
    // cleared. The last frame of a stream decodes only when 8 zero bytes
    // follow it within the length.
    void SetInput(const uint8_t* data, size_t length);
    // Bytes from the start of the next frame to the end of the input.
    size_t Remaining() const;

    Result DecodeFrame();
    // Turns the last decoded frame into samples.
    void Synthesize();

    // Of the last decoded frame's header: the sample rate in Hz.
    int SampleRate() const;
    // Of the last synthesised frame: 1 or 2 channels, samples per channel,
    // and the samples of one channel (0 left, 1 right).
    int Channels() const;
    int Length() const;
    const int32_t* Samples(int channel) const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};
