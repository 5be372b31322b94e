// support: net/FakeRelayServer
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "calls/CandidateElection.h"
#include "calls/EngineValues.h"
#include "calls/LevelGuard.h"
#include "calls/MuLaw.h"
#include "calls/PitchRepeat.h"
#include "calls/RtpReceiver.h"
#include "calls/RtpSender.h"
#include "calls/SpeexLevelProbe.h"
#include "calls/VoiceCodec.h"
#include "calls/XPlayer.h"
#include "net/RemoteLog.h"
#include "net/StunMessage.h"
#include "net/UDPSTUNSocket.h"
#include "platform/audio/AudioDevice.h"
#include "platform/audio/SpeexCodec.h"
#include "tests/calls/SessionFixture.h"
#include "tests/calls/TonePlayed_support.h"
#include "tests/calls/Voices_support.h"
#include "tests/net/LogCollector_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

using rtp::RtpReceiver;
using rtp::RtpSender;

struct Sent {
    Ipv4Endpoint to;
    std::string bytes;
    bool media() const {
        return bytes.size() >= 2 && ((uint8_t(bytes[0]) << 8) | uint8_t(bytes[1])) >= 0x1000;
    }
};

// Captured audio that is always there: a square wave of amplitude `level`,
// or silence.
class Microphone : public rtp::CapturedAudio {
  public:
    int Length() override { return 100000; }
    void Read(Buffer& frame) override {
        auto* s = reinterpret_cast<int16_t*>(frame.data);
        for (int i = 0; i < 160; ++i) {
            s[i] = static_cast<int16_t>(i % 8 < 4 ? level : -level);
        }
        frame.length = 320;
    }
    int level = 1000;
};

constexpr Ipv4Endpoint kPeer{0x7F000001, 40000};
constexpr Ipv4Endpoint kStranger{0x7F000001, 40001};

// A media packet's RTP timestamp.
uint32_t StampOf(const std::string& packet) {
    return (uint32_t(uint8_t(packet[4])) << 24) | (uint8_t(packet[5]) << 16) |
           (uint8_t(packet[6]) << 8) | uint8_t(packet[7]);
}

std::string Text(const Buffer& b) {
    return std::string(b.c_str(), static_cast<size_t>(b.length));
}

}  // namespace

class RtpMedia : public SessionFixture {
  protected:
    void SetUp() override {
        SessionFixture::SetUp();
        UseServers(Servers::kNone);
        session = MakeSession("rtp1");
        ASSERT_TRUE(session->HasUsableCandidates());
        ASSERT_TRUE(clock.Settle());
        own = Text(session->my_candidate->username);
        speexQuality = 4;
        rtpHeaderMode = 2;
        start = clock.NowUs();
    }
    void TearDown() override {
        session.reset();
        speexQuality = 4;
        rtpHeaderMode = 2;
        SessionFixture::TearDown();
    }

    VornixCandidate* AddCandidate(const char* user, const char* type, const char* address, int port,
                                  int availability = VornixCandidate::New) {
        Buffer protocol("udp"), pref("1"), name(user), password(""), kind(type), zero("0"),
            ip(address), portText(std::to_string(port).c_str());
        auto c = std::make_unique<VornixCandidate>(&protocol, &pref, &name, &password, &kind, &zero,
                                                   &zero, &ip, &portText);
        VornixCandidate* raw = c.get();
        raw->availability = availability;
        std::lock_guard<Mutex> hold(session->mutex);
        EXPECT_TRUE(AddRemoteCandidate(*session, c));
        return raw;
    }

    // The peer's candidate, available and elected, with a chosen payload.
    void Elect(int payloadId) {
        VornixCandidate* c = AddCandidate("PEER000011112222", "local", "127.0.0.1", kPeer.port,
                                          VornixCandidate::Available);
        std::lock_guard<Mutex> hold(session->mutex);
        session->electedCandidate = c;
        Buffer id(std::to_string(payloadId).c_str()), name(payloadId == 0 ? "PCMU" : "speex"),
            rate("8000");
        payload = std::make_unique<VornixPayloadType>(&id, &name, &rate);
        session->chosenPayload = payload.get();
    }

    rtp::DatagramSend Recorder() {
        return [this](const Ipv4Endpoint& to, const uint8_t* data, int count) {
            sent.push_back({to, std::string(reinterpret_cast<const char*>(data), count)});
            return count;
        };
    }

    std::vector<Sent> Media() const {
        std::vector<Sent> out;
        for (const Sent& s : sent) {
            if (s.media()) {
                out.push_back(s);
            }
        }
        return out;
    }

    // Runs the sender's passes for ms of engine time, sleeping as it asks.
    // A sender that runs ahead of real time (more speech sent than the time
    // allows beyond the 140 ms the capture holds) or passes without moving
    // on fails the test at once, instead of sending without end.
    void Drive(RtpSender& sender, int ms) {
        const uint32_t from = now;
        const uint32_t end = now + static_cast<uint32_t>(ms) * 1000;
        const uint32_t fromStamp = sender.timestamp();
        const uint32_t mostSamples = static_cast<uint32_t>(ms + 140) * 8 + 160u * sender.frames();
        // A pass that sends moves 1 us on, any other at least 1 ms.
        const int mostPasses = 2 * ms + 100;
        for (int passes = 0; now < end; ++passes) {
            const uint32_t samples = sender.timestamp() - fromStamp;
            if (samples > mostSamples || passes > mostPasses) {
                ADD_FAILURE() << "the sender ran ahead of real time: " << samples / 8
                              << " ms of speech in " << (now - from) / 1000 << " ms, " << passes
                              << " passes";
                return;
            }
            int sleep = sender.Pass(now);
            now += static_cast<uint32_t>(sleep) * 1000 + 1;
        }
    }

    // A candidate check from the peer's side.
    static std::string Check(uint16_t type, const std::string& username,
                             const char* transaction = "1234567890123456") {
        STUNMessage m(type);
        std::memcpy(m.bytes.data + 4, transaction, 16);
        m.AddUsername(Buffer(username.c_str()));
        return std::string(m.data(), m.data() + m.length());
    }

    // A receiver whose played samples are appended to played.
    RtpReceiver Playing(std::vector<int16_t>* played) {
        return RtpReceiver(
            *session,
            [played](const Buffer& pcm, std::optional<uint32_t>, bool) {
                const auto* s = reinterpret_cast<const int16_t*>(pcm.data);
                played->insert(played->end(), s, s + pcm.length / 2);
            },
            Recorder(), start);
    }

    void Take(RtpReceiver& receiver, const std::string& datagram, const Ipv4Endpoint& from,
              uint32_t at) {
        receiver.Take(reinterpret_cast<const uint8_t*>(datagram.data()),
                      static_cast<int>(datagram.size()), from, at);
    }

    // What a receiver plays of 6 s that a sender sent from mic to the
    // elected candidate, 5 % of the packets lost (draws from seed; *lost
    // counts them).
    std::vector<int16_t> ThroughLoss(rtp::CapturedAudio& mic, int payloadId, int quality,
                                     uint32_t seed, int* lost) {
        std::mt19937 draw(seed);
        std::uniform_real_distribution<double> chance(0.0, 1.0);
        *lost = 0;
        return Through(mic, payloadId, quality, [&](size_t) {
            const bool gone = chance(draw) < 0.05;
            *lost += gone ? 1 : 0;
            return gone;
        });
    }
    // The same with the packets lost that lose(n) names (n counting from 0),
    // and before packet n the player, run dry, asking the receiver for
    // bridged(n) frames of concealment, which it plays.
    std::vector<int16_t> Through(rtp::CapturedAudio& mic, int payloadId, int quality,
                                 const std::function<bool(size_t)>& lose, int ms = 6000,
                                 const std::function<int(size_t)>& bridged = nullptr) {
        sent.clear();
        now = start;
        RtpSender sender(*session, mic, Recorder(), payloadId, quality, now);
        Drive(sender, ms);
        std::vector<int16_t> played;
        RtpReceiver receiver = Playing(&played);
        size_t n = 0;
        for (const Sent& packet : Media()) {
            for (int k = bridged != nullptr ? bridged(n) : 0; k > 0; --k) {
                int16_t out[160];
                if (receiver.Conceal(out)) {
                    played.insert(played.end(), out, out + 160);
                }
            }
            if (!lose(n++)) {
                Take(receiver, packet.bytes, kPeer, now);
            }
        }
        return played;
    }
    // A minute of what mic() says, through Speex at quality 4 without a
    // loss (unbroken) and with every `every`-th packet lost (played), the
    // player bridging `bridged` frames while each lost packet was due.
    struct SingleLosses {
        std::vector<int16_t> unbroken;
        std::vector<int16_t> played;
    };
    SingleLosses ThroughSingleLosses(
        const std::function<std::unique_ptr<rtp::CapturedAudio>()>& mic, size_t every,
        int bridged = 0) {
        SingleLosses out;
        out.unbroken = Through(
            *mic(), 98, 4, [](size_t) { return false; }, 60000);
        out.played = Through(
            *mic(), 98, 4, [&](size_t n) { return n % every == every - 1; }, 60000,
            [&](size_t n) { return n % every == 0 && n > 0 ? bridged : 0; });
        return out;
    }

    std::unique_ptr<VornixSession> session;
    std::unique_ptr<VornixPayloadType> payload;
    std::string own;
    std::vector<Sent> sent;
    uint32_t start = 0;
    uint32_t now = 0;
};

// The receiver tells frames apart by the payload length alone.
TEST(RtpPayload, LengthGivesFrameSizeAndCount) {
    struct Case {
        int bytes, size, frames;
    };
    const Case cases[] = {{6, 6, 1},     {42, 6, 7},    {20, 20, 1}, {30, 10, 3},  {45, 15, 3},
                          {60, 20, 3},   {70, 10, 7},   {84, 28, 3}, {114, 38, 3}, {138, 46, 3},
                          {160, 160, 1}, {480, 160, 3}, {50, 0, 0},  {0, 0, 0},    {960, 0, 0}};
    for (const Case& c : cases) {
        int size = 0, frames = 0;
        EXPECT_EQ(c.frames != 0, rtp::FramesOfPayload(c.bytes, &size, &frames)) << c.bytes;
        EXPECT_EQ(c.size, size) << c.bytes;
        EXPECT_EQ(c.frames, frames) << c.bytes;
    }
}

