#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "calls/FakeEngineClock.h"
#include "calls/Mp3Decoder.h"
#include "tests/foundation/FakeInputStream.h"

namespace {
namespace ZEL_TEST_FILE {

// The fixtures in tests/data/mp3/ come from tests/data/mp3/make-fixtures.sh
// (sox tones encoded by lame). They are committed so that every build
// decodes the same bytes; the reference decode comes from lame's own decoder
// at test time, an implementation independent of ours.

namespace {

const std::string kFixtures = ZEL_SOURCE_DIR "/tests/data/mp3/";

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// 16-bit little-endian samples.
std::vector<int16_t> Samples(const uint8_t* bytes, size_t size) {
    std::vector<int16_t> samples(size / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    return samples;
}

// Everything the decoder gives until its status is final, read in pieces of
// the given size, as 16-bit stereo samples.
std::vector<int16_t> DrainPcm(Mp3Decoder& decoder, int piece = 16384) {
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> buffer(static_cast<size_t>(piece));
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        // The status is read first: PCM delivered before a final status is
        // then still read by this pass.
        bool finished = decoder.status() != Mp3Decoder::Decoding;
        int got = decoder.Read(buffer.data(), piece);
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + got);
        if (got == 0 && finished) {
            break;
        }
        if (got == 0) {
            if (std::chrono::steady_clock::now() > limit) {
                ADD_FAILURE() << "the decoder never finished";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    EXPECT_EQ(bytes.size() % 2, 0u);
    return Samples(bytes.data(), bytes.size());
}

bool HaveLame() {
    return std::system("command -v lame >/dev/null 2>&1") == 0;
}

// lame's decode of a fixture: 16-bit samples, interleaved when stereo.
std::vector<int16_t> LameDecode(const std::string& name) {
    std::filesystem::create_directories(ZEL_TEST_OUTPUT_DIR);
    std::string out = std::string(ZEL_TEST_OUTPUT_DIR "/") + name + ".raw";
    std::string command = "lame --quiet --decode -t '" + kFixtures + name + "' '" + out + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::string bytes = ReadBytes(out);
    return Samples(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// A source that hands out its bytes, then blocks its next read until let go,
// then reports the end.
class GatedSource : public InputStream {
  public:
    explicit GatedSource(std::string bytes) : bytes_(std::move(bytes)) {}

    int Read(uint8_t* buffer, int offset, int count) override {
        if (!given_) {
            given_ = true;
            int n = std::min(count, static_cast<int>(bytes_.size()));
            std::memcpy(buffer + offset, bytes_.data(), static_cast<size_t>(n));
            return n;
        }
        std::unique_lock<std::mutex> hold(mutex_);
        waiting_ = true;
        changed_.notify_all();
        changed_.wait(hold, [this] { return open_; });
        return 0;
    }
    bool AwaitBlocked() {
        std::unique_lock<std::mutex> hold(mutex_);
        return changed_.wait_for(hold, std::chrono::seconds(10), [this] { return waiting_; });
    }
    void Open() {
        std::lock_guard<std::mutex> hold(mutex_);
        open_ = true;
        changed_.notify_all();
    }

  private:
    std::string bytes_;
    bool given_ = false;  // decoder's thread
    std::mutex mutex_;
    std::condition_variable changed_;
    bool waiting_ = false;  // guarded by mutex_
    bool open_ = false;     // guarded by mutex_
};

// A source whose reads fail after the given bytes.
class FailingSource : public InputStream {
  public:
    explicit FailingSource(std::string bytes) : bytes_(std::move(bytes)) {}
    int Read(uint8_t* buffer, int offset, int count) override {
        if (bytes_.empty()) {
            return -1;
        }
        int n = std::min(count, static_cast<int>(bytes_.size()));
        std::memcpy(buffer + offset, bytes_.data(), static_cast<size_t>(n));
        bytes_.erase(0, static_cast<size_t>(n));
        return n;
    }

  private:
    std::string bytes_;
};

}  // namespace

// Each fixture against lame's decoder. lame drops its decoder's delay of 529
// samples, and where the file starts with an information frame also that
// frame (1152 samples) and the encoder's delay it records (576); ours hands
// them out, so our samples run `lead` samples behind.
TEST(Mp3Decoder, DecodesLikeAnIndependentDecoder) {
    if (!HaveLame()) {
        GTEST_SKIP() << "lame (Debian package lame) is not installed";
    }
    struct Case {
        const char* file;
        int rate;
        int channels;
        size_t lead;
        bool complete;  // false: cut short, compared as far as both go
    };
    const Case cases[] = {
        {"mono_8k.mp3", 8000, 1, 529, true},
        {"stereo_8k.mp3", 8000, 2, 529, true},
        {"mono_22k.mp3", 22050, 1, 529, true},
        {"stereo_22k.mp3", 22050, 2, 529, true},
        {"mono_44k.mp3", 44100, 1, 529, true},
        {"stereo_44k.mp3", 44100, 2, 2257, true},
        // ID3 version 2 in front and version 1 behind: neither becomes sound.
        {"tagged_44k.mp3", 44100, 2, 2257, true},
        // Ends inside its fourth frame: the whole frames before it play.
        {"truncated_44k.mp3", 44100, 2, 2257, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Mp3Decoder decoder(String((kFixtures + c.file).c_str()));
        std::vector<int16_t> ours = DrainPcm(decoder, 4099);
        ASSERT_EQ(ours.size() % 2, 0u);
        EXPECT_EQ(decoder.status(), Mp3Decoder::EndOfFile);
        EXPECT_EQ(decoder.SampleRate(), c.rate);
        std::vector<int16_t> theirs = LameDecode(c.file);
        size_t frames = theirs.size() / static_cast<size_t>(c.channels);
        ASSERT_GT(frames, 0u);
        if (c.complete) {
            ASSERT_GE(ours.size() / 2, c.lead + frames);
        } else {
            ASSERT_GT(ours.size() / 2, c.lead);
            frames = std::min(frames, ours.size() / 2 - c.lead);
        }
        int worst = 0;
        double squares = 0;
        for (size_t i = 0; i < frames; ++i) {
            int16_t left = ours[2 * (c.lead + i)];
            int16_t right = ours[2 * (c.lead + i) + 1];
            if (c.channels == 1) {
                // A mono file plays the same samples on both channels.
                ASSERT_EQ(left, right) << "sample " << i;
            }
            for (int ch = 0; ch < c.channels; ++ch) {
                int diff = (ch == 0 ? left : right) - theirs[i * c.channels + ch];
                worst = std::max(worst, std::abs(diff));
                squares += double(diff) * diff;
            }
        }
        // The two decoders round differently (a shift here, rounding there)
        // and compute with different precision: at most a few steps apart.
        EXPECT_LE(worst, 3);
        EXPECT_LE(squares / double(frames * c.channels), 1.0);
    }
}

// Inputs that hold no sound, or fail part way: the status ends final, the
// thread ends by itself, and only decoded frames become PCM.
TEST(Mp3Decoder, EndsWithAFinalStatusOnAnyInput) {
    std::mt19937 random(24);
    std::string noise(200000, '\0');
    for (char& c : noise) {
        c = static_cast<char>(random());
    }
    std::string frames = ReadBytes(kFixtures + "stereo_44k.mp3");
    using Make = std::function<std::unique_ptr<Mp3Decoder>()>;
    auto file = [](const std::string& path) -> Make {
        return [path] { return std::make_unique<Mp3Decoder>(String(path.c_str())); };
    };
    auto bytes = [](const std::string& data, int piece) -> Make {
        return [data, piece] {
            return std::make_unique<Mp3Decoder>(std::make_unique<FakeInputStream>(data, piece));
        };
    };
    auto failing = [](const std::string& data) -> Make {
        return
            [data] { return std::make_unique<Mp3Decoder>(std::make_unique<FailingSource>(data)); };
    };
    constexpr int kEnd = Mp3Decoder::EndOfFile;
    constexpr int kBad = Mp3Decoder::Undecodable;
    struct Case {
        const char* what;
        Make make;
        std::vector<int> statuses;  // the final status is one of these
        bool sound;                 // whether any PCM comes out
    };
    const Case cases[] = {
        {"shorter than one frame", file(kFixtures + "short.mp3"), {kEnd}, false},
        {"missing file", file(kFixtures + "none.mp3"), {Mp3Decoder::CannotOpen}, false},
        {"a folder", file(kFixtures), {Mp3Decoder::CannotOpen}, false},
        {"no source",
         [] { return std::make_unique<Mp3Decoder>(std::unique_ptr<InputStream>()); },
         {Mp3Decoder::CannotOpen},
         false},
        {"empty", bytes("", 100), {kEnd}, false},
        {"zeros", bytes(std::string(100000, '\0'), 4096), {kEnd}, false},
        {"noise", bytes(noise, 81920), {kEnd, kBad}, true},
        {"noise a byte at a time", bytes(noise.substr(0, 20000), 1), {kEnd, kBad}, true},
        {"sync words only", bytes(std::string(100000, '\xff'), 4096), {kEnd, kBad}, true},
        {"read error at once", failing(""), {Mp3Decoder::ReadError}, false},
        // The error wins over the end that follows it.
        {"read error after the frames", failing(frames), {Mp3Decoder::ReadError}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Mp3Decoder> decoder = c.make();
        std::vector<int16_t> pcm = DrainPcm(*decoder);
        EXPECT_NE(std::find(c.statuses.begin(), c.statuses.end(), decoder->status()),
                  c.statuses.end())
            << "status " << decoder->status();
        if (!c.sound) {
            EXPECT_TRUE(pcm.empty());
            // No frame header either: nothing to open a device at.
            EXPECT_EQ(decoder->SampleRate(), 0);
        } else if (std::string(c.what) == "read error after the frames") {
            EXPECT_FALSE(pcm.empty());
        }
    }
}

// The decode does not depend on how the source hands out its bytes: a byte
// at a time, odd pieces, or whole blocks give the same PCM, and so does the
// stream repeated (a file joined with itself decodes both halves).
TEST(Mp3Decoder, SameSoundWhateverThePiecesOfInput) {
    std::string frames = ReadBytes(kFixtures + "stereo_44k.mp3");
    Mp3Decoder whole(String((kFixtures + "stereo_44k.mp3").c_str()));
    std::vector<int16_t> reference = DrainPcm(whole);
    ASSERT_FALSE(reference.empty());
    for (int piece : {1, 7, 313, 81920}) {
        SCOPED_TRACE(piece);
        Mp3Decoder decoder(std::make_unique<FakeInputStream>(frames, piece));
        EXPECT_EQ(DrainPcm(decoder, 1000), reference);
        EXPECT_EQ(decoder.status(), Mp3Decoder::EndOfFile);
    }
    Mp3Decoder twice(std::make_unique<FakeInputStream>(frames + frames, 81920));
    std::vector<int16_t> both = DrainPcm(twice);
    // The first copy's last frame is read with the second copy behind it
    // instead of zeros, which changes nothing of its samples.
    ASSERT_EQ(both.size(), 2 * reference.size());
    EXPECT_TRUE(std::equal(reference.begin(), reference.end(), both.begin()));
}

// libmad's fixed point (1.0 = 2^28) to 16 bits: a shift by 13, clipped to
// +-32767 from +-2^28 on, so that full scale never becomes -32768.
TEST(Mp3Decoder, ConvertsFixedPointSamples) {
    constexpr int32_t kOne = 1 << 28;
    const struct {
        int32_t fixed;
        int16_t pcm;
    } cases[] = {
        {0, 0},
        {8191, 0},
        {8192, 1},
        {-1, -1},
        {-8192, -1},
        {kOne / 2, 16384},
        {kOne - 1, 32767},
        {kOne, 32767},
        {kOne * 4, 32767},
        {-kOne + 8192, -32767},
        {-kOne, -32767},
        {-kOne * 4, -32767},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Mp3Decoder::PcmSample(c.fixed), c.pcm) << c.fixed;
    }
}

// Read hands out at most what it is asked for, in order, and nothing to a
// null destination.
TEST(Mp3Decoder, ReadTakesFromTheFront) {
    std::string frames = ReadBytes(kFixtures + "stereo_22k.mp3");
    Mp3Decoder whole(std::make_unique<FakeInputStream>(frames, 81920));
    std::vector<int16_t> reference = DrainPcm(whole);
    ASSERT_GT(reference.size(), 1000u);

    FakeEngineClockInPlace still;
    FakeEngineClock& clock = still.clock;
    {
        Mp3Decoder decoder(std::make_unique<FakeInputStream>(frames, 81920));
        ASSERT_TRUE(clock.Settle());
        ASSERT_EQ(decoder.status(), Mp3Decoder::EndOfFile);
        uint8_t bytes[6];
        EXPECT_EQ(decoder.Read(nullptr, 100), 0);
        EXPECT_EQ(decoder.Read(bytes, 0), 0);
        EXPECT_EQ(decoder.Read(bytes, 6), 6);
        EXPECT_EQ(static_cast<int16_t>(bytes[4] | bytes[5] << 8), reference[2]);
        std::vector<int16_t> rest = DrainPcm(decoder, 4096);
        // Bytes 6 and 7 (the second half of a sample pair) came first.
        ASSERT_EQ(rest.size(), reference.size() - 3);
        EXPECT_TRUE(std::equal(rest.begin(), rest.end(), reference.begin() + 3));
    }
}

// A Read while the decoder waits for its source does not wait for it: the
// PCM buffer is locked only while frames are copied in.
TEST(Mp3Decoder, ReadDoesNotWaitForDecoding) {
    auto source = std::make_unique<GatedSource>(ReadBytes(kFixtures + "stereo_44k.mp3"));
    GatedSource& gate = *source;
    Mp3Decoder decoder(std::move(source));
    ASSERT_TRUE(gate.AwaitBlocked());
    auto read = std::async(std::launch::async, [&decoder] {
        std::vector<uint8_t> bytes(4096);
        return decoder.Read(bytes.data(), 4096);
    });
    bool answered = read.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    gate.Open();
    ASSERT_TRUE(answered);
    EXPECT_EQ(read.get(), 4096);
}

// A long sound fills the 64 KB of PCM and the decoder waits for room; deleting
// it then ends its thread, without writing past the buffer (the sanitizer
// builds watch the writes).
TEST(Mp3Decoder, StopsWhileWaitingForRoom) {
    std::string frames = ReadBytes(kFixtures + "stereo_44k.mp3");
    std::string longSound;
    for (int i = 0; i < 12; ++i) {
        longSound += frames;
    }
    FakeEngineClockInPlace still;
    FakeEngineClock& clock = still.clock;
    {
        Mp3Decoder decoder(std::make_unique<FakeInputStream>(longSound, 81920));
        // Settled: the decoder sleeps, which it does only when the buffer is full.
        ASSERT_TRUE(clock.Settle());
        EXPECT_EQ(decoder.status(), Mp3Decoder::Decoding);
        std::vector<uint8_t> bytes(2 * Mp3Decoder::kPcmSize);
        EXPECT_EQ(decoder.Read(bytes.data(), static_cast<int>(bytes.size())), Mp3Decoder::kPcmSize);
        EXPECT_EQ(decoder.Read(bytes.data(), 4), 0);
        // The next wake-up fills it again.
        ASSERT_TRUE(clock.Run(20, 20));
        EXPECT_EQ(decoder.Read(bytes.data(), static_cast<int>(bytes.size())), Mp3Decoder::kPcmSize);
        ASSERT_TRUE(clock.Run(20, 20));
        EXPECT_EQ(decoder.status(), Mp3Decoder::Decoding);
    }
}

}  // namespace ZEL_TEST_FILE
}  // namespace
