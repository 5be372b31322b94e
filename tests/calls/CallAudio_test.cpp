#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "calls/ComfortNoise.h"
#include "calls/EngineValues.h"
#include "calls/FakeEngineClock.h"
#include "calls/MPlayer.h"
#include "calls/MRecorder.h"
#include "calls/PlayoutBacklog.h"
#include "calls/VornixSession.h"
#include "calls/XPlayer.h"
#include "calls/XRecorder.h"
#include "platform/audio/AudioDevice.h"
#include "platform/audio/WavFile.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

namespace fs = std::filesystem;

using Samples = std::vector<int16_t>;

std::string ToBytes(const Samples& samples) {
    std::string out;
    for (int16_t s : samples) {
        out += static_cast<char>(s & 0xFF);
        out += static_cast<char>((s >> 8) & 0xFF);
    }
    return out;
}

Samples ToSamples(const std::string& bytes) {
    Samples out;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        out.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) |
                                           (static_cast<uint8_t>(bytes[i + 1]) << 8)));
    }
    return out;
}

Buffer ToBuffer(const Samples& samples) {
    std::string bytes = ToBytes(samples);
    Buffer out(static_cast<int32_t>(bytes.size()) + 1);
    std::copy(bytes.begin(), bytes.end(), out.data);
    out.length = static_cast<int32_t>(bytes.size());
    return out;
}

// n samples counting up from first in steps of 8, so capture's clearing of
// the three lowest bits leaves them as they are.
Samples Steps(int n, int first) {
    Samples out;
    for (int i = 0; i < n; ++i) {
        out.push_back(static_cast<int16_t>(first + 8 * i));
    }
    return out;
}

Samples Concat(std::initializer_list<Samples> parts) {
    Samples out;
    for (const Samples& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

Samples Slice(const Samples& s, size_t from, size_t count) {
    from = std::min(from, s.size());
    return Samples(s.begin() + from, s.begin() + std::min(s.size(), from + count));
}

// A call's audio devices on WAV files and the engine on a fake clock: the
// devices return their buffers when the test moves the clock. The session
// has no listener: it only names the devices' log lines.
class CallAudio : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zel-call-audio-XXXXXX").string();
        folder_ = mkdtemp(pattern.data());
        SetEngineClock(&clock);
        volume = 100;
        comfortNoiseSeed = 9;
        captureShift = 3;
        SetAudioChoice(AudioChoice{"wav", PlayFile(), CaptureFile()});
    }
    void TearDown() override {
        SetAudioChoice(AudioChoice{"null", "", ""});
        SetEngineClock(nullptr);
        volume = 80;
        fs::remove_all(folder_);
    }

    std::string PlayFile() const { return (folder_ / "played.wav").string(); }
    std::string CaptureFile() const { return (folder_ / "captured.wav").string(); }

    // The samples written to the played WAV so far (after its 44-byte header).
    Samples Played() {
        std::ifstream in(PlayFile(), std::ios::binary);
        std::string bytes(std::istreambuf_iterator<char>(in), {});
        return bytes.size() < 44 ? Samples{} : ToSamples(bytes.substr(44));
    }

    void WriteCaptureFile(const Samples& samples) {
        fs::remove(CaptureFile());
        std::string error;
        auto writer = WavWriter::Open(CaptureFile(), AudioFormat{8000, 1}, &error);
        ASSERT_NE(nullptr, writer) << error;
        std::string bytes = ToBytes(samples);
        ASSERT_TRUE(writer->Append(reinterpret_cast<const uint8_t*>(bytes.data()),
                                   static_cast<int>(bytes.size())));
    }

    // Moves the engine's time on in 20 ms steps (the shortest device buffer
    // time), letting every audio thread finish its passes.
    void Run(int64_t ms) { ASSERT_TRUE(clock.Run(ms, 20)); }

    FakeEngineClock clock{1000};
    VornixSession session{nullptr, Buffer("audio"), Buffer("me@example.org/phone"),
                          Buffer("peer@example.org/res"), 0};

  private:
    fs::path folder_;
};

const Samples kSilence180ms(3 * 480, 0);

}  // namespace

