#pragma once

#include <cstddef>
#include <cstdint>

// Unpredictable values from the kernel's secure generator, for login nonces,
// stream ids and request ids that a peer must not guess.

// Fills n bytes. Ends the program when the kernel cannot give them: a
// predictable nonce would be worse than none.
void SecureRandomBytes(uint8_t* out, size_t n);

// A value from 0 to bound - 1, every value equally likely; bound is above 0.
uint32_t SecureRandomBelow(uint32_t bound);
