/*
 * Converts between Buffer text and IPv4 addresses and compares text without regard to case.
 * FormatStunAddress writes its results through AssignText, which keeps a zero byte behind the
 * content.
 */
#include "net/StunText.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <cwctype>

int IsPrivateAddress(const Buffer* dotted) {
    in_addr parsed;
    if (dotted == nullptr || inet_pton(AF_INET, dotted->c_str(), &parsed) != 1) {
        return 0;
    }
    uint32_t a = ntohl(parsed.s_addr);
    bool isPrivate = (a >> 24) == 10 || (a >> 24) == 127 || (a >> 20) == ((172u << 4) | 1) ||
                     (a >> 16) == ((192u << 8) | 168);
    return isPrivate ? 1 : 0;
}

int CompareNoCase(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) {
        return -2;
    }
    size_t la = std::strlen(a);
    size_t lb = std::strlen(b);
    // Length decides before content, so "b" comes before "aa": the result tells equal from
    // different and is no alphabetical order.
    if (la != lb) {
        return la < lb ? -1 : 1;
    }
    for (size_t i = 0; i < la; ++i) {
        // The cast keeps bytes above 127 from reaching towupper as negative values.
        if (std::towupper(static_cast<unsigned char>(a[i])) !=
            std::towupper(static_cast<unsigned char>(b[i]))) {
            return -1;
        }
    }
    return 0;
}

void FormatStunAddress(const Ipv4Endpoint& address, Buffer* ip, Buffer* port) {
    uint32_t a = address.address;
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF,
                  a & 0xFF);
    if (ip->capacity < 16) {
        ip->Reserve(16);
    }
    if (port->capacity < 6) {
        port->Reserve(6);
    }
    AssignText(text, ip);
    AssignText(std::to_string(address.port), port);
}

void AssignText(const std::string& text, Buffer* out) {
    int32_t n = static_cast<int32_t>(text.size());
    // The extra byte holds the closing zero, which length does not count.
    if (out->capacity < n + 1) {
        out->Reserve(n + 1);
    }
    std::memcpy(out->data, text.data(), text.size());
    out->data[n] = 0;
    out->length = n;
}
