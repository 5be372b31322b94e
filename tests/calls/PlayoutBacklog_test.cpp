#include "calls/PlayoutBacklog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <vector>

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr int kFrame = PlayoutBacklog::kFrameBytes;
constexpr int kDeviceBytes = 960;  // 60 ms, the player's device buffer
constexpr int kPendingBytes = 8000;
// Both codecs send three frames to a packet.
constexpr int kPacketMs = 60;

// A call's playout in whole milliseconds: 60 ms packets (three frames, as
// both codecs send them) sent every 60 ms reach the player after the
// network's delay, in order, and three 60 ms device buffers rotate, each
// refilled as it comes back the way the player does: a drop due first, then
// up to 60 ms of what is pending, or 20 ms of comfort noise when less than a
// frame waits.
class Playout {
  public:
    explicit Playout(int packetMs = kPacketMs) : packetMs_(packetMs) {}

    struct Figures {
        int gaps = 0;  // comfort noise after speech began
        // From a packet's sending to its refill, over the refills from
        // fromMs on.
        double meanDelayMs = 0;
        // From the sending of what a refill takes first to when it is
        // heard, behind the buffers queued ahead of it.
        double meanEarMs = 0;
    };

    // delayMs(k): the network's delay of packet k.
    template <typename Delay>
    Figures Run(int64_t untilMs, Delay delayMs, int64_t fromMs = 0) {
        Figures figures;
        std::deque<int> queued = {kDeviceBytes, kDeviceBytes, kDeviceBytes};
        int64_t now = 0, lastArrival = 0, sumDelay = 0, sumEar = 0, refills = 0;
        int64_t consumedBytes = 0;  // taken or dropped: the speech's place
        int pending = 0;
        int next = 0;  // the next packet to arrive
        bool speech = false;
        while (now < untilMs) {
            now += queued.front() / 16;
            queued.pop_front();
            for (;; ++next) {
                const int64_t arrival =
                    std::max<int64_t>(next * packetMs_ + delayMs(next), lastArrival);
                if (arrival > now) {
                    break;
                }
                lastArrival = arrival;
                const int n = std::min(packetMs_ * 16, kPendingBytes - pending);
                consumedBytes += packetMs_ * 16 - n;  // what does not fit is dropped
                pending += n;
                backlog.Arrived(n, arrival);
            }
            const int drop = backlog.DropDue(pending);
            if (drop > 0) {
                pending -= drop;
                consumedBytes += drop;
                backlog.Dropped(drop);
            }
            if (now >= fromMs && pending >= kFrame) {
                sumDelay += now - consumedBytes / 16;
                int64_t ahead = 0;
                for (int bytes : queued) {
                    ahead += bytes / 16;
                }
                sumEar += now + ahead - consumedBytes / 16;
                ++refills;
            }
            const int before = pending;
            int played = kFrame;
            if (pending > kDeviceBytes) {
                played = kDeviceBytes;
                pending -= kDeviceBytes;
            } else if (pending >= kFrame) {
                played = pending;
                pending = 0;
            } else {
                figures.gaps += speech ? 1 : 0;
                pending = 0;
            }
            speech = speech || before >= kFrame;
            consumedBytes += before - pending;
            backlog.Refilled(now, before - pending, before >= kFrame, played);
            queued.push_back(played);
        }
        figures.meanDelayMs =
            refills > 0 ? static_cast<double>(sumDelay) / static_cast<double>(refills) : 0;
        figures.meanEarMs =
            refills > 0 ? static_cast<double>(sumEar) / static_cast<double>(refills) : 0;
        return figures;
    }

    PlayoutBacklog backlog;

  private:
    const int packetMs_;
};

// The network's delay of each packet: 30 ms and what the draw adds.
template <typename Draw>
std::vector<int> Delays(int64_t forMs, uint32_t seed, Draw draw) {
    std::mt19937 random(seed);
    std::vector<int> delays(static_cast<size_t>(forMs / 20 + 100));
    for (int& d : delays) {
        d = 30 + draw(random);
    }
    return delays;
}

}  // namespace

