#include "platform/audio/SpeexCodec.h"

#include <speex/speex.h>

struct SpeexCodec::State {
    SpeexBits bits;
    void* coder = nullptr;
    bool encoder = false;

    ~State() {
        if (coder != nullptr) {
            if (encoder) {
                speex_encoder_destroy(coder);
            } else {
                speex_decoder_destroy(coder);
            }
        }
        speex_bits_destroy(&bits);
    }
};

SpeexCodec::SpeexCodec(std::unique_ptr<State> state, int frameSize, int quality)
    : state_(std::move(state)), frameSize_(frameSize), quality_(quality) {}

SpeexCodec::~SpeexCodec() = default;

std::unique_ptr<SpeexCodec> SpeexCodec::CreateEncoder(int quality) {
    auto state = std::make_unique<State>();
    speex_bits_init(&state->bits);
    state->encoder = true;
    state->coder = speex_encoder_init(&speex_nb_mode);
    if (state->coder == nullptr) {
        return nullptr;
    }
    int value = quality;
    speex_encoder_ctl(state->coder, SPEEX_SET_QUALITY, &value);
    value = 2;
    speex_encoder_ctl(state->coder, SPEEX_SET_COMPLEXITY, &value);
    value = 0;
    speex_encoder_ctl(state->coder, SPEEX_SET_VAD, &value);
    int frameSize = 0;
    speex_encoder_ctl(state->coder, SPEEX_GET_FRAME_SIZE, &frameSize);
    return std::unique_ptr<SpeexCodec>(new SpeexCodec(std::move(state), frameSize, quality));
}

std::unique_ptr<SpeexCodec> SpeexCodec::CreateDecoder(int quality) {
    auto state = std::make_unique<State>();
    speex_bits_init(&state->bits);
    state->coder = speex_decoder_init(&speex_nb_mode);
    if (state->coder == nullptr) {
        return nullptr;
    }
    int on = 1;
    speex_decoder_ctl(state->coder, SPEEX_SET_ENH, &on);
    int frameSize = 0;
    speex_decoder_ctl(state->coder, SPEEX_GET_FRAME_SIZE, &frameSize);
    return std::unique_ptr<SpeexCodec>(new SpeexCodec(std::move(state), frameSize, quality));
}

int SpeexCodec::Encode(const int16_t* samples, uint8_t* out, int* count) {
    speex_bits_reset(&state_->bits);
    // The library does not write through its input pointer.
    speex_encode_int(state_->coder, const_cast<int16_t*>(samples), &state_->bits);
    *count = speex_bits_write(&state_->bits, reinterpret_cast<char*>(out), frameSize_);
    return 1;
}

int SpeexCodec::Decode(const uint8_t* frame, int length, int16_t* out, int* count) {
    *count = 2 * kFrameSamples;
    if (length < 0) {
        return 0;
    }
    speex_bits_read_from(&state_->bits, reinterpret_cast<const char*>(frame), length);
    return speex_decode_int(state_->coder, &state_->bits, out) == 0 ? 1 : 0;
}

void SpeexCodec::Conceal(int16_t* out) {
    speex_decode_int(state_->coder, nullptr, out);
}
