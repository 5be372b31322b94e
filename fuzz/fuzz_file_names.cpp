// links: data
// File names from outside: the name a peer offers a file under, and the
// bytes of a name on the disk. An offered name must give one name inside the
// save folder that the disk takes, never hidden, and showing it as saved must
// not change it; a name from the disk must go back to it byte for byte, and
// its shown form must be UTF-8.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "data/FileTask.h"
#include "foundation/Files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) {
        return 0;
    }
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    const String name = FileNameFromSystem(bytes);
    if (SystemPath(name) != bytes) {
        std::abort();
    }
    const std::string shown = ShownFileName(name).toUtf8Bytes();
    if (SystemPath(FileNameFromSystem(shown)) != shown ||
        !(FileNameFromSystem(shown) == String::fromUtf8Bytes(shown))) {
        std::abort();  // the shown form is not plain UTF-8
    }

    const String offered = String::fromUtf8Bytes(bytes);
    const String local = FileTask::LocalFileNameFor(offered);
    if (local.isEmpty()) {
        return 0;
    }
    const std::string path = SystemPath(local);
    if (path.size() > static_cast<size_t>(kDefaultMaxFileNameBytes) ||
        path.find('/') != std::string::npos || path.find('\0') != std::string::npos ||
        path[0] == '.' || !(FileTask::LocalFileNameFor(local) == local)) {
        std::abort();
    }
    const String numbered = FitFileName(local, kDefaultMaxFileNameBytes, String("_999"));
    if (SystemPath(numbered).size() > static_cast<size_t>(kDefaultMaxFileNameBytes) ||
        SystemPath(numbered)[0] == '.') {
        std::abort();
    }
    return 0;
}
