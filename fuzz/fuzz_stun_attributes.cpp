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
    Ipv4Endpoint address;
    received.FindMappedAddress(&address);
    received.FindChangedAddress(&address);
    Buffer name(64);
    if (received.FindUsername(&name) == 1 &&
        (name.length < 0 || name.length >= name.capacity || name.data[name.length] != 0)) {
        std::abort();
    }
    STUNMessage request(kStunBindingRequest);
    received.Answers(request);
    request.AddUsername(received.bytes);
    Buffer half(&received.bytes);
    half.length /= 2;
    request.AddPassword(half);
    if (request.length() > STUNMessage::kMaxLength ||
        request.length() != STUNMessage::kHeaderLength + request.attrLength) {
        std::abort();
    }
    return 0;
}
