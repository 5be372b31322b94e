#pragma once

#include <cstdint>

// An IPv4 address and port, both in host byte order (127.0.0.1 is
// 0x7F000001): what the platform's sockets take and give, so that the layers
// above never need the system's socket headers.
struct Ipv4Endpoint {
    uint32_t address = 0;
    uint16_t port = 0;

    friend bool operator==(const Ipv4Endpoint&, const Ipv4Endpoint&) = default;
};
