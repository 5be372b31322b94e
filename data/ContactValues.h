#pragma once

#include "foundation/String.h"

// The numbers stored in the contact records for a presence show, a
// subscription, a room affiliation and role, and the network a contact is
// reached through.

constexpr int ShowOffline = 0;
constexpr int ShowAvailable = 1;
constexpr int ShowDnd = 2;
constexpr int ShowAway = 3;
constexpr int ShowChat = 4;
constexpr int ShowXa = 5;
constexpr int ShowInvisible = 6;  // only the user's own status

constexpr int SubscriptionNone = 0;
constexpr int SubscriptionFrom = 1;
constexpr int SubscriptionTo = 2;
constexpr int SubscriptionBoth = 3;
constexpr int SubscriptionRemove = 4;

constexpr int AffiliationNone = 0;
constexpr int AffiliationOutcast = 1;
constexpr int AffiliationMember = 2;
constexpr int AffiliationAdmin = 3;
constexpr int AffiliationOwner = 4;

constexpr int RoleNone = 0;
constexpr int RoleVisitor = 1;
constexpr int RoleParticipant = 2;
constexpr int RoleModerator = 3;

constexpr int KindJabber = -1;
constexpr int KindConference = 1;
constexpr int KindGizmo = 2;
constexpr int KindIcq = 3;
constexpr int KindAim = 4;
constexpr int KindYahoo = 5;
constexpr int KindGTalk = 6;
constexpr int KindMobile = 7;
constexpr int KindPhone = 8;
constexpr int KindMsn = 9;
constexpr int KindSip = 10;

// The name shown for a contact kind; "Jabber" for any kind without a name.
String ContactKindName(int kind);

// How lively a show is, for ranking resources and sorting the contact list:
// chat 900, available 800, dnd 700, away 600, xa 500, offline 100, else 0.
int ShowWeight(int show);
