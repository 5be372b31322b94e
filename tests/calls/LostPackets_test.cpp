// support: net/FakeRelayServer
// Calls whose packets the network loses, played as a call plays them: the
// sender's packets, the receiver's decoders and concealment, and the player's
// pending speech and device buffers on the engine's fake clock, the played
// sound read from the play device's WAV file. Each is held against the same
// call without the losses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "calls/EngineValues.h"
#include "calls/MPlayer.h"
#include "calls/RtpPacking.h"
#include "calls/RtpReceiver.h"
#include "calls/RtpSender.h"
#include "calls/VoiceCodec.h"
#include "platform/audio/AudioDevice.h"
#include "tests/calls/PlayMatch.h"
#include "tests/calls/SessionFixture.h"
#include "tests/calls/Voices_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

namespace fs = std::filesystem;

constexpr Ipv4Endpoint kPeer{0x7F000001, 40000};
constexpr int kPacketSamples = 480;  // three 20 ms frames
constexpr size_t kWindow = 160;      // 20 ms
// About -50 dBFS: near silence, where half as loud again says nothing.
constexpr double kNearSilence = 100;

// The RMS of samples [from, from + count).
double Level(const std::vector<int16_t>& s, size_t from, size_t count = kWindow) {
    double energy = 0;
    for (size_t i = from; i < from + count; ++i) {
        energy += static_cast<double>(s[i]) * s[i];
    }
    return std::sqrt(energy / static_cast<double>(count));
}

// The share of the power of samples [from, from + count) at that frequency.
double ShareAt(const std::vector<int16_t>& s, size_t from, size_t count, double hertz) {
    double c = 0, q = 0, energy = 0;
    for (size_t i = 0; i < count; ++i) {
        const double v = s[from + i];
        const double phase = 2 * M_PI * hertz * static_cast<double>(i) / 8000;
        c += v * std::cos(phase);
        q += v * std::sin(phase);
        energy += v * v;
    }
    return energy > 0 ? 2 * (c * c + q * q) / (static_cast<double>(count) * energy) : 0;
}

// A media packet's RTP timestamp.
uint32_t StampOf(const std::string& p) {
    return (uint32_t(uint8_t(p[4])) << 24) | (uint32_t(uint8_t(p[5])) << 16) |
           (uint32_t(uint8_t(p[6])) << 8) | uint8_t(p[7]);
}

// The first sample in which a and b differ; the shorter one's size when
// none does.
size_t FirstDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    const size_t n = std::min(a.size(), b.size());
    size_t i = 0;
    while (i < n && a[i] == b[i]) {
        ++i;
    }
    return i;
}

}  // namespace

class LostPackets : public SessionFixture {
  protected:
    void SetUp() override {
        SessionFixture::SetUp();
        UseServers(Servers::kNone);
        session = MakeSession("lost");
        std::string pattern = (fs::temp_directory_path() / "zel-lost-XXXXXX").string();
        folder_ = mkdtemp(pattern.data());
        SetAudioChoice(AudioChoice{"wav", PlayFile(), (folder_ / "none.wav").string()});
        volume = 100;
        Buffer protocol("udp"), pref("1"), name("PEER000011112222"), password(""), kind("local"),
            zero("0"), ip("127.0.0.1"), port("40000");
        auto c = std::make_unique<VornixCandidate>(&protocol, &pref, &name, &password, &kind, &zero,
                                                   &zero, &ip, &port);
        c->availability = VornixCandidate::Available;
        std::lock_guard<Mutex> hold(session->mutex);
        session->electedCandidate = c.get();
        ASSERT_TRUE(AddRemoteCandidate(*session, c));
    }
    void TearDown() override {
        session.reset();
        SetAudioChoice(AudioChoice{"null", "", ""});
        volume = 80;
        fs::remove_all(folder_);
        SessionFixture::TearDown();
    }

    std::string PlayFile() const { return (folder_ / "played.wav").string(); }

    // The network between the sender and the receiver: whether it loses
    // packet n (from 0), and how many ms it holds packet n back.
    struct Link {
        std::function<bool(size_t)> lose = [](size_t) { return false; };
        std::function<int(size_t)> holdMs = [](size_t) { return 0; };
        // A packet leaves when the sender sends it (it sends what its
        // capture holds at once, up to 140 ms ahead, and holds the quiet
        // before a spurt back until it hears the spurt), else at its
        // timestamp's time after the first.
        bool whenSent = false;
    };

