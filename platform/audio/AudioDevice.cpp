#include "platform/audio/AudioDevice.h"

#include <cstdlib>
#include <mutex>

namespace {

const AudioDeviceKind* const kKinds[] = {&kSdlAudioDevice, &kWavFileAudioDevice, &kNullAudioDevice};

std::mutex choiceLock;
bool choiceSet = false;  // guarded by choiceLock
AudioChoice choice;      // guarded by choiceLock

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

AudioChoice CurrentAudioChoice() {
    std::lock_guard<std::mutex> hold(choiceLock);
    if (!choiceSet) {
        std::string kind = Environment("ZEL_AUDIO");
        choice.kind = kind.empty() ? "sdl" : kind;
        choice.playFile = Environment("ZEL_AUDIO_PLAY_FILE");
        choice.captureFile = Environment("ZEL_AUDIO_CAPTURE_FILE");
        choiceSet = true;
    }
    return choice;
}

void SetAudioChoice(const AudioChoice& newChoice) {
    std::lock_guard<std::mutex> hold(choiceLock);
    choice = newChoice;
    choiceSet = true;
}

std::unique_ptr<AudioDevice> OpenAudioDevice(AudioDirection direction, AudioFormat format,
                                             AudioQueue& queue, std::string* error,
                                             const AudioChoice* given) {
    AudioChoice current = given != nullptr ? *given : CurrentAudioChoice();
    if (format.rate < 1000 || format.rate > 192000 || format.channels < 1 || format.channels > 8) {
        *error = "unsupported format: " + std::to_string(format.rate) + " Hz, " +
                 std::to_string(format.channels) + " channels";
        return nullptr;
    }
    for (const AudioDeviceKind* kind : kKinds) {
        if (current.kind == kind->name) {
            AudioOpenRequest request{direction, format, &queue, &current};
            return kind->open(request, error);
        }
    }
    *error = "unknown audio device \"" + current.kind + "\"";
    return nullptr;
}
