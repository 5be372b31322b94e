// support: xmpp/ContactPeer integration/ClickCall
// Calls between two call peers whose media crosses a lossy, jittery link
// (tests/integration/ImpairedLink): 5 % of the datagrams lost, the rest held
// back 0 to 40 ms. What each side played is checked over the whole call:
// the tone's level and frequency, no sample at full scale, and how much of
// it is missing.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/WavFile.h"
#include "tests/calls/CallPeerTools.h"
#include "tests/calls/TonePlayed_support.h"
#include "tests/integration/ClickCall_support.h"
#include "tests/integration/ImpairedLink.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr int kRate = 8000;

// 1 s of silence, then the wavering tone.
std::string MakeWaveringTone(const PeerServer& server, double seconds) {
    const std::string path = server.dir() + "/wavering.wav";
    std::string error;
    auto writer = WavWriter::Open(path, AudioFormat{kRate, 1}, &error);
    EXPECT_NE(writer, nullptr) << error;
    if (writer == nullptr) {
        return path;
    }
    std::vector<int16_t> samples(kRate, 0);
    const std::vector<int16_t> tone = WaveringTone(static_cast<size_t>(kRate * seconds));
    samples.insert(samples.end(), tone.begin(), tone.end());
    writer->Append(reinterpret_cast<const uint8_t*>(samples.data()),
                   static_cast<int>(samples.size() * 2));
    return path;
}

std::vector<int16_t> ReadSamples(const std::string& path) {
    std::vector<int16_t> samples;
    std::string error;
    auto reader = WavReader::Open(path, &error);
    EXPECT_NE(reader, nullptr) << path << ": " << error;
    if (reader == nullptr) {
        return samples;
    }
    int16_t chunk[4096];
    int n = 0;
    while ((n = reader->Read(reinterpret_cast<uint8_t*>(chunk), sizeof chunk)) > 0) {
        samples.insert(samples.end(), chunk, chunk + n / 2);
    }
    return samples;
}

// Alice and bob logged in, each announcing its stand-in on the link; false
// when the link or a login failed.
bool PeersThrough(const PeerServer& server, const ImpairedLink& link,
                  std::unique_ptr<ContactPeer>* alice, std::unique_ptr<ContactPeer>* bob) {
    *alice = CallPeer(server, "alice");
    *bob = CallPeer(server, "bob");
    return link.ok() && !(*alice)->FullJid().empty() && !(*bob)->FullJid().empty() &&
           Command(**alice, {"via", std::to_string(link.port(0))}) &&
           Command(**bob, {"via", std::to_string(link.port(1))});
}

