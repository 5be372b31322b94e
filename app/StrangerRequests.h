#pragma once

#include <map>
#include <set>

#include "foundation/String.h"

// The subscription requests of senders not on the roster that wait for the
// user's answer, each a row and a record: at most MaxPending in all and
// MaxPerServer from the addresses of one server (one address has at most
// one request), so that strangers cannot fill the contact list or the
// memory. What is over the bound is refused by the caller. GUI thread.
class StrangerRequests {
  public:
    static constexpr int MaxPending = 50;
    static constexpr int MaxPerServer = 10;

    // Whether the request of key (a bare JID in lower case) may wait for an
    // answer; it is then counted until forget(key).
    bool admit(const String& key);
    // The request was answered, or its sender went onto the roster or away;
    // whether it was counted.
    bool forget(const String& key);
    bool contains(const String& key) const { return keys_.count(key) != 0; }
    int pending() const { return static_cast<int>(keys_.size()); }

  private:
    static String ServerOf(const String& key);

    std::set<String> keys_;
    std::map<String, int> perServer_;
};