// The compact header is told by the first byte's top two bits, whatever the
// others hold.
TEST(RtpPayload, CompactHeaderByTheTopTwoBits) {
    const struct {
        uint8_t first;
        int length;
    } cases[] = {{0xC0, 2},  {0xC1, 2},  {0xD5, 2},  {0xFF, 2}, {0x80, 12},
                 {0x81, 12}, {0xBF, 12}, {0x40, 12}, {0x00, 12}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.length, rtp::HeaderLength(c.first)) << int(c.first);
    }
}

// The send buffer holds one packet of F frames with its 12-byte header.
TEST(RtpPayload, PackingFollowsPayloadAndQuality) {
    struct Case {
        int payload, quality, frames, sendBuffer;
    };
    const Case cases[] = {{98, 0, 7, 54}, {98, 1, 7, 82},   {98, 2, 3, 57},
                          {98, 4, 3, 72}, {98, 5, 3, 96},   {98, 8, 3, 256},
                          {0, 4, 3, 492}, {102, 4, 2, 512}, {8, 4, 3, 512}};
    for (const Case& c : cases) {
        rtp::Packing p = rtp::PackingFor(c.payload, c.quality);
        EXPECT_EQ(c.frames, p.frames) << c.payload << "/" << c.quality;
        EXPECT_EQ(c.sendBuffer, p.sendBuffer) << c.payload << "/" << c.quality;
    }
}

TEST(RtpPayload, LogLinesShowOnlyTheStartOfEachUsername) {
    EXPECT_EQ("AUDI************PEER************",
              rtp::Masked(Buffer("AUDI0000ABCDEF12PEER111122223333")));
    EXPECT_EQ("ab", rtp::Masked(Buffer("ab")));
}

// Both header forms and both codecs: the packet's length is the header and F
// frames of the codec's size. The codec is the chosen payload's by its name,
// the id in the packet the one it was offered under.
TEST_F(RtpMedia, PacketsCarryTheHeaderOfTheMode) {
    struct Case {
        int mode, payload;
        const char* name;
        int quality, frameBytes;
    };
    // A name coded in neither codec is sent in G.711.
    const Case cases[] = {{2, 98, "speex", 4, 20}, {3, 98, "speex", 4, 20}, {2, 0, "PCMU", 4, 160},
                          {3, 0, "PCMU", 4, 160},  {2, 98, "speex", 0, 6},  {3, 98, "speex", 5, 28},
                          {2, 97, "speex", 4, 20}, {3, 96, "PCMU", 4, 160}, {2, 98, "PCMU", 4, 160},
                          {2, 102, "iLBC", 4, 160}};
    Elect(98);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << c.mode << " payload " << c.payload << " " << c.name);
        sent.clear();
        rtpHeaderMode = c.mode;
        session->chosenPayload->numericId = c.payload;
        session->chosenPayload->name = Buffer(c.name);
        Microphone mic;
        now = start;
        RtpSender sender(*session, mic, Recorder(), c.payload, c.quality, now);
        Drive(sender, 400);
        std::vector<Sent> media = Media();
        ASSERT_GE(media.size(), 2u);
        const int header = c.mode == 2 ? 12 : 2;
        const std::string& p = media[1].bytes;
        EXPECT_EQ(header + sender.frames() * c.frameBytes, static_cast<int>(p.size()));
        EXPECT_EQ(c.mode == 2 ? 0x80 : 0xC0, uint8_t(p[0]));
        EXPECT_EQ(c.payload, uint8_t(p[1]));
        EXPECT_EQ(kPeer, media[1].to);
        if (c.mode == 2) {
            EXPECT_EQ(1, (uint8_t(p[2]) << 8) | uint8_t(p[3])) << "second packet";
            EXPECT_EQ(std::string("L\0\0\0", 4), p.substr(8, 4));
        }
    }
}

// After the speaker goes quiet, 35 silent frames still go out (whole
// packets); when speech comes back, the last quiet frame goes just before
// it, a packet of its own, both continuing the sequence, their timestamps
// counting every interval that sent nothing.
TEST_F(RtpMedia, SilenceStopsPacketsAndTheTimestampKeepsCounting) {
    struct Case {
        int quality, frames, packetsInSilence;
    };
    const Case cases[] = {{4, 3, 11}, {0, 7, 4}};
    Elect(98);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "quality " << c.quality);
        sent.clear();
        Microphone mic;
        now = start;
        RtpSender sender(*session, mic, Recorder(), 98, c.quality, now);
        ASSERT_EQ(c.frames, sender.frames());
        const int interval = 20 * c.frames;
        Drive(sender, interval * 5 + 300);
        const size_t loud = Media().size();
        ASSERT_GE(loud, 5u);
        mic.level = 0;
        Drive(sender, interval * 30);
        const size_t quiet = Media().size() - loud;
        EXPECT_EQ(static_cast<size_t>(c.packetsInSilence), quiet);
        const uint32_t intervals = sender.timestamp() / (160u * c.frames);
        mic.level = 1000;
        Drive(sender, interval);
        std::vector<Sent> media = Media();
        ASSERT_EQ(loud + quiet + 2, media.size());
        for (size_t k = 0; k < 2; ++k) {
            const std::string& packet = media[loud + quiet + k].bytes;
            EXPECT_EQ(loud + quiet + k,
                      static_cast<size_t>((uint8_t(packet[2]) << 8) | uint8_t(packet[3])));
            EXPECT_EQ(intervals * 160u * c.frames - (k == 0 ? 160u : 0u), StampOf(packet));
        }
        EXPECT_LT(media[loud + quiet].bytes.size(), media.back().bytes.size())
            << "one frame held back, not a packet";
        EXPECT_GT(intervals, loud + quiet + 1) << "silent intervals count in the timestamp";
    }
}

namespace {

// Talk as a microphone hears it: spurts of 1 to 4 s between pauses of 0.3
// to 2 s, voiced at 110 to 190 Hz with four harmonics, its loudest
// syllables at an RMS of `rms`; under it all a hiss of up to `hiss`. Apart,
// each spurt is syllables of 120 to 330 ms that rise over 40 ms and fall
// over 60 ms (raised-cosine), stressed or up to 16 dB softer; joined
// (`dip` above 0), the syllables run into one another, the level swinging 4
// times a second down to dip of the top and back, and only the spurt rises
// and falls so. speech holds the talk alone, spurts where each spurt is.
class TalkingMicrophone : public rtp::CapturedAudio {
  public:
    TalkingMicrophone(double rms, int seconds, int hiss, double dip = 0) : hissAmplitude_(hiss) {
        std::mt19937 draw(11);
        const int spurtsMs[] = {1200, 3600, 2100, 1000, 4000, 1700, 2600};
        const int pausesMs[] = {900, 300, 2000, 800, 1100, 600, 1500};
        const size_t total = static_cast<size_t>(seconds) * 8000;
        speech.assign(total, 0.0);
        auto voice = [&](size_t from, size_t length, double pitch, auto level) {
            for (size_t i = 0; i < length; ++i) {
                const double edge = std::min({1.0, i / 320.0, (length - i) / 480.0});
                double v = 0;
                for (int h = 1; h <= 4; ++h) {
                    v += std::sin(2 * M_PI * pitch * h * (from + i) / 8000.0) / h;
                }
                speech[from + i] = level(i) * (0.5 - 0.5 * std::cos(M_PI * edge)) * v;
            }
        };
        size_t at = 4000;
        for (int k = 0; at < total; ++k) {
            const size_t end = std::min(total, at + spurtsMs[k % 7] * 8u);
            spurts.emplace_back(at, end);
            if (dip > 0) {
                voice(at, end - at, 110 + 13 * (k % 7), [dip](size_t i) {
                    return (1 + dip) / 2 + (1 - dip) / 2 * std::cos(2 * M_PI * 4 * i / 8000.0);
                });
                at = end;
            }
            while (at < end) {
                const size_t length = std::min<size_t>(end - at, 960 + draw() % 1680);
                const double pitch = 110 + draw() % 80;
                const double gain = std::pow(10, -4.0 * (draw() % 5) / 20);
                voice(at, length, pitch, [gain](size_t) { return gain; });
                at += length;
            }
            at += pausesMs[k % 7] * 8u;
        }
        // The RMS of the four harmonics at full strength.
        const double scale = rms / std::sqrt((1 + 1 / 4.0 + 1 / 9.0 + 1 / 16.0) / 2);
        for (double& v : speech) {
            v *= scale;
        }
        hiss_ = std::mt19937(5);
    }
    int Length() override { return 100000; }
    void Read(Buffer& frame) override {
        auto* s = reinterpret_cast<int16_t*>(frame.data);
        std::uniform_int_distribution<int> hiss(-hissAmplitude_, hissAmplitude_);
        for (int i = 0; i < 160; ++i, ++read_) {
            const double v = read_ < speech.size() ? speech[read_] : 0.0;
            s[i] = static_cast<int16_t>(std::lround(v) + hiss(hiss_));
        }
        frame.length = 320;
    }

    std::vector<double> speech;
    std::vector<std::pair<size_t, size_t>> spurts;  // [from, to) in samples

  private:
    int hissAmplitude_;
    std::mt19937 hiss_;
    size_t read_ = 0;
};

}  // namespace