// The generator's first samples from its load value, and its register
// carried over from one fill (one call) to the next.
TEST(ComfortNoise, SamplesFromTheLoadValueAndCarriedOver) {
    comfortNoiseSeed = 9;
    uint8_t first[8];
    FillComfortNoise(first, 8);
    EXPECT_EQ((Samples{36, 0, 0, 18}), ToSamples(std::string(first, first + 8)));
    uint8_t next[4];
    FillComfortNoise(next, 4);
    EXPECT_EQ((Samples{37, 25}), ToSamples(std::string(next, next + 4)));
    comfortNoiseSeed = 9;
}

// The call starts with 180 ms of silence; each returned 60 ms buffer takes
// up to 960 pending bytes, all of them from 320 on, and plays 20 ms of comfort
// noise when less than a frame waits (that remainder is dropped).
TEST_F(CallAudio, PlayerRefillsItsBuffersFromWhatIsPending) {
    MPlayer player(session);
    ASSERT_TRUE(clock.Settle());
    EXPECT_EQ(kSilence180ms, Played());

    const Samples speech = Steps(500, -2000);  // 1000 bytes
    player.Write(ToBuffer(speech));
    EXPECT_EQ(1000, player.PendingLength());
    Run(60);
    EXPECT_EQ(40, player.PendingLength()) << "960 played, 40 stay";
    EXPECT_EQ(Concat({kSilence180ms, Slice(speech, 0, 480)}), Played());

    Run(60);
    EXPECT_EQ(0, player.PendingLength()) << "40 bytes dropped";
    EXPECT_EQ(Concat({kSilence180ms, Slice(speech, 0, 480), Samples{36, 0, 0, 18}}),
              Slice(Played(), 0, 3 * 480 + 480 + 4));
    EXPECT_EQ(3u * 480 + 480 + 160, Played().size());

    const Samples shortSpeech = Steps(250, 40);  // 500 bytes: between one and three frames
    player.Write(ToBuffer(shortSpeech));
    Run(60);
    EXPECT_EQ(0, player.PendingLength());
    EXPECT_EQ(shortSpeech, Slice(Played(), 3 * 480 + 480 + 160, 250));
}

// Speech that runs out (a late or lost packet) is carried on by the codec's
// concealment for at most three frames, 60 ms, by which it has faded; then
// comfort noise. Before any speech, and after the comfort noise began,
// nothing is concealed.
TEST_F(CallAudio, PlayerConcealsWhenItRunsDryInsideSpeech) {
    MPlayer player(session);
    int asked = 0;
    player.SetConcealer([&asked](int16_t* out) {
        ++asked;
        std::fill(out, out + 160, static_cast<int16_t>(1000 * asked));
        return true;
    });
    ASSERT_TRUE(clock.Settle());
    Run(60);  // nothing came yet: comfort noise
    EXPECT_EQ(0, asked);
    const size_t start = Played().size();
    const Samples speech = Steps(480, 2000);
    player.Write(ToBuffer(speech));
    Run(300);
    EXPECT_EQ(3, asked) << "three frames concealed, then comfort noise";
    const Samples played = Played();
    ASSERT_GE(played.size(), start + 480 + 3 * 160 + 160);
    size_t at = start;
    EXPECT_EQ(speech, Slice(played, at, 480));
    at += 480;
    for (int16_t value : {1000, 2000, 3000}) {
        EXPECT_EQ(Samples(160, value), Slice(played, at, 160));
        at += 160;
    }
    const Samples noise = Slice(played, at, 160);
    EXPECT_LT(*std::max_element(noise.begin(), noise.end()), 64);
    // Speech again: the next time it runs out is concealed anew.
    player.Write(ToBuffer(speech));
    Run(300);
    EXPECT_EQ(6, asked);
}

