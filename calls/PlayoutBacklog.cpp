#include "calls/PlayoutBacklog.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/Buffer.h"

namespace {

constexpr int kFrameSamples = PlayoutBacklog::kFrameBytes / 2;
// 4 ms: long enough to hide the seam, short enough to keep a click sharp.
constexpr int kFadeSamples = 32;

}  // namespace

bool PlayoutBacklog::DropDue(int pending) {
    if (toDrop_ == 0 || pending < 2 * kFrameBytes) {
        return false;
    }
    --toDrop_;
    ++dropped_;
    return true;
}

void PlayoutBacklog::Refilled(int pending, int played) {
    windowLeast_ = windowLeast_ < 0 ? pending : std::min(windowLeast_, pending);
    windowPlayed_ += played;
    if (windowPlayed_ >= kWindowBytes) {
        // What the last second never touched; a drop still owed from the
        // second before is part of it, so it replaces that count.
        toDrop_ = windowLeast_ / kFrameBytes;
        windowPlayed_ = 0;
        windowLeast_ = -1;
    }
}

bool PlayoutBacklog::DropQuietestFrame(Buffer& pending) {
    const int frames = pending.length / kFrameBytes;
    if (frames < 2) {
        return false;
    }
    auto* s = reinterpret_cast<int16_t*>(pending.data);
    const int total = pending.length / 2;
    int quietest = 0;
    int64_t least = -1;
    for (int f = 0; f + 1 < frames; ++f) {
        int64_t sum = 0;
        for (int i = f * kFrameSamples; i < (f + 1) * kFrameSamples; ++i) {
            sum += std::abs(static_cast<int>(s[i]));
        }
        if (least < 0 || sum < least) {
            least = sum;
            quietest = f;
        }
    }
    // The dropped frame's start fades into what follows it, so the sample
    // before the seam and the one after it stay neighbours.
    const int at = quietest * kFrameSamples;
    for (int i = 0; i < kFadeSamples; ++i) {
        const int out = s[at + i], in = s[at + kFrameSamples + i];
        s[at + i] = static_cast<int16_t>((out * (kFadeSamples - i) + in * i) / kFadeSamples);
    }
    const int from = at + kFrameSamples + kFadeSamples;
    std::memmove(s + at + kFadeSamples, s + from, static_cast<size_t>(total - from) * 2);
    pending.length -= PlayoutBacklog::kFrameBytes;
    return true;
}
