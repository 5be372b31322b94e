#include "calls/MPlayer.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "calls/CallAudioLoop.h"
#include "calls/ComfortNoise.h"
#include "calls/EngineValues.h"
#include "calls/SoundOutput.h"
#include "calls/VornixListener.h"
#include "calls/VornixSession.h"
#include "platform/audio/CallRouting.h"

namespace {

// The concealment has faded out by 60 ms.
constexpr int kConcealedFrames = 3;

}  // namespace

MPlayer::MPlayer(VornixSession& session) : ZThread("speaker", 3), session_(session) {
    ticket_.Start(*this);
}

MPlayer::~MPlayer() {
    ticket_.Wake();
    Join();
    EngineLog(session_.listener, "~MPlayer() destructed\n");
}

void MPlayer::Write(const Buffer& pcm) {
    const int64_t nowMs = TheEngineClock().NowMs();
    std::lock_guard<Mutex> hold(mutex_);
    const int before = pending_.length;
    const int n = std::min(pcm.length, kPendingBytes - before);
    std::memcpy(pending_.data + before, pcm.data, static_cast<size_t>(std::max(n, 0)));
    pending_.length = before + std::max(n, 0);
    backlog_.Arrived(n, nowMs);
    if (n < pcm.length) {
        EngineLog(session_.listener, "MPlayer() audio buffer overflow, buffer = %d, buf = %d\n",
                  before, pcm.length);
    }
}

int MPlayer::PendingLength() {
    std::lock_guard<Mutex> hold(mutex_);
    return pending_.length;
}

int MPlayer::DroppedBytes() {
    std::lock_guard<Mutex> hold(mutex_);
    return backlog_.dropped();
}

void MPlayer::SetConcealer(Concealer concealer) {
    std::lock_guard<Mutex> hold(mutex_);
    concealer_ = std::move(concealer);
}

void MPlayer::Refill(AudioBlock& block) {
    const int64_t nowMs = TheEngineClock().NowMs();
    std::lock_guard<Mutex> hold(mutex_);
    const int drop = backlog_.DropDue(pending_.length);
    if (drop > 0 && PlayoutBacklog::DropQuiet(pending_, drop)) {
        backlog_.Dropped(drop);
    }
    const int before = pending_.length;
    TakeBlock(block);
    backlog_.Refilled(nowMs, before - pending_.length, before >= kFrameBytes, block.length);
}

void MPlayer::TakeBlock(AudioBlock& block) {
    const int pending = pending_.length;
    concealed_ = pending >= kFrameBytes ? 0 : concealed_;
    if (pending > kDeviceBytes) {
        std::memcpy(block.data, pending_.data, kDeviceBytes);
        std::memmove(pending_.data, pending_.data + kDeviceBytes,
                     static_cast<size_t>(pending - kDeviceBytes));
        block.length = kDeviceBytes;
        pending_.length = pending - kDeviceBytes;
        ScaleSoundVolume(block.data, block.length, volume.load());
    } else if (pending >= kFrameBytes) {
        std::memcpy(block.data, pending_.data, static_cast<size_t>(pending));
        block.length = pending;
        pending_.length = 0;
        ScaleSoundVolume(block.data, block.length, volume.load());
    } else if (concealed_ >= 0 && concealed_ < kConcealedFrames && concealer_ != nullptr &&
               concealer_(reinterpret_cast<int16_t*>(block.data))) {
        // Ran dry inside speech: carried on by the codec's concealment, and
        // less than a frame is dropped as below.
        ++concealed_;
        block.length = kFrameBytes;
        pending_.length = 0;
        ScaleSoundVolume(block.data, block.length, volume.load());
    } else {
        // Less than a frame is not worth a gap of its own: it is dropped.
        FillComfortNoise(block.data, kFrameBytes);
        block.length = kFrameBytes;
        pending_.length = 0;
        concealed_ = -1;
    }
}

void MPlayer::Main() {
    OpenBluetoothAudio();
    RunCallAudioLoop(*this, session_, AudioDirection::kPlay, kDeviceBytes, "MPlayer",
                     [this](AudioBlock& block) { Refill(block); });
    ticket_.Leave();
}