// A call from alice to bob in each codec, both sides capturing the
// wavering tone, their media through the link.
void ToneThroughLossAndJitter(const PeerServer& server) {
    ImpairedLink link(0.05, 40);
    std::unique_ptr<ContactPeer> alice, bob;
    ASSERT_TRUE(PeersThrough(server, link, &alice, &bob));
    const std::string bobJid = bob->FullJid();
    const std::string tone = MakeWaveringTone(server, 9);
    size_t a = 0, b = 0;
    for (const char* codec : {"speex", "PCMU"}) {
        SCOPED_TRACE(codec);
        const std::string alicePlays = server.dir() + "/lossy-" + codec + "-alice.wav";
        const std::string bobPlays = server.dir() + "/lossy-" + codec + "-bob.wav";
        for (ContactPeer* peer : {alice.get(), bob.get()}) {
            Command(*peer, {"quality", "4"});
            Command(*peer, {"header", "2"});
        }
        Command(*alice, {"audio", alicePlays, tone});
        Command(*bob, {"audio", bobPlays, tone});
        const int passedBefore = link.passed();
        Command(*alice, {"call", bobJid, codec});
        std::string id = FieldOf(alice->WaitAfter(a, "event\tOutgoingCall", {bobJid}), 2);
        ASSERT_FALSE(id.empty());
        ASSERT_FALSE(bob->WaitAfter(b, "event\tIncomingCall", {id}).empty());
        Command(*bob, {"accept", id, codec});
        ASSERT_FALSE(alice->WaitAfter(a, "event\tOutgoingEstablished", {id}).empty())
            << Dump(*alice);
        ASSERT_FALSE(bob->WaitAfter(b, "event\tIncomingEstablished", {id}).empty());
        std::this_thread::sleep_for(std::chrono::milliseconds(4000));
        Command(*alice, {"hangup", id});
        EXPECT_FALSE(alice->WaitAfter(a, "event\tReleasedCall", {id}).empty());
        EXPECT_FALSE(bob->WaitAfter(b, "event\tReleasedCall", {id}).empty());
        // The media crossed the link: 60 ms packets both ways.
        EXPECT_GT(link.passed() - passedBefore, 100);
        for (const std::string& played : {bobPlays, alicePlays}) {
            SCOPED_TRACE(played);
            const Played p = MeasurePlayed(ReadSamples(played));
            // About 4 s of the tone, all of it heard. A lost G.711 packet is
            // not played (Speex conceals it), a late one leaves 20 ms of
            // comfort noise: short gaps, under a fifth of the call even on
            // a loaded machine (5 to 12 % on an idle one).
            EXPECT_GT(p.frames, 150) << Describe(p);
            ExpectWholeTone(p, 20);
        }
    }
    EXPECT_GT(link.lost(), 0);
}
// A call in each codec whose receiving side is disturbed three ways (its
// process stopped, the network stalled, packets sent twice): each time the
// mouth-to-ear latency is back within 5 s, instead of keeping what the
// disturbance added for the rest of the call: from then on its mean within
// 20 ms of the delay just before the first disturbance (or below it), and
// every click within 40 ms. Trimming what the disturbances added cuts no gap into the speech: none
// before the first, none from a second after each (one allowed for a loaded
// machine).
void DelayComesBackAfterDisturbances(const PeerServer& server) {
    ImpairedLink link(0, 0);
    std::unique_ptr<ContactPeer> alice, bob;
    ASSERT_TRUE(PeersThrough(server, link, &alice, &bob));
    for (const ClickCodec& codec : kClickCodecs) {
        SCOPED_TRACE(codec.name);
        for (ContactPeer* peer : {alice.get(), bob.get()}) {
            Command(*peer, {"quality", "4"});
            Command(*peer, {"header", "2"});
        }
        const DisturbedFigures f =
            DisturbedCall(*alice, *bob, link, server.dir(), codec,
                          [](ContactPeer& peer, const std::vector<std::string>& command) {
                              return Command(peer, command);
                          });
        ASSERT_TRUE(f.error.empty()) << f.error << "\n" << Dump(*alice) << Dump(*bob);
        std::string clicks = "undisturbed " + std::to_string(f.undisturbedMs) +
                             " ms, before the first " + std::to_string(f.beforeMs) + " ms; clicks:";
        for (const auto& [at, ms] : f.clicks) {
            clicks += " " + std::to_string(static_cast<int>(at)) +
                      "s:" + std::to_string(static_cast<int>(ms));
        }
        ASSERT_EQ(3u, f.rows.size());
        EXPECT_EQ(0, f.undisturbedGaps) << "gaps inside speech before the first disturbance";
        for (const Recovery& row : f.rows) {
            SCOPED_TRACE(row.what);
            std::printf("%s, %s: from 5 s after it mean %+.1f ms, worst click %+.1f ms\n",
                        codec.name, row.what.c_str(), row.after5sMs - f.beforeMs,
                        row.after5sWorstOffMs);
            EXPECT_GE(row.after5sMs, 0) << clicks;
            EXPECT_LE(row.after5sMs - f.beforeMs, 20)
                << "mean later than before the disturbances; " << clicks;
            EXPECT_LE(row.after5sWorstOffMs, 40)
                << "a click later than before the disturbances; " << clicks;
            EXPECT_LE(row.gaps, 1) << "gaps inside speech from a second after it";
        }
    }
    EXPECT_GT(link.duplicated(), 0);
}

