#include "calls/NotificationSounds.h"

#include <memory>

#include "calls/SoundQueue.h"
#include "calls/Vibrator.h"
#include "foundation/Folders.h"

namespace {

constexpr int kMessageVibrationMs = 500;
constexpr int kRingVibrationMs = 1500;
constexpr int kRingRepeats = 5;
constexpr int kRingIntervalMs = 1500;
constexpr int kTonesVolume = 30;
constexpr int kTonesRepeats = 30;
constexpr int kBuzzMs = 50;
constexpr int kBuzzStrength = 100;

// GUI thread only.
PendingSound pending;
std::unique_ptr<SoundQueue> soundQueue;
std::unique_ptr<Vibrator> vibrator;

// The network's own sound name, or null for a kind without one.
const char* NetworkName(int kind) {
    switch (kind) {
        case 3:
            return "icq";
        case 4:
            return "aim";
        case 5:
            return "yahoo";
        case 9:
            return "msn";
        default:
            return nullptr;
    }
}

void Request(const String& name, int volume, int vibration, int repeatCount, int interval) {
    pending = PendingSound{SoundsFolder() + name, volume, vibration, repeatCount, interval};
}

void RequestMessage(int kind, int volume, bool vibrate) {
    const char* network = NetworkName(kind);
    Request(network != nullptr ? String(network) + "_im.mp3" : String("message.mp3"), volume,
            vibrate ? kMessageVibrationMs : 0, 1, 0);
}

}  // namespace

void PlayChatMessageSound(int kind, const SoundSettings& settings) {
    RequestMessage(kind, settings.volumeChat, settings.vibrateChat);
}

void PlayPopupMessageSound(int kind, const SoundSettings& settings) {
    RequestMessage(kind, settings.volumePopup, settings.vibratePopup);
}

void PlayNetworkSound(int kind, const SoundSettings& settings) {
    if (const char* network = NetworkName(kind)) {
        Request(String(network) + ".mp3", settings.volumePopup, 0, 1, 0);
    }
}

void PlayRing(const SoundSettings& settings) {
    Request("ring.mp3", settings.volumeIncomeCallRing, kRingVibrationMs, kRingRepeats,
            kRingIntervalMs);
}

void PlayRandomTones() {
    Request("random_tones.mp3", kTonesVolume, 0, kTonesRepeats, 0);
}

void StopSound() {
    if (soundQueue != nullptr) {
        soundQueue->Stop();
    }
    pending = PendingSound{};
}

void StopSoundAndBuzz() {
    StopSound();
    pending.vibration = kBuzzMs;
}

void PlayPendingSound() {
    const PendingSound taken = pending;
    pending = PendingSound{};
    if (taken.volume > 0 && !taken.file.isEmpty()) {
        if (soundQueue == nullptr) {
            soundQueue = std::make_unique<SoundQueue>();
        }
        soundQueue->Play(taken.file, taken.volume, true, taken.repeatCount,
                         static_cast<uint32_t>(taken.interval) * 1000u);
    }
    if (taken.vibration > 0) {
        if (vibrator == nullptr) {
            vibrator = std::make_unique<Vibrator>();
        }
        vibrator->StartSeconds(taken.vibration, kBuzzStrength);
    }
}

const PendingSound& CurrentPendingSound() {
    return pending;
}

Vibrator* SoundVibrator() {
    return vibrator.get();
}

void ShutdownSounds() {
    soundQueue.reset();
    vibrator.reset();
    pending = PendingSound{};
}
