/*
 * Turns Buffer contents into plain values, copying text byte for byte and accepting a port only
 * when it is all digits.
 */
#include "net/NetText.h"

std::string BufferText(const Buffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.data),
                       static_cast<size_t>(buffer.length));
}

bool ParsePortText(const Buffer& text, uint16_t* port) {
    // Five digits reach at most 99999, so value cannot overflow; "00080" gives 80.
    if (text.length == 0 || text.length > 5) {
        return false;
    }
    int32_t value = 0;
    for (int i = 0; i < text.length; ++i) {
        if (text.data[i] < '0' || text.data[i] > '9') {
            return false;
        }
        value = value * 10 + (text.data[i] - '0');
    }
    if (value > 65535) {
        return false;
    }
    *port = static_cast<uint16_t>(value);
    return true;
}
