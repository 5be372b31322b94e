#include "calls/SoundQueue.h"

#include <mutex>
#include <string>

#include "calls/SoundOutput.h"
#include "platform/audio/WavFile.h"

namespace {

constexpr int kQueueIdleMs = 200;
constexpr int kLookMs = 20;
// How long the decoder may take to find the file's first frame, which
// gives the output's rate.
constexpr int kFirstFrameMs = 1000;

// Only these two spellings are MP3; ".Mp3" plays as another kind of file.
bool IsMp3Name(const String& file) {
    return file.indexOf(".mp3") >= 0 || file.indexOf(".MP3") >= 0;
}

}  // namespace

SoundQueue::SoundQueue() : ZThread("sound-queue", 3) {
    ticket_.Start(*this);
}

SoundQueue::~SoundQueue() {
    Stop();
    ticket_.Wake(*this);
    Join();
    player_.reset();
}

void SoundQueue::Play(const String& file, int volume, bool flush, int repeatCount,
                      uint32_t pauseUs) {
    std::lock_guard<Mutex> hold(mutex_);
    if (flush) {
        StopLocked();
    }
    entries_.push_back(SoundQueueEntry{file, volume, repeatCount, pauseUs});
}

void SoundQueue::Stop() {
    std::lock_guard<Mutex> hold(mutex_);
    StopLocked();
}

void SoundQueue::StopLocked() {
    entries_.clear();
    ++stops_;
    if (player_ != nullptr) {
        player_->Stop();
    }
}

void SoundQueue::Main() {
    EngineClock& clock = TheEngineClock();
    while (!StopRequested()) {
        String file;
        int volume = 0;
        uint32_t pauseUs = 0;
        uint64_t stops = 0;
        Mp3Player* player = nullptr;
        bool taken = false;
        {
            std::lock_guard<Mutex> hold(mutex_);
            if (!entries_.empty()) {
                SoundQueueEntry& entry = entries_.front();
                file = entry.file;
                volume = entry.volume;
                pauseUs = entry.pauseUs;
                if (--entry.repeatCount <= 0) {
                    entries_.erase(entries_.begin());
                }
                if (IsMp3Name(file)) {
                    player_ = std::make_unique<Mp3Player>(file, volume);
                    player = player_.get();
                }
                stops = stops_.load();
                taken = true;
            }
        }
        if (!taken) {
            clock.Sleep(kQueueIdleMs, *this, ticket_);
            continue;
        }
        if (pauseUs != 0) {
            clock.Sleep(static_cast<int>(pauseUs / 1000), *this, ticket_);
        }
        if (player != nullptr) {
            PlayMp3(*player);
            std::lock_guard<Mutex> hold(mutex_);
            player_.reset();
        } else if (!StopRequested() && stops_.load() == stops) {
            PlayOther(file, volume, stops);
        }
    }
    ticket_.Leave();
}

void SoundQueue::PlayMp3(Mp3Player& player) {
    EngineClock& clock = TheEngineClock();
    const Mp3Decoder& decoder = player.decoder();
    // A file with no frame by the time-out (missing, unreadable, not MP3)
    // is deleted unstarted: no device opens at rate 0. A short file may be
    // decoded to its end already and still plays.
    for (int waited = 0; decoder.SampleRate() == 0 && decoder.status() == Mp3Decoder::Decoding &&
                         waited < kFirstFrameMs && !player.StopRequested() && !StopRequested();
         waited += kLookMs) {
        clock.Sleep(kLookMs, *this, ticket_);
    }
    {
        // Under the lock, so a Stop either comes first and is seen here or
        // finds the player let go.
        std::lock_guard<Mutex> hold(mutex_);
        if (decoder.SampleRate() == 0 || player.StopRequested() || StopRequested()) {
            return;
        }
        player.Play();
    }
    while (!player.Finished() && !StopRequested()) {
        clock.Sleep(kLookMs, *this, ticket_);
    }
}

void SoundQueue::PlayOther(const String& file, int volume, uint64_t stops) {
    std::string error;
    std::unique_ptr<WavReader> reader = WavReader::Open(file.toUtf8Bytes(), &error);
    if (reader == nullptr) {
        return;
    }
    WavReader& samples = *reader;
    PlayThroughWaveOutput(
        *this, ticket_, samples.format(), volume,
        [&samples](uint8_t* out, int maximum) {
            const int got = samples.Read(out, maximum - maximum % (samples.format().channels * 2));
            return got > 0 ? got : kSoundEnded;
        },
        [this, stops] { return StopRequested() || stops_.load() != stops; });
}
