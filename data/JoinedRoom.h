#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>

#include "data/RosterItemInfo.h"
#include "foundation/PeerText.h"
#include "foundation/String.h"

// A group-chat room the user is in: its occupants, the user's own standing
// in it and the room's own record shown in the contact list.
struct JoinedRoom {
    JoinedRoom();
    ~JoinedRoom();
    JoinedRoom(const JoinedRoom&) = delete;
    JoinedRoom& operator=(const JoinedRoom&) = delete;

    // Deletes every occupant record.
    void ClearOccupants();
    // Notes that the occupant at key left. The records of those who left
    // stay (a private chat with them, no second line for a repeated leave)
    // for the last kLeftKept of them only, so that a room whose members
    // come and go holds its present occupants and a bounded tail. Returns
    // the key of the one that falls out of that tail, or an empty string;
    // the caller drops its record unless it is in use again.
    String NoteLeft(const String& key);

    static constexpr std::size_t kLeftKept = 200;

    String ownNick;
    // Keyed by the full room JID (room JID, "/", nick) exactly as received.
    std::map<String, std::unique_ptr<RosterItemInfo>> occupants;
    // Keys of the occupants who left, each once, the latest last.
    std::deque<String> leavers;
    // Keys of the occupants the user wrote to in a private chat: their
    // chats outlast their stay in the room, as do chats not yet seen.
    std::set<String> written;
    int32_t joinTime = 0;  // seconds of the last join request
    int32_t ownAffiliation = 0;
    int32_t ownRole = 0;
    PeerText subject;  // the room's, through the gate
    std::unique_ptr<RosterItemInfo> roomItem;
};
