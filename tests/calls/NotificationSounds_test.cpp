#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "calls/FakeEngineClock.h"
#include "calls/Mp3Decoder.h"
#include "calls/Mp3Player.h"
#include "calls/NotificationSounds.h"
#include "calls/SoundOutput.h"
#include "calls/SoundQueue.h"
#include "calls/Vibrator.h"
#include "foundation/Folders.h"
#include "platform/audio/WavFile.h"

namespace {
namespace ZEL_TEST_FILE {

// The sounds play into WAV files (the "wav" device) on the engine's fake
// clock: a test moves the time in 50 ms steps and watches the file grow, so
// the moment each play starts is known as well as its samples.

namespace {

const std::string kSounds = ZEL_SOURCE_DIR "/assets/sounds/";
constexpr int kSilenceBytes = 3 * 16384;
constexpr int kStepMs = 10;

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The whole decode of a sound, on the real clock.
struct Decoded {
    std::string pcm;
    int rate = 0;
};

Decoded DecodeWhole(const std::string& path) {
    Mp3Decoder decoder{String::fromUtf8Bytes(path)};
    Decoded out;
    std::vector<uint8_t> room(Mp3Decoder::kPcmSize);
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        const bool finished = decoder.status() != Mp3Decoder::Decoding;
        const int got = decoder.Read(room.data(), static_cast<int>(room.size()));
        out.pcm.append(reinterpret_cast<char*>(room.data()), static_cast<size_t>(got));
        if ((got == 0 && finished) || std::chrono::steady_clock::now() > limit) {
            break;
        }
        if (got == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    out.rate = decoder.SampleRate();
    return out;
}

std::map<std::string, Decoded>& References() {
    static std::map<std::string, Decoded> decoded;
    return decoded;
}

const Decoded& Reference(const std::string& name) {
    return References()[name];
}

std::string Scaled(std::string pcm, int volume) {
    ScaleSoundVolume(reinterpret_cast<uint8_t*>(pcm.data()), static_cast<int>(pcm.size()), volume);
    return pcm;
}

// The samples of a WAV file and its format; empty when there is none.
struct Output {
    bool exists = false;
    AudioFormat format;
    std::string samples;
};

Output ReadOutput(const std::string& path) {
    Output out;
    std::string error;
    auto reader = WavReader::Open(path, &error);
    if (reader == nullptr) {
        return out;
    }
    out.exists = true;
    out.format = reader->format();
    std::vector<uint8_t> room(65536);
    while (int got = reader->Read(room.data(), static_cast<int>(room.size()))) {
        out.samples.append(reinterpret_cast<char*>(room.data()), static_cast<size_t>(got));
    }
    return out;
}

void WriteWav(const std::string& path, AudioFormat format, const std::string& samples) {
    std::string error;
    auto writer = WavWriter::Open(path, format, &error);
    ASSERT_NE(nullptr, writer) << error;
    ASSERT_TRUE(writer->Append(reinterpret_cast<const uint8_t*>(samples.data()),
                               static_cast<int>(samples.size())));
}

// A rising and falling tone of n 16-bit samples.
std::string Tone(int n) {
    std::string bytes;
    for (int i = 0; i < n; ++i) {
        const int16_t s = static_cast<int16_t>((i % 200 - 100) * 200);
        bytes.push_back(static_cast<char>(s & 0xff));
        bytes.push_back(static_cast<char>((s >> 8) & 0xff));
    }
    return bytes;
}

class Sounds : public ::testing::Test {
  protected:
    // Decoded on the real clock, before any test moves the engine's.
    static void SetUpTestSuite() {
        for (const char* name :
             {"message.mp3", "icq_im.mp3", "aim_im.mp3", "yahoo_im.mp3", "msn_im.mp3", "icq.mp3",
              "aim.mp3", "yahoo.mp3", "msn.mp3", "ring.mp3", "random_tones.mp3"}) {
            References()[name] = DecodeWhole(kSounds + name);
        }
    }
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::string(ZEL_TEST_OUTPUT_DIR "/sounds/") + info->name() + "/";
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        savedChoice_ = CurrentAudioChoice();
        SetAssetsFolder(String(ZEL_SOURCE_DIR "/assets/"));
        SetEngineClock(&clock_);
    }
    void TearDown() override {
        ShutdownSounds();
        queue_.reset();
        EXPECT_TRUE(clock_.Settle());
        SetEngineClock(nullptr);
        SetAudioChoice(savedChoice_);
        SetAssetsFolder(String());
    }

    // Plays into a WAV file of its own; its path.
    std::string PlayInto(const std::string& name) {
        const std::string path = dir_ + name + ".wav";
        SetAudioChoice(AudioChoice{"wav", path, ""});
        output_ = path;
        growth_.clear();
        return path;
    }

    // Moves the time on in steps, noting the output's sample bytes after each.
    void Drive(int64_t ms) {
        for (int64_t done = 0; done < ms; done += kStepMs) {
            ASSERT_TRUE(clock_.Run(kStepMs, kStepMs));
            std::error_code error;
            const auto size = std::filesystem::file_size(output_, error);
            growth_.push_back({clock_.NowMs(), error ? 0 : static_cast<int64_t>(size) - 44});
        }
    }

    // The first moment the output held more than bytes.
    int64_t FirstBeyond(int64_t bytes) const {
        for (const auto& [at, size] : growth_) {
            if (size > bytes) {
                return at;
            }
        }
        return -1;
    }

    int64_t Bytes() const { return growth_.empty() ? 0 : growth_.back().second; }

    FakeEngineClock clock_;
    std::unique_ptr<SoundQueue> queue_;
    std::string dir_;
    std::string output_;
    std::vector<std::pair<int64_t, int64_t>> growth_;  // (ms, sample bytes)
    AudioChoice savedChoice_;
};

const SoundSettings kSettings = [] {
    SoundSettings s;
    s.volumeChat = 80;
    s.volumePopup = 60;
    s.volumeIncomeCallRing = 90;
    s.vibrateChat = true;
    s.vibratePopup = false;
    return s;
}();

struct RequestCase {
    const char* name;
    std::function<void()> request;  // made before the tick
    const char* file;               // null: no sound
    int volume;
    int plays;
    int intervalMs;
    std::vector<int> pulses;  // ms
};

// Each request, taken by one tick: the file, volume, repeats and pauses it
// plays and the pulses it gives.
TEST_F(Sounds, RequestsPlayAtTheNextTick) {
    SoundSettings silentChat = kSettings;
    silentChat.volumeChat = 0;
    const RequestCase cases[] = {
        {"chat from ICQ",
         [] { PlayChatMessageSound(3, kSettings); },
         "icq_im.mp3",
         80,
         1,
         0,
         {500}},
        {"chat from Yahoo",
         [] { PlayChatMessageSound(5, kSettings); },
         "yahoo_im.mp3",
         80,
         1,
         0,
         {500}},
        {"chat from Jabber",
         [] { PlayChatMessageSound(-1, kSettings); },
         "message.mp3",
         80,
         1,
         0,
         {500}},
        {"popup from AIM", [] { PlayPopupMessageSound(4, kSettings); }, "aim_im.mp3", 60, 1, 0, {}},
        {"popup from MSN", [] { PlayPopupMessageSound(9, kSettings); }, "msn_im.mp3", 60, 1, 0, {}},
        {"ICQ gateway", [] { PlayNetworkSound(3, kSettings); }, "icq.mp3", 60, 1, 0, {}},
        {"AIM gateway", [] { PlayNetworkSound(4, kSettings); }, "aim.mp3", 60, 1, 0, {}},
        {"Yahoo gateway", [] { PlayNetworkSound(5, kSettings); }, "yahoo.mp3", 60, 1, 0, {}},
        {"MSN gateway", [] { PlayNetworkSound(9, kSettings); }, "msn.mp3", 60, 1, 0, {}},
        {"gateway of another network",
         [] { PlayNetworkSound(2, kSettings); },
         nullptr,
         0,
         0,
         0,
         {}},
        {"another network leaves the request",
         [] {
             PlayChatMessageSound(3, kSettings);
             PlayNetworkSound(-1, kSettings);
         },
         "icq_im.mp3",
         80,
         1,
         0,
         {500}},
        {"two chat messages in one tick",
         [] {
             PlayChatMessageSound(3, kSettings);
             PlayChatMessageSound(9, kSettings);
         },
         "msn_im.mp3",
         80,
         1,
         0,
         {500}},
        {"ring", [] { PlayRing(kSettings); }, "ring.mp3", 90, 5, 1500, {1500}},
        {"random tones", [] { PlayRandomTones(); }, "random_tones.mp3", 30, 30, 0, {}},
        {"volume 0 only vibrates",
         [silentChat] { PlayChatMessageSound(3, silentChat); },
         nullptr,
         0,
         0,
         0,
         {500}},
        {"stop and buzz",
         [] {
             PlayRing(kSettings);
             StopSoundAndBuzz();
         },
         nullptr,
         0,
         0,
         0,
         {50}},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        ShutdownSounds();
        const std::string path = PlayInto(std::string("case") + std::to_string(&c - cases));
        std::string expected;
        int64_t playBytes = 0;
        int64_t playMs = 0;
        if (c.file != nullptr) {
            const Decoded& sound = Reference(c.file);
            ASSERT_GT(sound.rate, 0);
            const std::string one = std::string(kSilenceBytes, '\0') + Scaled(sound.pcm, c.volume);
            for (int i = 0; i < c.plays; ++i) {
                expected += one;
            }
            playBytes = static_cast<int64_t>(one.size());
            playMs = (playBytes * 1000 + sound.rate * 4 - 1) / (sound.rate * 4);
        }
        c.request();
        const int64_t tick = clock_.NowMs();
        PlayPendingSound();
        Drive(c.plays * (c.intervalMs + playMs + 200) + 2000);

        const Output out = ReadOutput(path);
        EXPECT_EQ(c.file != nullptr, out.exists);
        EXPECT_TRUE(out.samples == expected)
            << out.samples.size() << " bytes played, " << expected.size() << " expected";
        if (c.file != nullptr) {
            EXPECT_EQ(2, out.format.channels);
            EXPECT_EQ(Reference(c.file).rate, out.format.rate);
        }
        // Each play starts after its pause: the first one too.
        int64_t before = tick - playMs;
        for (int i = 0; i < c.plays; ++i) {
            const int64_t start = FirstBeyond(i * playBytes);
            EXPECT_GE(start - before, c.intervalMs + playMs) << "play " << i;
            // Late by at most the idle queue's 200 ms look for the first play,
            // and a few steps of the fake clock (the end of a play, the
            // queue's look and the first frame each end at a step).
            EXPECT_LE(start - before, c.intervalMs + playMs + (i == 0 ? 300 : 100)) << "play " << i;
            before = start;
        }
        std::vector<int> lengths;
        Vibrator* vibrator = SoundVibrator();
        if (vibrator != nullptr) {
            for (const Vibrator::Pulse& pulse : vibrator->Pulses()) {
                lengths.push_back(pulse.lengthMs);
                EXPECT_LE(pulse.startMs - tick, 350);
            }
            EXPECT_FALSE(vibrator->IsOn());
        }
        EXPECT_EQ(c.pulses, lengths);
    }
}

// A stop during the third ring ends it and drops the two left; with the
// buzz, one 50 ms pulse follows at the next tick. A vibration alone taken
// meanwhile leaves the ring playing to its end.
TEST_F(Sounds, RequestsDuringTheThirdRing) {
    struct DuringCase {
        const char* name;
        void (*request)();
        int plays;  // whole plays in the end; fewer: the third was cut
        std::vector<int> pulses;
    };
    const DuringCase cases[] = {
        {"stop", StopSound, 2, {1500}},
        {"stop and buzz", StopSoundAndBuzz, 2, {1500, 50}},
        {"vibration only",
         [] {
             SoundSettings silent = kSettings;
             silent.volumeChat = 0;
             PlayChatMessageSound(3, silent);
         },
         5,
         {1500, 500}},
    };
    const Decoded& ring = Reference("ring.mp3");
    const std::string one = std::string(kSilenceBytes, '\0') + Scaled(ring.pcm, 90);
    const auto playBytes = static_cast<int64_t>(one.size());
    std::string five;
    for (int i = 0; i < 5; ++i) {
        five += one;
    }
    for (const DuringCase& c : cases) {
        SCOPED_TRACE(c.name);
        ShutdownSounds();
        const std::string path = PlayInto(c.name);
        PlayRing(kSettings);
        PlayPendingSound();
        for (int i = 0; i < 2000 && Bytes() <= 2 * playBytes; ++i) {
            Drive(kStepMs);
        }
        ASSERT_GT(Bytes(), 2 * playBytes);
        Drive(400);
        c.request();
        const int64_t stopped = Bytes();
        const int64_t requestMs = clock_.NowMs();
        PlayPendingSound();
        Drive(15000);
        const Output out = ReadOutput(path);
        if (c.plays < 5) {
            EXPECT_LT(out.samples.size(), 3 * one.size());
            EXPECT_LE(Bytes() - stopped, 16384) << "at most the buffer taken at the stop";
            EXPECT_TRUE(out.samples == five.substr(0, out.samples.size()));
        } else {
            EXPECT_TRUE(out.samples == five) << out.samples.size() << " bytes played";
        }
        std::vector<int> lengths;
        for (const Vibrator::Pulse& pulse : SoundVibrator()->Pulses()) {
            lengths.push_back(pulse.lengthMs);
            if (pulse.startMs >= requestMs) {
                EXPECT_LE(pulse.startMs - requestMs, 350);
            }
        }
        EXPECT_EQ(c.pulses, lengths);
    }
}

// Files not named ".mp3" or ".MP3" play as WAV files at their own rate;
// a missing file, another format, or an MP3 name over bytes that hold no
// frame play nothing and hold up nothing queued behind them.
TEST_F(Sounds, OtherFilesPlayAsWav) {
    const std::string tone = Tone(22050);
    WriteWav(dir_ + "tone.Mp3", AudioFormat{22050, 1}, tone);
    WriteWav(dir_ + "tone.wav", AudioFormat{16000, 2}, tone);
    std::ofstream(dir_ + "notes.txt") << "not a sound";
    std::ofstream(dir_ + "notes.mp3") << "not a sound either";
    struct WavCase {
        const char* file;
        AudioFormat format;
        bool plays;
    };
    const WavCase cases[] = {
        {"tone.Mp3", {22050, 1}, true}, {"tone.wav", {16000, 2}, true}, {"missing.wav", {}, false},
        {"notes.txt", {}, false},       {"notes.mp3", {}, false},
    };
    for (const WavCase& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = PlayInto(std::string("out-") + c.file);
        queue_ = std::make_unique<SoundQueue>();
        queue_->Play(String::fromUtf8Bytes(dir_ + c.file), 50, true, 1, 0);
        Drive(3000);
        const Output out = ReadOutput(path);
        EXPECT_EQ(c.plays, out.exists);
        if (c.plays) {
            EXPECT_EQ(c.format.rate, out.format.rate);
            EXPECT_EQ(c.format.channels, out.format.channels);
            EXPECT_TRUE(out.samples == std::string(kSilenceBytes, '\0') + Scaled(tone, 50));
        }
        queue_.reset();
    }
}

// A stop ends a WAV file in play; the queue plays what comes next.
TEST_F(Sounds, StopEndsAWavFileInPlay) {
    const std::string tone = Tone(8000 * 10);
    WriteWav(dir_ + "long.wav", AudioFormat{8000, 1}, tone);
    const std::string path = PlayInto("out");
    queue_ = std::make_unique<SoundQueue>();
    queue_->Play(String::fromUtf8Bytes(dir_ + "long.wav"), 100, true, 1, 0);
    Drive(2000);
    queue_->Stop();
    const int64_t stopped = Bytes();
    Drive(2000);
    EXPECT_LE(Bytes() - stopped, 16384);
    EXPECT_LT(Bytes(), static_cast<int64_t>(tone.size()));
    queue_->Play(String::fromUtf8Bytes(dir_ + "long.wav"), 100, false, 1, 0);
    Drive(500);
    EXPECT_EQ(Bytes(), stopped + kSilenceBytes) << "the next play has begun";
}

// Deleting a player never waits for its sound: while the decoder waits for
// room in its buffer, before or after the player started, or when the file
// has no sound at all. The sanitizer builds watch the buffer's writes.
TEST_F(Sounds, DeletingAPlayerNeverBlocks) {
    const std::string frames = ReadBytes(ZEL_SOURCE_DIR "/tests/data/mp3/stereo_44k.mp3");
    std::string longSound;
    for (int i = 0; i < 12; ++i) {
        longSound += frames;
    }
    std::ofstream(dir_ + "long.mp3", std::ios::binary) << longSound;
    struct PlayerCase {
        const char* file;
        bool play;
        int status;  // the decoder's before the delete
    };
    const PlayerCase cases[] = {
        {"long.mp3", false, Mp3Decoder::Decoding},
        {"long.mp3", true, Mp3Decoder::Decoding},
        {"missing.mp3", false, Mp3Decoder::CannotOpen},
        {"missing.mp3", true, Mp3Decoder::CannotOpen},
    };
    for (const PlayerCase& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.play ? " played" : " unstarted"));
        PlayInto(std::string("player-") + std::to_string(&c - cases));
        auto player = std::make_unique<Mp3Player>(String::fromUtf8Bytes(dir_ + c.file), 100);
        // Settled: a decoder that still decodes waits for room.
        ASSERT_TRUE(clock_.Settle());
        if (c.play) {
            player->Play();
            Drive(300);
        }
        EXPECT_EQ(c.status, player->decoder().status());
        auto deleted = std::async(std::launch::async, [&player] { player.reset(); });
        EXPECT_EQ(std::future_status::ready, deleted.wait_for(std::chrono::seconds(5)));
    }
}

// The vibrator's two names for a pulse in milliseconds are one operation.
// Its pulses are kept in its log only: nothing reaches the terminal.
TEST_F(Sounds, VibratorPulsesForItsDuration) {
    testing::internal::CaptureStderr();
    Vibrator vibrator;
    ASSERT_TRUE(clock_.Settle());
    vibrator.StartSeconds(120, 100);
    ASSERT_TRUE(clock_.Run(400, 10));
    EXPECT_TRUE(vibrator.IsOn());
    // Asked during a pulse: taken when it ends.
    vibrator.StartMilliseconds(70, 100);
    ASSERT_TRUE(clock_.Run(50, 10));
    EXPECT_TRUE(vibrator.IsOn());
    ASSERT_TRUE(clock_.Run(100, 10));
    EXPECT_FALSE(vibrator.IsOn());
    const std::vector<Vibrator::Pulse> pulses = vibrator.Pulses();
    ASSERT_EQ(2u, pulses.size());
    EXPECT_EQ(120, pulses[0].lengthMs);
    EXPECT_EQ(70, pulses[1].lengthMs);
    EXPECT_EQ(pulses[0].startMs + 120, pulses[1].startMs);
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("Vibrator"), std::string::npos);
}