// Talk spurts over a link that delays each 60 ms packet 0 to 40 ms, the
// first of each spurt least: after every pause (0.3 to 2 s) the spurt
// plays where its timestamp puts it against the speech before the pause,
// and its first 0.6 s play whole, nothing filled in, instead of starting
// early on a device queue that ran short and then running dry. So too when
// the quiet before the spurt comes as well (the whole packet a sender held
// back until it heard the spurt, or the last quiet frame as a packet of its
// own): come with the spurt's first packet, what of it is late goes, not the
// call's delay; put behind the spurt's first packet by the link, it is heard
// in its place before the spurt or not at all, never inside the spurt.
TEST_F(CallAudio, SpurtAfterAPausePlaysAtTheCallsDelayAndWhole) {
    constexpr int kPacket = 480;
    constexpr int kFrame = 160;
    // A sample of the stream by its timestamp: no two stretches alike.
    auto speech = [](int64_t n) { return static_cast<int16_t>((n * 7) ^ (n >> 16)); };
    struct Spurt {
        int firstPacket;
        int packets;
    };
    const Spurt spurts[] = {{0, 34}, {39, 20}, {67, 50}, {134, 17}, {185, 25}};
    const int jitterMs[] = {40, 20, 0, 40, 30, 10};
    // What comes before each spurt after the first, besides its first packet.
    struct Onset {
        const char* what;
        int quietSamples;  // stamped just before the spurt; 0: none
        bool after;        // comes after the spurt's first packet, else with it
    };
    const Onset onsets[] = {
        {"the spurt alone", 0, false},
        // A sender that held the whole quiet packet back until it heard the
        // spurt.
        {"the quiet packet with it", kPacket, false},
        // Ours: the last quiet frame, a packet of its own just before.
        {"the quiet frame with it", kFrame, false},
        {"the quiet frame after it", kFrame, true},
    };
    // How long after the spurt's first packet its frame comes, per spurt.
    const int frameAfterMs[] = {0, 1, 20, 40, 5};
    int framesInPlace = 0;
    // Where the device's buffers fall against the packets' times.
    for (const Onset& onset : onsets)
        for (const int phaseMs : {0, 10, 20, 30, 40, 50}) {
            SCOPED_TRACE(testing::Message() << "phase " << phaseMs << ", " << onset.what);
            fs::remove(PlayFile());
            struct Arrival {
                int64_t ms;
                int64_t first;  // sample, by the stream's timestamp
                int samples;
                bool quiet;
            };
            std::vector<Arrival> arrivals;
            for (size_t s = 0; s < std::size(spurts); ++s) {
                const Spurt& spurt = spurts[s];
                const int64_t firstMs = phaseMs + 60 * spurt.firstPacket;
                if (s > 0 && onset.quietSamples > 0) {
                    arrivals.push_back({firstMs + (onset.after ? frameAfterMs[s] : 0),
                                        int64_t{spurt.firstPacket} * kPacket - onset.quietSamples,
                                        onset.quietSamples, true});
                }
                for (int k = 0; k < spurt.packets; ++k) {
                    const int p = spurt.firstPacket + k;
                    arrivals.push_back({phaseMs + 60 * p + (k == 0 ? 0 : jitterMs[p % 6]),
                                        int64_t{p} * kPacket, kPacket, false});
                }
            }
            std::stable_sort(arrivals.begin(), arrivals.end(),
                             [](const Arrival& a, const Arrival& b) { return a.ms < b.ms; });
            MPlayer player(session);
            ASSERT_TRUE(clock.Settle());
            size_t next = 0;
            for (int64_t ms = 0; next < arrivals.size() || ms < 60 * 215; ms += 10) {
                for (; next < arrivals.size() && arrivals[next].ms <= ms; ++next) {
                    const Arrival& a = arrivals[next];
                    Samples packet;
                    for (int i = 0; i < a.samples; ++i) {
                        const int16_t v = speech(a.first + i);
                        packet.push_back(a.quiet ? v / 64 : v);
                    }
                    player.Write(ToBuffer(packet), static_cast<uint32_t>(a.first + 5000));
                }
                ASSERT_TRUE(clock.Run(10, 10));
            }
            const Samples played = Played();
            auto find = [&](int64_t sample, bool quiet) {
                Samples first;
                for (int i = 0; i < kFrame; ++i) {
                    const int16_t v = speech(sample + i);
                    first.push_back(quiet ? v / 64 : v);
                }
                const auto found =
                    std::search(played.begin(), played.end(), first.begin(), first.end());
                return found == played.end() ? -1 : static_cast<int64_t>(found - played.begin());
            };
            auto at = [&](int packet) { return find(int64_t{packet} * kPacket, false); };
            for (size_t s = 1; s < std::size(spurts); ++s) {
                SCOPED_TRACE(s);
                const int p = spurts[s].firstPacket;
                const int64_t start = at(p);
                ASSERT_GE(start, 0);
                const int before = spurts[s - 1].firstPacket + spurts[s - 1].packets - 1;
                // The quiet frame, where a soft onset starts, is kept when it
                // comes first: up to 20 ms later when the call's delay had
                // less.
                const int64_t place = at(before) + (p - before) * kPacket;
                EXPECT_GE(start, place) << "sooner than the delay of before";
                const bool keptFirst = onset.quietSamples > 0 && !onset.after;
                EXPECT_LE(start, place + (keptFirst ? kFrame : 0))
                    << "later than the delay of before";
                Samples whole;
                for (int i = 0; i < 10 * kPacket; ++i) {
                    whole.push_back(speech(int64_t{p} * kPacket + i));
                }
                EXPECT_TRUE(whole == Slice(played, static_cast<size_t>(start), whole.size()))
                    << "time filled in within the spurt's first 0.6 s";
                if (onset.after) {
                    const int64_t frame = find(int64_t{p} * kPacket - kFrame, true);
                    EXPECT_TRUE(frame < 0 || frame == start - kFrame)
                        << "the frame before the spurt heard at " << frame << ", the spurt at "
                        << start;
                    framesInPlace += frame == start - kFrame ? 1 : 0;
                }
            }
        }
    // A frame that comes while its place waits in the comfort noise before
    // the spurt is heard there.
    EXPECT_GT(framesInPlace, 0);
}

