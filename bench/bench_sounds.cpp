// links: calls foundation
// Decoding the delivered notification sounds: each file of the sounds folder
// decoded whole by the decoder's thread while this thread drains the PCM
// every millisecond. x_real_time is the seconds of sound decoded per second
// of CPU time of the whole process (the decoder's thread and the drain), so
// the speed of one core whatever else the machine runs (target at least 50).
//
// And the start of a sound: from the tick that takes a chat message's
// request to the first sample of the sound that is not silence handed to the
// wave output ("wav" device, real clock), with the sound queue already idle
// as in use. It holds the queue's idle look (up to 200 ms), the wait for the
// first frame and the first buffer of silence to play out (93 ms at 44.1
// kHz). ms_until_heard adds the two silent buffers still queued before it
// (0.19 s), which is when the sound is heard; target at most 0.6 s.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "calls/Mp3Decoder.h"
#include "calls/NotificationSounds.h"
#include "foundation/Folders.h"
#include "platform/audio/AudioDevice.h"

namespace {

const char* const kSounds[] = {
    "message.mp3", "icq_im.mp3", "aim_im.mp3", "yahoo_im.mp3", "msn_im.mp3",       "icq.mp3",
    "aim.mp3",     "yahoo.mp3",  "msn.mp3",    "ring.mp3",     "random_tones.mp3",
};

// Decodes one file to its end: the bytes of PCM it gave and its sample rate.
int64_t DecodeWhole(const String& path, int& rate) {
    Mp3Decoder decoder(path);
    std::vector<uint8_t> room(Mp3Decoder::kPcmSize);
    int64_t total = 0;
    for (;;) {
        bool finished = decoder.status() != Mp3Decoder::Decoding;
        int got = decoder.Read(room.data(), static_cast<int>(room.size()));
        total += got;
        if (got == 0 && finished) {
            break;
        }
        if (got == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    rate = decoder.SampleRate();
    return decoder.status() == Mp3Decoder::EndOfFile ? total : -1;
}

void DecodeSound(benchmark::State& state) {
    String path = SoundsFolder() + kSounds[state.range(0)];
    state.SetLabel(kSounds[state.range(0)]);
    double seconds = 0;
    for (auto _ : state) {
        int rate = 0;
        int64_t bytes = DecodeWhole(path, rate);
        if (bytes <= 0 || rate <= 0) {
            state.SkipWithError("the sound did not decode");
            return;
        }
        seconds += double(bytes) / 4.0 / rate;
    }
    state.counters["x_real_time"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}

// Whether the samples of the WAV file at path hold anything but silence.
bool HasSound(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    constexpr size_t kHeader = 44;
    return bytes.size() > kHeader && bytes.find_first_not_of('\0', kHeader) != std::string::npos;
}

void TickToFirstSample(benchmark::State& state) {
    const std::string dir =
        std::filesystem::temp_directory_path() /
        ("bench_sounds_" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(dir);
    const AudioChoice saved = CurrentAudioChoice();
    SoundSettings settings;
    settings.volumeChat = 100;
    // The queue is made by the first sound and idles from then on.
    SetAudioChoice(AudioChoice{"wav", dir + "/first.wav", ""});
    PlayChatMessageSound(-1, settings);
    PlayPendingSound();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    StopSound();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    double total = 0;
    int n = 0;
    for (auto _ : state) {
        const std::string file = dir + "/out" + std::to_string(n) + ".wav";
        SetAudioChoice(AudioChoice{"wav", file, ""});
        PlayChatMessageSound(-1, settings);
        const auto start = std::chrono::steady_clock::now();
        PlayPendingSound();
        const auto limit = start + std::chrono::seconds(5);
        while (!HasSound(file) && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
        ++n;
        StopSound();
        // Idle again, at another point of the queue's look.
        std::this_thread::sleep_for(std::chrono::milliseconds(250 + 37 * (n % 5)));
    }
    ShutdownSounds();
    SetAudioChoice(saved);
    std::filesystem::remove_all(dir);
    const double handedMs = n > 0 ? total * 1000 / n : 0;
    // message.mp3 is 44.1 kHz stereo: 4 bytes a sample pair.
    constexpr double kTwoBuffersMs = 2 * 16384 / (44100.0 * 4) * 1000;
    state.counters["ms_to_first_sample"] = handedMs;
    state.counters["ms_until_heard"] = handedMs + kTwoBuffersMs;
}

}  // namespace

BENCHMARK(TickToFirstSample)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeSound)->DenseRange(0, 10)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
