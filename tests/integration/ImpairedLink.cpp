#include "tests/integration/ImpairedLink.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <string>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

int OpenStandIn(uint16_t* port) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof at;
    if (bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(at.sin_port);
    return fd;
}

// A datagram held back: it leaves from the stand-in `from` toward the peer
// `to`.
struct Held {
    int from;
    int to;
    std::string bytes;
    Clock::time_point came;
};

}  // namespace

ImpairedLink::ImpairedLink(double loss, int maxDelayMs, uint32_t seed)
    : loss_(loss), maxDelayMs_(maxDelayMs), seed_(seed) {
    fds_[0] = OpenStandIn(&ports_[0]);
    fds_[1] = OpenStandIn(&ports_[1]);
    if (ok()) {
        thread_ = std::thread([this] { Run(); });
    }
}

ImpairedLink::~ImpairedLink() {
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    for (int fd : fds_) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

void ImpairedLink::Stall(int ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    stallUntilNs_ =
        std::chrono::duration_cast<std::chrono::nanoseconds>(until.time_since_epoch()).count();
}

int ImpairedLink::HeldMs(double p) const {
    long total = 0;
    for (const auto& slot : heldMs_) {
        total += slot.load();
    }
    long seen = 0;
    for (int ms = 0; ms < kHeldSlots && total > 0; ++ms) {
        seen += heldMs_[ms].load();
        if (static_cast<double>(seen) >= p * static_cast<double>(total)) {
            return ms;
        }
    }
    return -1;
}

void ImpairedLink::ForgetHolds() {
    for (auto& slot : heldMs_) {
        slot = 0;
    }
}

void ImpairedLink::Run() {
    // A datagram that reaches the stand-in of peer k comes from the other
    // peer, and goes on to peer k from the other peer's stand-in.
    sockaddr_in real[2] = {};
    bool known[2] = {false, false};
    std::mt19937 draws[2] = {std::mt19937(seed_), std::mt19937(seed_ + 1)};
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    std::uniform_int_distribution<int> delayUs(0, maxDelayMs_ * 1000);
    // Due time, then arrival order: equal delays keep their order.
    std::multimap<Clock::time_point, Held> held;
    long counted[2] = {0, 0};  // datagrams from each peer, for DropEvery
    while (!stop_) {
        const Clock::time_point now = Clock::now();
        while (!held.empty() && held.begin()->first <= now) {
            const Held& h = held.begin()->second;
            if (known[h.to]) {
                sendto(fds_[h.from], h.bytes.data(), h.bytes.size(), 0,
                       reinterpret_cast<const sockaddr*>(&real[h.to]), sizeof real[h.to]);
                ++passed_;
                const auto ms =
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - h.came);
                ++heldMs_[std::clamp(static_cast<int>(ms.count()), 0, kHeldSlots - 1)];
            } else {
                ++lost_;
            }
            held.erase(held.begin());
        }
        int waitMs = 20;
        if (!held.empty()) {
            const auto until =
                std::chrono::duration_cast<std::chrono::milliseconds>(held.begin()->first - now);
            waitMs = std::max(0, std::min(waitMs, static_cast<int>(until.count())));
        }
        pollfd fds[2] = {{fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}};
        if (poll(fds, 2, waitMs) <= 0) {
            continue;
        }
        for (int k = 0; k < 2; ++k) {
            if ((fds[k].revents & POLLIN) == 0) {
                continue;
            }
            char data[2048];
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t n = recvfrom(fds_[k], data, sizeof data, 0,
                                       reinterpret_cast<sockaddr*>(&from), &length);
            if (n <= 0) {
                continue;
            }
            const int sender = 1 - k;
            real[sender] = from;
            known[sender] = true;
            std::mt19937& draw = draws[sender];
            const int every = dropEvery_;
            // Media: its first 16 bits are 0x1000 or more (a check's are a
            // STUN type, under it).
            const bool media = n >= 2 && ((static_cast<uint8_t>(data[0]) << 8) |
                                          static_cast<uint8_t>(data[1])) >= 0x1000;
            if (chance(draw) < loss_ || (every > 0 && ++counted[sender] % every == 0) ||
                (media && dropNextMedia_[sender].exchange(false))) {
                ++lost_;
                continue;
            }
            auto due = Clock::now() + std::chrono::microseconds(delayUs(draw));
            const Clock::time_point stallEnd{std::chrono::nanoseconds(stallUntilNs_.load())};
            due = std::max(due, stallEnd);
            const Held datagram{sender, k, std::string(data, static_cast<size_t>(n)), Clock::now()};
            held.emplace(due, datagram);
            const double duplicate = duplicate_;
            if (duplicate > 0 && chance(draw) < duplicate) {
                held.emplace(due, datagram);
                ++duplicated_;
            }
        }
    }
}