    // What the player played of a call of sound in the codec of the payload
    // id, its packets crossing the link.
    std::vector<int16_t> Call(const std::vector<int16_t>& sound, int payloadId, const Link& link) {
        {
            Buffer id(std::to_string(payloadId).c_str()), name(payloadId == 0 ? "PCMU" : "speex"),
                rate("8000");
            payload_ = std::make_unique<VornixPayloadType>(&id, &name, &rate);
            std::lock_guard<Mutex> hold(session->mutex);
            session->chosenPayload = payload_.get();
        }
        // The packets, each with when it was sent (the sender's passes at
        // the pace it asks for, its capture always ready).
        std::vector<std::string> packets;
        std::vector<int64_t> sentMs;
        uint32_t now = 0;
        SamplesMicrophone mic(sound);
        rtp::RtpSender sender(
            *session, mic,
            [&](const Ipv4Endpoint&, const uint8_t* data, int count) {
                if (count >= 2 && ((data[0] << 8) | data[1]) >= 0x1000) {
                    packets.emplace_back(reinterpret_cast<const char*>(data),
                                         static_cast<size_t>(count));
                    sentMs.push_back(now / 1000);
                }
                return count;
            },
            payloadId, 4, 0);
        const uint32_t endUs = static_cast<uint32_t>(sound.size() / 8) * 1000;
        while (now < endUs) {
            now += static_cast<uint32_t>(sender.Pass(now)) * 1000 + 1;
        }
        packets_ = packets;
        struct Arrival {
            int64_t ms;
            size_t n;
        };
        std::vector<Arrival> arrivals;
        for (size_t n = 0; n < packets.size(); ++n) {
            if (!link.lose(n)) {
                const int64_t at =
                    link.whenSent ? sentMs[n] : (StampOf(packets[n]) - StampOf(packets[0])) / 8;
                arrivals.push_back({at + link.holdMs(n), n});
            }
        }
        std::stable_sort(arrivals.begin(), arrivals.end(),
                         [](const Arrival& a, const Arrival& b) { return a.ms < b.ms; });

        fs::remove(PlayFile());
        // The player stops before the receiver it conceals with goes.
        MPlayer* target = nullptr;
        rtp::RtpReceiver receiver(
            *session,
            [&target](const Buffer& pcm, std::optional<uint32_t> stamp, bool filled) {
                target->Write(pcm, stamp, filled);
            },
            [](const Ipv4Endpoint&, const uint8_t*, int count) { return count; }, clock.NowUs());
        MPlayer player(*session);
        target = &player;
        player.SetConcealer([&receiver](int16_t* out) { return receiver.Conceal(out); });
        EXPECT_TRUE(clock.Settle());
        size_t next = 0;
        const int64_t endMs = arrivals.empty() ? 0 : arrivals.back().ms + 600;
        for (int64_t ms = 0; ms < endMs; ms += 10) {
            for (; next < arrivals.size() && arrivals[next].ms <= ms; ++next) {
                const std::string& p = packets[arrivals[next].n];
                receiver.Take(reinterpret_cast<const uint8_t*>(p.data()),
                              static_cast<int>(p.size()), kPeer, clock.NowUs());
            }
            EXPECT_TRUE(clock.Run(10, 10));
        }
        std::vector<int16_t> played;
        std::ifstream in(PlayFile(), std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(in), {});
        for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
            played.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) |
                                                  (static_cast<uint8_t>(bytes[i + 1]) << 8)));
        }
        return played;
    }

    std::unique_ptr<VornixSession> session;

    // The media packets of the last call, in the order sent.
    std::vector<std::string> packets_;

  private:
    std::unique_ptr<VornixPayloadType> payload_;
    fs::path folder_;
};

