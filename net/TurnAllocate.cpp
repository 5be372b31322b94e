/*
 * Fills an allocate request with a user name and password drawn anew on each call, each built in a
 * local Buffer and then copied into the message.
 */
#include "net/TurnAllocate.h"

#include <cstdio>
#include <cstring>

#include "foundation/SecureRandom.h"

namespace {

// prefix + %08X%04X: 16 characters.
void MakeCredential(const char* prefix, Buffer* out) {
    // The 12 digits hold 48 random bits: 32 in high and 16 in low.
    uint32_t high = 0;
    uint32_t low = SecureRandomBelow(0x10000);
    SecureRandomBytes(reinterpret_cast<uint8_t*>(&high), sizeof high);
    out->Reserve(32);
    out->length = std::snprintf(reinterpret_cast<char*>(out->data), 32, "%s%08X%04X", prefix,
                                static_cast<unsigned>(high), static_cast<unsigned>(low));
}

}  // namespace

STUNMessage TurnAllocateRequest() {
    STUNMessage request(kStunAllocateRequest);
    Buffer user;
    Buffer pass;
    MakeCredential("USER", &user);
    MakeCredential("PASS", &pass);
    // Each attribute takes 4 + 16 bytes, so the message ends at 60 of its 256 bytes and both calls
    // fit.
    request.AddUsername(user);
    request.AddPassword(pass);
    std::memset(pass.data, 0, static_cast<size_t>(pass.capacity));
    return request;
}
