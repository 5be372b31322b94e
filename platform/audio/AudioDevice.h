#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/AudioQueue.h"

// The wave-audio device layer: signed 16-bit little-endian PCM at any rate
// and channel count, played or captured in blocks the opener owns.
//
//   opener                         device                      opener's queue
//   Submit(block) ──────────────>  plays block.length bytes ──> 957 (kAudioPlayed)
//   Submit(block), Start() ─────>  fills block.capacity ──────> 960 (kAudioCaptured,
//                                                                  block.length = recorded)
//
// Three back ends, each one AudioDeviceKind: "sdl" (the sound card through
// SDL; SDL_AUDIODRIVER=disk writes a raw file instead), "wav" (capture reads
// a WAV file, one block of the block's size every block duration, then
// delivers empty blocks once the file has ended; playback appends each block
// to a WAV file and hands it back once its play time has passed on the
// queue's clock) and "null" (the "wav" timing without files: silence in,
// nothing out).
//
// Use: make an AudioQueue (with an injected AudioClock in tests), open with
// OpenAudioDevice, Submit blocks (for capture also Start), then loop on
// queue.Wait(ms) and Submit each block that comes back. The queue and the
// blocks outlive the device; destroying the device stops it, no message is
// posted afterwards and the queue is cleared.

struct AudioFormat {
    int rate = 8000;
    int channels = 1;

    int BytesPerSecond() const { return rate * channels * 2; }
};

enum class AudioDirection { kPlay, kCapture };

// Which back end opens, and the files of "wav". Set by the program (a
// setting) or read once from the environment: ZEL_AUDIO ("sdl", "wav" or
// "null"; "sdl" when unset), ZEL_AUDIO_PLAY_FILE, ZEL_AUDIO_CAPTURE_FILE.
struct AudioChoice {
    std::string kind = "sdl";
    std::string playFile;     // "wav": appended to (made when missing)
    std::string captureFile;  // "wav": read from
};

AudioChoice CurrentAudioChoice();
void SetAudioChoice(const AudioChoice& choice);

// An open device, for play or for capture.
//
// Threads: one thread (the opener's) opens, submits, starts and closes it.
class AudioDevice {
  public:
    virtual ~AudioDevice() = default;

    // Hands a block to play (its length bytes, after those handed before) or
    // to fill; false when the device cannot take it (a length that is not
    // whole sample frames, a closed device).
    virtual bool Submit(AudioBlock& block) = 0;
    // Capture runs from Start; playback starts with the first block.
    virtual bool Start() = 0;
};

struct AudioOpenRequest {
    AudioDirection direction = AudioDirection::kPlay;
    AudioFormat format;
    AudioQueue* queue = nullptr;
    const AudioChoice* choice = nullptr;
};

// One back end: its name and how it opens (null, the reason in *error, when
// it cannot).
struct AudioDeviceKind {
    const char* name;
    std::unique_ptr<AudioDevice> (*open)(const AudioOpenRequest& request, std::string* error);
};

extern const AudioDeviceKind kSdlAudioDevice;
extern const AudioDeviceKind kWavFileAudioDevice;
extern const AudioDeviceKind kNullAudioDevice;

// Opens a device of the given choice (the current one when null); null with
// the reason in *error for an unknown kind, a format that is not 1 to 8
// channels at 1000 to 192000 Hz, or a back end that fails.
std::unique_ptr<AudioDevice> OpenAudioDevice(AudioDirection direction, AudioFormat format,
                                             AudioQueue& queue, std::string* error,
                                             const AudioChoice* choice = nullptr);

// How many times a "wav" or "null" play device of this process has run dry
// so far: a block came after every block before it had played, so the
// device played silence in between (the "wav" file holds that silence).
int64_t TimedPlayUnderruns();
