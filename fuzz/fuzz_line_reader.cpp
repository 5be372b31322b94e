// links: foundation
// The line readers over text files that peers fill (chat history, caches,
// settings): any bytes, read with a small buffer that splits lines and
// characters across reads, must give exactly one line per CR LF.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/ReverseLineReader.h"

namespace {

// Lines the file holds when read from its end: one after every CR LF, and
// the text before the first CR LF when there is any.
int expectedBackwards(const std::string& file) {
    int count = 0;
    size_t first = std::string::npos;
    for (size_t at = file.find("\r\n"); at != std::string::npos; at = file.find("\r\n", at + 2)) {
        first = std::min(first, at);
        ++count;
    }
    size_t head = first == std::string::npos ? file.size() : first;
    return count + (head > 0 ? 1 : 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) {
        return 0;
    }
    int fd = ::memfd_create("fuzz_line_reader", MFD_CLOEXEC);
    if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size)) {
        std::abort();
    }
    String path = String("/proc/self/fd/") + fd;
    std::string file(reinterpret_cast<const char*>(data), size);
    int capacity = size > 0 ? 1 + data[0] % 7 : 1;

    ReverseLineReader backwards(capacity);
    if (backwards.Open(path) != 0) {
        std::abort();
    }
    String line;
    int lines = 0;
    while (backwards.ReadLine(line)) {
        ++lines;
    }
    if (lines != expectedBackwards(file)) {
        std::abort();
    }
    ::close(fd);
    return 0;
}