// Speech that piled up (200 ms at once as the call began) and a pause
// before the backlog was trimmed: the spurt after the pause waits no more
// than the backlog keeps (the jitter allowance and 15 ms), instead of
// being placed at the delay the pile-up had.
TEST_F(CallAudio, SpurtAfterAPauseLeavesABacklogBehind) {
    MPlayer player(session);
    ASSERT_TRUE(clock.Settle());
    uint32_t stamp = 0;
    auto send = [&](int samples) {
        player.Write(ToBuffer(Steps(samples, -2000)), stamp);
        stamp += static_cast<uint32_t>(samples);
    };
    send(1600);
    for (int p = 0; p < 10; ++p) {
        send(480);
        Run(60);
    }
    stamp += 8 * 480;  // 480 ms of pause
    Run(480);
    ASSERT_EQ(0, player.PendingLength());
    send(480);
    // Arrivals spread 0 ms: an allowance of 10 ms, so 25 ms kept.
    EXPECT_LE(player.PendingLength(), 960 + 25 * 16);
}

// More than 500 ms pending: the newest write keeps only what fits.
TEST_F(CallAudio, PlayerWriteKeepsOnlyWhatFitsIn500ms) {
    MPlayer player(session);
    ASSERT_TRUE(clock.Settle());
    const Samples first = Steps(3800, 0), second = Steps(480, 16000);  // 7600 and 960 bytes
    player.Write(ToBuffer(first));
    player.Write(ToBuffer(second));
    EXPECT_EQ(8000, player.PendingLength()) << "400 bytes appended";
    Run(60 * 9);
    EXPECT_EQ(Concat({kSilence180ms, first, Slice(second, 0, 200)}),
              Slice(Played(), 0, 3 * 480 + 4000));
}

// Speech that piled up (written at once, then 60 ms every 60 ms, each some
// time before the device takes its next buffer) is played out again within
// three seconds: what piled up and the wait for the device but for 10 ms or
// so (the fake clock moves in 20 ms steps) are dropped, with no gap on the
// way, and a tone that fills every frame shows no seam where speech went.
TEST_F(CallAudio, PlayerDropsWhatPiledUpWithoutSeams) {
    constexpr int kAmplitude = 8000;
    for (const int piledMs : {300, 310}) {
        SCOPED_TRACE(piledMs);
        fs::remove(PlayFile());
        // 330 Hz does not fit a 20 ms frame a whole number of times: speech
        // left out breaks the wave unless the seam is smoothed.
        Samples speech;
        for (int i = 0; i < 8000 * 4; ++i) {
            speech.push_back(
                static_cast<int16_t>(kAmplitude * std::sin(2 * M_PI * 330 * i / 8000.0)));
        }
        MPlayer player(session);
        ASSERT_TRUE(clock.Settle());
        const size_t piled = static_cast<size_t>(piledMs) * 8;
        size_t written = piled;
        player.Write(ToBuffer(Slice(speech, 0, written)));
        for (int ms = 0; ms < 3000; ms += 60) {
            player.Write(ToBuffer(Slice(speech, written, 480)));
            written += 480;
            Run(60);
        }
        EXPECT_EQ(0, player.PendingLength()) << "the backlog stayed";
        EXPECT_GE(player.DroppedBytes(), static_cast<int>(piled * 2) + 30 * 16);
        EXPECT_LE(player.DroppedBytes(), static_cast<int>(piled * 2) + 80 * 16);
        const Samples played = Slice(Played(), 3 * 480, speech.size());
        ASSERT_EQ(written - player.DroppedBytes() / 2, played.size()) << "a gap was filled";
        // The steepest step of the tone is 2 pi 330 / 8000 of its amplitude,
        // about 0.26; a cut without a fade jumps up to twice the amplitude.
        int steepest = 0;
        for (size_t i = 1; i < played.size(); ++i) {
            steepest = std::max(steepest, std::abs(played[i] - played[i - 1]));
        }
        EXPECT_LT(steepest, kAmplitude * 4 / 10);
    }
}

