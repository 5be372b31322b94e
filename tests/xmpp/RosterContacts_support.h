#pragma once

#include <string>
#include <vector>

#include "foundation/String.h"
#include "tests/integration/PeerServer.h"

// The contacts the harness gives an account on a real XMPP server, and the
// check that a roster result lists them.
struct RosterContact {
    String jid;
    String name;
    std::vector<String> groups;
    String subscription;
};

// The harness's "JID|NAME|GROUP,GROUP|SUBSCRIPTION" lines; none, with a
// failed expectation saying why, when there are none or one is malformed.
std::vector<RosterContact> ParseContacts(const std::vector<std::string>& lines,
                                         const std::string& why);

// Gives user its contacts on server (integration tests only: it needs the
// harness).
inline std::vector<RosterContact> GiveContacts(const PeerServer& server, const std::string& user) {
    std::string why;
    std::vector<std::string> lines = server.AddContacts(user, &why);
    return ParseContacts(lines, why);
}

// What a roster result (the iq's text) gets wrong about contacts: the empty
// text when it lists each with its name, groups and subscription.
std::string RosterMismatch(const String& iq, const std::vector<RosterContact>& contacts);
