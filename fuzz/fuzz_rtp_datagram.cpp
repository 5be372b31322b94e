// links: calls
// The receive side of a call's RTP socket over arbitrary datagrams: the input
// is a series of records, each a flags byte (bit 0: from the announced
// candidate's address rather than a stranger's), a length byte and that many
// bytes (cut at the input's end). Between records the time moves on by a
// quarter second, so that checks and elections run. One session lives for
// the whole run, on a fake clock, with no STUN or relay server; learnt
// candidates fill its five slots at most.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "calls/FakeEngineClock.h"
#include "calls/QuietListener.h"
#include "calls/RtpReceiver.h"
#include "calls/VornixSession.h"

namespace {

constexpr Ipv4Endpoint kCandidate{0x7F000001, 40000};
constexpr Ipv4Endpoint kStranger{0x0A000001, 40001};

struct Call {
    Call() {
        SetEngineClock(&clock);
        session = std::make_unique<VornixSession>(&listener, Buffer("fuzz"),
                                                  Buffer("me@example.org/phone"),
                                                  Buffer("peer@example.org/res"), 0);
        Buffer protocol("udp"), pref("1"), name("PEER000011112222"), password(""), type("local"),
            zero("0"), ip("127.0.0.1"), port("40000");
        auto announced = std::make_unique<VornixCandidate>(&protocol, &pref, &name, &password,
                                                           &type, &zero, &zero, &ip, &port);
        std::lock_guard<Mutex> hold(session->mutex);
        // A known own username, so that seeds can name it (the clock never
        // moves, so the session never switches it).
        if (session->my_candidate != nullptr) {
            session->my_candidate->username.AssignChars("AUDI000000000000");
        }
        AddRemoteCandidate(*session, announced);
        session->state = VornixSession::OutgoingAccepted;
    }
    FakeEngineClock clock;
    QuietListener listener;
    std::unique_ptr<VornixSession> session;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Call call;
    static uint32_t now = call.clock.NowUs();
    rtp::RtpReceiver receiver(
        *call.session, [](const Buffer&, std::optional<uint32_t>, bool) {},
        [](const Ipv4Endpoint&, const uint8_t*, int count) { return count; }, now);
    size_t at = 0;
    while (at + 2 <= size) {
        const bool fromCandidate = (data[at] & 1) != 0;
        size_t length = data[at + 1];
        at += 2;
        if (length > size - at) {
            length = size - at;
        }
        now += 250000;
        receiver.Take(data + at, static_cast<int>(length), fromCandidate ? kCandidate : kStranger,
                      now);
        receiver.CheckAvailability(now);
        at += length;
    }
    return 0;
}
