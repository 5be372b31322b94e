#pragma once

#include <map>
#include <memory>
#include <vector>

#include "app/ContactRecords.h"

// A contact map as the main form keeps it, recording which records were
// reported changed, in order.
class FakeContactRecords : public ContactRecords {
  public:
    RosterItemInfo* findRecord(const String& key) override {
        auto found = records.find(key);
        return found == records.end() ? nullptr : found->second.get();
    }
    RosterItemInfo& enterRecord(std::unique_ptr<RosterItemInfo> record) override {
        String key = record->jid;
        return *(records[key] = std::move(record));
    }
    void recordChanged(RosterItemInfo& record) override { changed.push_back(record.jid); }

    std::map<String, std::unique_ptr<RosterItemInfo>> records;
    std::vector<String> changed;
};
