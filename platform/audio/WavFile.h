#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/audio/AudioDevice.h"

// Where the samples of a RIFF/WAVE file lie: its format and its "data"
// chunk, clipped to the bytes the file holds.
struct WavLayout {
    AudioFormat format;
    int64_t dataOffset = 0;
    int64_t dataBytes = 0;
    // Where the "data" chunk's size field is and whether that chunk ends
    // the file (only then can samples be appended).
    int64_t dataSizeOffset = 0;
    bool dataLast = false;
};

// Reads the layout of a 16-bit PCM WAV file from its first bytes (fileSize
// is the whole file's); false, the reason in *error, for anything else: not
// RIFF/WAVE, no "fmt " before "data", a format other than PCM 16-bit, a
// chunk that runs past the file.
bool ParseWavLayout(const uint8_t* head, size_t headBytes, int64_t fileSize, WavLayout* layout,
                    std::string* error);

// The samples of a WAV file, read from the front.
class WavReader {
  public:
    static std::unique_ptr<WavReader> Open(const std::string& path, std::string* error);
    ~WavReader();

    const AudioFormat& format() const { return layout_.format; }
    // Copies up to n further bytes to out (whole sample frames); the number
    // copied, 0 at the end of the samples or on a read error.
    int Read(uint8_t* out, int n);

  private:
    WavReader(std::FILE* file, const WavLayout& layout) : file_(file), layout_(layout) {}

    std::FILE* file_;
    WavLayout layout_;
    int64_t read_ = 0;
};

// A WAV file that grows: its sizes are rewritten after every append, so the
// file is whole at any moment. An existing file of the same format is
// continued; one of another format is refused.
class WavWriter {
  public:
    static std::unique_ptr<WavWriter> Open(const std::string& path, AudioFormat format,
                                           std::string* error);
    ~WavWriter();

    bool Append(const uint8_t* data, int n);

  private:
    WavWriter(std::FILE* file, const WavLayout& layout) : file_(file), layout_(layout) {}

    std::FILE* file_;
    WavLayout layout_;
};
