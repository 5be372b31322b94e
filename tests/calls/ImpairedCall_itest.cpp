// support: xmpp/ContactPeer
// Calls between two call peers whose media crosses a lossy, jittery link
// (tests/integration/ImpairedLink): 5 % of the datagrams lost, the rest held
// back 0 to 40 ms. What each side played is checked over the whole call:
// the tone's level and frequency, no sample at full scale, and how much of
// it is missing.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "tests/integration/ImpairedLink.h"

namespace {

constexpr int kRate = 8000;
constexpr int kFrame = 160;  // 20 ms
constexpr double kFullScale = 32768.0;

// 1 s of silence, then a 1 kHz tone at half scale whose pitch wavers by 20 Hz
// five times a second, as a held voice does. (A tone of a perfectly steady
// pitch is what a speech codec's pitch predictor repeats from its own past
// without end: Speex never recovers from a single lost packet on one.)
std::string MakeWaveringTone(const PeerServer& server, double seconds) {
    const std::string path = server.dir() + "/wavering.wav";
    std::string error;
    auto writer = WavWriter::Open(path, AudioFormat{kRate, 1}, &error);
    EXPECT_NE(writer, nullptr) << error;
    if (writer == nullptr) {
        return path;
    }
    std::vector<int16_t> samples(static_cast<size_t>(kRate * (1 + seconds)), 0);
    for (size_t i = kRate; i < samples.size(); ++i) {
        const double t = static_cast<double>(i - kRate) / kRate;
        const double phase = 2 * M_PI * 1000 * t + (20.0 / 5.0) * std::sin(2 * M_PI * 5 * t);
        samples[i] = static_cast<int16_t>(std::lround(0.5 * 32767 * std::sin(phase)));
    }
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

// What one side played, in 20 ms frames, from the first to the last frame
// that holds the tone: frames without it are gaps.
struct Played {
    int frames = 0;        // from the first tone frame to the last
    int gapFrames = 0;     // frames in between without the tone
    int longestGap = 0;    // frames
    int fullScale = 0;     // samples at either end of the range, whole file
    double meanRms = 0;    // of the tone frames clear of gaps (full scale 1)
    double lowestRms = 0;  // the same frames' lowest and highest
    double highestRms = 0;
    double hertz = 0;          // zero crossings over those frames
    double worstHertz = 1000;  // the 100 ms stretch of them furthest from 1 kHz
    int stretches = 0;         // 100 ms stretches of them
    int offStretches = 0;      // those more than 50 Hz from 1 kHz
    int weakFrames = 0;        // clear frames below half the mean level
};

Played Measure(const std::vector<int16_t>& s) {
    constexpr double kToneFloor = 0.05;  // comfort noise stays below 0.002
    Played p;
    for (int16_t v : s) {
        p.fullScale += (v == 32767 || v == -32768) ? 1 : 0;
    }
    const int count = static_cast<int>(s.size()) / kFrame;
    std::vector<double> rms(static_cast<size_t>(count));
    std::vector<int> crossings(static_cast<size_t>(count));
    for (int f = 0; f < count; ++f) {
        double sum = 0;
        for (int i = f * kFrame; i < (f + 1) * kFrame; ++i) {
            sum += static_cast<double>(s[i]) * s[i];
            crossings[f] += (i > 0 && (s[i - 1] < 0) != (s[i] < 0)) ? 1 : 0;
        }
        rms[f] = std::sqrt(sum / kFrame) / kFullScale;
    }
    int first = 0;
    int last = count - 1;
    while (first < count && rms[first] < kToneFloor) {
        ++first;
    }
    while (last >= first && rms[last] < kToneFloor) {
        --last;
    }
    if (first > last) {
        return p;
    }
    p.frames = last - first + 1;
    // Frames next to a gap hold its edge: left out of level and frequency.
    std::vector<bool> clear(static_cast<size_t>(count), false);
    int run = 0;
    for (int f = first; f <= last; ++f) {
        const bool gap = rms[f] < kToneFloor;
        run = gap ? run + 1 : 0;
        p.gapFrames += gap ? 1 : 0;
        p.longestGap = std::max(p.longestGap, run);
        clear[f] =
            !gap && f > first && f < last && rms[f - 1] >= kToneFloor && rms[f + 1] >= kToneFloor;
    }
    int used = 0;
    int allCrossings = 0;
    p.lowestRms = 1;
    for (int f = first; f <= last; ++f) {
        if (!clear[f]) {
            continue;
        }
        ++used;
        p.meanRms += rms[f];
        p.lowestRms = std::min(p.lowestRms, rms[f]);
        p.highestRms = std::max(p.highestRms, rms[f]);
        allCrossings += crossings[f];
        // Five clear frames in a row: 100 ms, the wavering averaged out.
        if (f >= first + 4 && clear[f - 1] && clear[f - 2] && clear[f - 3] && clear[f - 4]) {
            const int five = crossings[f] + crossings[f - 1] + crossings[f - 2] + crossings[f - 3] +
                             crossings[f - 4];
            const double hertz = five * kRate / (2.0 * 5 * kFrame);
            ++p.stretches;
            p.offStretches += std::abs(hertz - 1000) > 50 ? 1 : 0;
            if (std::abs(hertz - 1000) > std::abs(p.worstHertz - 1000)) {
                p.worstHertz = hertz;
            }
        }
    }
    if (used > 0) {
        p.meanRms /= used;
        p.hertz = allCrossings * kRate / (2.0 * used * kFrame);
    }
    for (int f = first; f <= last; ++f) {
        p.weakFrames += clear[f] && rms[f] < p.meanRms / 2 ? 1 : 0;
    }
    return p;
}

std::string Describe(const Played& p) {
    char text[320];
    std::snprintf(text, sizeof text,
                  "%d frames, %d gap frames (longest %d), rms %.3f (%.3f..%.3f, %d weak), "
                  "%.0f Hz (%d of %d stretches of 100 ms off by 50 Hz, worst %.0f Hz), "
                  "%d samples at full scale",
                  p.frames, p.gapFrames, p.longestGap, p.meanRms, p.lowestRms, p.highestRms,
                  p.weakFrames, p.hertz, p.offStretches, p.stretches, p.worstHertz, p.fullScale);
    return text;
}

// A call from alice to bob in each codec, both sides capturing the
// wavering tone, their media through the link.
void ToneThroughLossAndJitter(const PeerServer& server) {
    ImpairedLink link(0.05, 40);
    ASSERT_TRUE(link.ok());
    auto alice = CallPeer(server, "alice");
    auto bob = CallPeer(server, "bob");
    ASSERT_FALSE(alice->FullJid().empty());
    ASSERT_FALSE(bob->FullJid().empty());
    const std::string bobJid = bob->FullJid();
    const std::string tone = MakeWaveringTone(server, 9);
    Command(*alice, {"via", std::to_string(link.port(0))});
    Command(*bob, {"via", std::to_string(link.port(1))});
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
            const Played p = Measure(ReadSamples(played));
            SCOPED_TRACE(Describe(p));
            // About 4 s of the tone, in every part of which it is heard.
            EXPECT_GT(p.frames, 150);
            EXPECT_GT(p.stretches, 20);
            // Never at full scale, at about the level sent (0.354), never
            // twice as loud; few frames faded (a lost packet's concealment).
            EXPECT_EQ(0, p.fullScale);
            EXPECT_GT(p.meanRms, 0.2);
            EXPECT_LT(p.highestRms, 0.45);
            EXPECT_LE(p.weakFrames, p.frames * 15 / 100);
            // At 1 kHz over the whole call and in nearly every 100 ms of it.
            EXPECT_NEAR(1000, p.hertz, 20);
            EXPECT_LE(p.offStretches, p.stretches * 5 / 100);
            // Gaps: a lost G.711 packet is not played (Speex conceals it);
            // a late one leaves 20 ms of comfort noise. Neither lasts.
            EXPECT_LE(p.gapFrames, p.frames * 20 / 100);
            EXPECT_LE(p.longestGap, 10);
        }
    }
    EXPECT_GT(link.lost(), 0);
}
}  // namespace

TEST(ImpairedCall, ProsodyToneThroughLossAndJitter) {
    PeerServer server("prosody");
    ASSERT_TRUE(server.ok()) << server.error();
    ToneThroughLossAndJitter(server);
}

TEST(ImpairedCall, EjabberdToneThroughLossAndJitter) {
    PeerServer server("ejabberd");
    ASSERT_TRUE(server.ok()) << server.error();
    ToneThroughLossAndJitter(server);
}