// One packet lost now and then (every 2 to 2.5 s) in tones of 300 to 3400 Hz
// at -30 to -6 dBFS, in talk, four talkers at once and a held sung vowel, in
// Speex and G.711: no 20 ms window of the play outside a lost packet's own
// 60 ms is louder than 1.5 times what the same call without the losses
// plays there (and than -50 dBFS, near silence) beyond one window in 50
// losses, and a tone stays that tone: in every 100 ms from the first loss on,
// at least 0.9 of the share of its power at its frequency that the unbroken
// call has in its median 100 ms. Speex's decoder out of step after a loss played a steady tone 3
// to 10 times too loud and off its pitch for the rest of the call (700 Hz and
// 1 kHz at every level), and talk up to ten times too loud where the level
// before the loss was taken for the level after it.
TEST_F(LostPackets, NoLossMakesTheCallLouder) {
    struct Row {
        std::string what;
        std::vector<int16_t> sound;
        double hertz;  // of a tone; 0 for other sounds
        int payloadId;
        size_t first;  // the first packet lost
        size_t every;  // packets from one loss to the next
    };
    std::vector<Row> rows;
    for (const double hertz : {300.0, 700.0, 1000.0, 1234.0, 2000.0, 2700.0, 3400.0})
        for (const double dbfs : {-30.0, -18.0, -6.0}) {
            rows.push_back({std::to_string(static_cast<int>(hertz)) + " Hz at " +
                                std::to_string(static_cast<int>(dbfs)) + " dBFS",
                            Tone(8000 * 6, hertz, 32767 * std::pow(10, dbfs / 20)), hertz, 98, 30,
                            41});
        }
    rows.push_back({"1 kHz at peak 4000 in G.711", Tone(8000 * 6, 1000, 4000), 1000, 0, 30, 41});
    for (const uint32_t seed : {1u, 2u, 3u, 4u}) {
        rows.push_back({"talk " + std::to_string(seed), Talk(8000 * 60, seed), 0, 98, 20, 33});
    }
    rows.push_back({"talk 1 in G.711", Talk(8000 * 60, 1), 0, 0, 20, 33});
    for (const uint32_t seed : {11u, 21u}) {
        rows.push_back(
            {"four talkers " + std::to_string(seed), Babble(8000 * 60, seed), 0, 98, 20, 33});
    }
    for (const uint32_t seed : {1u, 2u}) {
        rows.push_back(
            {"voiced talk " + std::to_string(seed), VoicedTalk(8000 * 60, seed), 0, 98, 20, 33});
    }
    rows.push_back({"a held vowel", HeldVowel(8000 * 30), 220, 98, 20, 41});
    int losses = 0, louder = 0;
    std::string where;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Link link;
        link.lose = [&row](size_t n) { return n >= row.first && (n - row.first) % row.every == 0; };
        const std::vector<int16_t> unbroken = Call(row.sound, row.payloadId, Link{});
        const std::vector<int16_t> played = Call(row.sound, row.payloadId, link);
        ASSERT_EQ(unbroken.size(), played.size()) << "a loss changed the call's length";
        // Where the first lost packet's play begins: the first difference
        // (later where its concealment matched what it carried, a G.711
        // tone's repeated period).
        const size_t from = FirstDifference(unbroken, played);
        ASSERT_LT(from, played.size());
        auto inLoss = [&](size_t at) {
            return at >= from && (at - from) % (row.every * kPacketSamples) < kPacketSamples;
        };
        for (size_t at = from; at + row.every * kPacketSamples < played.size();
             at += row.every * kPacketSamples) {
            ++losses;
        }
        // The unbroken call's level at a window: over it, or over it and its
        // neighbours where that is more (Speex renders a steady tone of 1.2
        // kHz at 0.6 to 1.2 of its level from one 20 ms to the next).
        for (size_t at = from; at + 2 * kWindow <= played.size() - kPacketSamples; at += kWindow) {
            const double there =
                std::max(Level(unbroken, at), Level(unbroken, at - kWindow, 3 * kWindow));
            if (!inLoss(at) && !inLoss(at + kWindow - 1) &&
                Level(played, at) > 1.5 * there + kNearSilence) {
                ++louder;
                where += " " + row.what + " at " + std::to_string(at) + " (" +
                         std::to_string(static_cast<int>(Level(played, at))) + " against " +
                         std::to_string(static_cast<int>(Level(unbroken, at))) + ")";
            }
        }
        // The tone: each 100 ms of the play against the share the unbroken
        // call has in its usual 100 ms (Speex renders a tone of 2.7 kHz at
        // 0.7 to 0.8 of its power, and that share wavers from one 100 ms to
        // the next), while the tone lasts.
        constexpr size_t kTenth = 800;  // 100 ms
        std::vector<double> sent;
        for (size_t at = from; row.hertz > 0 && at + kTenth <= played.size(); at += kTenth) {
            const double share = ShareAt(unbroken, at, kTenth, row.hertz);
            if (share >= 0.5) {
                sent.push_back(share);
            }
        }
        std::sort(sent.begin(), sent.end());
        const size_t spacing = row.every * kPacketSamples;
        for (size_t at = from + kTenth; !sent.empty() && at + kTenth <= played.size();
             at += kTenth) {
            // Not the lost packets' own time (as far as the first difference
            // may lie past its start).
            const size_t into = (at + kPacketSamples - from) % spacing;
            const double usual = sent[sent.size() / 2];
            if (ShareAt(unbroken, at, kTenth, row.hertz) < 0.9 * usual ||
                into < 3 * kPacketSamples || into + kTenth > spacing) {
                continue;  // the tone ends, or a lost packet's own time
            }
            ASSERT_GE(ShareAt(played, at, kTenth, row.hertz), 0.9 * usual)
                << "not the tone " << (at - from) / 8 << " ms after the loss";
        }
    }
    EXPECT_GE(losses, 250);
    // One window in 100 losses is the goal; a syllable that began within
    // the lost packet is now and then decoded twice too loud by both
    // decoders, as its bits say too (2 of 294 losses, 4 windows).
    EXPECT_LE(louder * 50, losses) << "windows louder than the call without the losses:" << where;
}

