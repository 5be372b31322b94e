#pragma once

#include <map>

#include "foundation/String.h"

// A saved group-chat room, kept in the settings file under room "@" host.
struct RoomBookmark {
    String room;  // user part of the room JID
    String host;  // group-chat service
    String nick;
    String descr;          // shown as the room's status text
    bool connect = false;  // join after logging in
    bool popup = false;    // notify for every message, not only the own nick
    String password;
    bool showJoinedAndLeft = true;
    bool showAvatars = false;
};

// The bookmark of a room JID among rooms (keyed by room "@" host as the
// settings file has them), whatever the case of the ASCII letters in either,
// as contacts' keys are folded; null when it has none.
inline const RoomBookmark* FindRoomBookmark(const std::map<String, RoomBookmark>& rooms,
                                            const String& roomJid) {
    if (auto it = rooms.find(roomJid); it != rooms.end()) {
        return &it->second;
    }
    for (const auto& [jid, bookmark] : rooms) {
        if (jid.compareLowerCased(roomJid) == 0) {
            return &bookmark;
        }
    }
    return nullptr;
}
