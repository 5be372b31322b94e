#pragma once

#include "foundation/PresenceValues.h"
#include "foundation/String.h"

// The numbers stored in the contact records for a presence show, a
// subscription, a room affiliation and role, and the network a contact is
// reached through: the one table of foundation/PresenceValues.h under the
// names the records use.

constexpr int ShowOffline = Show::Offline;
constexpr int ShowAvailable = Show::Available;
constexpr int ShowDnd = Show::Dnd;
constexpr int ShowAway = Show::Away;
constexpr int ShowChat = Show::Chat;
constexpr int ShowXa = Show::Xa;
constexpr int ShowInvisible = Show::Invisible;

constexpr int SubscriptionNone = Subscription::None;
constexpr int SubscriptionFrom = Subscription::From;
constexpr int SubscriptionTo = Subscription::To;
constexpr int SubscriptionBoth = Subscription::Both;
constexpr int SubscriptionRemove = Subscription::Remove;

constexpr int AffiliationNone = Affiliation::None;
constexpr int AffiliationOutcast = Affiliation::Outcast;
constexpr int AffiliationMember = Affiliation::Member;
constexpr int AffiliationAdmin = Affiliation::Admin;
constexpr int AffiliationOwner = Affiliation::Owner;

constexpr int RoleNone = Role::None;
constexpr int RoleVisitor = Role::Visitor;
constexpr int RoleParticipant = Role::Participant;
constexpr int RoleModerator = Role::Moderator;

constexpr int KindJabber = ContactKind::Jabber;
constexpr int KindConference = ContactKind::Conference;
constexpr int KindGizmo = ContactKind::Gizmo;
constexpr int KindIcq = ContactKind::ICQ;
constexpr int KindAim = ContactKind::AIM;
constexpr int KindYahoo = ContactKind::Yahoo;
constexpr int KindGTalk = ContactKind::GTalk;
constexpr int KindMobile = ContactKind::Mobile;
constexpr int KindPhone = ContactKind::Phone;
constexpr int KindMsn = ContactKind::MSN;
constexpr int KindSip = ContactKind::SIP;

// The name shown for a contact kind; "Jabber" for any kind without a name.
String ContactKindName(int kind);

// How lively a show is, for ranking resources and sorting the contact list:
// chat 900, available 800, dnd 700, away 600, xa 500, offline 100, else 0.
int ShowWeight(int show);
