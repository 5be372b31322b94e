#include "foundation/NetworkGuid.h"

#include <algorithm>

namespace {

// {436EF144-B4FB-4863-A041-8F905A62C572}
constexpr std::uint8_t kInternetTail[8] = {0xA0, 0x41, 0x8F, 0x90, 0x5A, 0x62, 0xC5, 0x72};

}  // namespace

NetworkGuid::NetworkGuid() : NetworkGuid(0x436EF144, 0xB4FB, 0x4863, kInternetTail) {}

NetworkGuid::NetworkGuid(std::uint32_t d1, std::uint16_t d2, std::uint16_t d3,
                         const std::uint8_t (&d4)[8])
    : data1(d1), data2(d2), data3(d3) {
    std::copy(std::begin(d4), std::end(d4), data4);
}
