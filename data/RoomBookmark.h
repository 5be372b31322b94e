#pragma once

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
