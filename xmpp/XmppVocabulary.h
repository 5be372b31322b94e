#pragma once

#include <cstdint>
#include <functional>

#include "foundation/PresenceValues.h"
#include "foundation/String.h"

// The fixed words of the protocol that the client stores as small numbers
// (presence show, roster subscription, room affiliation and role, numbered
// in foundation/PresenceValues.h) to and from their texts, the kind of a
// contact JID, the form of a JID shown to the user, and the record of one
// service-discovery result. Every layer stores and compares the numbers,
// never the texts.

// One service-discovery result: a disco#items entry (jid, name, node) or a
// disco#info identity (category, type, name), in that order.
struct DiscoItem {
    DiscoItem(const String& a, const String& b, const String& c) : first(a), second(b), third(c) {}
    String first;
    String second;
    String third;

    friend bool operator==(const DiscoItem&, const DiscoItem&) = default;
};

// Text to number: whole, case-sensitive words; anything else gives the
// fallback (0, or 1 available for a show).
int32_t ParseSubscription(const String& text);
int32_t ParseAffiliation(const String& text);
int32_t ParseRole(const String& text);
int32_t ParseShow(const String& text);

// Number to text; any other number gives "none", or the empty text for a
// show that is sent without a <show> element (offline, available, invisible).
String SubscriptionText(int32_t value);
String AffiliationText(int32_t value);
String RoleText(int32_t value);
String ShowText(int32_t value);

// The form of a JID shown to the user: the node alone at the mail, Gizmo and
// product domains; at the calling service and the gateways the node with the
// gateway's escaping of '@' ("%" or "_at_") undone; else the JID unchanged.
String DisplayId(const String& jid);

// The kind of a contact JID (a ContactKind): this product's own resource,
// a bookmarked room, a gateway, Gizmo, Google Talk, the calling service, or
// Jabber for anything else. GUI thread.
int32_t JidKind(const String& jid);

// The application's answer to "is this lower-cased bare JID a bookmarked
// room" for JidKind; without one no JID is a room. Set on the GUI thread.
void SetBookmarkedRoomQuery(std::function<bool(const String& bareJid)> query);

// The defined condition of a stanza error by number: 1 feature-not-implemented,
// 2 not-allowed, 3 not-authorized, 4 bad-request, 5 internal-server-error,
// 6 forbidden, 7 remote-server-timeout, 8 not-acceptable, 9 item-not-found;
// any other number "forbidden".
String StanzaErrorCondition(int condition);
