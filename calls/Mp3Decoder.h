#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "calls/EngineClock.h"
#include "foundation/Mutex.h"
#include "foundation/Streams.h"
#include "foundation/String.h"
#include "foundation/ZThread.h"

class MadDecoder;

// Decodes one MP3 sound on a thread of its own into a buffer of 16-bit
// little-endian stereo PCM, which its player drains with Read. Decoding runs
// ahead of playback by at most the buffer's 64 KB and then waits for room.
//
//   file --80 KB blocks--> input --libmad--> frame --under mutex_--> PCM --Read--> player
//
// Threads: constructed and deleted by the owner (the player); Main on the
// decoder's thread; Read on the player's thread; status and SampleRate on
// any thread.
class Mp3Decoder : public ZThread {
  public:
    static constexpr int kInputSize = 81920;
    static constexpr int kGuardSize = 8;
    static constexpr int kPcmSize = 65536;

    // The status word. Any value but Decoding is final.
    enum Status {
        Decoding = 0,      // decoding, or done without an error so far
        CannotOpen = -1,   // the file could not be opened
        NoMemory = -2,     // a buffer could not be allocated
        ReadError = -3,    // the file reported a read error
        Undecodable = -4,  // a frame could not be decoded and decoding cannot go on
        EndOfFile = -5,    // every byte was read
    };

    // Opens the file and starts decoding at once.
    explicit Mp3Decoder(const String& fileName);
    // Decodes the bytes of a stream (a read returning less than 0 is a read
    // error, 0 the end); null gives CannotOpen.
    explicit Mp3Decoder(std::unique_ptr<InputStream> source);
    // Stops decoding and waits for the thread.
    ~Mp3Decoder() override;

    // Moves up to maximum bytes (whole sample pairs when maximum is a multiple
    // of 4) from the front of the PCM buffer to destination; their number, 0
    // when nothing is ready or destination is null. Never waits for a frame to
    // be decoded.
    int Read(uint8_t* destination, int maximum);
    // Of the last decoded frame header; 0 before the first frame.
    int SampleRate() const { return sampleRate_.load(); }
    int status() const { return status_.load(); }

    // One libmad fixed-point sample (1.0 is 1 << 28) as 16 bits, clipped
    // symmetrically to +-32767.
    static int16_t PcmSample(int32_t fixed);

  protected:
    void Main() override;

  private:
    void Begin();
    // Converts the synthesised frame to interleaved stereo PCM in frame_.
    int ConvertFrame();
    // Copies count bytes of frame_ into the PCM buffer, waiting for room;
    // false when a stop came first (the rest of the frame is dropped).
    bool Deliver(int count);
    // Refills the input after the bytes libmad has not consumed; false with
    // the final status set when nothing more can come.
    bool Refill();

    std::unique_ptr<InputStream> source_;  // decoder's thread (owner before Start)
    std::unique_ptr<uint8_t[]> input_;     // decoder's thread: kInputSize + kGuardSize
    std::unique_ptr<uint8_t[]> frame_;     // decoder's thread: one frame of PCM
    std::unique_ptr<MadDecoder> mad_;      // decoder's thread
    size_t inputLength_ = 0;               // decoder's thread: bytes handed to libmad
    bool guardGiven_ = false;              // decoder's thread: the end was padded
    EngineClockTicket ticket_;

    Mutex mutex_;
    std::unique_ptr<uint8_t[]> pcm_;  // guarded by mutex_: kPcmSize bytes
    int pcmLength_ = 0;               // guarded by mutex_: where the PCM data ends

    std::atomic<int> status_{Decoding};
    std::atomic<int> sampleRate_{0};
};
