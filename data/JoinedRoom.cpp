#include "data/JoinedRoom.h"

#include <algorithm>

JoinedRoom::JoinedRoom() : roomItem(std::make_unique<RosterItemInfo>()) {}

// Occupants go before the room's own record.
JoinedRoom::~JoinedRoom() {
    ClearOccupants();
}

void JoinedRoom::ClearOccupants() {
    occupants.clear();
    leavers.clear();
    written.clear();
}

String JoinedRoom::NoteLeft(const String& key) {
    const auto earlier = std::find(leavers.begin(), leavers.end(), key);
    if (earlier != leavers.end()) {
        leavers.erase(earlier);
    }
    leavers.push_back(key);
    if (leavers.size() <= kLeftKept) {
        return String();
    }
    String oldest = leavers.front();
    leavers.pop_front();
    return oldest;
}
