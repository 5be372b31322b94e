#include "platform/MadDecoder.h"

#include <mad.h>

#include <type_traits>

static_assert(std::is_same_v<mad_fixed_t, int32_t>,
              "samples are handed out as 32-bit fixed-point values");
static_assert(MAD_F_FRACBITS == 28, "samples are 28-bit fixed point");

struct MadDecoder::State {
    mad_stream stream;
    mad_frame frame;
    mad_synth synth;
};

MadDecoder::MadDecoder() : state_(std::make_unique<State>()) {
    mad_stream_init(&state_->stream);
    mad_frame_init(&state_->frame);
    mad_synth_init(&state_->synth);
}

MadDecoder::~MadDecoder() {
    mad_frame_finish(&state_->frame);
    mad_stream_finish(&state_->stream);
}

void MadDecoder::SetInput(const uint8_t* data, size_t length) {
    mad_stream_buffer(&state_->stream, data, length);
    state_->stream.error = MAD_ERROR_NONE;
}

size_t MadDecoder::Remaining() const {
    const mad_stream& stream = state_->stream;
    if (stream.buffer == nullptr || stream.next_frame == nullptr) {
        return 0;
    }
    return static_cast<size_t>(stream.bufend - stream.next_frame);
}

MadDecoder::Result MadDecoder::DecodeFrame() {
    if (state_->stream.buffer == nullptr) {
        return Result::NeedMore;
    }
    if (mad_frame_decode(&state_->frame, &state_->stream) == 0) {
        return Result::Frame;
    }
    if (state_->stream.error == MAD_ERROR_BUFLEN) {
        return Result::NeedMore;
    }
    return MAD_RECOVERABLE(state_->stream.error) ? Result::Skipped : Result::Failed;
}

void MadDecoder::Synthesize() {
    mad_synth_frame(&state_->synth, &state_->frame);
}

int MadDecoder::SampleRate() const {
    return static_cast<int>(state_->frame.header.samplerate);
}

int MadDecoder::Channels() const {
    return state_->synth.pcm.channels;
}

int MadDecoder::Length() const {
    return state_->synth.pcm.length;
}

const int32_t* MadDecoder::Samples(int channel) const {
    return reinterpret_cast<const int32_t*>(state_->synth.pcm.samples[channel == 0 ? 0 : 1]);
}
