#pragma once

#include <cstdint>

// Which of the machine's IPv4 addresses others reach it by. Addresses are in
// host byte order.

// The local address the system sends from toward address:port (its route
// choice; nothing is sent); false when there is no route.
bool SourceAddressToward(uint32_t address, uint16_t port, uint32_t* source);
// The first IPv4 address of the machine's host name; false when it has none.
bool HostNameAddress(uint32_t* address);
