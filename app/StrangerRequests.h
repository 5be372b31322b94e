#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "foundation/String.h"

// The subscription requests of senders not on the roster that wait for the
// user's answer, in the order they came. Every one of them is listed for the
// user, newest first, up to MaxWaiting; past that the oldest goes unanswered
// (the server keeps it for the next login). The newest of them also have a
// row among the contacts, at most MaxRows in all and MaxRowsPerServer from
// the addresses of one server, each for MaxRowMs at most: past a bound the
// oldest row of that bound goes and its request stays listed. A sender
// asking again keeps its place, which makes the requests a server sends
// again at each login count once. Nothing here answers a request: only the
// user does. GUI thread.
class StrangerRequests {
  public:
    static constexpr int MaxRows = 50;
    static constexpr int MaxRowsPerServer = 10;
    static constexpr int MaxWaiting = 20000;
    static constexpr std::int64_t MaxRowMs = 24LL * 60 * 60 * 1000;

    struct Admission {
        // The request of key waits, listed until forget(key).
        bool waits = false;
        // It is new and has a row among the contacts.
        bool row = false;
        // The oldest row that went to make room (its request stays listed);
        // empty for none.
        String unrowed;
        // The oldest request that went past MaxWaiting, unanswered; empty
        // for none.
        String dropped;
    };
    // The request of key (a bare JID in lower case) arriving at nowMs.
    Admission admit(const String& key, std::int64_t nowMs);
    // The request was answered, or its sender went onto the roster; whether
    // it was waiting.
    bool forget(const String& key);
    // Takes the rows that have stood MaxRowMs by nowMs off the contacts,
    // their requests still listed; their keys, the oldest first.
    std::vector<String> expireRows(std::int64_t nowMs);
    bool contains(const String& key) const { return waiting_.count(key) != 0; }
    bool hasRow(const String& key) const;
    int waiting() const { return static_cast<int>(waiting_.size()); }
    int rows() const { return static_cast<int>(rows_.size()); }
    // Grows at every change of the waiting requests or their rows.
    std::uint64_t changes() const { return changes_; }

    // A page of the waiting senders whose address holds filter (in lower
    // case; empty: all), newest first: at most count of them from the
    // first-th on; matches gets how many there are in all.
    std::vector<String> page(const String& filter, int first, int count, int& matches) const;

  private:
    static String ServerOf(const String& key);
    // The oldest row, of one server or of any (empty server); empty for none.
    String oldestRow(const String& server) const;
    void dropRow(const String& key);

    struct Waiting {
        std::int64_t ms;
        std::uint64_t order;
    };
    std::map<String, Waiting> waiting_;
    // The waiting keys (waiting_'s own) by the order they came.
    std::map<std::uint64_t, const String*> byOrder_;
    std::uint64_t arrivals_ = 0;
    std::uint64_t changes_ = 0;
    // The keys with a row (waiting_'s own), by the order they came; and the
    // rows of each server.
    std::map<std::uint64_t, const String*> rows_;
    std::map<String, int> rowsPerServer_;
};
