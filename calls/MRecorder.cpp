#include "calls/MRecorder.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "calls/CallAudioLoop.h"
#include "calls/EngineValues.h"
#include "calls/VornixListener.h"
#include "calls/VornixSession.h"

int SetMicrophoneAGC(int value) {
    return 1;
}

MRecorder::MRecorder(VornixSession& session) : ZThread("mic", 3), session_(session) {
    capture_.length = kStartSilenceBytes;
    ticket_.Start(*this);
}

MRecorder::~MRecorder() {
    ticket_.Wake(*this);
    Join();
    EngineLog(session_.listener, "~MRecorder() destructed\n");
}

void MRecorder::Read(Buffer& out) {
    std::lock_guard<Mutex> hold(mutex_);
    std::memset(out.data, 0, static_cast<size_t>(out.capacity));
    const int want = out.capacity;
    const int held = capture_.length;
    if (held >= want) {
        std::memcpy(out.data, capture_.data, static_cast<size_t>(want));
        std::memmove(capture_.data, capture_.data + want, static_cast<size_t>(held - want));
        capture_.length = held - want;
        out.length = want;
        return;
    }
    std::memcpy(out.data, capture_.data, static_cast<size_t>(held));
    out.length = held;
    capture_.length = 0;
    EngineLog(session_.listener, "MRecorder() audio buffer underrun, req_len = %d, left = %d\n",
              want, held);
}

int MRecorder::Length() {
    std::lock_guard<Mutex> hold(mutex_);
    return capture_.length;
}

void MRecorder::Take(AudioBlock& block) {
    std::lock_guard<Mutex> hold(mutex_);
    const int n = block.length;
    const int shift = captureShift.load();
    for (int i = 0; i + 1 < n; i += 2) {
        const int s = static_cast<int16_t>(block.data[i] | (block.data[i + 1] << 8));
        // Arithmetic shifts: 7 becomes 0, -1 becomes -8.
        const int quantised = (s >> shift) * (1 << shift);
        block.data[i] = static_cast<uint8_t>(quantised);
        block.data[i + 1] = static_cast<uint8_t>(quantised >> 8);
    }
    // A full buffer keeps the newest audio.
    const int keep = std::min(n, kCaptureBytes);
    const int drop = std::max(0, capture_.length + keep - kCaptureBytes);
    std::memmove(capture_.data, capture_.data + drop, static_cast<size_t>(capture_.length - drop));
    capture_.length -= drop;
    std::memcpy(capture_.data + capture_.length, block.data + (n - keep),
                static_cast<size_t>(keep));
    capture_.length += keep;
}

void MRecorder::Main() {
    EngineLog(session_.listener, "MRecorder::Main() MicrophoneAGC = %d\n", SetMicrophoneAGC(1));
    RunCallAudioLoop(*this, session_, AudioDirection::kCapture, kDeviceBytes, "MRecorder",
                     [this](AudioBlock& block) { Take(block); });
    ticket_.Leave();
}
