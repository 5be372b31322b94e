#pragma once

#include <array>
#include <cstdint>

#include "foundation/NetworkGuid.h"
#include "foundation/String.h"

// The text form of a network GUID in the settings file, and the order of the
// maps keyed by one.

// The braced 8-4-4-4-12 form in upper-case hexadecimal, as
// "{436EF144-B4FB-4863-A041-8F905A62C572}" for the Internet destination.
String NetworkGuidText(const NetworkGuid& guid);

// The GUID that text names in that form (either letter case); the Internet
// destination for an empty or unreadable text.
NetworkGuid NetworkGuidFromText(const String& text);

// The 16 bytes in the order the text names them.
std::array<uint8_t, 16> NetworkGuidBytes(const NetworkGuid& guid);

// Orders GUIDs by those 16 bytes: one map entry per distinct GUID.
struct NetworkGuidLess {
    bool operator()(const NetworkGuid& a, const NetworkGuid& b) const {
        return NetworkGuidBytes(a) < NetworkGuidBytes(b);
    }
};
