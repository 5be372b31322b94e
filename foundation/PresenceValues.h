#pragma once

#include <cstdint>

// The small numbers that stand for the fixed words of presence and rooms
// (presence show, roster subscription, room affiliation and role) and for
// the network a contact is reached through. The protocol layer and the
// stored contact records both keep these numbers, so they are defined once
// here.

// Presence availability of the own client and of each contact resource.
struct Show {
    static constexpr int32_t Offline = 0;  // never sent, never parsed
    static constexpr int32_t Available = 1;
    static constexpr int32_t Dnd = 2;
    static constexpr int32_t Away = 3;
    static constexpr int32_t Chat = 4;
    static constexpr int32_t Xa = 5;
    static constexpr int32_t Invisible = 6;  // only the user's own; sent as type='invisible'
};

struct Subscription {
    static constexpr int32_t None = 0;
    static constexpr int32_t From = 1;
    static constexpr int32_t To = 2;
    static constexpr int32_t Both = 3;
    static constexpr int32_t Remove = 4;
};

struct Affiliation {
    static constexpr int32_t None = 0;
    static constexpr int32_t Outcast = 1;
    static constexpr int32_t Member = 2;
    static constexpr int32_t Admin = 3;
    static constexpr int32_t Owner = 4;
};

struct Role {
    static constexpr int32_t None = 0;
    static constexpr int32_t Visitor = 1;
    static constexpr int32_t Participant = 2;
    static constexpr int32_t Moderator = 3;
};

// The kind of a contact: the network or service it is reached through.
struct ContactKind {
    static constexpr int32_t Jabber = -1;
    static constexpr int32_t Conference = 1;
    static constexpr int32_t Gizmo = 2;
    static constexpr int32_t ICQ = 3;
    static constexpr int32_t AIM = 4;
    static constexpr int32_t Yahoo = 5;
    static constexpr int32_t GTalk = 6;
    static constexpr int32_t Mobile = 7;
    static constexpr int32_t Phone = 8;
    static constexpr int32_t MSN = 9;
    static constexpr int32_t SIP = 10;
};
