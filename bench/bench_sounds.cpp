// links: calls foundation
// Decoding the delivered notification sounds: each file of the sounds folder
// decoded whole by the decoder's thread while this thread drains the PCM
// every millisecond. x_real_time is the seconds of sound decoded per second
// of CPU time of the whole process (the decoder's thread and the drain), so
// the speed of one core whatever else the machine runs (target at least 50).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "calls/Mp3Decoder.h"
#include "foundation/Folders.h"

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

}  // namespace

BENCHMARK(DecodeSound)->DenseRange(0, 10)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
