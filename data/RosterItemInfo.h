#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "data/ContactResources.h"
#include "foundation/String.h"

// One contact, one group-chat room or one occupant of a room, as the main
// form, the contact screens and the data stores see it. Held by pointer: the
// main form's contact map or a JoinedRoom owns it, every other holder only
// points at it.
struct RosterItemInfo {
    RosterItemInfo() = default;
    RosterItemInfo(const RosterItemInfo&) = delete;
    RosterItemInfo& operator=(const RosterItemInfo&) = delete;

    String jid;
    int32_t subscription = 0;
    String name;
    String group;
    int32_t kind = -1;
    String activeJid;  // full JID of the best resource, or the bare JID
    int32_t show = 0;
    String status;
    bool voice = false;
    bool video = false;
    int32_t affiliation = 0;
    int32_t role = 0;
    String realJid;
    bool subscriptionRequest = false;
    // The server's roster lists it (its last result or push that named it).
    bool onRoster = false;
    // Every online resource keyed by full JID; made when the first is
    // stored, dropped when the last goes.
    std::unique_ptr<ContactResources> resources;
    String avatarHash;  // lower case
    int32_t priority = 0;
    int32_t unreadMessages = 0;
    int32_t unreadRoomMessages = 0;
};