// A talker's speech goes out whole, soft onsets and the quiet voice of a
// distant microphone included: at -28, -34 and -40 dBFS (the RMS of the
// stressed syllables) over a hiss of -66 dBFS the packets sent carry at
// least 98, 98 and 95 % of the speech's energy. A voice whose syllables run
// into one another, swinging by 5 to 10 dB, never falls to the hiss within a
// spurt: the noise measured rose into it and took the rest of a longer
// spurt for the noise (84 % sent at -40 dBFS, 64 % at -46); no spurt may
// have 10 ms of it left unsent. A hiss alone, -66 or -50 dBFS (louder than such a voice's softer
// syllables), sends nothing after its first 2 s.
TEST_F(RtpMedia, QuietTalkersAndSoftOnsetsAreSent) {
    Elect(0);
    struct Case {
        double dbfs;
        double dip;  // 0: syllables apart
        double leastShare;
    };
    const Case cases[] = {{-28, 0, 0.98},    {-34, 0, 0.98},    {-40, 0, 0.95},   {-40, 0.3, 0.95},
                          {-40, 0.55, 0.95}, {-46, 0.55, 0.95}, {-40, 0.62, 0.95}};
    constexpr int kSeconds = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dbfs << " dBFS, syllables dipping to " << c.dip);
        sent.clear();
        now = start;
        TalkingMicrophone mic(32768 * std::pow(10, c.dbfs / 20), kSeconds, 24, c.dip);
        RtpSender sender(*session, mic, Recorder(), 0, 4, now);
        Drive(sender, kSeconds * 1000);
        std::vector<bool> covered(mic.speech.size(), false);
        for (const Sent& packet : Media()) {
            const uint32_t stamp = StampOf(packet.bytes);
            const size_t samples = packet.bytes.size() - 12;  // G.711
            for (size_t i = stamp; i < std::min<size_t>(stamp + samples, covered.size()); ++i) {
                covered[i] = true;
            }
        }
        double all = 0, carried = 0;
        for (size_t i = 0; i < mic.speech.size(); ++i) {
            all += mic.speech[i] * mic.speech[i];
            carried += covered[i] ? mic.speech[i] * mic.speech[i] : 0;
        }
        EXPECT_GE(carried / all, c.leastShare);
        for (const auto& [from, to] : mic.spurts) {
            // The last spurt is cut off with the call.
            if (c.dip == 0 || to == covered.size()) {
                continue;
            }
            const auto unsent = std::count(covered.begin() + static_cast<ptrdiff_t>(from),
                                           covered.begin() + static_cast<ptrdiff_t>(to), false);
            EXPECT_LT(unsent, 80) << "of the spurt of " << (to - from) / 8 << " ms at " << from / 8
                                  << " ms";
        }
    }
    for (const int hiss : {24, 180}) {
        SCOPED_TRACE(hiss);
        sent.clear();
        now = start;
        TalkingMicrophone mic(0, 10, hiss);
        RtpSender sender(*session, mic, Recorder(), 0, 4, now);
        Drive(sender, 10000);
        int late = 0;
        for (const Sent& packet : Media()) {
            late += StampOf(packet.bytes) >= 2 * 8000 ? 1 : 0;
        }
        EXPECT_EQ(0, late) << "hiss sent as speech";
    }
}

namespace {

// Captured audio as the recorder keeps it: 40 ms device blocks after 60 ms of
// silence, handed over `burst` blocks at a time once the last of them is
// recorded, each hand-over late by up to lateMs (fixed draws); at most
// `most` bytes held (the oldest audio goes).
class RealTimeMicrophone : public rtp::CapturedAudio {
  public:
    RealTimeMicrophone(uint32_t startUs, int burst, int lateMs, int most)
        : startUs_(startUs), burst_(burst), lateMs_(lateMs), most_(most), dueUs_(NextDue(0)) {}
    void Advance(uint32_t nowUs) {
        while (nowUs - startUs_ >= dueUs_) {
            for (int i = 0; i < burst_; ++i) {
                held_ += 640;
            }
            if (held_ > most_) {
                dropped += held_ - most_;
                held_ = most_;
            }
            ++bursts_;
            dueUs_ = NextDue(static_cast<int>(draw_() % static_cast<uint32_t>(lateMs_ + 1)));
        }
    }
    int Length() override { return held_; }
    // A loud square wave, so that every packet is speech.
    void Read(Buffer& frame) override {
        auto* s = reinterpret_cast<int16_t*>(frame.data);
        for (int i = 0; i < 160; ++i) {
            s[i] = static_cast<int16_t>(i % 8 < 4 ? 3000 : -3000);
        }
        frame.length = std::min(held_, 320);
        underruns += held_ < 320 ? 1 : 0;
        held_ -= frame.length;
    }

    int dropped = 0;  // bytes the full buffer lost
    int underruns = 0;

  private:
    uint32_t NextDue(int lateMs) const {
        return static_cast<uint32_t>((bursts_ + 1) * burst_) * 40000u +
               static_cast<uint32_t>(lateMs) * 1000u;
    }

    uint32_t startUs_;
    int burst_;
    int lateMs_;
    int most_;
    std::mt19937 draw_{7};
    int bursts_ = 0;
    uint32_t dueUs_;  // of the next hand-over, from startUs_
    int held_ = 960;
};

}  // namespace

// A send thread that wakes up to 12 ms late on every sleep (a loaded
// machine) keeps pace: over a minute the packets' timestamps cover the wall
// time within 0.5 %, from the first packet on the capture neither overflows
// nor runs dry, and no packet leaves more than 140 ms ahead of the fixed
// schedule of one every 60 ms from the first. The sender holds that
// schedule itself: a deep capture that ran for 300 ms before the first
// packet (no candidate was elected yet) and hands its blocks over late and
// in bursts has more than that waiting at times. With blocks on time it never
// sleeps while a whole packet waits. (Both codecs'
// three-frame packets; a seven-frame packet fills the whole capture buffer.)
TEST_F(RtpMedia, SenderKeepsPaceWhenItsSleepsRunLate) {
    struct Case {
        const char* what;
        int burst, lateMs, leadMs, most;  // leadMs: the capture runs before the sender
    };
    const Case cases[] = {{"blocks on time", 1, 0, 0, 2240},
                          {"a deep capture, late, in bursts of five", 5, 30, 300, 8000}};
    for (const Case& c : cases) {
        for (int payloadId : {98, 0}) {
            SCOPED_TRACE(testing::Message() << c.what << ", payload " << payloadId);
            Elect(payloadId);
            sent.clear();
            now = start;
            RealTimeMicrophone mic(now - static_cast<uint32_t>(c.leadMs) * 1000, c.burst, c.lateMs,
                                   c.most);
            RtpSender sender(*session, mic, Recorder(), payloadId, 4, now);
            ASSERT_EQ(3, sender.frames());
            uint32_t firstSent = 0;
            uint32_t packets = 0;
            int sleptWhileWhole = 0;  // passes that slept with a whole packet waiting
            int ahead = 0;            // packets sent over 140 ms ahead of the schedule
            for (int pass = 0; now - start < 60000000u; ++pass) {
                ASSERT_LT(pass, 200000) << "the sender passes without moving on";
                mic.Advance(now);
                const size_t before = sent.size();
                const int sleep = sender.Pass(now);
                if (sent.size() > before && sent.back().media()) {
                    if (firstSent == 0) {
                        // The capture ran over while the sender waited for its start.
                        firstSent = now;
                        mic.dropped = 0;
                    }
                    ahead += now + 140000 < firstSent + packets * 60000 ? 1 : 0;
                    ++packets;
                }
                if (firstSent != 0 && sleep > 0 && mic.Length() >= 3 * 320 && c.burst == 1) {
                    ++sleptWhileWhole;
                }
                now += static_cast<uint32_t>(sleep) * 1000;
                if (sleep > 0) {
                    now += static_cast<uint32_t>((pass * 7) % 13) * 1000;
                }
            }
            ASSERT_NE(firstSent, 0u);
            const double wallMs = (now - firstSent) / 1000.0;
            const double sentMs = (sender.timestamp() - 480) / 8.0;
            EXPECT_NEAR(sentMs, wallMs, wallMs * 0.005);
            EXPECT_EQ(mic.dropped, 0);
            EXPECT_EQ(mic.underruns, 0);
            EXPECT_EQ(ahead, 0) << "packets ran ahead of the schedule";
            EXPECT_EQ(sleptWhileWhole, 0) << "speech waited in the capture";
        }
    }
}

// Without an elected candidate no media leaves, but pings still go to every
// candidate, ten times a second before the call is established.
TEST_F(RtpMedia, PingsGoOutWhileNoCandidateIsElected) {
    AddCandidate("PEER000011112222", "local", "127.0.0.1", kPeer.port);
    AddCandidate("PEER000033334444", "relay", "127.0.0.1", kStranger.port);
    Microphone mic;
    now = start;
    RtpSender sender(*session, mic, Recorder(), 98, 4, now);
    Drive(sender, 1000);
    EXPECT_TRUE(Media().empty());
    ASSERT_GE(sent.size(), 16u);
    EXPECT_LE(sent.size(), 22u);
    STUNMessage ping(reinterpret_cast<const uint8_t*>(sent[0].bytes.data()),
                     static_cast<int>(sent[0].bytes.size()));
    Buffer username(64);
    ASSERT_EQ(1, ping.FindUsername(&username));
    EXPECT_EQ("PEER000011112222" + own, Text(username));
    EXPECT_EQ(rtp::kPing, ping.Type());
    EXPECT_EQ(kPeer, sent[0].to);
    EXPECT_EQ(kStranger, sent[1].to);
}

