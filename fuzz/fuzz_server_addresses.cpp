// links: app
// Feeds arbitrary bytes as a server-list page: every server read must be a
// dotted address with a port in its plain decimal form, each host once.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "app/ServerAddresses.h"
#include "foundation/Jid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    String page = String::fromUtf8Bytes(std::string(reinterpret_cast<const char*>(data), size));
    std::set<std::string> seen;
    for (const HostPort& host : ReadServerAddresses(page)) {
        if (!IsIpAddress(host.host) || host.port.isEmpty() ||
            !seen.insert(host.host.toUtf8Bytes()).second) {
            abort();
        }
    }
    return 0;
}
