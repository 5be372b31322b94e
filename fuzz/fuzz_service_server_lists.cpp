// links: app
// Feeds arbitrary bytes as the calling service's server lists: every server
// read must have a host and a port without blanks or ':' in the host, and
// every URL must be non-empty.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/RelayServers.h"

namespace {

bool Usable(const HostPort& server) {
    return !server.host.isEmpty() && !server.port.isEmpty() && server.host.indexOf(":") < 0 &&
           server.host.indexOf(" ") < 0 && server.port.indexOf(" ") < 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const String reply =
        String::fromUtf8Bytes(std::string(reinterpret_cast<const char*>(data), size));
    ServiceServerLists lists;
    if (!ReadServiceServerLists(reply, lists)) {
        return 0;
    }
    for (const String& url : lists.urls) {
        if (url.isEmpty()) {
            abort();
        }
    }
    for (const std::vector<HostPort>* list : {&lists.xmpp, &lists.stun, &lists.turn}) {
        for (const HostPort& server : *list) {
            if (!Usable(server)) {
                abort();
            }
        }
    }
    return 0;
}
