#include "foundation/SecureRandom.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

void SecureRandomBytes(uint8_t* out, size_t n) {
    while (n > 0) {
        ssize_t got = ::getrandom(out, n, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            std::fprintf(stderr, "SecureRandomBytes() getrandom failed, %d\n", errno);
            std::abort();
        }
        out += got;
        n -= static_cast<size_t>(got);
    }
}

uint32_t SecureRandomBelow(uint32_t bound) {
    // Draws in the last incomplete run of bound values are thrown away, so
    // that the remainder picks every value equally often.
    uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
    uint32_t value;
    do {
        SecureRandomBytes(reinterpret_cast<uint8_t*>(&value), sizeof value);
    } while (value >= limit);
    return value % bound;
}
