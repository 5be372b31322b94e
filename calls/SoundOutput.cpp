#include "calls/SoundOutput.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "calls/EngineAudioClock.h"
#include "calls/EngineClock.h"

namespace {

constexpr int kBlockBytes = 16384;
constexpr int kBlocks = 3;
// The longest wait for a returned buffer before the stop test is made again.
constexpr int kReturnWaitMs = 50;
constexpr int kNotYetWaitMs = 20;

}  // namespace

void ScaleSoundVolume(uint8_t* pcm, int bytes, int volume) {
    if (volume == 100) {
        return;
    }
    for (int i = 0; i + 1 < bytes; i += 2) {
        const int s = static_cast<int16_t>(pcm[i] | (pcm[i + 1] << 8));
        const int scaled = std::clamp(s * volume / 100, -32768, 32767);
        pcm[i] = static_cast<uint8_t>(scaled);
        pcm[i + 1] = static_cast<uint8_t>(scaled >> 8);
    }
}

bool PlayThroughWaveOutput(const ZThread& thread, EngineClockTicket& ticket, AudioFormat format,
                           int volume, const std::function<int(uint8_t*, int)>& next,
                           const std::function<bool()>& stopped) {
    EngineAudioClock clock(thread);
    AudioQueue queue(clock);
    // The blocks are declared before the device, so they are freed after it:
    // until it has closed, the sound card's thread may still copy from them.
    std::vector<uint8_t> memory(static_cast<size_t>(kBlocks) * kBlockBytes, 0);
    AudioBlock blocks[kBlocks];
    std::string error;
    std::unique_ptr<AudioDevice> device =
        OpenAudioDevice(AudioDirection::kPlay, format, queue, &error);
    if (device == nullptr) {
        return false;
    }
    int queued = 0;  // buffers the device holds
    for (int i = 0; i < kBlocks; ++i) {
        blocks[i] = AudioBlock{memory.data() + i * kBlockBytes, kBlockBytes, kBlockBytes};
        if (!device->Submit(blocks[i])) {
            return true;
        }
        ++queued;
    }
    bool ended = false;
    // The device keeps the tail of the sound until it has played: closing
    // it as soon as the source ends would cut off up to two buffers.
    while (queued > 0 && !stopped()) {
        std::optional<AudioMessage> message = queue.Wait(kReturnWaitMs);
        if (!message.has_value() || message->kind != kAudioPlayed) {
            continue;
        }
        --queued;
        AudioBlock& block = *message->block;
        while (!ended && !stopped()) {
            const int n = next(block.data, kBlockBytes);
            if (n > 0) {
                block.length = n;
                ScaleSoundVolume(block.data, n, volume);
                if (device->Submit(block)) {
                    ++queued;
                } else {
                    ended = true;
                }
                break;
            }
            if (n < 0) {
                ended = true;
                break;
            }
            TheEngineClock().Sleep(kNotYetWaitMs, thread, ticket);
        }
    }
    return true;
}
