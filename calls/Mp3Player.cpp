#include "calls/Mp3Player.h"

#include "calls/SoundOutput.h"

Mp3Player::Mp3Player(const String& fileName, int volume)
    : ZThread("mp3-player", 3), volume_(volume), decoder_(std::make_unique<Mp3Decoder>(fileName)) {}

Mp3Player::~Mp3Player() {
    Stop();
    decoder_.reset();
}

void Mp3Player::Play() {
    ticket_.Start(*this);
}

void Mp3Player::Stop() {
    ticket_.Wake(*this);
    Join();
}

void Mp3Player::Main() {
    const int rate = decoder_->SampleRate();
    if (!StopRequested() && rate > 0) {
        Mp3Decoder& decoder = *decoder_;
        PlayThroughWaveOutput(
            *this, ticket_, AudioFormat{rate, 2}, volume_,
            [&decoder](uint8_t* out, int maximum) {
                // The status first: PCM delivered before a final status is
                // still read by this call.
                const bool finished = decoder.status() != Mp3Decoder::Decoding;
                const int got = decoder.Read(out, maximum);
                if (got > 0) {
                    return got;
                }
                return finished ? kSoundEnded : kSoundNotYet;
            },
            [this] { return StopRequested(); });
    }
    finished_ = true;
    ticket_.Leave();
}
