#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "data/RosterItemInfo.h"
#include "foundation/String.h"

// A group-chat room the user is in: its occupants, the user's own standing
// in it and the room's own record shown in the contact list.
struct JoinedRoom {
    JoinedRoom();
    ~JoinedRoom();
    JoinedRoom(const JoinedRoom&) = delete;
    JoinedRoom& operator=(const JoinedRoom&) = delete;

    // Deletes every occupant record; called when the user leaves the room.
    void ClearOccupants();

    String ownNick;
    // Keyed by the full room JID (room JID, "/", nick) exactly as received.
    std::map<String, std::unique_ptr<RosterItemInfo>> occupants;
    int32_t joinTime = 0;  // seconds of the last join request
    int32_t ownAffiliation = 0;
    int32_t ownRole = 0;
    String subject;
    std::unique_ptr<RosterItemInfo> roomItem;
};
