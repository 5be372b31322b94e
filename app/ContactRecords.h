#pragma once

#include <memory>

#include "data/RosterItemInfo.h"
#include "foundation/String.h"

// The main form's contact map as the pieces that add records to it see it:
// records keyed by lower-cased bare JID and owned by the map. GUI thread only.
class ContactRecords {
  public:
    virtual ~ContactRecords() = default;
    // The record under key; null when there is none.
    virtual RosterItemInfo* findRecord(const String& key) = 0;
    // Takes record into the map under its jid, replacing nothing (the caller
    // found no record under that key); the record as stored.
    virtual RosterItemInfo& enterRecord(std::unique_ptr<RosterItemInfo> record) = 0;
    // A record's fields changed: its rows are put into the contact lists and
    // redrawn, and the caption too when it is the current chat contact.
    virtual void recordChanged(RosterItemInfo& record) = 0;
};
