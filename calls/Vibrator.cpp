#include "calls/Vibrator.h"

#include <mutex>

namespace {

constexpr int kVibratorIdleMs = 300;

}  // namespace

Vibrator::Vibrator() : ZThread("vibrator", 3) {
    ticket_.Start(*this);
}

Vibrator::~Vibrator() {
    ticket_.Wake(*this);
    Join();
}

Vibrator& Vibrator::Start(uint32_t durationUs, int strength) {
    durationUs_ = durationUs;
    strength_ = strength;
    pending_ = true;
    return *this;
}

Vibrator& Vibrator::StartMilliseconds(int milliseconds, int strength) {
    return Start(static_cast<uint32_t>(milliseconds) * 1000u, strength);
}

std::vector<Vibrator::Pulse> Vibrator::Pulses() {
    std::lock_guard<Mutex> hold(logLock_);
    return std::vector<Pulse>(pulses_.begin(), pulses_.end());
}

void Vibrator::Main() {
    EngineClock& clock = TheEngineClock();
    while (!StopRequested()) {
        if (!pending_.exchange(false)) {
            clock.Sleep(kVibratorIdleMs, *this, ticket_);
            continue;
        }
        const int lengthMs = static_cast<int>(durationUs_.load() / 1000);
        {
            std::lock_guard<Mutex> hold(logLock_);
            pulses_.push_back(Pulse{clock.NowMs(), lengthMs});
            if (pulses_.size() > kKeptPulses) {
                pulses_.pop_front();
            }
        }
        on_ = true;
        clock.Sleep(lengthMs, *this, ticket_);
        on_ = false;
    }
    ticket_.Leave();
}
