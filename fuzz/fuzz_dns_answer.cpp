// links: net
// A DNS reply read as the answer to query id 0x1234, and the same bytes taken
// as a name to build a query for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "net/DnsSrvMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) {
        return 0;
    }
    SrvTarget target;
    int result = ReadSrvAnswer(data, static_cast<int>(size), 0x1234, &target);
    if (result == kSrvFound && target.host.size() > 253) {
        std::abort();
    }
    std::vector<uint8_t> query;
    std::string name(reinterpret_cast<const char*>(data), size);
    if (BuildSrvQuery(name, 1, &query) && query.size() > 12 + 255 + 4) {
        std::abort();
    }
    return 0;
}
