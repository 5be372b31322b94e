#pragma once

#include <array>

#include "data/Settings.h"
#include "foundation/String.h"

// The four IM gateways of the product's service and the addresses the
// calling service uses for contacts of other networks. The device shows and
// stores every contact under its native address and converts to the
// service's address only where the service itself is addressed (calls).
// Hosts and domains are endpoints (net/Endpoints.h); an unset one matches
// nothing. The conversions touch no shared state and run on any thread.

// One IM gateway: the name used in commands and screens ("aim", "icq",
// "msn", "yahoo"), the endpoint holding its JID, the contact kind of its
// users and its three login settings.
struct ImGateway {
    const char* name;
    const char* hostKey;
    int kind;
    bool Settings::*enable;
    String Settings::*username;
    String Settings::*password;

    // The gateway's JID, lower case; empty when unset.
    String jid() const;
    // Enabled with a user name: the account is to be registered.
    bool isActive(const Settings& values) const;
};

// AIM, ICQ, MSN and Yahoo, in that order.
const std::array<ImGateway, 4>& ImGateways();
// By name, compared exactly; null for any other name.
const ImGateway* FindImGateway(const String& name);

// The native address of a JID that arrives from the calling service: a
// Gizmo user or a room behind the calling service gets its own network's
// address, any other JID under the service its lower-cased bare form; a JID
// outside the service comes back unchanged (case and resource kept).
String NativeJid(const String& jid);
// The address under which the calling service reaches a native JID (calls):
// MSN users of the product's gateway, Gizmo users and rooms (kind 1) get
// the service's escaped form with the resource "/Morvellink"; anything else
// comes back unchanged.
String ServiceJid(const String& jid, int kind);
// Whether only the calling service can carry a call to the contact of that
// JID and kind: a room (kind 1, called through the service's conference
// gateway), or an address at or under the service's domain (phone numbers,
// and the networks the service reaches).
bool CallGoesThroughService(const String& jid, int kind);
// The JID of the IM gateway a JID belongs to (its host is exactly the
// gateway's JID), or the empty text.
String GatewayOfJid(const String& jid);
