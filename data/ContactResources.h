#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/ContactResource.h"
#include "foundation/String.h"

// Every online resource of one contact, keyed by full JID, with their ranking
// kept as they come, change and go: entering, replacing or removing one costs
// a few comparisons whatever the count, and the best one is always at hand.
// The ranking is LessByPriority's, with the JID standing in for the map
// position (both order the same way). At most MaxResources are kept: a
// further one takes the place of the lowest-ranked when it ranks above it,
// else it is not kept, so that a peer announcing thousands of resources
// costs a bounded amount per presence and of memory.
//
// A resource not kept (refused, or giving way to a higher one) is still
// online: its JID's hash is remembered with its show and priority, up to
// MaxUnstored of them, so that when every kept one has gone while others
// are still there the contact is neither taken for offline nor shown in a
// state none of them is in; such a resource is kept again at its next
// presence when there is room. Past MaxUnstored the rest are only counted,
// and that count falls only as unknown resources leave, so a contact with
// more than that many may stay online after they all went, never the other
// way round. GUI thread only.
class ContactResources {
  public:
    static constexpr std::size_t MaxResources = 32;
    static constexpr std::size_t MaxUnstored = 8192;
    using Map = std::map<String, ContactResource>;

    ContactResources() = default;
    ContactResources(const ContactResources& other);
    ContactResources& operator=(const ContactResources&) = delete;

    // Enters the resource under its JID, or replaces the one there; false
    // when it was not kept (every place taken by a resource that ranks
    // above it).
    bool put(const ContactResource& resource);
    void erase(const String& jid);

    const ContactResource* find(const String& jid) const;
    bool contains(const String& jid) const { return find(jid) != nullptr; }
    std::size_t size() const { return byJid_.size(); }
    bool empty() const { return byJid_.empty(); }
    // Online resources that are not kept, as far as they are known.
    std::size_t unstored() const { return unstored_.size() + uncounted_; }
    // Whether any resource is online, kept or not.
    bool anyOnline() const { return !byJid_.empty() || unstored() > 0; }
    // What is remembered of a resource not kept.
    struct Unstored {
        std::int32_t show = 0;
        std::int32_t priority = 0;
    };
    // The highest-ranked resource not kept; null when none is remembered.
    const Unstored* bestUnstored() const;
    const Map& byJid() const { return byJid_; }
    Map::const_iterator begin() const { return byJid_.begin(); }
    Map::const_iterator end() const { return byJid_.end(); }

    // The highest-ranked resource; null when there is none.
    const ContactResource* best() const;
    // Every resource, lowest-ranked first, each with order set to its
    // position in the map.
    std::vector<ContactResource> ranked() const;
    bool anyVoice() const { return voiceCount_ > 0; }
    bool anyVideo() const { return videoCount_ > 0; }

    // The comparisons the ranking has made so far, sorts by ranked() too:
    // what the presences have cost.
    std::uint64_t comparisons() const { return comparisons_; }

  private:
    // Ranks stored resources (their map nodes never move) by LessByPriority,
    // the JID in place of the map position; counts its calls.
    struct RankBelow {
        std::uint64_t* count;
        bool operator()(const ContactResource* a, const ContactResource* b) const;
    };

    void enterRank(const ContactResource& stored);
    void leaveRank(Map::iterator stored);
    static std::uint64_t HashOf(const String& jid);
    void noteUnstored(const ContactResource& resource);
    void forgetUnstored(std::uint64_t hash);
    static std::int64_t ScoreOf(const Unstored& unstored);

    Map byJid_;
    mutable std::uint64_t comparisons_ = 0;
    std::set<const ContactResource*, RankBelow> rank_{RankBelow{&comparisons_}};
    std::size_t voiceCount_ = 0;
    std::size_t videoCount_ = 0;
    // By the hashes of online JIDs not in byJid_; each ranked by its score
    // and hash in unstoredRank_.
    std::unordered_map<std::uint64_t, Unstored> unstored_;
    std::set<std::pair<std::int64_t, std::uint64_t>> unstoredRank_;
    std::size_t uncounted_ = 0;  // unstored ones past MaxUnstored
};