// Single losses, one packet in 33 (2 s), over a clean link and over one that
// holds each packet back 0 to 40 ms, in both codecs: what plays stays where
// the same call without the losses plays it (every 200 ms from 5 s on within
// 20 ms of it), and the lost packets' time is filled: at most one loss in 20
// leaves 10 ms or more at comfort-noise level where the call without the
// loss plays speech. G.711 filled only what the player bridged while a lost
// packet was due, so the speech after it came 20 to 40 ms early; a
// concealment written with the packet after it counted as a packet 60 ms
// late, and the jitter allowance kept that much more delay for good.
TEST_F(LostPackets, ALostPacketLeavesTheDelayAndIsFilled) {
    const std::vector<int16_t> talk = VoicedTalk(8000 * 40, 3);
    for (const int payloadId : {0, 98})
        for (const int jitter : {0, 40}) {
            SCOPED_TRACE(testing::Message()
                         << "payload " << payloadId << ", 0 to " << jitter << " ms late");
            Link link;
            std::mt19937 draw(5);
            std::vector<int> holds(1000);
            for (int& h : holds) {
                h = std::uniform_int_distribution<int>(0, jitter)(draw);
            }
            link.holdMs = [&holds](size_t n) { return holds[n % holds.size()]; };
            const std::vector<int16_t> unbroken = Call(talk, payloadId, link);
            constexpr size_t kEvery = 33;
            link.lose = [](size_t n) { return n >= 20 && (n - 20) % kEvery == 0; };
            const std::vector<int16_t> played = Call(talk, payloadId, link);
            ASSERT_GT(played.size(), 8000u * 38);
            // Where the first lost packet's play begins, and where each lost
            // packet's time is: no 200 ms is matched over one (the
            // concealment matches what it stands for less well than the
            // speech's own repeats a pitch period away).
            const size_t from = FirstDifference(unbroken, played);
            const size_t spacing = kEvery * kPacketSamples;
            std::string lags;
            int off = 0;
            for (size_t at = 8000 * 5; at + 8000 * 3 < std::min(played.size(), unbroken.size());
                 at += 1600) {
                if (at + 1600 + kPacketSamples > from &&
                    (at + 1600 + kPacketSamples - from) % spacing < 1600 + 2 * kPacketSamples) {
                    continue;
                }
                const int lag = BestLag(unbroken, at, 1600, played, -800, 800);
                lags += " " + std::to_string(lag / 8);
                off += std::abs(lag) > 160 ? 1 : 0;
            }
            EXPECT_EQ(0, off) << "ms later than the call without the losses:" << lags;
            // Each loss's time: 10 ms of comfort noise (every sample under 64)
            // where the unbroken play is speech (its 10 ms over 500 RMS),
            // within 100 ms of the lost packet's place.
            int losses = 0, gapped = 0;
            for (size_t at = from; at + 8000 < played.size(); at += spacing) {
                ++losses;
                bool gap = false;
                for (size_t w = at; w + 80 <= at + 800; w += 40) {
                    const auto most = std::max_element(
                        played.begin() + static_cast<long>(w),
                        played.begin() + static_cast<long>(w + 80),
                        [](int16_t x, int16_t y) { return std::abs(x) < std::abs(y); });
                    gap = gap ||
                          (std::abs(static_cast<int>(*most)) < 64 && Level(unbroken, w, 80) > 500);
                }
                gapped += gap ? 1 : 0;
            }
            EXPECT_GE(losses, 15);
            EXPECT_LE(gapped * 20, losses) << gapped << " losses left a gap in speech";
        }
}