// A long ring keeps only the latest pulses: the log does not grow with the
// life of the program.
TEST_F(Sounds, VibratorKeepsOnlyItsLatestPulses) {
    Vibrator vibrator;
    ASSERT_TRUE(clock_.Settle());
    const int count = static_cast<int>(Vibrator::kKeptPulses) + 10;
    for (int n = 1; n <= count; ++n) {
        vibrator.StartMilliseconds(n, 100);
        ASSERT_TRUE(clock_.Run(400, 10));
    }
    const std::vector<Vibrator::Pulse> pulses = vibrator.Pulses();
    ASSERT_EQ(Vibrator::kKeptPulses, pulses.size());
    EXPECT_EQ(count, pulses.back().lengthMs);
    EXPECT_EQ(count - static_cast<int>(Vibrator::kKeptPulses) + 1, pulses.front().lengthMs);
}

}  // namespace

namespace {

// The sound card's path: SDL under its "disk" driver writes what it plays to
// a raw file, in real time; the sound's decode lies in it unbroken, after
// silence, at 44.1 kHz stereo.
TEST(Mp3Player, PlaysThroughSdlAtTheFileRate) {
    const std::string dir = ZEL_TEST_OUTPUT_DIR "/sounds/sdl/";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const Decoded sound = DecodeWhole(kSounds + "message.mp3");
    ASSERT_EQ(44100, sound.rate);
    ASSERT_FALSE(sound.pcm.empty());
    const AudioChoice saved = CurrentAudioChoice();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (dir + "out.raw").c_str(), 1);
    SetAudioChoice(AudioChoice{"sdl", "", ""});
    {
        Mp3Player player(String::fromUtf8Bytes(kSounds + "message.mp3"), 100);
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (player.decoder().SampleRate() == 0 && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(44100, player.decoder().SampleRate());
        player.Play();
        while (!player.Finished() && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(player.Finished());
    }
    SetAudioChoice(saved);
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    const std::string out = ReadBytes(dir + "out.raw");
    const std::string expected = std::string(kSilenceBytes, '\0') + sound.pcm;
    const size_t at = out.find(expected);
    ASSERT_NE(std::string::npos, at) << out.size() << " bytes written";
    EXPECT_EQ(0u, at % 4) << "whole stereo frames";
}

// A sound stopped while another thread opens and closes a device (a call's
// 8 kHz output starting as the ring stops) waits for the audio lock before
// its device closes; the sound card's thread goes on copying from the
// player's blocks meanwhile, so they must outlive the device. Shows under
// the address sanitizer.
TEST(Mp3Player, StoppedWhileAnotherDeviceOpensKeepsItsBlocks) {
    const std::string dir = ZEL_TEST_OUTPUT_DIR "/sounds/sdl-stop/";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const AudioChoice saved = CurrentAudioChoice();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (dir + "out.raw").c_str(), 1);
    SetAudioChoice(AudioChoice{"sdl", "", ""});
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto player = std::make_unique<Mp3Player>(String::fromUtf8Bytes(kSounds + "ring.mp3"), 100);
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (player->decoder().SampleRate() == 0 && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        player->Play();
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        std::atomic<bool> done{false};
        std::thread other([&done] {
            while (!done) {
                AudioQueue queue;
                std::string error;
                auto device =
                    OpenAudioDevice(AudioDirection::kPlay, AudioFormat{8000, 1}, queue, &error);
                ASSERT_NE(nullptr, device) << error;
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        player.reset();
        done = true;
        other.join();
    }
    SetAudioChoice(saved);
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
