#include "net/StunRandom.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

void StunRandomBytes(uint8_t* out, size_t n) {
    while (n > 0) {
        ssize_t got = ::getrandom(out, n, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            // A guessable id would let anyone answer in the server's place.
            std::fprintf(stderr, "StunRandomBytes() getrandom failed, %d\n", errno);
            std::abort();
        }
        out += got;
        n -= static_cast<size_t>(got);
    }
}