// What goes is taken from the start of the quietest frame followed by enough
// for the fade (the oldest of equals), so that a pause shortens before
// speech does; too short a buffer is left as it is.
TEST(PlayoutBacklog, DropsFromTheQuietestFrame) {
    const Samples loud(160, 9000), quiet(160, 100);
    Samples rise;  // the 4 ms fade from a quiet sample into a loud one
    for (int i = 0; i < 32; ++i) {
        rise.push_back(static_cast<int16_t>((100 * (32 - i) + 9000 * i) / 32));
    }
    struct Case {
        const char* what;
        Samples pending;
        int bytes;
        Samples left;  // empty: nothing dropped
    };
    const Case cases[] = {
        {"a pause between speech", Concat({loud, quiet, loud, loud}), 320,
         Concat({loud, rise, Slice(loud, 32, 128), loud})},
        {"all alike: the oldest", Concat({quiet, quiet, quiet}), 320, Concat({quiet, quiet})},
        {"part of a frame", Concat({loud, quiet, loud}), 100,
         Concat({loud, Slice(quiet, 0, 32), Slice(quiet, 0, 160 - 50 - 32), loud})},
        {"the last frame has no room for the fade", Concat({loud, loud, quiet}), 320,
         Concat({loud, quiet})},
        {"too short", Concat({quiet}), 320, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Buffer pending = ToBuffer(c.pending);
        const bool dropped = PlayoutBacklog::DropQuiet(pending, c.bytes);
        EXPECT_EQ(!c.left.empty(), dropped);
        const Samples left = ToSamples(std::string(pending.c_str(), pending.length));
        EXPECT_EQ(c.left.empty() ? c.pending : c.left, left);
    }
}

// Played speech is multiplied by volume / 100, rounded towards zero and
// clipped; comfort noise is not scaled.
TEST_F(CallAudio, PlayedSpeechFollowsTheVolume) {
    struct Case {
        int volume;
        Samples in;
        Samples out;
    };
    const Case cases[] = {
        {100, {1000, -1000, 32767, -32768}, {1000, -1000, 32767, -32768}},
        {80, {1000, -1000, 7, -7}, {800, -800, 5, -5}},
        {50, {-3, 3, 32767, -32768}, {-1, 1, 16383, -16384}},
        {0, {1000, -1000, 1, -1}, {0, 0, 0, 0}},
        {150, {30000, -30000, 100, -100}, {32767, -32768, 150, -150}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume);
        fs::remove(PlayFile());
        volume = c.volume;
        MPlayer player(session);
        ASSERT_TRUE(clock.Settle());
        Samples tone;
        for (int i = 0; i < 120; ++i) {
            tone.insert(tone.end(), c.in.begin(), c.in.end());
        }
        Samples expected;
        for (int i = 0; i < 120; ++i) {
            expected.insert(expected.end(), c.out.begin(), c.out.end());
        }
        player.Write(ToBuffer(tone));
        Run(60);
        EXPECT_EQ(Concat({kSilence180ms, expected}), Played());
    }
}

// Capture keeps 60 ms of silence first, then every block with its three
// lowest bits cleared.
TEST_F(CallAudio, RecorderKeepsBlocks) {
    Samples loud;
    for (int i = 0; i < 320; ++i) {
        loud.push_back(static_cast<int16_t>(i % 2 == 0 ? 1200 : -1200));
    }
    const Samples odd = {7, -1, 1200, -1203, 15, -9, 8, 0};
    Samples quiet = odd;
    quiet.resize(320, 0);
    WriteCaptureFile(Concat({loud, Samples(320, 0), Samples(320, 0), quiet}));

    MRecorder recorder(session);
    ASSERT_TRUE(clock.Settle());
    EXPECT_EQ(960, recorder.Length());
    Run(4 * 40);
    // 60 ms of silence and four blocks: the newest 140 ms start 160 samples
    // before the end of the loud block.
    ASSERT_EQ(2240, recorder.Length());
    Buffer frame(1600);
    recorder.Read(frame);
    EXPECT_EQ(Concat({Slice(loud, 160, 160), Samples(640, 0)}),
              ToSamples(std::string(frame.c_str(), 1600)));
    Buffer first(16);
    recorder.Read(first);
    EXPECT_EQ((Samples{0, -8, 1200, -1208, 8, -16, 8, 0}),
              ToSamples(std::string(first.c_str(), 16)));
}

// Capture beyond 140 ms drops the oldest audio; a read of more than is held
// gives all of it, then zeros, and empties the buffer.
TEST_F(CallAudio, RecorderOverflowAndUnderrun) {
    const Samples a = Steps(320, 8), b = Steps(320, 4000), c = Steps(320, -8000);
    WriteCaptureFile(Concat({a, b, c}));
    MRecorder recorder(session);
    ASSERT_TRUE(clock.Settle());
    Run(80);
    ASSERT_EQ(2240, recorder.Length());
    Buffer part(240);
    recorder.Read(part);
    ASSERT_EQ(2000, recorder.Length());
    Run(40);
    EXPECT_EQ(2240, recorder.Length()) << "400 oldest bytes dropped";
    Buffer all(2240);
    recorder.Read(all);
    const Samples held = Concat({Samples(480, 0), a, b});
    EXPECT_EQ(Concat({Slice(held, 120 + 200, 1000 - 200), c}),
              ToSamples(std::string(all.c_str(), 2240)));
    EXPECT_EQ(0, recorder.Length());

    // Underrun: 100 bytes held, 320 asked for.
    WriteCaptureFile(a);
    MRecorder second(session);
    ASSERT_TRUE(clock.Settle());
    Run(40);
    Buffer most(1500);
    second.Read(most);
    ASSERT_EQ(100, second.Length());
    Buffer frame(320);
    second.Read(frame);
    EXPECT_EQ(100, frame.length);
    EXPECT_EQ(Concat({Slice(a, 320 - 50, 50), Samples(110, 0)}),
              ToSamples(std::string(frame.c_str(), 320)));
    EXPECT_EQ(0, second.Length());
}

// A device that cannot open ends the thread; the call's objects stay and
// their owner deletes them without waiting.
TEST_F(CallAudio, MissingDevicesLeaveIdleThreads) {
    SetAudioChoice(AudioChoice{"wav", "", (fs::temp_directory_path() / "none.wav").string()});
    XPlayer player(session);
    XRecorder recorder(session);
    ASSERT_TRUE(clock.Settle());
    player.Play(ToBuffer(Steps(480, 0)));
    Run(200);
    EXPECT_EQ(960, player.player().PendingLength()) << "nothing plays";
    EXPECT_EQ(960, recorder.recorder().Length()) << "nothing is captured";
}

// The media factory's audio threads: what the receive side plays reaches the
// output device, and the send side's recorder fills from the input device.
TEST_F(CallAudio, XPlayerAndXRecorderRunTheDevices) {
    WriteCaptureFile(Steps(320, 80));
    XPlayer player(session);
    XRecorder recorder(session);
    ASSERT_TRUE(clock.Settle());
    const Samples speech = Steps(480, -400);
    player.Play(ToBuffer(speech));
    Run(60);
    EXPECT_EQ(Concat({kSilence180ms, speech}), Played());
    EXPECT_EQ(960 + 640, recorder.recorder().Length());
}

}  // namespace ZEL_TEST_FILE
}  // namespace
