#pragma once

class VornixCandidate;
class VornixSession;

namespace rtp {

// The candidate elected among the session's remote ones (the caller holds
// the session's mutex): available and "udp" only; a private address first,
// then a public "local", "stun", "relay".
VornixCandidate* ElectCandidate(VornixSession& session);

}  // namespace rtp
