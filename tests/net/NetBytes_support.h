/*
 * Joins hexadecimal digits of either case into bytes, high digit first. Other characters are
 * skipped even inside a pair, and an unpaired last digit is dropped: "0a 1F 3" gives 0x0A and
 * 0x1F.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Bytes from hexadecimal text, spaces ignored: captured datagrams in tests.
inline std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> out;
    int high = -1;
    for (char c : hex) {
        int v = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (v < 0) {
            continue;
        }
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    return out;
}
