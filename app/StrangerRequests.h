#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "foundation/String.h"

// The subscription requests of senders not on the roster that wait for the
// user's answer, each a row and a record: at most MaxPending in all and
// MaxPerServer from the addresses of one server (one address has at most
// one request), so that strangers cannot fill the contact list or the
// memory. Past a bound the oldest waiting request of that bound is set
// aside, never the newest, and a request waits at most MaxWaitMs. Set-aside
// requests go unanswered (the server keeps them for the next login) and
// their senders are listed, at most MaxSetAside of them; a listed sender
// asking again is not taken again, which makes the requests the server sends
// again at each login count once. GUI thread.
class StrangerRequests {
  public:
    static constexpr int MaxPending = 50;
    static constexpr int MaxPerServer = 10;
    static constexpr int MaxSetAside = 50;
    static constexpr std::int64_t MaxWaitMs = 24LL * 60 * 60 * 1000;

    struct Admission {
        // The request of key waits, counted until forget(key).
        bool waits = false;
        // The oldest request set aside to make room; empty for none.
        String setAside;
    };
    // The request of key (a bare JID in lower case) arriving at nowMs.
    Admission admit(const String& key, std::int64_t nowMs);
    // The request was answered, or its sender went onto the roster or away;
    // whether it was waiting.
    bool forget(const String& key);
    // Sets aside the requests that have waited MaxWaitMs by nowMs; their keys.
    std::vector<String> expire(std::int64_t nowMs);
    bool contains(const String& key) const { return arrivals_.count(key) != 0; }
    int pending() const { return static_cast<int>(arrivals_.size()); }
    // The senders of set-aside requests, the latest last.
    const std::deque<String>& setAside() const { return setAside_; }

  private:
    static String ServerOf(const String& key);
    // The waiting request that came first, of one server or of any (empty
    // server); empty for none.
    String oldest(const String& server) const;
    void drop(const String& key);
    void list(const String& key);

    struct Arrival {
        std::int64_t ms;
        std::uint64_t order;
    };
    std::map<String, Arrival> arrivals_;
    std::uint64_t arrivalCount_ = 0;
    std::map<String, int> perServer_;
    std::deque<String> setAside_;
};
