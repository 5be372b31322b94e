// The "wav" and "null" back ends: devices that keep time on the queue's clock
// instead of a sound card, so a test on an injected clock sees every block
// come back at the moment a real device would return it.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/audio/AudioDevice.h"
#include "platform/audio/WavFile.h"

namespace {

std::atomic<int64_t> playUnderruns{0};

// Threads: the opener's only.
class TimedAudioDevice : public AudioDevice {
  public:
    TimedAudioDevice(const AudioOpenRequest& request, std::unique_ptr<WavReader> reader,
                     std::unique_ptr<WavWriter> writer)
        : direction_(request.direction),
          format_(request.format),
          queue_(*request.queue),
          reader_(std::move(reader)),
          writer_(std::move(writer)) {}
    ~TimedAudioDevice() override { queue_.Clear(); }

    bool Submit(AudioBlock& block) override {
        const int frame = format_.channels * 2;
        if (block.data == nullptr || block.capacity < 0 || block.capacity % frame != 0) {
            return false;
        }
        if (direction_ == AudioDirection::kCapture) {
            if (!started_) {
                waiting_.push_back(&block);
                return true;
            }
            Fill(block);
            return true;
        }
        if (block.length < 0 || block.length > block.capacity || block.length % frame != 0) {
            return false;
        }
        const int64_t now = queue_.clock().NowMs();
        if (!started_) {
            started_ = true;
            runStartMs_ = now;
            runBytes_ = 0;
        } else if (DueAfter(runBytes_) < now) {
            // The device ran dry: a card plays silence until the block came,
            // and so does the file, which keeps its samples on the clock.
            const int64_t frame = format_.channels * 2;
            const int64_t gap =
                (now - runStartMs_) * format_.BytesPerSecond() / 1000 / frame * frame - runBytes_;
            if (gap > 0) {
                ++playUnderruns;
                if (!AppendSilence(gap)) {
                    return false;
                }
            }
            runBytes_ += std::max<int64_t>(gap, 0);
        }
        if (writer_ != nullptr && !writer_->Append(block.data, block.length)) {
            return false;
        }
        runBytes_ += block.length;
        queue_.PostAt(DueAfter(runBytes_), AudioMessage{kAudioPlayed, &block});
        return true;
    }

    bool Start() override {
        if (direction_ == AudioDirection::kCapture && !started_) {
            started_ = true;
            runStartMs_ = queue_.clock().NowMs();
            runBytes_ = 0;
            for (AudioBlock* block : waiting_) {
                Fill(*block);
            }
            waiting_.clear();
        }
        return true;
    }

  private:
    bool AppendSilence(int64_t bytes) {
        if (writer_ == nullptr) {
            return true;
        }
        const std::vector<uint8_t> zeros(static_cast<size_t>(bytes), 0);
        return writer_->Append(zeros.data(), static_cast<int>(bytes));
    }

    // The block is read now and handed back when its recording time is over:
    // one block duration after the one before.
    void Fill(AudioBlock& block) {
        if (reader_ != nullptr) {
            block.length = reader_->Read(block.data, block.capacity);
        } else {
            std::memset(block.data, 0, static_cast<size_t>(block.capacity));
            block.length = block.capacity;
        }
        runBytes_ += block.capacity;
        queue_.PostAt(DueAfter(runBytes_), AudioMessage{kAudioCaptured, &block});
    }

    int64_t DueAfter(int64_t bytes) const {
        const int64_t perSecond = format_.BytesPerSecond();
        return runStartMs_ + (bytes * 1000 + perSecond - 1) / perSecond;
    }

    const AudioDirection direction_;
    const AudioFormat format_;
    AudioQueue& queue_;
    std::unique_ptr<WavReader> reader_;  // "wav" capture
    std::unique_ptr<WavWriter> writer_;  // "wav" playback
    bool started_ = false;
    int64_t runStartMs_ = 0;
    int64_t runBytes_ = 0;             // bytes of the run so far: its time
    std::deque<AudioBlock*> waiting_;  // capture blocks handed before Start
};

std::unique_ptr<AudioDevice> OpenWavFile(const AudioOpenRequest& request, std::string* error) {
    if (request.direction == AudioDirection::kPlay) {
        if (request.choice->playFile.empty()) {
            *error = "no file to play into (ZEL_AUDIO_PLAY_FILE)";
            return nullptr;
        }
        auto writer = WavWriter::Open(request.choice->playFile, request.format, error);
        if (writer == nullptr) {
            return nullptr;
        }
        return std::make_unique<TimedAudioDevice>(request, nullptr, std::move(writer));
    }
    if (request.choice->captureFile.empty()) {
        *error = "no file to capture from (ZEL_AUDIO_CAPTURE_FILE)";
        return nullptr;
    }
    auto reader = WavReader::Open(request.choice->captureFile, error);
    if (reader == nullptr) {
        return nullptr;
    }
    if (reader->format().rate != request.format.rate ||
        reader->format().channels != request.format.channels) {
        *error = request.choice->captureFile + " is " + std::to_string(reader->format().rate) +
                 " Hz, " + std::to_string(reader->format().channels) + " channels, not " +
                 std::to_string(request.format.rate) + " Hz, " +
                 std::to_string(request.format.channels);
        return nullptr;
    }
    return std::make_unique<TimedAudioDevice>(request, std::move(reader), nullptr);
}

std::unique_ptr<AudioDevice> OpenNull(const AudioOpenRequest& request, std::string* error) {
    return std::make_unique<TimedAudioDevice>(request, nullptr, nullptr);
}

}  // namespace

int64_t TimedPlayUnderruns() {
    return playUnderruns.load();
}

const AudioDeviceKind kWavFileAudioDevice = {"wav", OpenWavFile};
const AudioDeviceKind kNullAudioDevice = {"null", OpenNull};
