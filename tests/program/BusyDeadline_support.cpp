#include "BusyDeadline_support.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

// How often the run delays are read once the plain bound has passed.
constexpr int kLookMs = 50;

double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

}  // namespace

BusyDeadline::BusyDeadline(std::vector<pid_t> processes, int ms)
    : processes_(std::move(processes)), ms_(ms), start_(Clock::now()), lastLook_(start_) {
    startDelays_ = runDelays();
}

std::map<pid_t, long long> BusyDeadline::runDelays() const {
    std::map<pid_t, long long> delays;
    for (pid_t pid : processes_) {
        if (pid <= 0) {
            continue;
        }
        std::error_code error;
        const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
        for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
            std::ifstream stat(task.path() / "schedstat");
            long long running = 0;
            long long waiting = 0;
            if (stat >> running >> waiting) {
                delays[static_cast<pid_t>(std::stol(task.path().filename().string()))] = waiting;
            }
        }
    }
    return delays;
}

double BusyDeadline::starvedMs() const {
    long long most = 0;
    for (const auto& [tid, delay] : runDelays()) {
        const auto before = startDelays_.find(tid);
        // A thread started during the wait waited within it all along.
        most = std::max(most, delay - (before != startDelays_.end() ? before->second : 0));
    }
    return static_cast<double>(most) / 1e6;
}

bool BusyDeadline::passed() {
    const double wall = MsSince(start_);
    if (wall < ms_) {
        return false;
    }
    if (wall >= static_cast<double>(ms_) * kMaxStretch) {
        return true;
    }
    if (MsSince(lastLook_) >= kLookMs || starvedMs_ == 0) {
        starvedMs_ = starvedMs();
        lastLook_ = Clock::now();
    }
    return wall - starvedMs_ >= ms_;
}

std::string BusyDeadline::spent() {
    char text[96];
    std::snprintf(text, sizeof text, "%.1f s, %.1f s of it kept from a CPU", MsSince(start_) / 1e3,
                  starvedMs() / 1e3);
    return text;
}
