#include "platform/audio/WavFile.h"

#include <sys/stat.h>

#include <cstring>
#include <vector>

namespace {

constexpr size_t kHeadBytes = 4096;

uint32_t Le32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

void PutLe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

bool Fail(std::string* error, const std::string& why) {
    *error = why;
    return false;
}

// The head of a file and its size; false when it cannot be read.
bool ReadHead(std::FILE* file, std::vector<uint8_t>* head, int64_t* size) {
    struct stat info;
    if (fstat(fileno(file), &info) != 0) {
        return false;
    }
    *size = info.st_size;
    head->resize(kHeadBytes);
    std::rewind(file);
    size_t got = std::fread(head->data(), 1, head->size(), file);
    head->resize(got);
    return !std::ferror(file);
}

// The 44-byte header of a new file with no samples yet.
std::vector<uint8_t> NewHeader(AudioFormat format) {
    std::vector<uint8_t> h(44);
    std::memcpy(&h[0], "RIFF", 4);
    PutLe32(&h[4], 36);
    std::memcpy(&h[8], "WAVEfmt ", 8);
    PutLe32(&h[16], 16);
    PutLe16(&h[20], 1);
    PutLe16(&h[22], static_cast<uint16_t>(format.channels));
    PutLe32(&h[24], static_cast<uint32_t>(format.rate));
    PutLe32(&h[28], static_cast<uint32_t>(format.BytesPerSecond()));
    PutLe16(&h[32], static_cast<uint16_t>(format.channels * 2));
    PutLe16(&h[34], 16);
    std::memcpy(&h[36], "data", 4);
    PutLe32(&h[40], 0);
    return h;
}

}  // namespace

bool ParseWavLayout(const uint8_t* head, size_t headBytes, int64_t fileSize, WavLayout* layout,
                    std::string* error) {
    if (headBytes < 12 || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0) {
        return Fail(error, "not a RIFF/WAVE file");
    }
    bool haveFormat = false;
    size_t at = 12;
    while (at + 8 <= headBytes) {
        const uint8_t* chunk = head + at;
        const int64_t size = Le32(chunk + 4);
        const int64_t body = static_cast<int64_t>(at) + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16 || body + 16 > static_cast<int64_t>(headBytes)) {
                return Fail(error, "short \"fmt \" chunk");
            }
            const uint8_t* f = head + body;
            if (Le16(f) != 1 || Le16(f + 14) != 16) {
                return Fail(error, "not 16-bit PCM");
            }
            layout->format.channels = Le16(f + 2);
            layout->format.rate = static_cast<int>(Le32(f + 4));
            if (layout->format.channels < 1 || layout->format.rate < 1 ||
                Le16(f + 12) != layout->format.channels * 2) {
                return Fail(error, "inconsistent \"fmt \" chunk");
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) {
                return Fail(error, "\"data\" before \"fmt \"");
            }
            const int64_t frame = layout->format.channels * 2;
            const int64_t held = std::max<int64_t>(0, std::min(size, fileSize - body));
            layout->dataOffset = body;
            layout->dataBytes = held - held % frame;
            layout->dataSizeOffset = static_cast<int64_t>(at) + 4;
            layout->dataLast = body + size >= fileSize;
            return true;
        }
        // Chunks are padded to an even size.
        const int64_t next = body + size + (size & 1);
        if (next > fileSize) {
            return Fail(error, "a chunk runs past the end of the file");
        }
        if (next > static_cast<int64_t>(headBytes)) {
            return Fail(error, "no \"data\" chunk near the start");
        }
        at = static_cast<size_t>(next);
    }
    return Fail(error, "no \"data\" chunk");
}

std::unique_ptr<WavReader> WavReader::Open(const std::string& path, std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    std::vector<uint8_t> head;
    int64_t size = 0;
    WavLayout layout;
    if (!ReadHead(file, &head, &size)) {
        *error = "cannot read " + path;
    } else if (ParseWavLayout(head.data(), head.size(), size, &layout, error)) {
        return std::unique_ptr<WavReader>(new WavReader(file, layout));
    } else {
        *error = path + ": " + *error;
    }
    std::fclose(file);
    return nullptr;
}

WavReader::~WavReader() {
    std::fclose(file_);
}

int WavReader::Read(uint8_t* out, int n) {
    const int64_t frame = layout_.format.channels * 2;
    int64_t want = std::min<int64_t>(n, layout_.dataBytes - read_);
    want -= want % frame;
    if (want <= 0 || std::fseek(file_, layout_.dataOffset + read_, SEEK_SET) != 0) {
        return 0;
    }
    const size_t got = std::fread(out, 1, static_cast<size_t>(want), file_);
    const int64_t whole = static_cast<int64_t>(got) - static_cast<int64_t>(got) % frame;
    read_ += whole;
    return static_cast<int>(whole);
}

std::unique_ptr<WavWriter> WavWriter::Open(const std::string& path, AudioFormat format,
                                           std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    WavLayout layout;
    if (file != nullptr) {
        std::vector<uint8_t> head;
        int64_t size = 0;
        if (!ReadHead(file, &head, &size) ||
            !ParseWavLayout(head.data(), head.size(), size, &layout, error)) {
            *error = path + " is not a WAV file to continue";
            std::fclose(file);
            return nullptr;
        }
        if (layout.format.rate != format.rate || layout.format.channels != format.channels ||
            !layout.dataLast) {
            *error = path + " holds another format";
            std::fclose(file);
            return nullptr;
        }
        return std::unique_ptr<WavWriter>(new WavWriter(file, layout));
    }
    file = std::fopen(path.c_str(), "w+b");
    if (file == nullptr) {
        *error = "cannot make " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    std::vector<uint8_t> header = NewHeader(format);
    if (std::fwrite(header.data(), 1, header.size(), file) != header.size() ||
        std::fflush(file) != 0) {
        *error = "cannot write " + path;
        std::fclose(file);
        return nullptr;
    }
    layout.format = format;
    layout.dataOffset = 44;
    layout.dataSizeOffset = 40;
    layout.dataLast = true;
    return std::unique_ptr<WavWriter>(new WavWriter(file, layout));
}

WavWriter::~WavWriter() {
    std::fclose(file_);
}

bool WavWriter::Append(const uint8_t* data, int n) {
    if (n <= 0) {
        return n == 0;
    }
    if (std::fseek(file_, layout_.dataOffset + layout_.dataBytes, SEEK_SET) != 0 ||
        std::fwrite(data, 1, static_cast<size_t>(n), file_) != static_cast<size_t>(n)) {
        return false;
    }
    layout_.dataBytes += n;
    uint8_t size[4];
    PutLe32(size, static_cast<uint32_t>(layout_.dataBytes));
    uint8_t riff[4];
    PutLe32(riff, static_cast<uint32_t>(layout_.dataOffset + layout_.dataBytes - 8));
    return std::fseek(file_, layout_.dataSizeOffset, SEEK_SET) == 0 &&
           std::fwrite(size, 1, 4, file_) == 4 && std::fseek(file_, 4, SEEK_SET) == 0 &&
           std::fwrite(riff, 1, 4, file_) == 4 && std::fflush(file_) == 0;
}
