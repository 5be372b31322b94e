#include "calls/PlayoutBacklog.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/Buffer.h"

namespace {

constexpr int kFrameSamples = PlayoutBacklog::kFrameBytes / 2;
// 4 ms: long enough to hide the seam, short enough to keep a click sharp.
constexpr int kFadeSamples = 32;
// What is kept of the least wait besides the jitter allowance: a packet that
// comes a few milliseconds later than any in the last second still finds its
// turn instead of a gap filled with comfort noise.
constexpr int64_t kMarginMs = 10;
// A second whose arrivals spread wider saw a stall or a pause of this
// process, not jitter: its backlog is trimmed, not kept.
constexpr int64_t kMostAllowanceMs = 100;
// Less is left alone: each cut shortens the speech a little. (The
// allowance covers the network's jitter; more left alone would let the wait
// settle anywhere up to it above the allowance.)
constexpr int64_t kLeastDropMs = 15;
// The level before a disturbance is kept as the trim's floor for at most
// this many windows (seconds) after it, reached or not.
constexpr int kMostHeldWindows = 15;

}  // namespace

void PlayoutBacklog::Arrived(int bytes, int64_t nowMs, bool filled) {
    if (bytes <= 0) {
        return;
    }
    // Writes at one moment are one arrival. The concealment of lost packets
    // stands in for their speech, which never came: the packet after it is
    // the arrival, its lateness measured with the concealment counted in.
    if (nowMs != lastArrivalMs_ && !filled) {
        const int64_t late = nowMs - cameBytes_ / 16;
        windowEarliestMs_ = windowArrived_ ? std::min(windowEarliestMs_, late) : late;
        windowLatestMs_ = windowArrived_ ? std::max(windowLatestMs_, late) : late;
        windowArrived_ = true;
        lastArrivalMs_ = nowMs;
    }
    cameBytes_ += bytes;
    if (arrivalCount_ == kArrivals) {
        // Many small writes: the newest share one time, which only the
        // oldest's matters for.
        arrivals_[kArrivals - 1].bytes += bytes;
        arrivals_[kArrivals - 1].size += bytes;
        return;
    }
    arrivals_[arrivalCount_++] = Arrival{bytes, bytes, nowMs};
}

void PlayoutBacklog::Consume(int bytes) {
    int gone = 0;
    while (gone < arrivalCount_ && bytes >= arrivals_[gone].bytes) {
        bytes -= arrivals_[gone].bytes;
        ++gone;
    }
    std::copy(arrivals_ + gone, arrivals_ + arrivalCount_, arrivals_);
    arrivalCount_ -= gone;
    if (arrivalCount_ > 0) {
        arrivals_[0].bytes -= std::min(bytes, arrivals_[0].bytes);
    }
}

int PlayoutBacklog::DropDue(int pending) {
    const int bytes = std::min(toDrop_, kFrameBytes);
    if (bytes == 0 || pending < bytes + kFrameBytes) {
        return 0;
    }
    toDrop_ -= bytes;
    return bytes;
}

void PlayoutBacklog::Dropped(int bytes) {
    Consume(bytes);
    dropped_ += bytes;
}

void PlayoutBacklog::HoldFloor() {
    if (!settled_ && !holding_) {
        return;
    }
    // In the middle of a recovery the level before the first disturbance
    // is still the one to get back to, not where the trim had got to.
    targetMs_ = holding_ ? std::min(targetMs_, settledMs_) : settledMs_;
    holding_ = true;
    windowsHeld_ = 0;
    windowsReached_ = -1;
}

void PlayoutBacklog::Refilled(int64_t nowMs, int taken, bool speech, int played) {
    if (!speech && spoke_) {
        // Ran dry inside speech. Once in a while, what the player fills in
        // is delay a late packet added, as a stall's is; again within a few
        // seconds, it is what the link's jitter needs.
        if (windowsSinceDry_ >= kSpreadWindows) {
            HoldFloor();
            dryHold_ = holding_;
        } else if (dryHold_) {
            holding_ = false;
            dryHold_ = false;
        }
        windowsSinceDry_ = 0;
    }
    spoke_ = speech;
    if (speech && arrivalCount_ > 0) {
        const Arrival& first = arrivals_[0];
        const int64_t waited = nowMs - first.ms - (first.size - first.bytes) / 16;
        windowLeastMs_ = windowTaken_ ? std::min(windowLeastMs_, waited) : waited;
        windowTaken_ = true;
    }
    Consume(taken);
    windowPlayed_ += played;
    if (windowPlayed_ >= kWindowBytes) {
        // What the last second never needed; a drop still owed from the
        // second before is part of it, so it replaces that count.
        std::copy_backward(spreadMs_, spreadMs_ + kSpreadWindows - 1, spreadMs_ + kSpreadWindows);
        const int64_t spread = windowArrived_ ? windowLatestMs_ - windowEarliestMs_ : 0;
        const bool stall = spread > kMostAllowanceMs;
        spreadMs_[0] = stall ? 0 : spread;
        windowArrived_ = false;
        windowsSinceDry_ = std::min(windowsSinceDry_ + 1, kSpreadWindows);
        if (stall) {
            HoldFloor();
            dryHold_ = false;
        }
        int64_t keep = AllowanceMs();
        if (holding_) {
            keep = std::min(keep, targetMs_);
        }
        const int64_t spare = windowTaken_ ? windowLeastMs_ - keep : 0;
        toDrop_ = spare >= kLeastDropMs ? static_cast<int>(spare) * 16 : 0;
        if (holding_ && !stall) {
            ++windowsHeld_;
            if (windowsReached_ >= 0 || (windowTaken_ && spare < kLeastDropMs)) {
                ++windowsReached_;
            }
            if (windowsReached_ >= kSpreadWindows || windowsHeld_ >= kMostHeldWindows) {
                holding_ = false;
            }
        }
        if (!stall && windowTaken_) {
            settledMs_ = windowLeastMs_;
            settled_ = true;
        }
        windowPlayed_ = 0;
        windowTaken_ = false;
    }
}

int64_t PlayoutBacklog::KeptMs() const {
    return AllowanceMs() + kLeastDropMs;
}

int64_t PlayoutBacklog::AllowanceMs() const {
    return kMarginMs + *std::max_element(spreadMs_, spreadMs_ + kSpreadWindows);
}

bool PlayoutBacklog::DropQuiet(Buffer& pending, int bytes) {
    auto* s = reinterpret_cast<int16_t*>(pending.data);
    const int total = pending.length / 2;
    const int cut = std::clamp(bytes / 2, 0, kFrameSamples);
    if (cut == 0 || total < cut + kFadeSamples) {
        return false;
    }
    int quietest = 0;
    int64_t least = -1;
    for (int at = 0; at + cut + kFadeSamples <= total; at += kFrameSamples) {
        int64_t sum = 0;
        for (int i = at; i < std::min(at + kFrameSamples, total); ++i) {
            sum += std::abs(static_cast<int>(s[i]));
        }
        if (least < 0 || sum < least) {
            least = sum;
            quietest = at;
        }
    }
    // The start of the cut fades into what follows it, so the sample before
    // the seam and the one after it stay neighbours.
    for (int i = 0; i < kFadeSamples; ++i) {
        const int out = s[quietest + i], in = s[quietest + cut + i];
        s[quietest + i] = static_cast<int16_t>((out * (kFadeSamples - i) + in * i) / kFadeSamples);
    }
    const int from = quietest + cut + kFadeSamples;
    std::memmove(s + quietest + kFadeSamples, s + from, static_cast<size_t>(total - from) * 2);
    pending.length -= cut * 2;
    return true;
}
