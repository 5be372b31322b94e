// The "sdl" back end: the sound card through SDL's callback, which takes the
// submitted blocks in turn. SDL converts to what the card speaks; under
// SDL_AUDIODRIVER=disk the output goes to the raw file named by
// SDL_DISKAUDIOFILE (and capture reads SDL_DISKAUDIOFILEIN).

#include <SDL2/SDL.h>

#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#include "platform/audio/AudioDevice.h"

namespace {

// SDL's audio calls are not safe from two threads at once, and a call opens
// its output and its input on two threads.
std::mutex sdlAudioLock;

// SDL's audio starts once and stays up. Each start picks a driver and runs
// its device detection, which may leave a thread watching for cards; each
// shut-down joins that thread. Starting and stopping around every device,
// with a call's two devices opening and closing at about the same moment on
// a machine without a sound card, could leave a close waiting on that thread
// for good. A start that fails is remembered: later opens fail at once with
// the same reason, and the call goes on without sound. Only a change of the
// driver named in SDL_AUDIODRIVER, with no device open, starts SDL's audio
// again.
struct SdlAudioStart {
    bool tried = false;
    std::string driver;   // SDL_AUDIODRIVER at the start
    std::string failure;  // empty when SDL's audio is up
    int openDevices = 0;
};
SdlAudioStart sdlAudioStart;  // guarded by sdlAudioLock

std::string NamedSdlAudioDriver() {
    const char* driver = SDL_getenv("SDL_AUDIODRIVER");
    return driver != nullptr ? driver : "";
}

// Starts SDL's audio when it has not been; false, the reason in *error, when
// it could not. sdlAudioLock held.
bool StartSdlAudio(std::string* error) {
    SdlAudioStart& start = sdlAudioStart;
    const std::string driver = NamedSdlAudioDriver();
    if (start.tried && start.driver != driver && start.openDevices == 0) {
        if (start.failure.empty()) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
        start = SdlAudioStart{};
    }
    if (!start.tried) {
        start.tried = true;
        start.driver = driver;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            start.failure = std::string("SDL has no audio: ") + SDL_GetError();
        }
    }
    if (!start.failure.empty()) {
        *error = start.failure;
        return false;
    }
    return true;
}

// Threads: the opener's (Submit, Start) and SDL's audio thread (Callback).
class SdlAudioDevice : public AudioDevice {
  public:
    SdlAudioDevice(const AudioOpenRequest& request)
        : direction_(request.direction), queue_(*request.queue) {}

    ~SdlAudioDevice() override {
        std::lock_guard<std::mutex> hold(sdlAudioLock);
        if (id_ != 0) {
            // Returns once the callback has ended for good.
            SDL_CloseAudioDevice(id_);
            --sdlAudioStart.openDevices;
        }
        queue_.Clear();
    }

    // sdlAudioLock held.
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
        ++sdlAudioStart.openDevices;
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
            std::lock_guard<std::mutex> hold(sdlAudioLock);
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
    SDL_AudioDeviceID id_ = 0;  // set at open, then read-only
    int frame_ = 2;             // set at open, then read-only
    std::mutex mutex_;
    std::deque<AudioBlock*> blocks_;  // guarded by mutex_: submitted, not yet done
    int offset_ = 0;                  // guarded by mutex_: bytes of the first block done
};

std::unique_ptr<AudioDevice> OpenSdl(const AudioOpenRequest& request, std::string* error) {
    std::unique_lock<std::mutex> hold(sdlAudioLock);
    if (!StartSdlAudio(error)) {
        return nullptr;
    }
    auto device = std::make_unique<SdlAudioDevice>(request);
    bool opened = device->Open(request.format, error);
    // The device's destructor takes the lock again.
    hold.unlock();
    if (!opened) {
        return nullptr;
    }
    return device;
}

}  // namespace

const AudioDeviceKind kSdlAudioDevice = {"sdl", OpenSdl};
