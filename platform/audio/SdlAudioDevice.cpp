// The "sdl" back end: the sound card through SDL's callback, which takes the
// submitted blocks in turn. SDL converts to what the card speaks; under
// SDL_AUDIODRIVER=disk the output goes to the raw file named by
// SDL_DISKAUDIOFILE (and capture reads SDL_DISKAUDIOFILEIN).

#include <SDL2/SDL.h>

#include <cstring>
#include <deque>
#include <mutex>

#include "platform/audio/AudioDevice.h"

namespace {

// Threads: the opener's (Submit, Start) and SDL's audio thread (Callback).
class SdlAudioDevice : public AudioDevice {
  public:
    SdlAudioDevice(const AudioOpenRequest& request)
        : direction_(request.direction), queue_(*request.queue) {}

    ~SdlAudioDevice() override {
        if (id_ != 0) {
            // Returns once the callback has ended for good.
            SDL_CloseAudioDevice(id_);
        }
        queue_.Clear();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool Open(const AudioFormat& format, std::string* error) {
        SDL_AudioSpec want;
        SDL_zero(want);
        want.freq = format.rate;
        want.format = AUDIO_S16LSB;
        want.channels = static_cast<Uint8>(format.channels);
        // About 20 ms per callback keeps the card's own delay small.
        want.samples = 64;
        while (want.samples * 2 <= format.rate / 50) {
            want.samples *= 2;
        }
        want.callback = &SdlAudioDevice::Callback;
        want.userdata = this;
        frame_ = format.channels * 2;
        const int capture = direction_ == AudioDirection::kCapture ? 1 : 0;
        id_ = SDL_OpenAudioDevice(nullptr, capture, &want, nullptr, 0);
        if (id_ == 0) {
            *error = std::string("SDL cannot open the audio device: ") + SDL_GetError();
            return false;
        }
        if (!capture) {
            SDL_PauseAudioDevice(id_, 0);
        }
        return true;
    }

    bool Submit(AudioBlock& block) override {
        if (block.data == nullptr || block.capacity < 0 || block.capacity % frame_ != 0 ||
            (direction_ == AudioDirection::kPlay &&
             (block.length < 0 || block.length > block.capacity || block.length % frame_ != 0))) {
            return false;
        }
        std::lock_guard<std::mutex> hold(mutex_);
        blocks_.push_back(&block);
        return true;
    }

    bool Start() override {
        if (direction_ == AudioDirection::kCapture) {
            SDL_PauseAudioDevice(id_, 0);
        }
        return true;
    }

  private:
    static void Callback(void* self, Uint8* stream, int len) {
        static_cast<SdlAudioDevice*>(self)->Exchange(stream, len);
    }

    void Exchange(uint8_t* stream, int len) {
        std::lock_guard<std::mutex> hold(mutex_);
        const bool play = direction_ == AudioDirection::kPlay;
        while (len > 0 && !blocks_.empty()) {
            AudioBlock& block = *blocks_.front();
            const int end = play ? block.length : block.capacity;
            const int n = std::min(len, end - offset_);
            if (play) {
                std::memcpy(stream, block.data + offset_, static_cast<size_t>(n));
            } else {
                std::memcpy(block.data + offset_, stream, static_cast<size_t>(n));
            }
            stream += n;
            len -= n;
            offset_ += n;
            if (offset_ == end) {
                if (!play) {
                    block.length = end;
                }
                queue_.Post(AudioMessage{play ? kAudioPlayed : kAudioCaptured, &block});
                blocks_.pop_front();
                offset_ = 0;
            }
        }
        // Nothing to play: silence. Nothing to fill: the audio is lost, as
        // with a card whose buffers all wait in the opener's hands.
        if (play && len > 0) {
            std::memset(stream, 0, static_cast<size_t>(len));
        }
    }

    const AudioDirection direction_;
    AudioQueue& queue_;
    SDL_AudioDeviceID id_ = 0;
    int frame_ = 2;
    std::mutex mutex_;
    std::deque<AudioBlock*> blocks_;  // guarded by mutex_: submitted, not yet done
    int offset_ = 0;                  // guarded by mutex_: bytes of the first block done
};

std::unique_ptr<AudioDevice> OpenSdl(const AudioOpenRequest& request, std::string* error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        *error = std::string("SDL has no audio: ") + SDL_GetError();
        return nullptr;
    }
    // From here the device's destructor quits the subsystem again.
    auto device = std::make_unique<SdlAudioDevice>(request);
    if (!device->Open(request.format, error)) {
        return nullptr;
    }
    return device;
}

}  // namespace

const AudioDeviceKind kSdlAudioDevice = {"sdl", OpenSdl};