// Checks go to each candidate ten times a second until the call is
// established, then once a second.
TEST_F(RtpMedia, ChecksSlowDownOnceEstablished) {
    AddCandidate("PEER000011112222", "local", "127.0.0.1", kPeer.port);
    const struct {
        int state;
        size_t least, most;  // pings in three seconds
    } cases[] = {{VornixSession::OutgoingAccepted, 27, 31},
                 {VornixSession::OutgoingEstablished, 2, 4},
                 {VornixSession::IncomingEstablished, 2, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        session->state = c.state;
        session->my_candidate->lastPing = 0;
        sent.clear();
        Microphone mic;
        now = start;
        RtpSender sender(*session, mic, Recorder(), 98, 4, now);
        Drive(sender, 3000);
        EXPECT_GE(sent.size(), c.least);
        EXPECT_LE(sent.size(), c.most);
    }
}

// Received media: played when it comes from a candidate's address, dropped
// from anyone else or with a length outside the table.
TEST_F(RtpMedia, MediaIsPlayedOnlyFromACandidate) {
    AddCandidate("PEER000011112222", "local", "127.0.0.1", kPeer.port);
    std::vector<int> played;
    std::string lastPcm;
    RtpReceiver receiver(
        *session,
        [&](const Buffer& pcm, std::optional<uint32_t>, bool) {
            played.push_back(pcm.length);
            lastPcm = Text(pcm);
        },
        Recorder(), start);
    std::string header12("\x80\x62\0\1\0\0\0\0L\0\0\0", 12);
    struct Case {
        const char* what;
        std::string datagram;
        Ipv4Endpoint from;
        int playedBytes;  // 0: nothing played
    };
    const Case cases[] = {
        {"seven 6-byte Speex frames", header12 + std::string(42, '\x11'), kPeer, 2240},
        {"a stranger's packet", header12 + std::string(42, '\x11'), kStranger, 0},
        {"50 payload bytes", header12 + std::string(50, '\x11'), kPeer, 0},
        {"compact header, 60 bytes", std::string("\xC0\x62", 2) + std::string(60, '\x22'), kPeer,
         960},
        {"G.711, one frame", std::string("\xC0\x00", 2) + std::string(160, '\xFF'), kPeer, 320},
        {"payload type 8 goes to Speex", std::string("\xC0\x08", 2) + std::string(160, '\x01'),
         kPeer, 320},
    };
    for (const Case& c : cases) {
        played.clear();
        Take(receiver, c.datagram, c.from, start + 100000);
        if (c.playedBytes == 0) {
            EXPECT_TRUE(played.empty()) << c.what;
        } else {
            ASSERT_EQ(std::vector<int>{c.playedBytes}, played) << c.what;
        }
    }
    played.clear();
    Take(receiver, std::string("\xC0\x00", 2) + std::string(160, '\x80'), kPeer, start + 100000);
    ASSERT_EQ(1u, played.size());
    EXPECT_EQ(LinearFromMuLaw(0x80), *reinterpret_cast<const int16_t*>(lastPcm.data()));
}

namespace {

// A 1 kHz tone in Speex at quality 4: 20-byte frames, three to a packet,
// sequence numbers from 0.
// The RMS of the 160 samples of pcm from sample from on.
double WindowLevel(const std::vector<int16_t>& pcm, size_t from) {
    return rtp::LevelGuard::Rms(pcm.data() + from, 160);
}

std::vector<std::string> SpeexTonePackets(int count) {
    auto encoder = SpeexCodec::CreateEncoder(4);
    std::vector<std::string> packets;
    int sample = 0;
    for (int p = 0; p < count; ++p) {
        std::string packet("\x80\x62\0\0\0\0\0\0L\0\0\0", 12);
        packet[2] = static_cast<char>(p >> 8);
        packet[3] = static_cast<char>(p);
        for (int f = 0; f < 3; ++f) {
            int16_t pcm[160];
            for (int16_t& s : pcm) {
                s = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 1000 * sample++ / 8000.0));
            }
            uint8_t out[64];
            int n = 0;
            encoder->Encode(pcm, out, &n);
            EXPECT_EQ(20, n);
            packet.append(reinterpret_cast<const char*>(out), static_cast<size_t>(n));
        }
        packets.push_back(packet);
    }
    return packets;
}

}  // namespace

// The player learns where each piece belongs from the packet's timestamp:
// the concealment of lost packets stands in their place, just before the
// packet after them; the compact header carries none.
TEST_F(RtpMedia, PlayedSpeechCarriesItsTimestamp) {
    AddCandidate("PEER000011112222", "local", "127.0.0.1", kPeer.port);
    std::vector<std::pair<int, std::optional<uint32_t>>> played;  // bytes, stamp
    RtpReceiver receiver(
        *session,
        [&](const Buffer& pcm, std::optional<uint32_t> stamp, bool) {
            played.push_back({pcm.length, stamp});
        },
        Recorder(), start);
    std::vector<std::string> packets = SpeexTonePackets(3);
    for (int p = 0; p < 3; ++p) {
        const uint32_t stamp = 70000 + 480 * static_cast<uint32_t>(p);
        for (int i = 0; i < 4; ++i) {
            packets[p][4 + i] = static_cast<char>(stamp >> (24 - 8 * i));
        }
    }
    Take(receiver, packets[0], kPeer, start + 100000);
    Take(receiver, packets[2], kPeer, start + 100000);  // the second lost
    Take(receiver, std::string("\xC0\x00", 2) + std::string(160, '\x80'), kPeer, start + 100000);
    const std::vector<std::pair<int, std::optional<uint32_t>>> expected = {
        {960, 70000}, {960, 70480}, {960, 70960}, {320, std::nullopt}};
    EXPECT_EQ(expected, played);
}

// Speex packets lost or late: nothing of the call's time goes missing (a
// late packet's time was filled when the packet after it came, so it is
// dropped), what plays before the first gap is what a decoder that hears
// every packet plays, and a lost packet's frames carry the tone on at its
// level. Payload type 8 goes to the Speex decoder too.
TEST_F(RtpMedia, SpeexConcealsLostAndLatePackets) {
    AddCandidate("PEER000011112222", "local", "127.0.0.1", kPeer.port);
    const std::vector<std::string> packets = SpeexTonePackets(200);
    struct Case {
        const char* what;
        int dropEvery;  // every n-th packet lost (from the 8th); 0: none
        int swapEvery;  // every n-th packet comes after the next one (from the 4th)
        uint8_t payloadType;
    };
    const Case cases[] = {{"in order", 0, 0, 98},
                          {"5 % lost", 20, 0, 98},
                          {"late packets", 0, 15, 98},
                          {"lost and late", 20, 15, 98},
                          {"payload type 8", 0, 0, 8}};
    auto whole = SpeexCodec::CreateDecoder(4);
    std::vector<int16_t> unbroken;
    for (const std::string& packet : packets) {
        for (int f = 0; f < 3; ++f) {
            int16_t pcm[160];
            int count = 0;
            whole->Decode(reinterpret_cast<const uint8_t*>(packet.data()) + 12 + 20 * f, 20, pcm,
                          &count);
            unbroken.insert(unbroken.end(), pcm, pcm + 160);
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int16_t> played;
        RtpReceiver receiver = Playing(&played);
        std::vector<size_t> order;
        for (size_t i = 0; i < packets.size(); ++i) {
            if (c.dropEvery == 0 || i % c.dropEvery != 7) {
                order.push_back(i);
            }
        }
        for (size_t i = 3; c.swapEvery != 0 && i + 1 < order.size(); i += c.swapEvery) {
            std::swap(order[i], order[i + 1]);
        }
        size_t firstGap = packets.size();
        for (size_t n = 0; n < order.size(); ++n) {
            std::string p = packets[order[n]];
            p[1] = static_cast<char>(c.payloadType);
            Take(receiver, p, kPeer, start + 100000);
            if (order[n] != n) {
                firstGap = std::min(firstGap, n);
            }
        }
        ASSERT_EQ(unbroken.size(), played.size());
        const size_t same = firstGap * 480;
        EXPECT_TRUE(
            std::equal(played.begin(), played.begin() + static_cast<long>(same), unbroken.begin()));
        if (c.dropEvery != 0) {
            // The lost packet after the first ones: carried on at the level.
            const size_t lost = 7 * 480;
            for (size_t f = lost; f < lost + 480; f += 160) {
                EXPECT_GT(WindowLevel(played, f), 0.75 * WindowLevel(unbroken, f));
                EXPECT_LT(WindowLevel(played, f), 1.25 * WindowLevel(unbroken, f));
            }
        }
    }
}

// The player that runs dry asks the receiver for the concealment of the
// codec last heard: in both codecs the repeated pitch period of what played
// (a decoder's guess, taken where it was the louder, played a steady tone at
// up to three times its level); nothing before any speech came. The late
// packet that follows decodes as if nothing had been filled in (a decoder
// told of a loss would play the rest of a steady tone off its pitch), its
// start joined to the bridge without a step steeper than the tone's own.
TEST_F(RtpMedia, ConcealsForThePlayerWithTheCodecLastHeard) {
    AddCandidate("PEER000011112222", "local", "127.0.0.1", kPeer.port);
    const std::vector<std::string> speex = SpeexTonePackets(11);
    std::vector<int16_t> played;
    RtpReceiver receiver = Playing(&played);
    int16_t out[160];
    EXPECT_FALSE(receiver.Conceal(out));

    auto reference = SpeexCodec::CreateDecoder(4);
    auto undisturbed = SpeexCodec::CreateDecoder(4);
    std::vector<int16_t> late;  // the last packet as a decoder that never concealed plays it
    for (size_t p = 0; p < speex.size(); ++p) {
        for (int f = 0; f < 3; ++f) {
            int16_t pcm[160];
            int count = 0;
            const auto* frame = reinterpret_cast<const uint8_t*>(speex[p].data()) + 12 + 20 * f;
            undisturbed->Decode(frame, 20, pcm, &count);
            if (p + 1 < speex.size()) {
                reference->Decode(frame, 20, pcm, &count);
            } else {
                late.insert(late.end(), pcm, pcm + 160);
            }
        }
        if (p + 1 < speex.size()) {
            Take(receiver, speex[p], kPeer, start + 100000);
        }
    }
    int16_t repeated[160];
    rtp::PitchRepeat pitch({320, 800});
    for (size_t at = 0; at < played.size(); at += 160) {
        pitch.Played(played.data() + at);
    }
    ASSERT_TRUE(pitch.Conceal(repeated));
    ASSERT_TRUE(receiver.Conceal(out));
    EXPECT_TRUE(std::equal(out, out + 160, repeated));
    Take(receiver, speex.back(), kPeer, start + 100000);
    ASSERT_GE(played.size(), late.size());
    const std::vector<int16_t> tail(played.end() - static_cast<long>(late.size()) + 32,
                                    played.end());
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), late.begin() + 32))
        << "the late packet was decoded off the stream";
    int own = 0;
    for (size_t i = 1; i < late.size(); ++i) {
        own = std::max(own, std::abs(late[i] - late[i - 1]));
    }
    int joined = std::abs(played[played.size() - late.size()] - out[159]);
    for (size_t i = played.size() - late.size() + 1; i < played.size() - late.size() + 32; ++i) {
        joined = std::max(joined, std::abs(played[i] - played[i - 1]));
    }
    EXPECT_LE(joined, own * 12 / 10) << "a step where the bridge ends";

    // G.711 from the next packet on: a square wave of period 64 goes on.
    std::string pcmu = std::string("\x80\x00\0\x0B\0\0\0\0L\0\0\0", 12);
    for (int i = 0; i < 480; ++i) {
        pcmu += (i / 32) % 2 == 0 ? '\x90' : '\x10';
    }
    Take(receiver, pcmu, kPeer, start + 100000);
    ASSERT_TRUE(receiver.Conceal(out));
    const std::vector<int16_t> last(played.end() - 64, played.end());
    EXPECT_TRUE(std::equal(out, out + 64, last.begin()));
}

