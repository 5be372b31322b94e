// links: platform
// Decoding what a peer may send as a photo. The worst pictures a peer can get
// accepted: 2048x2048 (the cap) in each format, including a JPEG whose header
// claims that size from no more bytes than the check lets through. Then the
// hand-made headers that claim far more than their bytes hold, which must be
// refused before anything is allocated. peak_MB is the most memory one decode
// holds at once (every allocation of the program is counted); bytes is the
// input size.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/gui/Picture.h"

// Every allocation of the program passes through here, so that the bench can
// tell the most memory a decode holds at once (the decoders allocate with
// malloc).
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {

std::atomic<int64_t> liveBytes{0};
std::atomic<int64_t> peakBytes{0};

void* Counted(void* block) {
    if (block != nullptr) {
        int64_t live = liveBytes += int64_t(malloc_usable_size(block));
        int64_t peak = peakBytes.load();
        while (live > peak && !peakBytes.compare_exchange_weak(peak, live)) {
        }
    }
    return block;
}

void Uncount(void* block) {
    if (block != nullptr) {
        liveBytes -= int64_t(malloc_usable_size(block));
    }
}

}  // namespace

extern "C" {
void* malloc(size_t size) {
    return Counted(__libc_malloc(size));
}
void* calloc(size_t count, size_t size) {
    return Counted(__libc_calloc(count, size));
}
void* realloc(void* block, size_t size) {
    Uncount(block);
    void* moved = __libc_realloc(block, size);
    if (moved == nullptr && block != nullptr && size != 0) {
        return Counted(block);  // unchanged
    }
    return Counted(moved);
}
void* memalign(size_t alignment, size_t size) {
    return Counted(__libc_memalign(alignment, size));
}
void* aligned_alloc(size_t alignment, size_t size) {
    return Counted(__libc_memalign(alignment, size));
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    void* block = Counted(__libc_memalign(alignment, size));
    if (block == nullptr) {
        return ENOMEM;
    }
    *out = block;
    return 0;
}
void free(void* block) {
    Uncount(block);
    __libc_free(block);
}
}

namespace {

constexpr int Side = 2048;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Fixture(const char* name) {
    return ReadAll(std::string(ZEL_SOURCE_DIR "/tests/platform/pictures/") + name);
}

// A picture of 16-pixel squares in changing colours: something for the
// coders to work on, made without pixel access.
std::string Saved(Picture::Format format) {
    auto picture = Picture::blank(Side, Side, 0);
    for (int y = 0; y < Side; y += 16) {
        for (int x = 0; x < Side; x += 16) {
            uint32_t rgb = (uint32_t(x) * 2654435761u) ^ (uint32_t(y) * 40503u);
            picture->blit(*Picture::blank(16, 16, rgb & 0xFFFFFF), 0, 0, 16, 16, x, y);
        }
    }
    char path[] = "/tmp/bench-picture-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) {
        std::abort();
    }
    close(fd);
    picture->save(path, format);
    std::string bytes = ReadAll(path);
    std::remove(path);
    return bytes;
}

void Put(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>(value >> (8 * i)));
    }
}

std::string Bmp24() {
    std::string out = "BM";
    const uint32_t pixels = Side * Side * 3;
    Put(out, 54 + pixels, 4);
    Put(out, 0, 4);
    Put(out, 54, 4);
    for (uint32_t field : {40u, uint32_t(Side), uint32_t(Side)}) {
        Put(out, field, 4);
    }
    Put(out, 1, 2);
    Put(out, 24, 2);
    for (uint32_t field : {0u, pixels, 2835u, 2835u, 0u, 0u}) {
        Put(out, field, 4);
    }
    for (uint32_t i = 0; i < pixels; ++i) {
        out.push_back(static_cast<char>(i * 7));
    }
    return out;
}

// Grey, 2048x2048, one Huffman code each for DC and AC: the tables and as
// many bytes of scan as the check asks for such a picture (a bit per block).
std::string CutJpeg() {
    auto segment = [](int marker, const std::string& body) {
        std::string out = {'\xFF', static_cast<char>(marker),
                           static_cast<char>((body.size() + 2) >> 8),
                           static_cast<char>(body.size() + 2)};
        return out + body;
    };
    const std::string side = {static_cast<char>(Side >> 8), static_cast<char>(Side & 0xFF)};
    std::string oneCode(16, '\0');  // code lengths: one code of one bit, for the symbol 0
    oneCode[0] = 1;
    oneCode += '\0';
    std::string out = "\xFF\xD8";
    out += segment(0xDB, std::string(1, '\0') + std::string(64, '\1'));
    out += segment(0xC0, "\x08" + side + side + std::string("\x01\x01\x11\x00", 4));
    out += segment(0xC4, std::string(1, '\x00') + oneCode);  // DC table 0
    out += segment(0xC4, std::string(1, '\x10') + oneCode);  // AC table 0
    out += segment(0xDA, std::string("\x01\x01\x00\x00\x3f\x00", 6));
    out.resize(Side * Side / 2048 - 2, '\0');
    return out + "\xFF\xD9";
}

// How far one decode raises the memory the program holds, in megabytes.
double PeakMegabytes(const std::string& bytes) {
    const int64_t before = liveBytes.load();
    peakBytes.store(before);
    {
        auto picture = Picture::decode(bytes.data(), bytes.size(), nullptr, Picture::Source::Peer);
        benchmark::DoNotOptimize(picture);
    }
    return double(peakBytes.load() - before) / (1024.0 * 1024.0);
}

void Decode(benchmark::State& state, const std::string& bytes, bool accepted) {
    // Once outside the timing, so that loading the format's decoder is not counted.
    if ((Picture::decode(bytes.data(), bytes.size(), nullptr, Picture::Source::Peer) != nullptr) !=
        accepted) {
        state.SkipWithError(accepted ? "refused" : "accepted");
        return;
    }
    state.counters["peak_MB"] = PeakMegabytes(bytes);
    state.counters["bytes"] = double(bytes.size());
    for (auto _ : state) {
        auto picture = Picture::decode(bytes.data(), bytes.size(), nullptr, Picture::Source::Peer);
        benchmark::DoNotOptimize(picture);
    }
}

void Accepted(benchmark::State& state, std::string (*make)()) {
    Decode(state, make(), true);
}

void Refused(benchmark::State& state, const char* fixture) {
    Decode(state, Fixture(fixture), false);
}

}  // namespace

BENCHMARK_CAPTURE(Accepted, png_2048, [] {
    return Saved(Picture::Format::Png);
})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Accepted, jpeg_2048, [] {
    return Saved(Picture::Format::Jpeg);
})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Accepted, jpeg_2048_cut_to_2k, CutJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Accepted, gif_2048_one_colour, [] {
    return Fixture("gif-2048x2048-flat.gif");
})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Accepted, bmp_2048_24bit, Bmp24)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Refused, bmp_16776708x3_in_90_bytes, "bmp-16776708x3.bmp");
BENCHMARK_CAPTURE(Refused, bmp_8192x8192_in_90_bytes, "bmp-8192x8192.bmp");
BENCHMARK_CAPTURE(Refused, png_8192x8192, "png-8192x8192.png");
BENCHMARK_CAPTURE(Refused, jpeg_8192x8192, "jpeg-8192x8192.jpg");
BENCHMARK_CAPTURE(Refused, gif_8192x8192, "gif-8192x8192.gif");

BENCHMARK_MAIN();
