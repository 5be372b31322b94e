#include "calls/CallAudioLoop.h"

#include <vector>

#include "calls/EngineAudioClock.h"
#include "calls/VornixListener.h"
#include "calls/VornixSession.h"

namespace {

// A wait this long without a returned buffer only lets the loop see its stop
// flag: buffers come back every 60 ms (playback) or 40 ms (capture).
constexpr int kWaitMs = 200;

}  // namespace

void RunCallAudioLoop(const ZThread& thread, VornixSession& session, AudioDirection direction,
                      int blockBytes, const char* who,
                      const std::function<void(AudioBlock&)>& turn) {
    const bool play = direction == AudioDirection::kPlay;
    EngineAudioClock clock(thread);
    AudioQueue queue(clock);
    // Declared before the device, so freed after it has closed: the sound
    // card's thread may use them until then.
    std::vector<uint8_t> memory(3 * static_cast<size_t>(blockBytes), 0);
    AudioBlock blocks[3];
    std::string error;
    std::unique_ptr<AudioDevice> device =
        OpenAudioDevice(direction, AudioFormat{8000, 1}, queue, &error);
    if (device == nullptr) {
        EngineLog(session.listener, "%s::Main() Cannot open wave %s: %d (%s)\n", who,
                  play ? "output" : "input", -1, error.c_str());
        return;
    }
    for (int i = 0; i < 3; ++i) {
        blocks[i] = AudioBlock{memory.data() + i * blockBytes, blockBytes, play ? blockBytes : 0};
        if (!device->Submit(blocks[i])) {
            EngineLog(session.listener, "%s::Main() Cannot prepare rotary buffer%d = %08X\n", who,
                      i + 1, 0xFFFFFFFFu);
            return;
        }
    }
    device->Start();
    EngineLog(session.listener, "%s::Main() Rotary buffers submited!\n", who);
    const int done = play ? kAudioPlayed : kAudioCaptured;
    int err = 1;
    while (!thread.StopRequested()) {
        std::optional<AudioMessage> message = queue.Wait(kWaitMs);
        if (!message.has_value() || message->kind != done) {
            continue;
        }
        turn(*message->block);
        if (!device->Submit(*message->block)) {
            err = -1;
            break;
        }
    }
    device.reset();
    EngineLog(session.listener, "%s::Main() loop terminated, terminate = %d, err = %d\n", who,
              thread.StopRequested() ? 1 : 0, err);
}