// Where a late Speex frame takes over from the bridge, the wave it starts
// may stand anywhere against where the bridge ended: the join never plays
// louder than the louder of the two (a step faded out on top of the frame's
// own swing reached full scale). Bridges of one to twelve frames put the
// join at every phase of the tone.
TEST(SpeexBridge, TheJoinStaysWithinTheWave) {
    const std::vector<std::string> packets = SpeexTonePackets(8);
    for (int bridged = 1; bridged <= 12; ++bridged) {
        SCOPED_TRACE(bridged);
        std::unique_ptr<rtp::FrameCoder> decoder = rtp::kSpeexCodec.makeDecoder();
        int16_t out[160];
        int loudest = 0;
        const auto peak = [&out] {
            int most = 0;
            for (int16_t s : out) {
                most = std::max(most, std::abs(static_cast<int>(s)));
            }
            return most;
        };
        int frame = 0;
        const auto decode = [&] {
            const auto* bytes =
                reinterpret_cast<const uint8_t*>(packets[static_cast<size_t>(frame / 3)].data()) +
                12 + 20 * (frame % 3);
            decoder->Decode(bytes, 20, out);
            ++frame;
        };
        for (int i = 0; i < 9; ++i) {
            decode();
            loudest = std::max(loudest, peak());
        }
        int bridgePeak = 0;
        for (int i = 0; i < bridged; ++i) {
            decoder->Bridge(out);
            bridgePeak = std::max(bridgePeak, peak());
        }
        decode();
        EXPECT_LE(peak(), std::max(loudest, bridgePeak));
    }
}