// A steady tone called in Speex, one packet lost 5 s in (the decoder out of
// step after it played a 1 kHz tone at peak 4000 at 3 to 10 times its level,
// and off its pitch, for the rest of the call; 700 Hz at peak 8000 the
// same), and in G.711: in every second of the call, and in every 20 ms of
// it, the play is within 1.5 times the level sent.
void ToneAfterOneLoss(const PeerServer& server) {
    ImpairedLink link(0, 0);
    std::unique_ptr<ContactPeer> alice, bob;
    ASSERT_TRUE(PeersThrough(server, link, &alice, &bob));
    const struct {
        const char* codec;
        double hertz;
        double peak;
    } rows[] = {{"speex", 1000, 4000}, {"speex", 700, 8000}, {"PCMU", 1000, 4000}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << row.codec << " " << row.hertz << " Hz at peak " << row.peak);
        constexpr int kSeconds = 20;
        std::vector<int16_t> sound(kRate, 0);
        for (int i = 0; i < kRate * kSeconds; ++i) {
            sound.push_back(static_cast<int16_t>(
                std::lround(row.peak * std::sin(2 * M_PI * row.hertz * i / kRate))));
        }
        const std::string capture = server.dir() + "/tone-sent.wav";
        const std::string quiet = server.dir() + "/tone-quiet.wav";
        const std::string bobPlays = server.dir() + "/tone-bob-" + row.codec + ".wav";
        std::remove(bobPlays.c_str());
        ASSERT_TRUE(WriteWav(capture, sound));
        ASSERT_TRUE(WriteWav(quiet, std::vector<int16_t>(sound.size() + kRate, 0)));
        ASSERT_TRUE(Command(*alice, {"audio", server.dir() + "/tone-alice.wav", capture}));
        ASSERT_TRUE(Command(*bob, {"audio", bobPlays, quiet}));
        size_t a = alice->LineCount(), b = bob->LineCount();
        const size_t aliceFrom = a;
        ASSERT_TRUE(Command(*alice, {"call", bob->FullJid(), row.codec}));
        const std::string id =
            FieldOf(alice->WaitAfter(a, "event\tOutgoingCall", {bob->FullJid()}), 2);
        ASSERT_FALSE(id.empty());
        ASSERT_FALSE(bob->WaitAfter(b, "event\tIncomingCall", {id}).empty());
        ASSERT_TRUE(Command(*bob, {"accept", id, row.codec}));
        ASSERT_FALSE(alice->WaitAfter(a, "event\tOutgoingEstablished", {id}).empty());
        ASSERT_FALSE(bob->WaitAfter(b, "event\tIncomingEstablished", {id}).empty());
        const double captureStart = DeviceStartMs(*alice, aliceFrom, "capture");
        ASSERT_GT(captureStart, 0);
        const auto sleepUntil = [&](double ms) {
            const double now = std::chrono::duration<double, std::milli>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count();
            if (ms > now) {
                std::this_thread::sleep_for(
                    std::chrono::microseconds(static_cast<int64_t>((ms - now) * 1000)));
            }
        };
        const int lostBefore = link.lost();
        sleepUntil(captureStart + 6000);  // 5 s into the tone
        link.DropNextMediaFrom(0);
        sleepUntil(captureStart + 1000 * (kSeconds + 1.5));
        ASSERT_TRUE(Command(*alice, {"hangup", id}));
        EXPECT_FALSE(alice->WaitAfter(a, "event\tReleasedCall", {id}).empty());
        EXPECT_FALSE(bob->WaitAfter(b, "event\tReleasedCall", {id}).empty());
        EXPECT_EQ(lostBefore + 1, link.lost()) << "the one packet was not lost";
        const std::vector<int16_t> played = ReadWav(bobPlays);
        // The tone's start in the play.
        size_t start = 0;
        while (start < played.size() && std::abs(static_cast<int>(played[start])) < 200) {
            ++start;
        }
        ASSERT_LT(start + static_cast<size_t>(kRate) * kSeconds, played.size() + kRate);
        const double sent = row.peak / std::sqrt(2);
        std::string levels;
        for (int second = 0; second < kSeconds - 1; ++second) {
            const size_t from = start + static_cast<size_t>(second) * kRate;
            if (from + kRate > played.size()) {
                break;
            }
            double energy = 0;
            for (size_t i = from; i < from + kRate; ++i) {
                energy += static_cast<double>(played[i]) * played[i];
            }
            const double level = std::sqrt(energy / kRate) / sent;
            levels += " " + std::to_string(level).substr(0, 4);
            EXPECT_LE(level, 1.5) << "second " << second << " of the tone;" << levels;
            // Nor any 20 ms of it (the concealment took a decoder's guess
            // where it was the louder, 2.8 times the tone's level).
            for (size_t w = from; w + 160 <= from + kRate; w += 160) {
                double window = 0;
                for (size_t i = w; i < w + 160; ++i) {
                    window += static_cast<double>(played[i]) * played[i];
                }
                EXPECT_LE(std::sqrt(window / 160) / sent, 1.5)
                    << (w - start) / 8 << " ms into the tone";
            }
        }
        std::printf("%s %.0f Hz at peak %.0f, the play's level a second against the sent:%s\n",
                    row.codec, row.hertz, row.peak, levels.c_str());
    }
}

}  // namespace

TEST(ImpairedCall, ProsodyToneThroughLossAndJitter) {
    PeerServer server("prosody");
    ASSERT_TRUE(server.ok()) << server.error();
    ToneThroughLossAndJitter(server);
}

TEST(ImpairedCall, ProsodyDelayComesBackAfterDisturbances) {
    PeerServer server("prosody");
    ASSERT_TRUE(server.ok()) << server.error();
    DelayComesBackAfterDisturbances(server);
}

TEST(ImpairedCall, ProsodyToneAfterOneLoss) {
    PeerServer server("prosody");
    ASSERT_TRUE(server.ok()) << server.error();
    ToneAfterOneLoss(server);
}

TEST(ImpairedCall, EjabberdToneThroughLossAndJitter) {
    PeerServer server("ejabberd");
    ASSERT_TRUE(server.ok()) << server.error();
    ToneThroughLossAndJitter(server);
}

}  // namespace ZEL_TEST_FILE
}  // namespace