// Talk in spurts (1 to 4 s, pauses of every length from 0.3 to 2 s, the
// sender going quiet 0.7 s into a pause) over a clean link and over one that
// holds each packet back 0 to 40 ms, in both codecs: a spurt starts whole.
// Each 20 ms piece of its first 0.6 s is found in the play (against the
// packets decoded in order, each at its timestamp); at most one spurt in 20
// has 10 ms or more put in between its pieces (concealment or comfort
// noise), in every condition and for the pauses of 0.7 to 1.2 s by
// themselves.
TEST_F(LostPackets, SpurtsStartWhole) {
    std::vector<std::pair<size_t, size_t>> spurts;
    const std::vector<int16_t> talk = Spurts(330, 4, &spurts);
    for (const int payloadId : {0, 98})
        for (const int jitter : {0, 40}) {
            SCOPED_TRACE(testing::Message()
                         << "payload " << payloadId << ", 0 to " << jitter << " ms late");
            Link link;
            link.whenSent = true;
            std::mt19937 draw(9);
            std::vector<int> holds(4000);
            for (int& h : holds) {
                h = std::uniform_int_distribution<int>(0, jitter)(draw);
            }
            link.holdMs = [&holds](size_t n) { return holds[n % holds.size()]; };
            const std::vector<int16_t> played = Call(talk, payloadId, link);
            // The packets decoded in order, each at its timestamp.
            std::vector<int16_t> ref(talk.size() + 8000, 0);
            std::unique_ptr<rtp::FrameCoder> decoder =
                (payloadId == 0 ? rtp::kMuLawCodec : rtp::kSpeexCodec).makeDecoder();
            const uint32_t first = StampOf(packets_[0]);
            for (const std::string& p : packets_) {
                int frameSize = 0, frames = 0;
                ASSERT_TRUE(
                    rtp::FramesOfPayload(static_cast<int>(p.size()) - 12, &frameSize, &frames));
                const size_t at = StampOf(p) - first;
                for (int f = 0; f < frames && at + 160 * (f + 1) <= ref.size(); ++f) {
                    decoder->Decode(reinterpret_cast<const uint8_t*>(p.data()) + 12 + f * frameSize,
                                    frameSize, ref.data() + at + 160 * f);
                }
            }
            int measured = 0, inserted = 0, midMeasured = 0, midInserted = 0;
            std::string where;
            int lag = 0;
            size_t pauseEnd = 0;
            for (const auto& [from, to] : spurts) {
                const size_t pause = from - pauseEnd;
                pauseEnd = to;
                // The spurt's place: its first 200 ms, past the rise.
                const size_t anchor = from + 320;
                lag = measured == 0 ? BestLag(ref, anchor, 1600, played, 0, 8000)
                                    : BestLag(ref, anchor, 1600, played, lag - 1600, lag + 1600);
                // Time put in: a piece heard later than one before it (time
                // taken out, as the backlog's trim does, is not counted).
                int least = 1 << 30, put = 0;
                for (size_t piece = from + 160; piece + 160 <= from + 4800; piece += 160) {
                    if (Level(ref, piece) < 300) {
                        continue;  // too quiet to place
                    }
                    const int at = BestLag(ref, piece, 160, played, lag - 400, lag + 400);
                    least = std::min(least, at);
                    put = std::max(put, at - least);
                }
                ++measured;
                const bool more = put >= 80;
                inserted += more ? 1 : 0;
                const bool mid = pause >= 5600 && pause <= 9600;
                midMeasured += mid ? 1 : 0;
                midInserted += mid && more ? 1 : 0;
                if (more) {
                    where += " " + std::to_string(from / 8) + " ms (" + std::to_string(put / 8) +
                             " ms, after " + std::to_string(pause / 8) + " ms)";
                }
            }
            std::printf(
                "payload %d, jitter %d: %d of %d spurts with time put in, %d of %d after "
                "0.7-1.2 s\n",
                payloadId, jitter, inserted, measured, midInserted, midMeasured);
            EXPECT_GE(measured, 100);
            EXPECT_LE(inserted * 20, measured) << "spurts with time put in:" << where;
            EXPECT_LE(midInserted * 20, midMeasured);
        }
}

}  // namespace ZEL_TEST_FILE
}  // namespace
