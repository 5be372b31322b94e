#pragma once

#include <cstdint>
#include <string>

// IPv4 addresses as the sockets of this folder take them: 32-bit numbers in
// host byte order (127.0.0.1 is 0x7F000001), and host names resolved to them
// through the system resolver.
class Resolver {
  public:
    // The dotted text of a plain four-part address ("10.0.0.1"); false for
    // anything else, names included.
    static bool ParseIpv4(const std::string& text, uint32_t* address);
    static std::string FormatIpv4(uint32_t address);
    // The first IPv4 address of host (a dotted address or a name), through
    // getaddrinfo. False with the reason in *reason when it has none. Blocks
    // for as long as the system resolver takes (its own time-outs bound it).
    static bool ResolveIpv4(const std::string& host, uint32_t* address, std::string* reason);
};