// A frame the decoder cannot read (a peer's or the network's damage) writes
// no sound of its own: it is concealed as a lost one, at the tone's level,
// instead of leaving whatever the buffer held (the receiver's silence).
TEST(SpeexBridge, AnUnreadableFrameIsConcealed) {
    const std::vector<std::string> packets = SpeexTonePackets(8);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {{"the end of the stream (mode 15)", {0x78}},
                 {"a mode narrowband has not (9)", {0x48, 0x12, 0x34}},
                 {"no bytes", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<rtp::FrameCoder> decoder = rtp::kSpeexCodec.makeDecoder();
        int16_t out[160];
        for (int frame = 0; frame < 12; ++frame) {
            decoder->Decode(
                reinterpret_cast<const uint8_t*>(packets[static_cast<size_t>(frame / 3)].data()) +
                    12 + 20 * (frame % 3),
                20, out);
        }
        const double level = rtp::LevelGuard::Rms(out);
        ASSERT_GT(level, 1000);
        std::fill(out, out + 160, int16_t{0});
        decoder->Decode(c.bytes.data(), static_cast<int>(c.bytes.size()), out);
        EXPECT_GT(rtp::LevelGuard::Rms(out), 0.5 * level);
    }
}

// Packets by sequence number: a copy the network made is dropped in both
// codecs (G.711 has no state, yet a copy played twice adds its length to
// the delay); G.711 plays a late packet, Speex drops it; a sender that starts
// its numbers again from 0 is heard after three packets, not only once the
// new numbers pass the old ones.
TEST_F(RtpMedia, CopiesAreDroppedAndARestartedStreamIsHeard) {
    AddCandidate("PEER000011112222", "local", "127.0.0.1", kPeer.port);
    const std::vector<std::string> speex = SpeexTonePackets(50);
    std::vector<int> restart;
    for (int i = 0; i < 50; ++i) {
        restart.push_back(i);
    }
    for (int i = 0; i < 10; ++i) {
        restart.push_back(i);
    }
    struct Case {
        const char* what;
        uint8_t payloadType;
        std::vector<int> sequences;
        size_t packetsPlayed;  // or concealed
    };
    const Case cases[] = {
        {"G.711 copies", 0, {0, 1, 1, 2, 0, 3}, 4},
        {"G.711 late", 0, {0, 2, 1, 3}, 4},
        {"Speex copies", 98, {0, 1, 1, 2, 0, 3}, 4},
        {"Speex late: concealed in its place", 98, {0, 2, 1, 3}, 4},
        {"G.711 restart", 0, restart, 58},
        {"Speex restart", 98, restart, 58},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int16_t> played;
        RtpReceiver receiver = Playing(&played);
        for (int sequence : c.sequences) {
            std::string packet =
                c.payloadType == 0
                    ? std::string("\x80\x00\0\0\0\0\0\0L\0\0\0", 12) + std::string(480, '\xFF')
                    : speex[static_cast<size_t>(sequence) % speex.size()];
            packet[2] = static_cast<char>(sequence >> 8);
            packet[3] = static_cast<char>(sequence);
            Take(receiver, packet, kPeer, start + 100000);
        }
        EXPECT_EQ(c.packetsPlayed * 480, played.size());
    }
}

namespace {

class ToneMicrophone : public SamplesMicrophone {
  public:
    ToneMicrophone() : SamplesMicrophone(WaveringTone(8000 * 60)) {}
};

// The RMS of the 160 samples of pcm from sample from on.
double WindowRms(const std::vector<int16_t>& pcm, size_t from) {
    double energy = 0;
    for (size_t i = from; i < from + 160; ++i) {
        energy += static_cast<double>(pcm[i]) * pcm[i];
    }
    return std::sqrt(energy / 160);
}

// The RMS of frame f (160 samples) of pcm.
double FrameRms(const std::vector<int16_t>& pcm, size_t f) {
    return WindowRms(pcm, f * 160);
}

// How soon after a loss the level must be back: 300 ms. (It was 60 ms,
// met by raising the frames after a loss towards the level before it; that
// raise played talk up to ten times too loud after a loss where the sound had
// changed within it. Raised only as far as neither decoder nor the frame's
// bits contradict, the level of talk is back within 60 ms after three losses
// in four, and within 300 ms after 49 in 50.)
constexpr size_t kBackFrames = 15;

// How the level came back after each of the single losses in played (one
// packet of three frames lost every `every` packets, the first packet of
// media the first one played), against unbroken, the same stream decoded
// without a loss.
struct Recovery {
    int losses = 0;
    // Not back at 0.7 of the level, three frames in a row, within
    // kBackFrames of the lost packet's end.
    int late = 0;
    std::string lateText;
    // Counted as a level meter counts: 20 ms windows laid at any offset,
    // from the first under 0.7 until three in a row are back, longer than
    // kBackFrames.
    int dipped = 0;
    std::string dipText;

    void Add(const Recovery& other) {
        losses += other.losses;
        late += other.late;
        lateText += other.lateText;
        dipped += other.dipped;
        dipText += other.dipText;
    }
};

// At most one loss in lateOneIn back late, and one in dipOneIn down for
// longer than kBackFrames.
void ExpectRecovered(const Recovery& r, int lateOneIn, int dipOneIn) {
    EXPECT_LE(r.late * lateOneIn, r.losses) << "back later than 300 ms:" << r.lateText;
    EXPECT_LE(r.dipped * dipOneIn, r.losses)
        << "under 0.7 of the level for longer than 300 ms:" << r.dipText;
}

Recovery MeasureRecovery(const std::vector<int16_t>& unbroken, const std::vector<int16_t>& played,
                         size_t every) {
    Recovery r;
    auto back = [&](size_t f) { return FrameRms(played, f) >= 0.7 * FrameRms(unbroken, f); };
    for (size_t end = every * 3; (end + 30) * 160 <= played.size(); end += every * 3) {
        ++r.losses;
        size_t f = end;
        while (f < end + 30 && !(back(f) && back(f + 1) && back(f + 2))) {
            ++f;
        }
        if (f > end + kBackFrames) {
            ++r.late;
            r.lateText += " " + std::to_string((f - end) * 20) + " ms";
        }
    }
    for (size_t start = every * 3 - 3; (start + 40) * 160 <= played.size(); start += every * 3) {
        int longest = 0;
        for (const size_t offset : {0, 40, 80, 120}) {
            auto low = [&](size_t k) {
                const size_t from = (start - 1) * 160 + offset + k * 160;
                return WindowRms(played, from) < 0.7 * WindowRms(unbroken, from);
            };
            size_t fell = 0;
            while (fell < 5 && !low(fell)) {
                ++fell;
            }
            if (fell == 5) {
                continue;
            }
            size_t up = fell;
            while (up < 33 && (low(up) || low(up + 1) || low(up + 2))) {
                ++up;
            }
            longest = std::max(longest, static_cast<int>(up - fell) * 20);
        }
        if (longest > 20 * static_cast<int>(kBackFrames)) {
            ++r.dipped;
            r.dipText += " " + std::to_string(longest) + " ms";
        }
    }
    return r;
}

}  // namespace

// 5 % of the packets lost (a fixed draw), the rest in order: what plays is
// the tone at about its level and pitch, never at full scale. G.711 plays
// the packets that came one after the other; Speex fills the lost frames
// with its concealment, which fades out over them and back in after.
TEST_F(RtpMedia, ToneKeepsLevelAndPitchThroughLoss) {
    struct Case {
        int payloadId;
        int quality;
        int gapPercent;  // of the frames, faded below a twentieth of full scale
    };
    for (const Case& c : {Case{98, 4, 10}, Case{98, 5, 10}, Case{0, 4, 0}}) {
        SCOPED_TRACE(testing::Message() << "payload " << c.payloadId << " quality " << c.quality);
        Elect(c.payloadId);
        ToneMicrophone mic;
        int lost = 0;
        const std::vector<int16_t> played = ThroughLoss(mic, c.payloadId, c.quality, 42, &lost);
        EXPECT_GT(lost, 2);
        const Played p = MeasurePlayed(played);
        EXPECT_GT(p.frames, 250) << Describe(p);
        ExpectWholeTone(p, c.gapPercent);
    }
}

// The codec is the one the offer names for the chosen payload, whatever its
// id: the sender codes in it and the receiver decodes each id by the offer,
// so the tone arrives whole (a codec taken by its id alone played noise).
TEST_F(RtpMedia, TheOfferNamesTheCodecOfEachId) {
    struct Payload {
        const char* id;  // null: absent
        const char* name;
        const char* clockrate;  // null: absent
    };
    const struct {
        const char* what;
        std::vector<Payload> offer;
        int chosen;  // its index in the offer
    } rows[] = {
        {"Speex under 97", {{"97", "speex", "8000"}}, 0},
        {"PCMU under 96", {{"96", "PCMU", "8000"}}, 0},
        {"Speex under 98 without a clock rate", {{"98", "speex", nullptr}}, 0},
        {"PCMU under 98", {{"98", "PCMU", nullptr}}, 0},
        {"Speex under 0", {{"0", "speex", "8000"}}, 0},
        {"PCMU chosen of Speex 97 and PCMU 96",
         {{"97", "speex", "8000"}, {"96", "PCMU", "8000"}},
         1},
        {"Speex chosen of PCMU 96 and Speex 97",
         {{"96", "PCMU", "8000"}, {"97", "speex", "8000"}},
         1},
        {"PCMU under 0 beside a Speex without id",
         {{nullptr, "speex", "8000"}, {"0", "PCMU", "8000"}},
         1},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        session = MakeSession(("offer" + std::to_string(n++)).c_str());
        Elect(0);
        VornixPayloadType* chosen = nullptr;
        for (const Payload& p : row.offer) {
            Buffer id(p.id), name(p.name), clockrate(p.clockrate);
            auto payload =
                std::make_unique<VornixPayloadType>(p.id != nullptr ? &id : nullptr, &name, nullptr,
                                                    p.clockrate != nullptr ? &clockrate : nullptr);
            VornixPayloadType* raw = payload.get();
            std::lock_guard<Mutex> hold(session->mutex);
            ASSERT_TRUE(session->audioPayloads.Add(payload));
            chosen = chosen != nullptr || &p != &row.offer[row.chosen] ? chosen : raw;
        }
        {
            std::lock_guard<Mutex> hold(session->mutex);
            session->chosenPayload = chosen;
        }
        ToneMicrophone mic;
        const std::vector<int16_t> played =
            Through(mic, chosen->numericId, 4, [](size_t) { return false; });
        for (const Sent& packet : Media()) {
            ASSERT_EQ(chosen->numericId, uint8_t(packet.bytes[1]));
        }
        const Played p = MeasurePlayed(played);
        EXPECT_GT(p.frames, 250) << Describe(p);
        ExpectWholeTone(p, 0);
    }
}

namespace {

// Captured audio that is always there: a steady 1 kHz tone at half scale.
class SteadyToneMicrophone : public rtp::CapturedAudio {
  public:
    int Length() override { return 100000; }
    void Read(Buffer& frame) override {
        auto* s = reinterpret_cast<int16_t*>(frame.data);
        for (int i = 0; i < 160; ++i, ++at_) {
            s[i] = static_cast<int16_t>(16384 * std::sin(2 * M_PI * 1000 * at_ / 8000.0));
        }
        frame.length = 320;
    }

  private:
    int64_t at_ = 0;
};

}  // namespace

// A steady tone, as a held note or a dial tone: after a lost packet the
// Speex decoder's pitch predictor repeats its own error frame after frame,
// and what it played grew to twice the tone's level and clipped for seconds.
// Through 5 % loss (fixed draws) what plays stays within the level the
// stream had before: no sample at full scale, no frame louder than the tone.
TEST_F(RtpMedia, SteadyToneThroughLossStaysAtItsLevel) {
    Elect(98);
    const struct {
        int quality;
        uint32_t seed;
    } cases[] = {{4, 42}, {4, 7}, {5, 42}, {5, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "quality " << c.quality << " seed " << c.seed);
        SteadyToneMicrophone mic;
        int lost = 0;
        const std::vector<int16_t> played = ThroughLoss(mic, 98, c.quality, c.seed, &lost);
        EXPECT_GE(lost, 2);
        const Played p = MeasurePlayed(played);
        SCOPED_TRACE(Describe(p));
        EXPECT_GT(p.frames, 250);
        EXPECT_EQ(0, p.fullScale);
        // The tone is at 0.354 RMS; Speex itself plays it up to 0.36.
        EXPECT_LT(p.highestRms, 0.45);
        const int16_t loudest =
            *std::max_element(played.begin(), played.end(),
                              [](int16_t x, int16_t y) { return std::abs(x) < std::abs(y); });
        // Half scale, and Speex's own overshoot on it (up to 0.62).
        EXPECT_LT(std::abs(loudest), 32768 * 65 / 100);
    }
}

// One packet lost in a steady tone: the decoder's concealment fades the
// excitation it predicts from, and the frames after it came back at 13 % of
// the tone and climbed for half a second. From 60 ms after the loss no 20 ms
// window of that half second is more than a quarter of the tone's level
// below the tone (as the stream without the loss plays it, its own level
// wavering by a tenth).
TEST_F(RtpMedia, SteadyToneIsBackToItsLevelSoonAfterOneLoss) {
    Elect(98);
    for (const int quality : {4, 5}) {
        SteadyToneMicrophone whole;
        const std::vector<int16_t> unbroken =
            Through(whole, 98, quality, [](size_t) { return false; });
        for (const size_t lostPacket : {size_t{40}, size_t{41}, size_t{57}}) {
            SCOPED_TRACE(testing::Message()
                         << "quality " << quality << " packet " << lostPacket << " lost");
            SteadyToneMicrophone mic;
            const std::vector<int16_t> played =
                Through(mic, 98, quality, [&](size_t n) { return n == lostPacket; });
            auto level = [](const std::vector<int16_t>& pcm, size_t frame) {
                double energy = 0;
                for (size_t i = frame * 160; i < frame * 160 + 160; ++i) {
                    energy += static_cast<double>(pcm[i]) * pcm[i];
                }
                return std::sqrt(energy / 160);
            };
            // Three frames to a packet; the first packet of media is the
            // first one played.
            const size_t lostFrame = lostPacket * 3;
            ASSERT_EQ(played.size(), unbroken.size());
            ASSERT_GT(played.size(), (lostFrame + 100) * 160);
            double tone = 0;
            for (size_t f = lostFrame; f < lostFrame + 100; ++f) {
                tone += level(unbroken, f) / 100;
            }
            // The three concealed frames and 60 ms, then the half second
            // the climb took.
            for (size_t f = lostFrame + 6; f < lostFrame + 30; ++f) {
                EXPECT_GE(level(played, f), 0.75 * tone) << "frame " << f - lostFrame << " after";
            }
        }
    }
}

// One Speex packet lost every 2 to 3 s of a minute: after at least 95 % of
// the losses the level is back within 300 ms of the lost packet's end (it
// was 60, see kBackFrames), at 0.7
// of what the stream without the loss plays and holding there for 60 ms, in
// a steady tone, a wavering one and the square wave of the call bench. (The
// decoder climbed back over seconds, and a loss before it had done so left
// the level lower still. A steady tone's reference wanders by more than half
// from frame to frame: taken for a fading sound, it held 6 of 24 losses low
// at one in 41 packets.) So too when the player ran dry while the lost
// packet was due and bridged a frame or three before the packet after it
// came (a jittery link): the bridge's fading level was taken for the level
// to get back to, and the square wave came back late after 9 of 19 losses
// with a frame bridged (up to 220 ms) and 21 of 24 with three, the
// wavering tone after 6 of 24.
// Nor, counted as a level meter counts (20 ms windows laid at any offset,
// from the first under 0.7 until three in a row are back), does the level
// stay down for more than 60 ms from where it fell. The decoder's own
// concealment faded to a sixth of the level within the lost packet's 60 ms,
// and the frame after it climbed out of that fade: the square wave stayed
// down for 80 ms after 2 of 24 losses, the wavering tone after 6 of 29.
// So too in voiced talk whose syllables change level, pitch and vowel: a
// syllable that rose within the lost packet left both decoders without the
// excitation the frames after it predict from, and with nothing louder
// before the loss to raise them towards they stayed at a quarter to half
// of their level for up to 160 ms (3 of 29 losses, and 2 of 24 back late).
TEST_F(RtpMedia, SpeexLevelIsBackSoonAfterASingleLoss) {
    Elect(98);
    struct Case {
        const char* what;
        std::function<std::unique_ptr<rtp::CapturedAudio>()> mic;
        size_t every;  // packets from one loss to the next
        int bridged;   // frames the player bridged while the lost packet was due
    };
    auto square = [] {
        std::vector<int16_t> samples(8000);
        for (size_t i = 0; i < samples.size(); ++i) {
            samples[i] = (i / 10) % 2 == 0 ? 2000 : -2000;
        }
        return std::make_unique<SamplesMicrophone>(samples);
    };
    const Case cases[] = {
        {"steady tone", [] { return std::make_unique<SteadyToneMicrophone>(); }, 33, 0},
        {"steady tone", [] { return std::make_unique<SteadyToneMicrophone>(); }, 41, 0},
        {"steady tone", [] { return std::make_unique<SteadyToneMicrophone>(); }, 50, 0},
        {"wavering tone", [] { return std::make_unique<ToneMicrophone>(); }, 33, 0},
        {"wavering tone", [] { return std::make_unique<ToneMicrophone>(); }, 50, 0},
        {"square wave", square, 50, 0},
        {"square wave", square, 50, 1},
        {"square wave", square, 41, 3},
        {"steady tone", [] { return std::make_unique<SteadyToneMicrophone>(); }, 50, 1},
        {"wavering tone", [] { return std::make_unique<ToneMicrophone>(); }, 41, 1},
        {"voiced talk 2",
         [] { return std::make_unique<SamplesMicrophone>(VoicedTalk(8000 * 61, 2)); }, 33, 0},
        {"voiced talk 1",
         [] { return std::make_unique<SamplesMicrophone>(VoicedTalk(8000 * 61, 1)); }, 41, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << ", a loss every " << c.every << " packets, "
                                        << c.bridged << " frames bridged");
        const SingleLosses pcm = ThroughSingleLosses(c.mic, c.every, c.bridged);
        ASSERT_EQ(pcm.unbroken.size(), pcm.played.size());
        const Recovery r = MeasureRecovery(pcm.unbroken, pcm.played, c.every);
        EXPECT_GE(r.losses, 15);
        ExpectRecovered(r, 20, 20);
    }
}

// Talk whose syllables rise from near silence, one Speex packet lost every
// 2 to 3 s, pooled over eight talkers and three spacings (576 losses): a
// syllable that began a frame or two before the lost packet went on rising
// through it, and the frame after the loss, no louder than the syllable's
// first, was not raised towards the level expected of it; and where a
// syllable began within the loss, the first frame after it, one gain for
// the whole of it, stayed at half the level or less in its first
// milliseconds, while the decoder swelled across it. 49 losses left the
// level down for longer than 60 ms, 13 back later than 60 ms. And a
// syllable that began within the loss is not in the concealment: played
// only from the loss's end, it was down for the rest of the loss and the
// decoder's first frames after it, longer than 60 ms after 32 losses. At
// most one loss in 50 leaves it back later than kBackFrames (300 ms), one in
// 20 down that long.
TEST_F(RtpMedia, TalkAfterSpeexLossesIsMostlyBackSoon) {
    Elect(98);
    Recovery all;
    for (const uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u})
        for (const size_t every : {size_t{33}, size_t{41}, size_t{50}}) {
            const SingleLosses pcm = ThroughSingleLosses(
                [&] { return std::make_unique<SamplesMicrophone>(Talk(8000 * 61, seed)); }, every);
            ASSERT_EQ(pcm.unbroken.size(), pcm.played.size());
            all.Add(MeasureRecovery(pcm.unbroken, pcm.played, every));
        }
    EXPECT_GE(all.losses, 500);
    ExpectRecovered(all, 50, 20);
}

