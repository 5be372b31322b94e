#pragma once

#include <cstddef>
#include <cstdint>

// Unpredictable bytes from the kernel for transaction ids, query ids and relay
// credentials, which an off-path sender must not guess.
void StunRandomBytes(uint8_t* out, size_t n);
