#pragma once

#include <cstdint>

#include "foundation/String.h"

// Stand-in until foundation's NetworkGuid lands; same shape and default.
struct NetworkGuid {
    NetworkGuid();
    NetworkGuid(std::uint32_t data1, std::uint16_t data2, std::uint16_t data3,
                const std::uint8_t (&data4)[8]);

    friend bool operator==(const NetworkGuid&, const NetworkGuid&) = default;

    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
};
