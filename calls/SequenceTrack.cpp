#include "calls/SequenceTrack.h"

namespace rtp {

namespace {

// A sequence number this far from the newest starts the peer's stream
// anew (a restarted sender) instead of counting as lost or late packets.
constexpr int kRestartSteps = 100;
// Packets behind the newest that follow one another this many times in a
// row are a new stream: reordering on a network moves single packets.
constexpr int kRestartRun = 3;
constexpr int kRemembered = 64;

}  // namespace

void SequenceTrack::Restart(uint16_t sequence) {
    started_ = true;
    newest_ = sequence;
    seen_ = 1;
    refusedRun_ = 0;
}

SequenceTrack::Place SequenceTrack::Take(uint16_t sequence, int* lost) {
    *lost = 0;
    if (!started_) {
        Restart(sequence);
        return Place::kNewBase;
    }
    const int step = static_cast<int16_t>(static_cast<uint16_t>(sequence - newest_));
    if (step >= kRestartSteps || step <= -kRestartSteps) {
        Restart(sequence);
        return Place::kNewBase;
    }
    if (step > 0) {
        seen_ = step >= kRemembered ? 1 : (seen_ << step) | 1;
        newest_ = sequence;
        refusedRun_ = 0;
        *lost = step - 1;
        return Place::kNext;
    }
    const int back = -step;
    const bool repeat = back < kRemembered && (seen_ >> back & 1) != 0;
    refusedRun_ = refusedRun_ > 0 && sequence == static_cast<uint16_t>(lastRefused_ + 1)
                      ? refusedRun_ + 1
                      : 1;
    lastRefused_ = sequence;
    if (refusedRun_ >= kRestartRun) {
        Restart(sequence);
        return Place::kNewBase;
    }
    if (repeat) {
        return Place::kRepeat;
    }
    if (back < kRemembered) {
        seen_ |= uint64_t{1} << back;
    }
    return Place::kLate;
}

}  // namespace rtp
