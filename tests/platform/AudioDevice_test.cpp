#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/AudioDevice.h"
#include "platform/audio/FakeAudioClock.h"
#include "platform/audio/WavFile.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

namespace fs = std::filesystem;

// A fresh folder for the files of one test, removed afterwards.
class AudioFiles {
  public:
    AudioFiles() {
        std::string pattern = (fs::temp_directory_path() / "zel-audio-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~AudioFiles() { fs::remove_all(path_); }
    std::string file(const char* name) const { return (path_ / name).string(); }

  private:
    fs::path path_;
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Samples 0, 1, 2, ... as little-endian 16-bit bytes, a pattern that shows
// any lost, repeated or moved byte.
std::vector<uint8_t> Ramp(int bytes, int first = 0) {
    std::vector<uint8_t> out(bytes);
    for (int i = 0; i + 1 < bytes; i += 2) {
        uint16_t v = static_cast<uint16_t>(first + i / 2);
        out[i] = static_cast<uint8_t>(v);
        out[i + 1] = static_cast<uint8_t>(v >> 8);
    }
    return out;
}

std::string Bytes(const std::vector<uint8_t>& v) {
    return std::string(v.begin(), v.end());
}

// The bytes of a WAV file of 16-bit PCM: header, then the samples.
std::string WavBytes(AudioFormat f, const std::string& samples) {
    std::string h = "RIFF....WAVEfmt ";
    auto le = [&h](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            h += static_cast<char>(v >> (8 * i));
    };
    le(16, 4);
    le(1, 2);
    le(f.channels, 2);
    le(f.rate, 4);
    le(f.BytesPerSecond(), 4);
    le(f.channels * 2, 2);
    le(16, 2);
    h += "data";
    le(static_cast<uint32_t>(samples.size()), 4);
    uint32_t riff = static_cast<uint32_t>(h.size() + samples.size() - 8);
    for (int i = 0; i < 4; ++i)
        h[4 + i] = static_cast<char>(riff >> (8 * i));
    return h + samples;
}

struct Block {
    explicit Block(int capacity, std::vector<uint8_t> content = {}) : bytes(capacity) {
        std::copy(content.begin(), content.end(), bytes.begin());
        block.data = bytes.data();
        block.capacity = capacity;
        block.length = static_cast<int>(content.size());
    }
    std::vector<uint8_t> bytes;
    AudioBlock block;
};

// The due times at which messages leave the queue, stepping the clock 1 ms
// at a time up to untilMs.
std::vector<std::pair<int64_t, AudioBlock*>> Drain(AudioQueue& queue, FakeAudioClock& clock,
                                                   int64_t untilMs, int kind) {
    std::vector<std::pair<int64_t, AudioBlock*>> out;
    for (; clock.NowMs() <= untilMs; clock.Advance(1)) {
        while (auto m = queue.Wait(0)) {
            EXPECT_EQ(kind, m->kind);
            out.emplace_back(clock.NowMs(), m->block);
        }
    }
    return out;
}

}  // namespace

// Playback on the file device returns each block once its time has played
// after those before it; a block handed to a device that ran dry plays from
// that moment, after the silence a card would have played meanwhile, and
// that under-run is counted.
TEST(WavFileDevice, PlayedBlocksComeBackAfterTheirPlayTime) {
    struct Case {
        const char* what;
        AudioFormat format;
        int blockBytes;
        std::vector<int64_t> submitAt;  // ms; blocks handed at these times
        std::vector<int64_t> doneAt;
        int underruns;
    };
    const Case cases[] = {
        {"call playback: three 60 ms blocks at once", {8000, 1}, 960, {0, 0, 0}, {60, 120, 180}, 0},
        {"a late block plays from when it came", {8000, 1}, 960, {0, 100}, {60, 160}, 1},
        {"late twice", {8000, 1}, 960, {0, 100, 200}, {60, 160, 260}, 2},
        {"a block handed just as the one before ends", {8000, 1}, 960, {0, 60}, {60, 120}, 0},
        {"a block handed while one plays follows it", {8000, 1}, 640, {0, 30}, {40, 80}, 0},
        {"sound playback: 16 KB at 44.1 kHz stereo, rounded up per run",
         {44100, 2},
         16384,
         {0, 0, 0},
         {93, 186, 279},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AudioFiles files;
        AudioChoice choice{"wav", files.file("out.wav"), ""};
        FakeAudioClock clock(1000);
        AudioQueue queue(clock);
        std::string error;
        auto device = OpenAudioDevice(AudioDirection::kPlay, c.format, queue, &error, &choice);
        ASSERT_NE(nullptr, device) << error;
        std::vector<std::unique_ptr<Block>> blocks;
        std::vector<int64_t> done;
        const int64_t underrunsBefore = TimedPlayUnderruns();
        for (size_t i = 0; i < c.submitAt.size(); ++i) {
            for (auto [at, block] : Drain(queue, clock, 1000 + c.submitAt[i] - 1, kAudioPlayed)) {
                done.push_back(at - 1000);
            }
            blocks.push_back(std::make_unique<Block>(c.blockBytes, Ramp(c.blockBytes)));
            ASSERT_TRUE(device->Submit(blocks.back()->block));
        }
        for (auto [at, block] : Drain(queue, clock, 1000 + c.doneAt.back() + 50, kAudioPlayed)) {
            done.push_back(at - 1000);
        }
        EXPECT_EQ(c.doneAt, done);
        EXPECT_EQ(c.underruns, TimedPlayUnderruns() - underrunsBefore);
    }
}

// What was played is in the file, in order, as a whole WAV after every block;
// a second device continues the file, and a device of another format refuses
// it rather than mixing formats.
TEST(WavFileDevice, PlaybackAppendsToOneWavFile) {
    AudioFiles files;
    AudioChoice choice{"wav", files.file("out.wav"), ""};
    FakeAudioClock clock;
    AudioQueue queue(clock);
    std::string error;
    std::string expected;
    for (int round = 0; round < 2; ++round) {
        auto device = OpenAudioDevice(AudioDirection::kPlay, {8000, 1}, queue, &error, &choice);
        ASSERT_NE(nullptr, device) << error;
        Block a(960, Ramp(960, 1000 * round)), b(960, Ramp(320, 7 + 1000 * round));
        ASSERT_TRUE(device->Submit(a.block));
        ASSERT_TRUE(device->Submit(b.block));
        expected += Bytes(Ramp(960, 1000 * round)) + Bytes(Ramp(320, 7 + 1000 * round));
        EXPECT_EQ(WavBytes({8000, 1}, expected), ReadAll(choice.playFile));
    }
    EXPECT_EQ(nullptr, OpenAudioDevice(AudioDirection::kPlay, {44100, 2}, queue, &error, &choice));
    EXPECT_NE(std::string::npos, error.find("another format")) << error;

    auto device = OpenAudioDevice(AudioDirection::kPlay, {8000, 1}, queue, &error, &choice);
    ASSERT_NE(nullptr, device) << error;
    Block odd(960, Ramp(3));
    EXPECT_FALSE(device->Submit(odd.block)) << "half a sample";

    // A block that comes 25 ms after the device ran dry follows the silence
    // a card played meanwhile: sample n of the file plays n / rate after the
    // start.
    Block c(160, Ramp(80, 3)), d(160, Ramp(80, 5));
    ASSERT_TRUE(device->Submit(c.block));
    clock.Advance(5 + 25);
    ASSERT_TRUE(device->Submit(d.block));
    expected += Bytes(Ramp(80, 3)) + std::string(25 * 16, '\0') + Bytes(Ramp(80, 5));
    EXPECT_EQ(WavBytes({8000, 1}, expected), ReadAll(choice.playFile));
}

// Capture reads the file in blocks of the block's size, one every block
// duration from Start; the last block holds what is left, and once the file
// has ended blocks come back empty.
TEST(WavFileDevice, CaptureReadsTheFileInBlocks) {
    AudioFiles files;
    const std::string samples = Bytes(Ramp(640 * 2 + 100));
    WriteAll(files.file("in.wav"), WavBytes({8000, 1}, samples));
    AudioChoice choice{"wav", "", files.file("in.wav")};
    FakeAudioClock clock(500);
    AudioQueue queue(clock);
    std::string error;
    auto device = OpenAudioDevice(AudioDirection::kCapture, {8000, 1}, queue, &error, &choice);
    ASSERT_NE(nullptr, device) << error;
    Block a(640), b(640), c(640);
    for (Block* x : {&a, &b, &c}) {
        ASSERT_TRUE(device->Submit(x->block));
    }
    clock.Advance(100);
    EXPECT_FALSE(queue.Wait(0).has_value()) << "nothing before Start";
    ASSERT_TRUE(device->Start());

    std::string captured;
    std::vector<std::pair<int64_t, int>> seen;  // ms since Start, bytes
    for (int64_t t = 0; t <= 200; ++t, clock.Advance(1)) {
        while (auto m = queue.Wait(0)) {
            ASSERT_EQ(kAudioCaptured, m->kind);
            seen.emplace_back(t, m->block->length);
            captured.append(reinterpret_cast<char*>(m->block->data), m->block->length);
            ASSERT_TRUE(device->Submit(*m->block));
        }
    }
    const std::vector<std::pair<int64_t, int>> expected = {
        {40, 640}, {80, 640}, {120, 100}, {160, 0}, {200, 0}};
    EXPECT_EQ(expected, seen);
    EXPECT_EQ(samples, captured);
}

TEST(WavFileDevice, CaptureRefusesWhatItCannotRead) {
    AudioFiles files;
    WriteAll(files.file("stereo.wav"), WavBytes({8000, 2}, std::string(400, '\0')));
    WriteAll(files.file("text.wav"), "not audio at all");
    struct Case {
        const char* file;
        const char* reason;
    };
    const Case cases[] = {
        {"stereo.wav", "2 channels"},
        {"text.wav", "not a RIFF/WAVE file"},
        {"missing.wav", "cannot open"},
        {"", "no file to capture from"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        AudioChoice choice{"wav", "", *c.file ? files.file(c.file) : ""};
        AudioQueue queue;
        std::string error;
        EXPECT_EQ(nullptr,
                  OpenAudioDevice(AudioDirection::kCapture, {8000, 1}, queue, &error, &choice));
        EXPECT_NE(std::string::npos, error.find(c.reason)) << error;
    }
}

// The null device keeps the file device's time: silence comes in, what is
// played goes nowhere; an unknown kind is refused by name.
TEST(NullAudioDevice, KeepsTimeWithoutFiles) {
    AudioChoice choice{"null", "", ""};
    FakeAudioClock clock;
    AudioQueue queue(clock);
    std::string error;
    auto in = OpenAudioDevice(AudioDirection::kCapture, {8000, 1}, queue, &error, &choice);
    ASSERT_NE(nullptr, in) << error;
    Block block(640, Ramp(640, 1));
    ASSERT_TRUE(in->Submit(block.block));
    ASSERT_TRUE(in->Start());
    auto got = Drain(queue, clock, 40, kAudioCaptured);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(40, got[0].first);
    EXPECT_EQ(640, block.block.length);
    EXPECT_EQ(std::vector<uint8_t>(640, 0), block.bytes);

    choice.kind = "speaker";
    EXPECT_EQ(nullptr, OpenAudioDevice(AudioDirection::kPlay, {8000, 1}, queue, &error, &choice));
    EXPECT_EQ("unknown audio device \"speaker\"", error);
}

// A closed device posts nothing more: blocks still playing when it goes are
// not handed back into memory the opener may have freed.
TEST(WavFileDevice, ClosingDropsWhatIsStillQueued) {
    AudioFiles files;
    AudioChoice choice{"wav", files.file("out.wav"), ""};
    FakeAudioClock clock;
    AudioQueue queue(clock);
    std::string error;
    auto device = OpenAudioDevice(AudioDirection::kPlay, {8000, 1}, queue, &error, &choice);
    ASSERT_NE(nullptr, device) << error;
    Block block(960, Ramp(960));
    ASSERT_TRUE(device->Submit(block.block));
    device.reset();
    clock.Advance(100);
    EXPECT_FALSE(queue.Wait(0).has_value());
}

// The queue's wait ends at its time-out on the clock, or as soon as a
// message is due.
TEST(AudioQueue, WaitEndsAtTheDueMessageOrTheTimeOut) {
    FakeAudioClock clock(100);
    AudioQueue queue(clock);
    AudioBlock block;
    queue.PostAt(130, AudioMessage{kAudioPlayed, &block});
    std::thread mover([&clock] {
        for (int i = 0; i < 60; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            clock.Advance(1);
        }
    });
    auto first = queue.Wait(10);  // times out at 110
    int64_t afterTimeOut = clock.NowMs();
    auto second = queue.Wait(1000);  // the message at 130
    int64_t afterMessage = clock.NowMs();
    mover.join();
    EXPECT_FALSE(first.has_value());
    EXPECT_GE(afterTimeOut, 110);
    EXPECT_LT(afterTimeOut, 130);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(&block, second->block);
    EXPECT_GE(afterMessage, 130);
    EXPECT_LT(afterMessage, 160);
}

// Layouts of WAV heads as sox and other tools write them, and the broken
// ones a capture file might be.
TEST(WavFile, LayoutOfHeads) {
    const std::string good = WavBytes({8000, 1}, std::string(100, 'x'));
    std::string withList = good.substr(0, 36) + "LIST" + std::string("\x03\0\0\0abc\0", 8) +
                           good.substr(36);  // an odd chunk, padded
    std::string pcm8 = good;
    pcm8[34] = 8;
    std::string dataFirst = std::string("RIFF\0\0\0\0WAVEdata\0\0\0\0", 20) + good.substr(12);
    struct Case {
        const char* what;
        std::string bytes;
        int64_t fileSize;  // -1: the bytes' own
        bool ok;
        int64_t dataOffset;
        int64_t dataBytes;
        const char* reason;
    };
    const Case cases[] = {
        {"plain", good, -1, true, 44, 100, ""},
        {"odd LIST chunk before data", withList, -1, true, 56, 100, ""},
        {"truncated data is clipped", good, 44 + 51, true, 44, 50, ""},
        {"8-bit samples", pcm8, -1, false, 0, 0, "not 16-bit PCM"},
        {"data before fmt", dataFirst, -1, false, 0, 0, "\"data\" before \"fmt \""},
        {"fmt past the end", good.substr(0, 30), -1, false, 0, 0, "short \"fmt \" chunk"},
        {"no data chunk", good.substr(0, 36), -1, false, 0, 0, "no \"data\" chunk"},
        {"not RIFF", "RIFX" + good.substr(4), -1, false, 0, 0, "not a RIFF/WAVE file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WavLayout layout;
        std::string error;
        const auto* head = reinterpret_cast<const uint8_t*>(c.bytes.data());
        int64_t size = c.fileSize >= 0 ? c.fileSize : static_cast<int64_t>(c.bytes.size());
        size_t headBytes = std::min<size_t>(c.bytes.size(), static_cast<size_t>(size));
        ASSERT_EQ(c.ok, ParseWavLayout(head, headBytes, size, &layout, &error)) << error;
        if (c.ok) {
            EXPECT_EQ(c.dataOffset, layout.dataOffset);
            EXPECT_EQ(c.dataBytes, layout.dataBytes);
            EXPECT_EQ(8000, layout.format.rate);
        } else {
            EXPECT_EQ(c.reason, error);
        }
    }
}

// SDL under its "disk" driver: a known buffer played comes out in the raw
// file, and a raw input file comes back as captured blocks, at the rates and
// channel counts of calls and of sounds.
TEST(SdlAudioDevice, DiskDriverPlaysAndCapturesKnownBuffers) {
    const AudioFormat formats[] = {{8000, 1}, {44100, 2}};
    for (const AudioFormat& format : formats) {
        SCOPED_TRACE(format.rate);
        AudioFiles files;
        const std::string input = Bytes(Ramp(4000, 300));
        WriteAll(files.file("in.raw"), input);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", files.file("out.raw").c_str(), 1);
        setenv("SDL_DISKAUDIOFILEIN", files.file("in.raw").c_str(), 1);
        AudioChoice choice{"sdl", "", ""};
        AudioQueue queue;
        std::string error;
        const std::vector<uint8_t> known = Ramp(1600, 5);
        {
            auto device = OpenAudioDevice(AudioDirection::kPlay, format, queue, &error, &choice);
            ASSERT_NE(nullptr, device) << error;
            Block block(1600, known);
            ASSERT_TRUE(device->Submit(block.block));
            auto done = queue.Wait(5000);
            ASSERT_TRUE(done.has_value());
            EXPECT_EQ(kAudioPlayed, done->kind);
            EXPECT_EQ(&block.block, done->block);
        }
        std::string out = ReadAll(files.file("out.raw"));
        EXPECT_NE(std::string::npos, out.find(Bytes(known))) << out.size() << " bytes written";
        {
            auto device = OpenAudioDevice(AudioDirection::kCapture, format, queue, &error, &choice);
            ASSERT_NE(nullptr, device) << error;
            Block a(800), b(800);
            ASSERT_TRUE(device->Submit(a.block));
            ASSERT_TRUE(device->Submit(b.block));
            ASSERT_TRUE(device->Start());
            std::string captured;
            for (int i = 0; i < 2; ++i) {
                auto m = queue.Wait(5000);
                ASSERT_TRUE(m.has_value());
                EXPECT_EQ(kAudioCaptured, m->kind);
                captured.append(reinterpret_cast<char*>(m->block->data), m->block->length);
            }
            EXPECT_EQ(input.substr(0, 1600), captured);
        }
        unsetenv("SDL_AUDIODRIVER");
    }
}

// Opens and closes a call's output and its input on two threads, both
// opening at the same moment and closing at the same moment each round, as a
// call's do; the number of devices that opened. A device that does not open
// says why.
static int OpenOutputAndInputTogether(const AudioChoice& choice, int rounds) {
    std::atomic<int> opened{0};
    std::barrier round(2);
    auto openAndClose = [&](AudioDirection direction) {
        for (int i = 0; i < rounds; ++i) {
            round.arrive_and_wait();
            {
                AudioQueue queue;
                std::string error;
                auto device = OpenAudioDevice(direction, {8000, 1}, queue, &error, &choice);
                if (device != nullptr) {
                    ++opened;
                } else {
                    EXPECT_FALSE(error.empty());
                }
            }
            round.arrive_and_wait();
        }
    };
    std::thread output(openAndClose, AudioDirection::kPlay);
    std::thread input(openAndClose, AudioDirection::kCapture);
    output.join();
    input.join();
    return opened.load();
}

// A call opens its output and its input on two threads at once: SDL's audio
// start-up and shut-down must not run twice at the same time.
TEST(SdlAudioDevice, OutputAndInputOpenOnTwoThreads) {
    AudioFiles files;
    WriteAll(files.file("in.raw"), std::string(3200, '\0'));
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", files.file("out.raw").c_str(), 1);
    setenv("SDL_DISKAUDIOFILEIN", files.file("in.raw").c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);
    EXPECT_EQ(200, OpenOutputAndInputTogether(AudioChoice{"sdl", "", ""}, 100));
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIODELAY");
}

// Without a sound card and without a chosen driver, SDL falls back on the
// machine's own sound system, which has nothing to open: a call's output and
// input, opened together again and again, fail (or play) and return. A
// watchdog fails the test rather than hanging it.
TEST(SdlAudioDevice, NoSoundCardOpensOrFailsWithoutHanging) {
    unsetenv("SDL_AUDIODRIVER");
    std::atomic<bool> done{false};
    std::thread watchdog([&done] {
        for (int i = 0; i < 300 && !done; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!done) {
            std::fprintf(stderr, "opening SDL audio without a sound card hung\n");
            std::_Exit(1);
        }
    });
    OpenOutputAndInputTogether(AudioChoice{"sdl", "", ""}, 20);
    done = true;
    watchdog.join();
}

}  // namespace ZEL_TEST_FILE
}  // namespace
