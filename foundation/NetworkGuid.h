#pragma once

#include "foundation/String.h"

#include <cstdint>

// The id of a destination network of the data connection, in the GUID layout.
// The default is the Internet destination.
struct NetworkGuid {
    NetworkGuid();
    NetworkGuid(std::uint32_t data1, std::uint16_t data2, std::uint16_t data3,
                const std::uint8_t (&data4)[8]);

    // No text form: always the empty text.
    String toString() const { return String(); }

    friend bool operator==(const NetworkGuid&, const NetworkGuid&) = default;

    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
};
