#pragma once

#include <array>
#include <cstdint>
#include <string>

// The data bearer under every socket. On this platform the network is always
// up when an interface is, so bringing up a connection to a destination
// network only checks that an IPv4 interface is up (any non-loopback one, or
// loopback when it is the only one) and hands out a handle; destination
// networks are opaque 16-byte ids.
class Bearer {
  public:
    using NetworkId = std::array<uint8_t, 16>;

    // A handle (> 0) of a connection to destination, or 0 when no interface
    // is up, with the reason in *reason.
    static int64_t Establish(const NetworkId& destination, std::string* reason);
    // Drops a handle from Establish; false for one that is not held.
    static bool Release(int64_t handle);
    // Whether an IPv4 interface is up, looked up afresh: 2 a non-loopback
    // one, 1 only loopback, 0 none (the reason in *reason).
    static int InterfaceState(std::string* reason);
};
