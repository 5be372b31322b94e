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
// A spurt placed further out than this is not the same stream's timing (a
// sender that started its clock anew): it plays as it comes.
constexpr int64_t kMostPlacedBytes = 4000;

}  // namespace

MPlayer::MPlayer(VornixSession& session) : ZThread("speaker", 3), session_(session) {
    ticket_.Start(*this);
}

MPlayer::~MPlayer() {
    ticket_.Wake(*this);
    Join();
    EngineLog(session_.listener, "~MPlayer() destructed\n");
}

void MPlayer::Write(const Buffer& pcm, std::optional<uint32_t> stamp, bool filled) {
    const int64_t nowMs = TheEngineClock().NowMs();
    std::lock_guard<Mutex> hold(mutex_);
    // Stamped before the last spurt placed (the quiet frame sent just before
    // it, put behind it by the link): its place is in the comfort noise
    // before the spurt, or gone. Late inside speech, it plays as it comes.
    const int32_t behind = placed_ ? static_cast<int32_t>(endStamp_ - stamp.value_or(0)) : 0;
    if (stamp.has_value() && behind > 0 && behind <= kMostPlacedBytes / 2 && filled_ &&
        static_cast<int32_t>(fillStamp_ - *stamp) > 0) {
        PlaceLate(pcm, *stamp);
        return;
    }
    const int before = pending_.length;
    // Only speech after a pause is placed, one that leaves a gap after the
    // speech before it (a lost packet's time comes as the receiver's
    // concealment, stamped in its place): so too while the player still
    // bridges the pause's start with the codec's concealment (a spurt that
    // began just after the sender's hangover ended came then, played as it
    // came, and the call's delay was put back by the concealment of each
    // time the player ran dry in it).
    int64_t pad = 0;
    const bool placing = stamp.has_value() && placed_ &&
                         before<kFrameBytes&& static_cast<int32_t>(*stamp - endStamp_)> 0;
    if (placing) {
        const int64_t due =
            endPosition_ + 2 * static_cast<int64_t>(static_cast<int32_t>(*stamp - endStamp_));
        pad = due - (handed_ + before);
    }
    // Come later than its place after a pause (the sender holds the packet
    // before a spurt back until it hears the spurt): what is late goes from
    // its quietest frames, the quiet before the onset, so that the spurt
    // keeps the call's delay.
    Buffer cut;
    const Buffer* speech = &pcm;
    if (pad < 0 && -pad <= kMostPlacedBytes && *stamp != endStamp_) {
        cut = pcm;
        for (int late = static_cast<int>(-pad) & ~1; late > 0; late -= kFrameBytes) {
            if (!PlayoutBacklog::DropQuiet(cut, std::min(late, kFrameBytes))) {
                break;
            }
        }
        speech = &cut;
    }
    // A delay the stream had beyond what the backlog keeps (a backlog not
    // yet trimmed) is not carried into the spurt.
    // What the device's queue lacks of its depth in speech (three 60 ms
    // buffers) counts besides: the spurt fills it again.
    int queued = 0;
    for (int length : handedLengths_) {
        queued += length;
    }
    const int64_t most = backlog_.KeptMs() * 16 + std::max(0, 3 * kDeviceBytes - queued);
    pad = pad > 0 && pad <= kMostPlacedBytes ? std::min(pad & ~int64_t{1}, most) : 0;
    const int padded = static_cast<int>(std::min<int64_t>(pad, kPendingBytes - before));
    if (padded > 0) {
        FillComfortNoise(pending_.data + before, padded);
    }
    if (placing) {
        fillFrom_ = handed_ + before;
        fillTo_ = fillFrom_ + std::max(padded, 0);
        fillStamp_ = *stamp;
        filled_ = true;
    }
    const int n = std::min(speech->length, kPendingBytes - before - padded);
    std::memcpy(pending_.data + before + padded, speech->data, static_cast<size_t>(std::max(n, 0)));
    pending_.length = before + padded + std::max(n, 0);
    backlog_.Arrived(padded + std::max(n, 0), nowMs, filled);
    placed_ = stamp.has_value();
    endStamp_ = stamp.value_or(0) + static_cast<uint32_t>((pcm.length - (speech->length - n)) / 2);
    endPosition_ = handed_ + pending_.length;
    if (n < speech->length) {
        EngineLog(session_.listener, "MPlayer() audio buffer overflow, buffer = %d, buf = %d\n",
                  before, pcm.length);
    }
}

void MPlayer::PlaceLate(const Buffer& pcm, uint32_t stamp) {
    const int64_t at = fillTo_ - 2 * static_cast<int64_t>(static_cast<int32_t>(fillStamp_ - stamp));
    const int64_t from = std::max({at, fillFrom_, handed_});
    const int64_t to = std::min({at + pcm.length, fillTo_, handed_ + pending_.length});
    if (from < to) {
        std::memcpy(pending_.data + (from - handed_), pcm.data + (from - at),
                    static_cast<size_t>(to - from));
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
        endPosition_ -= drop;
        // Where the cut was is not known: the filling's place is gone.
        fillTo_ = fillFrom_;
    }
    const int before = pending_.length;
    TakeBlock(block);
    // A remainder too short to play is gone: later speech moves up by it.
    if (before < kFrameBytes) {
        endPosition_ -= before;
    }
    handed_ += block.length;
    std::copy_backward(handedLengths_, handedLengths_ + 2, handedLengths_ + 3);
    handedLengths_[0] = block.length;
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
