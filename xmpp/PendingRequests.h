#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "foundation/String.h"

// What a recorded request was, so that its answer can be recognised.
struct PendingKind {
    static constexpr int32_t IbbOpen = 1;
    static constexpr int32_t IbbData = 2;  // sent in a message
    static constexpr int32_t IbbClose = 3;
    static constexpr int32_t FileOffer = 4;
    static constexpr int32_t BrowseItems = 5;
    static constexpr int32_t BrowseInfo = 6;
    static constexpr int32_t RegisterForm = 7;
    static constexpr int32_t RegisterSubmit = 8;
    static constexpr int32_t Command = 9;
    static constexpr int32_t SearchForm = 10;
    static constexpr int32_t SearchSubmit = 11;
    static constexpr int32_t VCard = 12;
    static constexpr int32_t VCardPublish = 14;
    static constexpr int32_t TransportRegister = 17;
    static constexpr int32_t StreamhostQuery = 18;
    static constexpr int32_t StreamhostOffer = 19;
    static constexpr int32_t ServerItems = 20;
    static constexpr int32_t ServerItemInfo = 21;
    static constexpr int32_t Activate = 22;
    static constexpr int32_t PeerInfo = 23;
    static constexpr int32_t Version = 24;
    static constexpr int32_t RoomConfig = 25;  // a room's configuration form
    static constexpr int32_t MucList = 26;     // a room's list of one affiliation
};

// The requests of the client that still wait for an answer: stanza id →
// kind, the address the request went to, and the transfer or request it
// belongs to. An answer counts only when it comes from the address asked;
// an empty address stands for the own account (its server or bare JID).
// An entry goes when its answer is taken or when its owner ends, so entries
// of finished transfers cannot pile up. Entries without an owner can be left
// unanswered by whoever was asked (a contact that changes its picture again
// and again and never answers for its card): a new card request to an
// address replaces the one still waiting there, and past kMostUnowned
// entries without an owner the oldest goes (its late answer is then no
// answer). Any thread.
class PendingRequests {
  public:
    struct Entry {
        int32_t kind = 0;
        String to;           // as the request was addressed; empty: the own account
        String owner;        // the transfer or request it belongs to; may be empty
        uint64_t order = 0;  // when recorded, among the entries without an owner
    };
    static constexpr int kMostUnowned = 512;

    // Records (or replaces) the entry of id, before the request is written.
    void Record(const String& id, int32_t kind, const String& to, const String& owner = String());
    // The entry of id when from is the address it was sent to (ownFullJid
    // names the account), and removes it; nothing when id is unknown or the
    // sender is someone else, whose stanza is then no answer and leaves the
    // entry in place.
    std::optional<Entry> Take(const String& id, const String& from, const String& ownFullJid);
    // Drops the entry of id, or every entry of an owner (not empty) that
    // ended.
    void Forget(const String& id);
    void ForgetOwner(const String& owner);

    bool Contains(const String& id) const;
    int Size() const;

    // Whether an answer from `from` may come from `to`, for an account whose
    // full JID is ownFullJid: the same JID (domain and node without regard to
    // case), or for the own account its server, bare or full JID or no sender.
    static bool SameSender(const String& to, const String& from, const String& ownFullJid);

  private:
    void eraseLocked(std::map<String, Entry>::iterator it);

    mutable std::mutex lock_;
    std::map<String, Entry> entries_;     // guarded by lock_
    std::map<uint64_t, String> unowned_;  // guarded by lock_: order → id, oldest first
    uint64_t nextOrder_ = 0;              // guarded by lock_
};