// Ten minutes of continuous speech over a network whose delay varies: what
// the playout trims must leave room for that variation, or a packet a little
// later than those of the second before finds nothing to play and a gap of
// comfort noise cuts the speech. Loopback moves a packet by a millisecond or
// two; the lossy link of the call tests by 0 to 40 ms at random; a queue on
// the way makes the delay wander from second to second. At most one gap a
// minute, and the allowance is no backlog of its own.
TEST(PlayoutBacklog, TrimsNoGapIntoSpeechOverAJitteryNetwork) {
    constexpr int64_t kTenMinutes = 10 * 60 * 1000;
    auto even = [](int most) {
        return [most](std::mt19937& r) { return std::uniform_int_distribution<int>(0, most)(r); };
    };
    double wander = 20;
    auto wandering = [&wander](std::mt19937& r) {
        wander = std::clamp(wander + std::uniform_real_distribution<double>(-6, 6)(r), 0.0, 40.0);
        return static_cast<int>(wander) + std::uniform_int_distribution<int>(0, 2)(r);
    };
    const struct {
        const char* what;
        std::vector<int> delays;
        int mostGaps;
        double mostDelayMs;
    } cases[] = {
        {"loopback", Delays(kTenMinutes, 7, even(2)), 0, 100},
        {"0 to 40 ms", Delays(kTenMinutes, 7, even(40)), 10, 150},
        {"0 to 40 ms, another draw", Delays(kTenMinutes, 8, even(40)), 10, 150},
        {"wandering 0 to 40 ms", Delays(kTenMinutes, 7, wandering), 10, 150},
        {"wandering, another draw", Delays(kTenMinutes, 8, wandering), 10, 150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Playout playout;
        const Playout::Figures f =
            playout.Run(kTenMinutes, [&](int k) { return c.delays[static_cast<size_t>(k)]; });
        EXPECT_LE(f.gaps, c.mostGaps);
        EXPECT_LE(f.meanDelayMs, c.mostDelayMs);
    }
}

// A stall of the network, 600 ms, ends in a burst of what it held: the
// wait it added is trimmed again, so that from 5 s after it the speech
// waits about as long as in a call without it. (Both calls begin with a
// backlog, the first 300 ms held, so that both have trimmed to what the
// jitter needs.)
TEST(PlayoutBacklog, AStallIsTrimmedWithinFiveSeconds) {
    const std::vector<int> delays = Delays(
        40000, 11, [](std::mt19937& r) { return std::uniform_int_distribution<int>(0, 40)(r); });
    auto holding = [&](std::initializer_list<std::pair<int, int>> holds) {
        return [&delays, holds](int k) {
            const int sent = k * 20;
            int held = 0;
            for (const auto& [from, ms] : holds) {
                held = sent >= from && sent < from + ms ? from + ms - sent : held;
            }
            return std::max(delays[static_cast<size_t>(k)], held + 30);
        };
    };
    Playout undisturbed(20), disturbed(20);
    const double steadyMs = undisturbed.Run(40000, holding({{0, 300}}), 25600).meanDelayMs;
    const double afterMs =
        disturbed.Run(40000, holding({{0, 300}, {20000, 600}}), 25600).meanDelayMs;
    EXPECT_LE(afterMs, steadyMs + 20);
}

// A stall of 600 ms ends in a burst of what it held, in a call whose delay
// the start of its speech set (no trim before the stall). From 5 s after the
// stall the delay is back within 20 ms of what it was before it, whatever
// the phase of the packets against the device's buffers. The sender's
// packets leave 0 or 20 ms after their last sample by turns (60 ms packets
// out of 40 ms capture blocks); the network adds 0-3 ms (loopback) or 0-40
// ms. A trim that settled at the jitter allowance left it up to a packet
// above (+22 and +23 ms in these draws).
TEST(PlayoutBacklog, AStallIsTrimmedBackToTheDelayBeforeIt) {
    for (const int jitterMs : {3, 40}) {
        for (uint32_t seed = 1; seed <= 12; ++seed) {
            SCOPED_TRACE("jitter " + std::to_string(jitterMs) + " ms, draw " +
                         std::to_string(seed));
            std::mt19937 random(seed);
            // Speech starts after a second of silence, at a phase of its own.
            const int startMs = 1000 + std::uniform_int_distribution<int>(0, 59)(random);
            std::vector<int> delays(1100);
            for (size_t k = 0; k < delays.size(); ++k) {
                delays[k] =
                    (k % 2 == 0 ? 20 : 0) + std::uniform_int_distribution<int>(0, jitterMs)(random);
            }
            auto stalled = [&delays, startMs](int stallMs) {
                return [&delays, startMs, stallMs](int k) {
                    const int sent = startMs + k * kPacketMs;
                    const int held =
                        sent >= 16000 && sent < 16000 + stallMs ? 16000 + stallMs - sent : 0;
                    return startMs + std::max(delays[static_cast<size_t>(k)], held);
                };
            };
            Playout before, after;
            const double undisturbedMs = before.Run(16000, stalled(0), 3000).meanEarMs;
            const double afterMs = after.Run(60000, stalled(600), 21600).meanEarMs;
            EXPECT_LE(afterMs - undisturbedMs, 20);
        }
    }
}

// Delay added once, by a packet 70 ms late (a moment the receiving process
// was not scheduled: the player fills in the frames it lacks), by a stall
// of 600 ms, or by both, or by a second stall in the middle of the
// recovery from a first, is delay the call did not have before: it comes
// off. From 21.6 s on (5 s after the end of the stall, where there is one)
// the delay is within 20 ms of the call's without them. Filled-in frames
// that the waits after them showed were not needed stayed for good when no
// stall came before them (+20 to +40 ms), or when the floor a stall set had
// ended 5 windows after the stall, reached or not; and a second stall took
// the level the recovery had got to as the one to get back to (+21 to +29
// ms).
TEST(PlayoutBacklog, DelayAddedOnceComesOff) {
    const struct {
        const char* what;
        bool stall;     // 600 ms from 16 s
        int lateAtMs;   // a packet sent then is 70 ms late
        int againAtMs;  // a second 600 ms stall from then
    } cases[] = {
        {"late packet 2.4 s after the stall", true, 19000, 0},
        {"late packet 3.9 s after", true, 20500, 0},
        {"late packet 5.4 s after", true, 22000, 0},
        {"second stall 1 s after", true, 0, 17600},
        {"second stall 2 s after", true, 0, 18600},
        {"late packet, no stall", false, 16000, 0},
        {"late packet 5 s later, no stall", false, 21000, 0},
    };
    for (const auto& c : cases) {
        for (uint32_t seed = 1; seed <= 6; ++seed) {
            SCOPED_TRACE(std::string(c.what) + ", draw " + std::to_string(seed));
            std::mt19937 random(seed);
            const int startMs = 1000 + std::uniform_int_distribution<int>(0, 59)(random);
            std::vector<int> delays(1100);
            for (size_t k = 0; k < delays.size(); ++k) {
                delays[k] =
                    (k % 2 == 0 ? 20 : 0) + std::uniform_int_distribution<int>(0, 3)(random);
            }
            const int stallAt = c.stall ? 16000 : 0;
            auto link = [&delays, startMs, stallAt](bool disturbed, int lateAt, int againAt) {
                return [&delays, startMs, stallAt, disturbed, lateAt, againAt](int k) {
                    const int sent = startMs + k * kPacketMs;
                    int held = 0;
                    for (const int from : {stallAt, againAt}) {
                        if (disturbed && from > 0 && sent >= from && sent < from + 600) {
                            held = from + 600 - sent;
                        }
                    }
                    const int late =
                        disturbed && sent >= lateAt && sent < lateAt + kPacketMs ? 70 : 0;
                    return startMs + std::max(delays[static_cast<size_t>(k)] + late, held);
                };
            };
            Playout before, after;
            const double undisturbedMs = before.Run(16000, link(false, 0, 0), 3000).meanEarMs;
            const double afterMs =
                after.Run(60000, link(true, c.lateAtMs, c.againAtMs), 21600).meanEarMs;
            EXPECT_LE(afterMs - undisturbedMs, 20);
        }
    }
}

// A backlog the start of a call left (its first packets held, then let go
// at once) over a link of a steady delay, in a table of both: it is trimmed
// without a gap. Each drop takes a frame or less, so what is pending no
// longer starts at a packet's start; a wait counted from the arrival of the
// packet still playing missed what was dropped of it, and the backlog was
// trimmed again and a packet too far (two gaps for 200 ms held over a 60 ms
// link, one for 150 ms over 30 ms).
TEST(PlayoutBacklog, TrimsABacklogByWhatItIsWithoutAGap) {
    for (const int heldMs : {150, 200, 250, 300, 400}) {
        for (const int linkMs : {30, 40, 50, 60, 70}) {
            SCOPED_TRACE(std::to_string(heldMs) + " ms held, " + std::to_string(linkMs) +
                         " ms link");
            Playout playout;
            const Playout::Figures f =
                playout.Run(20000, [&](int k) { return std::max(linkMs, heldMs - k * kPacketMs); });
            EXPECT_EQ(f.gaps, 0);
            EXPECT_GT(playout.backlog.dropped(), 0);
        }
    }
}

// A drop never leaves less than a frame pending: the refill right after it
// would find no whole frame and play comfort noise. What is owed leaves a
// frame (320 bytes) at a time, the rest of it after.
TEST(PlayoutBacklog, DropDueLeavesAFrameAfterTheCut) {
    struct Ask {
        int pending;  // bytes at the refill
        int due;
    };
    const struct {
        const char* what;
        int owedMs;  // the wait a second of play never needed, beyond the allowance
        std::vector<Ask> asks;
    } cases[] = {
        {"a frame owed: a frame left, or nothing cut",
         20,
         {{2 * kFrame - 1, 0}, {2 * kFrame, kFrame}, {2 * kFrame, 0}}},
        {"nothing pending", 30, {{0, 0}, {kFrame, 0}}},
        {"a frame and a part: the part once a frame stays behind it",
         22,
         {{2 * kFrame, kFrame}, {32 + kFrame - 1, 0}, {32 + kFrame, 32}, {4 * kFrame, 0}}},
        {"less than 15 ms is left alone", 14, {{8 * kFrame, 0}}},
        {"15 ms comes off", 15, {{8 * kFrame, 240}, {8 * kFrame, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlayoutBacklog backlog;
        // A second of speech, each frame taken as long after it came as the
        // wait owed and the 10 ms a steady stream keeps.
        for (int64_t ms = 0; ms < 1000; ms += 20) {
            backlog.Arrived(kFrame, ms);
            backlog.Refilled(ms + c.owedMs + 10, kFrame, true, kFrame);
        }
        for (size_t i = 0; i < c.asks.size(); ++i) {
            EXPECT_EQ(backlog.DropDue(c.asks[i].pending), c.asks[i].due) << "ask " << i;
        }
    }
}

}  // namespace ZEL_TEST_FILE
}  // namespace
