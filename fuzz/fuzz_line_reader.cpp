// links: foundation
// The line readers over text files that peers fill (chat history, caches,
// settings): any bytes, read with small buffers that split lines and
// characters across reads, must give exactly the pieces between CR LF pairs.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/LineReader.h"
#include "foundation/ReverseLineReader.h"

namespace {

// The pieces between CR LF pairs, the last (maybe empty) one included.
template <typename Text>
std::vector<Text> piecesAtCrLf(const Text& file, const Text& crlf) {
    std::vector<Text> pieces;
    size_t from = 0;
    for (size_t at = file.find(crlf); at != Text::npos; at = file.find(crlf, from)) {
        pieces.push_back(file.substr(from, at - from));
        from = at + 2;
    }
    pieces.push_back(file.substr(from));
    return pieces;
}

template <typename Reader>
std::vector<String> readAll(Reader& reader, const String& path) {
    if (reader.Open(path) != 0) {
        std::abort();
    }
    std::vector<String> lines;
    String line;
    while (reader.ReadLine(line)) {
        lines.push_back(line);
    }
    return lines;
}

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) {
        return 0;
    }
    int fd = ::memfd_create("fuzz_line_reader", MFD_CLOEXEC);
    check(fd >= 0 && ::write(fd, data, size) == static_cast<ssize_t>(size));
    String path = String("/proc/self/fd/") + fd;
    std::string file(reinterpret_cast<const char*>(data), size);
    int capacity = size > 0 ? 1 + data[0] % 7 : 1;

    LineReader forwardReader(capacity);
    ReverseLineReader backwardReader(capacity);
    std::vector<String> forwards = readAll(forwardReader, path);
    std::vector<String> backwards = readAll(backwardReader, path);
    ::close(fd);

    // Forwards, the decoded text splits at CR LF units (a malformed sequence
    // may vanish between a CR and an LF byte), and a final empty piece gives
    // no line. Backwards, the bytes split at CR LF, and a first empty piece
    // gives no line.
    std::u16string text = String::fromUtf8Bytes(file).units();
    std::vector<std::u16string> expectForwards = piecesAtCrLf(text, std::u16string(u"\r\n"));
    if (expectForwards.back().empty()) {
        expectForwards.pop_back();
    }
    check(forwards.size() == expectForwards.size());
    for (size_t i = 0; i < forwards.size(); ++i) {
        check(forwards[i].units() == expectForwards[i]);
    }

    std::vector<std::string> pieces = piecesAtCrLf(file, std::string("\r\n"));
    std::vector<std::string> expectBackwards(pieces.rbegin(), pieces.rend());
    if (expectBackwards.back().empty()) {
        expectBackwards.pop_back();
    }
    check(backwards.size() == expectBackwards.size());
    for (size_t i = 0; i < backwards.size(); ++i) {
        check(backwards[i] == String::fromUtf8Bytes(expectBackwards[i]));
    }
    return 0;
}
