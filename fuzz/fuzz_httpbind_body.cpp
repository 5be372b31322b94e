// links: xmpp
// The connection manager's answers of HTTP binding: arbitrary bytes read as a
// <body>, its attributes and the concatenated children, and why a
// terminated one ended.
#include <cstddef>
#include <cstdint>

#include "xmpp/HttpBindBody.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    String bytes(reinterpret_cast<const char*>(data), 0, static_cast<int>(size));
    HttpBindAnswer answer = ParseHttpBindBody(bytes);
    if (answer.isBody) {
        ParseHttpBindBody(answer.payload);
        HttpBindTerminateFailure(answer);
    }
    return 0;
}
