#include "calls/Mp3Decoder.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "foundation/Files.h"
#include "platform/MadDecoder.h"

namespace {

constexpr int kFeedWaitMs = 20;
// The most samples per channel that one frame synthesises to.
constexpr int kMp3FrameSamples = 1152;
constexpr int kMp3FrameBytes = kMp3FrameSamples * 4;

std::unique_ptr<InputStream> OpenFile(const String& fileName) {
    auto file = std::make_unique<FileReader>();
    if (file->open(fileName) != 0) {
        return nullptr;
    }
    return file;
}

}  // namespace

Mp3Decoder::Mp3Decoder(const String& fileName) : Mp3Decoder(OpenFile(fileName)) {}

Mp3Decoder::Mp3Decoder(std::unique_ptr<InputStream> source)
    : ZThread("mp3-decoder", 3), source_(std::move(source)) {
    if (source_ == nullptr) {
        status_ = CannotOpen;
        return;
    }
    Begin();
}

void Mp3Decoder::Begin() {
    // Zero-filled, so the guard bytes past the input stay zero.
    input_.reset(new (std::nothrow) uint8_t[kInputSize + kGuardSize]());
    frame_.reset(new (std::nothrow) uint8_t[kMp3FrameBytes]);
    pcm_.reset(new (std::nothrow) uint8_t[kPcmSize]);
    if (input_ == nullptr || frame_ == nullptr || pcm_ == nullptr) {
        status_ = NoMemory;
        return;
    }
    mad_ = std::make_unique<MadDecoder>();
    ticket_.Start(*this);
}

Mp3Decoder::~Mp3Decoder() {
    ticket_.Wake(*this);
    Join();
}

int Mp3Decoder::Read(uint8_t* destination, int maximum) {
    if (destination == nullptr || maximum <= 0 || pcm_ == nullptr) {
        return 0;
    }
    std::lock_guard<Mutex> hold(mutex_);
    int count = std::min(pcmLength_, maximum);
    if (count > 0) {
        std::memcpy(destination, pcm_.get(), static_cast<size_t>(count));
        std::memmove(pcm_.get(), pcm_.get() + count, static_cast<size_t>(pcmLength_ - count));
        pcmLength_ -= count;
    }
    return count;
}

int16_t Mp3Decoder::PcmSample(int32_t fixed) {
    constexpr int32_t kOne = 1 << 28;
    if (fixed >= kOne) {
        return 32767;
    }
    if (fixed <= -kOne) {
        return -32767;
    }
    return static_cast<int16_t>(fixed >> 13);
}

void Mp3Decoder::Main() {
    // Decoding works on the decoder's own buffers without the lock; only
    // the copy of a finished frame into the PCM buffer takes it, so a Read
    // never waits for a frame to be decoded.
    while (mad_ != nullptr && !StopRequested()) {
        size_t before = mad_->Remaining();
        MadDecoder::Result result = mad_->DecodeFrame();
        if (result == MadDecoder::Result::NeedMore) {
            if (!Refill()) {
                break;
            }
            continue;
        }
        if (result == MadDecoder::Result::Failed ||
            (result == MadDecoder::Result::Skipped && mad_->Remaining() >= before)) {
            // Also an error that would be met again at the same place.
            status_ = Undecodable;
            break;
        }
        if (result == MadDecoder::Result::Skipped) {
            continue;
        }
        sampleRate_ = mad_->SampleRate();
        mad_->Synthesize();
        if (!Deliver(ConvertFrame())) {
            break;
        }
    }
    mad_.reset();
    ticket_.Leave();
}

bool Mp3Decoder::Refill() {
    size_t keep = mad_->Remaining();
    if (guardGiven_ || keep >= static_cast<size_t>(kInputSize)) {
        // Past the padded end, or a frame that can never fit the input.
        status_ = guardGiven_ ? EndOfFile : Undecodable;
        return false;
    }
    uint8_t* input = input_.get();
    std::memmove(input, input + (inputLength_ - keep), keep);
    int got = source_->Read(input, static_cast<int>(keep), kInputSize - static_cast<int>(keep));
    if (got < 0) {
        status_ = ReadError;
        return false;
    }
    if (got == 0) {
        if (keep == 0) {
            status_ = EndOfFile;
            return false;
        }
        // libmad takes a frame only when 8 bytes follow it, so the last one
        // needs zeros after the end of the file.
        std::memset(input + keep, 0, kGuardSize);
        inputLength_ = keep + kGuardSize;
        guardGiven_ = true;
    } else {
        inputLength_ = keep + static_cast<size_t>(got);
    }
    mad_->SetInput(input, inputLength_);
    return true;
}

int Mp3Decoder::ConvertFrame() {
    int length = std::min(mad_->Length(), kMp3FrameSamples);
    const int32_t* left = mad_->Samples(0);
    // A single-channel frame plays on both channels.
    const int32_t* right = mad_->Channels() == 2 ? mad_->Samples(1) : left;
    uint8_t* out = frame_.get();
    for (int i = 0; i < length; ++i) {
        for (int16_t sample : {PcmSample(left[i]), PcmSample(right[i])}) {
            auto bits = static_cast<uint16_t>(sample);
            *out++ = static_cast<uint8_t>(bits & 0xff);
            *out++ = static_cast<uint8_t>(bits >> 8);
        }
    }
    return length * 4;
}

bool Mp3Decoder::Deliver(int count) {
    EngineClock& clock = TheEngineClock();
    int done = 0;
    while (done < count) {
        if (StopRequested()) {
            return false;
        }
        {
            std::lock_guard<Mutex> hold(mutex_);
            int n = std::min(count - done, kPcmSize - pcmLength_);
            std::memcpy(pcm_.get() + pcmLength_, frame_.get() + done, static_cast<size_t>(n));
            pcmLength_ += n;
            done += n;
        }
        if (done < count) {
            clock.Sleep(kFeedWaitMs, *this, ticket_);
        }
    }
    return true;
}
