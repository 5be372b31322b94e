#include "data/JoinedRoom.h"

JoinedRoom::JoinedRoom() : roomItem(std::make_unique<RosterItemInfo>()) {}

// Occupants go before the room's own record.
JoinedRoom::~JoinedRoom() {
    ClearOccupants();
}

void JoinedRoom::ClearOccupants() {
    occupants.clear();
}
