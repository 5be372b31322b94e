#pragma once

#include <array>
#include <compare>
#include <cstdint>

#include "foundation/String.h"

// The identity of a data-network destination, 16 bytes, as the connection
// code and the settings file keep it. The default value is the Internet
// destination {436EF144-B4FB-4863-A041-8F905A62C572}. Values order by their
// bytes, so a map keyed by NetworkGuid holds one entry per destination.
class NetworkGuid {
  public:
    NetworkGuid();
    // The GUID named by text in the braced 8-4-4-4-12 hexadecimal form; the
    // Internet destination for an empty or unreadable text.
    explicit NetworkGuid(const String& text);

    // The braced 8-4-4-4-12 form in upper-case hexadecimal.
    String toString() const;

    friend auto operator<=>(const NetworkGuid&, const NetworkGuid&) = default;

  private:
    std::array<uint8_t, 16> bytes_;  // in the order the text names them
};
