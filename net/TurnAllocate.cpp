#include "net/TurnAllocate.h"

#include <cstdio>
#include <cstring>

#include "net/StunRandom.h"

namespace {

// prefix + %08X%04X: 16 characters.
void MakeCredential(const char* prefix, char out[17]) {
    uint8_t r[6];
    StunRandomBytes(r, sizeof r);
    unsigned high = (unsigned(r[0]) << 24) | (unsigned(r[1]) << 16) | (unsigned(r[2]) << 8) | r[3];
    unsigned low = (unsigned(r[4]) << 8) | r[5];
    std::snprintf(out, 17, "%s%08X%04X", prefix, high, low);
}

}  // namespace

STUNMessage TurnAllocateRequest() {
    STUNMessage request(kStunAllocateRequest);
    char user[17];
    char pass[17];
    MakeCredential("USER", user);
    MakeCredential("PASS", pass);
    request.AddUsername(reinterpret_cast<const uint8_t*>(user), 16);
    request.AddPassword(reinterpret_cast<const uint8_t*>(pass), 16);
    std::memset(pass, 0, sizeof pass);
    return request;
}
