// links: calls
// The voice codecs on one core, in 20 ms frames of 160 samples: Speex encode
// and decode at each quality in use, and mu-law both ways. Each prints its
// frames per second and that rate as a multiple of real time (50 frames/s in
// one direction; the library marks both counters "/s"). Targets: Speex encode plus decode at
// quality 5 at least 100 times real time; mu-law at least 1000 times.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "calls/MuLaw.h"
#include "platform/audio/SpeexCodec.h"

namespace {

constexpr int kFrame = SpeexCodec::kFrameSamples;
constexpr double kRealTimeFrames = 50.0;

// Two seconds of a voice-like signal: a few harmonics of a moving pitch and
// a little noise, so the coders do real work on every frame.
std::vector<int16_t> Voice() {
    std::vector<int16_t> out(100 * kFrame);
    uint32_t noise = 12345;
    for (size_t i = 0; i < out.size(); ++i) {
        double t = double(i) / 8000.0;
        double pitch = 140.0 + 40.0 * std::sin(2 * M_PI * 0.7 * t);
        double v = 0;
        for (int h = 1; h <= 6; ++h) {
            v += std::sin(2 * M_PI * pitch * h * t) / h;
        }
        noise = noise * 1103515245u + 12345u;
        v += (double((noise >> 16) & 0x7FFF) / 32768.0 - 0.5) * 0.1;
        out[i] = static_cast<int16_t>(v * 6000.0);
    }
    return out;
}

void Report(benchmark::State& state, int64_t frames) {
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.counters["x_realtime"] =
        benchmark::Counter(double(frames) / kRealTimeFrames, benchmark::Counter::kIsRate);
}

void SpeexEncode(benchmark::State& state) {
    const std::vector<int16_t> voice = Voice();
    auto encoder = SpeexCodec::CreateEncoder(static_cast<int>(state.range(0)));
    uint8_t bits[kFrame];
    int64_t frames = 0;
    size_t at = 0;
    for (auto _ : state) {
        int count = 0;
        encoder->Encode(voice.data() + at, bits, &count);
        benchmark::DoNotOptimize(bits);
        at = (at + kFrame) % voice.size();
        ++frames;
    }
    Report(state, frames);
}

void SpeexDecode(benchmark::State& state) {
    const std::vector<int16_t> voice = Voice();
    auto encoder = SpeexCodec::CreateEncoder(static_cast<int>(state.range(0)));
    std::vector<std::vector<uint8_t>> coded;
    for (size_t at = 0; at < voice.size(); at += kFrame) {
        uint8_t bits[kFrame];
        int count = 0;
        encoder->Encode(voice.data() + at, bits, &count);
        coded.emplace_back(bits, bits + count);
    }
    auto decoder = SpeexCodec::CreateDecoder(4);
    int16_t out[kFrame];
    int64_t frames = 0;
    size_t next = 0;
    for (auto _ : state) {
        int bytes = 0;
        const std::vector<uint8_t>& frame = coded[next];
        decoder->Decode(frame.data(), static_cast<int>(frame.size()), out, &bytes);
        benchmark::DoNotOptimize(out);
        next = (next + 1) % coded.size();
        ++frames;
    }
    Report(state, frames);
}

// One frame each way per iteration, as a call does: the figure the target
// is about.
void SpeexEncodeAndDecode(benchmark::State& state) {
    const std::vector<int16_t> voice = Voice();
    auto encoder = SpeexCodec::CreateEncoder(static_cast<int>(state.range(0)));
    auto decoder = SpeexCodec::CreateDecoder(4);
    uint8_t bits[kFrame];
    int16_t out[kFrame];
    int64_t frames = 0;
    size_t at = 0;
    for (auto _ : state) {
        int count = 0;
        encoder->Encode(voice.data() + at, bits, &count);
        int bytes = 0;
        decoder->Decode(bits, count, out, &bytes);
        benchmark::DoNotOptimize(out);
        at = (at + kFrame) % voice.size();
        ++frames;
    }
    Report(state, frames);
}

void MuLawEncodeFrames(benchmark::State& state) {
    const std::vector<int16_t> voice = Voice();
    uint8_t codes[kFrame];
    int64_t frames = 0;
    size_t at = 0;
    for (auto _ : state) {
        int capacity = kFrame;
        MuLawEncode(voice.data() + at, 2 * kFrame, codes, &capacity);
        benchmark::DoNotOptimize(codes);
        at = (at + kFrame) % voice.size();
        ++frames;
    }
    Report(state, frames);
}

void MuLawDecodeFrames(benchmark::State& state) {
    const std::vector<int16_t> voice = Voice();
    std::vector<uint8_t> codes(voice.size());
    int capacity = static_cast<int>(codes.size());
    MuLawEncode(voice.data(), static_cast<int>(voice.size() * 2), codes.data(), &capacity);
    int16_t out[kFrame];
    int64_t frames = 0;
    size_t at = 0;
    for (auto _ : state) {
        int room = 2 * kFrame;
        MuLawDecode(codes.data() + at, kFrame, out, &room);
        benchmark::DoNotOptimize(out);
        at = (at + kFrame) % codes.size();
        ++frames;
    }
    Report(state, frames);
}

}  // namespace

BENCHMARK(SpeexEncode)->ArgName("quality")->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Arg(5);
BENCHMARK(SpeexDecode)->ArgName("quality")->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Arg(5);
BENCHMARK(SpeexEncodeAndDecode)->ArgName("quality")->Arg(5);
BENCHMARK(MuLawEncodeFrames);
BENCHMARK(MuLawDecodeFrames);

BENCHMARK_MAIN();
