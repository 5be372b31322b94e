// links: net
// A received STUN datagram walked by every finder, and the same bytes
// appended as an attribute value to a new request.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "net/StunMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) {
        return 0;
    }
    STUNMessage received(data, static_cast<int>(size));
    sockaddr_in address;
    received.FindMappedAddress(&address);
    received.FindChangedAddress(&address);
    uint8_t name[64];
    int copied = 0;
    if (received.FindUsername(name, sizeof name, &copied) == 1 &&
        (copied < 0 || copied >= static_cast<int>(sizeof name) || name[copied] != 0)) {
        std::abort();
    }
    STUNMessage request(kStunBindingRequest);
    received.Answers(request);
    request.AddUsername(data, static_cast<int>(size));
    request.AddPassword(data, static_cast<int>(size / 2));
    if (request.length() > STUNMessage::kMaxLength ||
        request.length() != STUNMessage::kHeaderLength + request.attrLength) {
        std::abort();
    }
    return 0;
}