// Talk with one Speex packet lost every 2 s: after a loss the frames were
// raised towards the level before it for two seconds and more, so with a
// loss every two seconds a whole minute of talk was raised towards the level
// before the first loss: quiet syllables played at up to twice their level,
// and the pauses between them, and the fading ends of syllables, were
// raised up to sixteenfold. Outside the concealed frames themselves at most
// one frame in 50 plays louder than 1.5 times what the stream without the
// losses plays (and 50, about -56 dBFS, for the noise). So too when the
// player bridged a frame or three while the lost packet was due: the level
// to get back to is not taken higher than the speech had (the loudest frame
// since the call began, taken for it, raised syllables past theirs).
TEST_F(RtpMedia, TalkAfterSpeexLossesIsNotRaisedPastItsLevel) {
    Elect(98);
    constexpr int kEvery = 33;  // packets: about 2 s
    // Frames the player bridged while each lost packet was due.
    for (const int bridged : {0, 1, 3})
        for (const uint32_t seed : {2026u, 2u, 5u}) {
            SCOPED_TRACE(testing::Message() << "talk " << seed << ", " << bridged << " bridged");
            const SingleLosses pcm = ThroughSingleLosses(
                [&] { return std::make_unique<SamplesMicrophone>(Talk(8000 * 61, seed)); }, kEvery,
                bridged);
            const std::vector<int16_t>& unbroken = pcm.unbroken;
            const std::vector<int16_t>& played = pcm.played;
            ASSERT_EQ(unbroken.size(), played.size());
            const size_t frames = played.size() / 160;
            ASSERT_GT(frames, 2900u);
            size_t louder = 0;
            std::string where;
            for (size_t f = 0; f < frames; ++f) {
                const bool concealed = f % (kEvery * 3) >= kEvery * 3 - 3;
                if (!concealed && FrameRms(played, f) > 1.5 * FrameRms(unbroken, f) + 50) {
                    ++louder;
                    if (where.size() < 200) {
                        where += " " + std::to_string(f);
                    }
                }
            }
            EXPECT_LE(louder * 50, frames) << "frames louder than sent:" << where;
        }
}

// Talk with one Speex packet lost every 2 s, raised after the losses
// within which a syllable began: the raise follows a guess of the level per
// frame, and where it stepped from one guess to the next, or down to the
// decoder's own level where the guesses ended, at a frame's first sample,
// 10 of 180 losses were followed within 240 ms by a step at a frame boundary
// of more than 1.5 times the largest step inside the frames around it,
// played or sent (a click). At most one loss in 25 is.
TEST_F(RtpMedia, RaisedTalkAfterSpeexLossesJoinsWithoutSteps) {
    Elect(98);
    int stepped = 0, losses = 0;
    std::string where;
    for (const bool voiced : {false, true})
        for (const uint32_t seed : {2026u, 2u, 5u}) {
            constexpr size_t kEvery = 33;
            const SingleLosses pcm = ThroughSingleLosses(
                [&] {
                    return std::make_unique<SamplesMicrophone>(voiced ? VoicedTalk(8000 * 61, seed)
                                                                      : Talk(8000 * 61, seed));
                },
                kEvery);
            const std::vector<int16_t>& unbroken = pcm.unbroken;
            const std::vector<int16_t>& played = pcm.played;
            ASSERT_EQ(unbroken.size(), played.size());
            auto step = [](const std::vector<int16_t>& pcm, size_t i) {
                return std::abs(pcm[i] - pcm[i - 1]);
            };
            for (size_t end = kEvery * 3; (end + 14) * 160 <= played.size(); end += kEvery * 3) {
                int boundary = 0, inside = 0;
                for (size_t f = end; f < end + 12; ++f) {
                    boundary = std::max(boundary, step(played, f * 160));
                    for (size_t i = f * 160 + 1; i < f * 160 + 160; ++i) {
                        inside = std::max({inside, step(played, i), step(unbroken, i)});
                    }
                }
                const double ratio = boundary / std::max(1.0, static_cast<double>(inside));
                ++losses;
                if (ratio > 1.5) {
                    ++stepped;
                    where += " " + std::to_string(end);
                }
            }
        }
    EXPECT_LE(stepped * 25, losses) << "steps after the losses ending at frames" << where;
}

// A PING that names the own username first teaches its sender (no PONG yet)
// and its next PING is answered; anyone else's PING teaches nothing.
TEST_F(RtpMedia, PingsTeachOnlyWhenTheyNameUs) {
    RtpReceiver receiver(
        *session, [](const Buffer&, std::optional<uint32_t>, bool) {}, Recorder(), start);
    const uint32_t at = start + 100000;
    Take(receiver, Check(rtp::kPing, "SOMEONE000000000STRANGER00000000"), kStranger, at);
    Take(receiver, Check(rtp::kPing, "ab"), kStranger, at);
    EXPECT_EQ(0, CountRemoteCandidates(*session));
    EXPECT_TRUE(sent.empty());

    const std::string username = own + "PEER000011112222";
    Take(receiver, Check(rtp::kPing, username), kPeer, at);
    ASSERT_EQ(1, CountRemoteCandidates(*session));
    VornixCandidate* learnt = session->remoteCandidates.At(0);
    EXPECT_EQ("local", Text(learnt->type));
    EXPECT_EQ("PEER000011112222", Text(learnt->username));
    EXPECT_EQ("40000", Text(learnt->port));
    EXPECT_EQ(16, learnt->password.length);
    EXPECT_TRUE(sent.empty()) << "no PONG on the learning PING";

    Take(receiver, Check(rtp::kPing, username, "6543210987654321"), kPeer, at);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(kPeer, sent[0].to);
    STUNMessage pong(reinterpret_cast<const uint8_t*>(sent[0].bytes.data()),
                     static_cast<int>(sent[0].bytes.size()));
    EXPECT_EQ(rtp::kPong, pong.Type());
    EXPECT_EQ("6543210987654321", pong.TransactionId());
    Buffer echoed(64);
    ASSERT_EQ(1, pong.FindUsername(&echoed));
    EXPECT_EQ(username, Text(echoed));
}

// Checks that are too short, or whose USERNAME runs past the end, are
// dropped; a PONG from another port moves the candidate and makes it
// available, and the election then establishes the call.
TEST_F(RtpMedia, PongsMakeCandidatesAvailableAndElectionEstablishes) {
    VornixCandidate* c = AddCandidate("PEER000011112222", "local", "127.0.0.1", 39999);
    session->state = VornixSession::OutgoingAccepted;
    RtpReceiver receiver(
        *session, [](const Buffer&, std::optional<uint32_t>, bool) {}, Recorder(), start);
    const std::string good = Check(rtp::kPong, "PEER000011112222" + own);
    std::string overlong = good;
    overlong[23] = 40;  // USERNAME length past the end
    const std::string broken[] = {std::string("\x01", 1), good.substr(0, 19), overlong,
                                  good.substr(0, 22)};
    for (const std::string& b : broken) {
        Take(receiver, b, kPeer, start + 100000);
        EXPECT_EQ(VornixCandidate::New, c->availability) << b.size();
    }
    // Answers to someone else's checks keep nothing alive.
    const uint32_t quietSince = session->last_rtp_received.load();
    Take(receiver, Check(rtp::kPong, "SOMEONE000000000" + own), kStranger, start + 100000);
    Take(receiver, Check(rtp::kPong, "PEER000011112222SOMEONE000000000"), kPeer, start + 100000);
    EXPECT_EQ(VornixCandidate::New, c->availability);
    EXPECT_EQ(quietSince, session->last_rtp_received.load());

    Take(receiver, good, kPeer, start + 200000);
    EXPECT_EQ(VornixCandidate::Available, c->availability);
    EXPECT_EQ("40000", Text(c->port));
    EXPECT_EQ(start + 200000, session->last_rtp_received.load());

    receiver.CheckAvailability(start + 900000);
    EXPECT_EQ(nullptr, session->electedCandidate) << "once a second only";
    receiver.CheckAvailability(start + 1000000);
    EXPECT_EQ(c, session->electedCandidate);
    EXPECT_EQ(VornixSession::OutgoingEstablished, session->state.load());
    EXPECT_EQ(1u, listener.named("OutgoingEstablished").size());

    // Five seconds without a PONG: failed, and nothing is elected; its next
    // PONG brings it back within a second.
    receiver.CheckAvailability(start + 5300000);
    EXPECT_EQ(VornixCandidate::Failed, c->availability);
    EXPECT_EQ(nullptr, session->electedCandidate);
    Take(receiver, good, kPeer, start + 5400000);
    receiver.CheckAvailability(start + 6300000);
    EXPECT_EQ(c, session->electedCandidate);
    EXPECT_EQ(1u, listener.named("OutgoingEstablished").size());

    // An error answer is final.
    Take(receiver, Check(rtp::kCheckError, own + "PEER000011112222"), kPeer, start + 6400000);
    EXPECT_EQ(VornixCandidate::Error, c->availability);
    receiver.CheckAvailability(start + 12000000);
    EXPECT_EQ(VornixCandidate::Error, c->availability);
}

