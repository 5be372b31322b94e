#pragma once

#include <cstdint>
#include <string>

// The DNS server that the program's own DNS questions go to: the first IPv4
// nameserver of /etc/resolv.conf on port 53, unless an address has been set
// in its place (tests point it at a server of their own).
class DnsServer {
  public:
    // The server's dotted address and port; false when there is none.
    static bool Get(std::string* address, uint16_t* port);
    static void SetOverride(const std::string& address, uint16_t port);
    static void ClearOverride();
    // The first IPv4 address on a "nameserver" line of resolv.conf text; ""
    // when there is none.
    static std::string FirstNameserver(const std::string& resolvConf);
};
