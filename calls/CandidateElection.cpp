/*
 * Walks the remote candidate slots once, returning the first usable private address at once, and
 * otherwise keeps the first candidate of each type to choose from at the end, with null when none
 * qualified.
 */
#include "calls/CandidateElection.h"

#include "calls/VornixSession.h"
#include "foundation/String.h"
#include "net/StunText.h"

namespace rtp {

VornixCandidate* ElectCandidate(VornixSession& session) {
    VornixCandidate* local = nullptr;
    VornixCandidate* stun = nullptr;
    VornixCandidate* relay = nullptr;
    for (int i = 0; i < CandidateList::kSlots; ++i) {
        VornixCandidate* c = session.remoteCandidates.At(i);
        if (c == nullptr || c->availability != VornixCandidate::Available ||
            !EqualsNoCase(c->protocol.c_str(), "udp")) {
            continue;
        }
        // Returning here lets a private address in a late slot beat public ones already
        // remembered, whatever its type.
        if (IsPrivateAddress(&c->address) == 1) {
            return c;
        }
        if (local == nullptr && EqualsNoCase(c->type.c_str(), "local")) {
            local = c;
        } else if (stun == nullptr && EqualsNoCase(c->type.c_str(), "stun")) {
            stun = c;
        } else if (relay == nullptr && EqualsNoCase(c->type.c_str(), "relay")) {
            relay = c;
        }
    }
    return local != nullptr ? local : stun != nullptr ? stun : relay;
}

}  // namespace rtp