TEST_F(RtpMedia, ElectionPrefersPrivateThenLocalStunRelay) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> candidates;  // type, address
        int winner;                                                   // -1: none
    };
    const Case cases[] = {
        {"private stun beats public local", {{"local", "8.8.8.8"}, {"stun", "10.1.2.3"}}, 1},
        {"public local beats public relay", {{"relay", "8.8.4.4"}, {"local", "8.8.8.8"}}, 1},
        {"public stun beats public relay", {{"relay", "8.8.4.4"}, {"stun", "8.8.8.8"}}, 1},
        {"an unknown type never wins", {{"other", "8.8.8.8"}}, -1},
    };
    for (const Case& c : cases) {
        session = MakeSession("rtp2");
        ASSERT_TRUE(clock.Settle());
        std::vector<VornixCandidate*> made;
        for (auto& [type, address] : c.candidates) {
            made.push_back(AddCandidate("X", type, address, 5000, VornixCandidate::Available));
        }
        std::lock_guard<Mutex> hold(session->mutex);
        EXPECT_EQ(c.winner < 0 ? nullptr : made[c.winner], rtp::ElectCandidate(*session)) << c.what;
    }
}

// The receive thread on its socket: a check that arrives is logged with the
// usernames masked, and a change of the loudspeaker switch is applied (and
// logged) on the next pass.
TEST(XPlayerThread, MasksUsernamesAndAppliesTheLoudspeakerWithinOnePass) {
    LogCollector collector;
    FakeEngineClockInPlace engineClock;
    FakeEngineClock& clock = engineClock.clock;
    SetAudioChoice(AudioChoice{"null", "", ""});
    loudspeaker = 0;
    {
        ZConnection connection(1);
        connection.remoteLog()->Open(&connection);
        RecordingListener listener(&connection);
        VornixSession session(&listener, Buffer("rtpthread"), Buffer("me@example.org/phone"),
                              Buffer("peer@example.org/res"), 0);
        ASSERT_TRUE(clock.Settle()) << "the session's gathering did not end";
        ASSERT_NE(session.rtp_socket, nullptr);
        Ipv4Endpoint to{};
        ASSERT_TRUE(session.rtp_socket->sock.LocalAddress(&to));
        to.address = 0x7F000001;
        XPlayer player(session);
        ASSERT_TRUE(clock.Settle());
        STUNMessage ping(rtp::kPing);
        ping.AddUsername(Buffer("SECRETSECRETSECRPEER000011112222"));
        StunDatagramSocket peer;
        ASSERT_EQ(0, peer.Open());
        ASSERT_EQ(ping.length(), peer.SendTo(to, ping.data(), ping.length()));
        loudspeaker = 1;
        ASSERT_TRUE(clock.Run(40, 20));
        ASSERT_TRUE(collector.WaitFor("VornixSpeaker set to LoudSpeaker"));
        ASSERT_TRUE(collector.WaitFor("PING FROM"));
        const std::vector<std::string>& lines = collector.Drain();
        for (const std::string& line : lines) {
            EXPECT_EQ(std::string::npos, line.find("SECRETSECRET")) << line;
            EXPECT_EQ(std::string::npos, line.find("PEER0000")) << line;
        }
    }
    loudspeaker = 0;
    SetAudioChoice(AudioChoice{"null", "", ""});
}

double XRms(const std::vector<int16_t>& v, size_t from, size_t n = 160) {
    double e = 0;
    for (size_t i = from; i < from + n && i < v.size(); ++i)
        e += double(v[i]) * v[i];
    return std::sqrt(e / n);
}
TEST(Zexp, Speech) {
    const char* names[] = {"told", "ref", "toldR", "B", "D", "E"};
    for (int kind = 0; kind < 5; ++kind)
        for (uint32_t seed : {2026u, 2u, 5u}) {
            if (kind >= 2 && seed != 2026u)
                continue;
            std::vector<int16_t> in = kind == 0   ? Talk(8000 * 60, seed)
                                      : kind == 1 ? VoicedTalk(8000 * 60, seed)
                                      : kind == 4 ? WaveringTone(8000 * 60)
                                                  : std::vector<int16_t>();
            if (kind == 2 || kind == 3) {
                in.resize(8000 * 60);
                for (size_t i = 0; i < in.size(); ++i)
                    in[i] = kind == 2
                                ? int16_t((i / 10) % 2 == 0 ? 2000 : -2000)
                                : int16_t(std::lround(4000 * std::sin(2 * M_PI * 440 * i / 8000)));
            }
            auto enc = rtp::kSpeexCodec.makeEncoder(4);
            std::vector<std::vector<uint8_t>> frames;
            for (size_t f = 0; f < in.size() / 160; ++f) {
                uint8_t b[200];
                int k = enc->Encode(&in[f * 160], b);
                frames.emplace_back(b, b + k);
            }
            auto whole = SpeexCodec::CreateDecoder(4), told = SpeexCodec::CreateDecoder(4),
                 ref = SpeexCodec::CreateDecoder(4), toldR = SpeexCodec::CreateDecoder(4);
            rtp::SpeexLevelProbe probe;
            size_t n = frames.size() * 160;
            std::vector<int16_t> oW(n), oT(n), oR(n), oTR(n);
            std::vector<double> pe(frames.size());
            const size_t every = 99;
            size_t lastGood = 0;
            for (size_t f = 0; f < frames.size(); ++f) {
                int c;
                bool lost = f % every >= every - 3;
                whole->Decode(frames[f].data(), int(frames[f].size()), &oW[f * 160], &c);
                pe[f] = probe.Expected(frames[f].data(), int(frames[f].size()));
                if (lost) {
                    told->Conceal(&oT[f * 160]);
                    toldR->Decode(frames[lastGood].data(), int(frames[lastGood].size()),
                                  &oTR[f * 160], &c);
                    continue;
                }
                told->Decode(frames[f].data(), int(frames[f].size()), &oT[f * 160], &c);
                toldR->Decode(frames[f].data(), int(frames[f].size()), &oTR[f * 160], &c);
                ref->Decode(frames[f].data(), int(frames[f].size()), &oR[f * 160], &c);
                lastGood = f;
            }
            int loud[6] = {}, late[6] = {};
            int losses = 0;
            std::vector<double> relq[4];
            for (size_t end = every; end + 60 < frames.size(); end += every) {
                ++losses;
                int back[6];
                std::fill(back, back + 6, -1);
                int run[6] = {};
                double pre = XRms(oW, (end - 4) * 160);
                bool suspect = true;
                int agreeRun = 0;
                for (size_t f = end; f < end + 60; ++f) {
                    double w = XRms(oW, f * 160), t = XRms(oT, f * 160), r = XRms(oR, f * 160),
                           tr = XRms(oTR, f * 160);
                    const double rel = pre * pe[f] / std::max(pe[end - 4], 1.0);
                    {
                        std::vector<int16_t> d2(160);
                        for (int i = 0; i < 160; ++i)
                            d2[i] = int16_t(
                                std::clamp(oT[f * 160 + i] - oR[f * 160 + i], -32768, 32767));
                        agreeRun = XRms(d2, 0) <= 0.1 * std::max({t, r, 30.0}) ? agreeRun + 1 : 0;
                        if (agreeRun >= 5)
                            suspect = false;
                    }
                    const double A = std::min(std::min(tr, std::max(r, rel)), 2 * rel);
                    const double B =
                        std::min(std::max(std::min(tr, r), std::min({r, rel, 16 * tr})), 2 * rel);
                    const double C = std::min(std::min(tr, std::max(r, rel)), 1.5 * rel);
                    int dist = 0;
                    for (int b = 5; b < 23; ++b)
                        dist += ((frames[f][b / 8] >> (7 - b % 8)) & 1) !=
                                ((frames[end - 4][b / 8] >> (7 - b % 8)) & 1);
                    const double Bt =
                        std::min(std::max(std::min(t, r), std::min({r, rel, 16 * t})), 2 * rel);
                    const double D =
                        dist <= 2 ? std::min(std::max(Bt, std::min(rel, 16 * t)), 2 * rel) : Bt;
                    const double E =
                        dist <= 5 ? std::min(std::max(Bt, std::min(rel, 16 * t)), 2 * rel) : Bt;
                    (void)A;
                    (void)B;
                    (void)C;
                    double lv[6] = {t, r, tr, suspect ? Bt : t, suspect ? D : t, suspect ? E : t};
                    if (w > 300 && suspect) {
                        int d = 0;
                        for (int b = 5; b < 23; ++b)
                            d += ((frames[f][b / 8] >> (7 - b % 8)) & 1) !=
                                 ((frames[end - 4][b / 8] >> (7 - b % 8)) & 1);
                        int ei = std::abs(
                            rtp::SpeexLevelProbe::ExcitationIndex(frames[f].data(), 20) -
                            rtp::SpeexLevelProbe::ExcitationIndex(frames[end - 4].data(), 20));
                        relq[std::min(d / 3, 3)].push_back(rel / w);
                        (void)ei;
                    }
                    for (int k = 0; k < 6; ++k) {
                        loud[k] += lv[k] > 1.5 * w + 100;
                        run[k] = lv[k] >= 0.7 * w ? run[k] + 1 : 0;
                        if (run[k] >= 3 && back[k] < 0)
                            back[k] = int(f - end) - 2;
                    }
                }
                for (int k = 0; k < 6; ++k)
                    late[k] += back[k] < 0 || back[k] > 3;
            }
            for (int k = 0; k < 4; ++k) {
                auto& v = relq[k];
                std::sort(v.begin(), v.end());
                if (v.empty())
                    continue;
                auto q = [&](double p) { return v[size_t(p * (v.size() - 1))]; };
                std::printf(
                    "   lsp dist %d-%d: n %zu q05 %.2f q25 %.2f q50 %.2f q75 %.2f q95 %.2f\n",
                    k * 3, k * 3 + 2, v.size(), q(0.05), q(0.25), q(0.5), q(0.75), q(0.95));
            }
            std::printf("%d %u losses %d:", kind, seed, losses);
            for (int k = 0; k < 6; ++k)
                std::printf("  %s loud %d late %d", names[k], loud[k], late[k]);
            std::printf("\n");
        }
}

}  // namespace ZEL_TEST_FILE
}  // namespace
