/*
 * Sorts each presence into kept or merely remembered resources. put replaces a kept one, enters a
 * new one or, with every place taken, compares it with the front of rank_ and passes the loser to
 * noteUnstored. rank_ holds pointers into byJid_, and unstoredRank_ repeats the score of each
 * entry in unstored_, so each pair has to change together.
 */
#include "data/ContactResources.h"

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>

ContactResources::ContactResources(const ContactResources& other)
    : byJid_(other.byJid_),
      unstored_(other.unstored_),
      unstoredRank_(other.unstoredRank_),
      uncounted_(other.uncounted_) {
    // The rank set holds addresses, so taking over other's would point into other's map; the
    // resources are entered anew from this object's own nodes. That also rebuilds the voice and
    // video counts, while comparisons_ starts from 0.
    for (const auto& [jid, stored] : byJid_) {
        enterRank(stored);
    }
}

bool ContactResources::RankBelow::operator()(const ContactResource* a,
                                             const ContactResource* b) const {
    ++*count;
    return std::forward_as_tuple(RankScore(*a), a->time, a->jid) <
           std::forward_as_tuple(RankScore(*b), b->time, b->jid);
}

void ContactResources::enterRank(const ContactResource& stored) {
    rank_.insert(&stored);
    voiceCount_ += stored.voice ? 1 : 0;
    videoCount_ += stored.video ? 1 : 0;
}

void ContactResources::leaveRank(Map::iterator stored) {
    // The set finds its entry by score, time and JID, so the resource must still hold the values
    // it was entered with; put therefore calls this before overwriting.
    rank_.erase(&stored->second);
    voiceCount_ -= stored->second.voice ? 1 : 0;
    videoCount_ -= stored->second.video ? 1 : 0;
}

std::uint64_t ContactResources::HashOf(const String& jid) {
    return std::hash<std::u16string>{}(jid.units());
}

void ContactResources::noteUnstored(const ContactResource& resource) {
    const std::uint64_t hash = HashOf(resource.jid);
    auto there = unstored_.find(hash);
    // A JID already remembered is refreshed even when the table is full; a new one then adds to
    // the bare count.
    if (there == unstored_.end() && unstored_.size() >= MaxUnstored) {
        ++uncounted_;
        return;
    }
    if (there != unstored_.end()) {
        // The pair is found by the old score, so it goes before show and priority are overwritten.
        unstoredRank_.erase({ScoreOf(there->second), hash});
    }
    // Only what ranks it and shows it: a flood's statuses are not held.
    Unstored& kept = unstored_[hash];
    kept.show = resource.show;
    kept.priority = resource.priority;
    unstoredRank_.insert({ScoreOf(kept), hash});
}

void ContactResources::forgetUnstored(std::uint64_t hash) {
    auto there = unstored_.find(hash);
    if (there != unstored_.end()) {
        unstoredRank_.erase({ScoreOf(there->second), hash});
        unstored_.erase(there);
    }
}

std::int64_t ContactResources::ScoreOf(const Unstored& unstored) {
    ContactResource resource;
    resource.show = unstored.show;
    resource.priority = unstored.priority;
    return RankScore(resource);
}

const ContactResources::Unstored* ContactResources::bestUnstored() const {
    if (unstoredRank_.empty()) {
        return nullptr;
    }
    return &unstored_.at(unstoredRank_.rbegin()->second);
}

bool ContactResources::put(const ContactResource& resource) {
    auto there = byJid_.find(resource.jid);
    if (there != byJid_.end()) {
        leaveRank(there);
        there->second = resource;
        enterRank(there->second);
        return true;
    }
    if (byJid_.size() >= MaxResources) {
        const ContactResource* lowest = *rank_.begin();
        // With the lowest kept at score 800, a newcomer at 700 is refused and one at 5800 takes
        // its place; equal scores are decided by arrival time, then JID.
        if (!RankBelow{&comparisons_}(lowest, &resource)) {
            noteUnstored(resource);
            return false;
        }
        // Copied because erase destroys the node lowest points to, while noteUnstored still needs
        // its values.
        const ContactResource givingWay = *lowest;
        erase(givingWay.jid);
        noteUnstored(givingWay);
    }
    forgetUnstored(HashOf(resource.jid));
    enterRank(byJid_.emplace(resource.jid, resource).first->second);
    return true;
}

void ContactResources::erase(const String& jid) {
    auto there = byJid_.find(jid);
    if (there != byJid_.end()) {
        leaveRank(there);
        byJid_.erase(there);
    } else if (unstored_.count(HashOf(jid)) != 0) {
        forgetUnstored(HashOf(jid));
    } else if (uncounted_ > 0) {
        // A JID found in neither table is taken for one of those merely counted.
        --uncounted_;
    }
    if (unstored_.empty() && unstored_.bucket_count() > 1) {
        // A flood's table is handed back once it has drained.
        unstored_ = {};
    }
}

const ContactResource* ContactResources::find(const String& jid) const {
    auto there = byJid_.find(jid);
    return there == byJid_.end() ? nullptr : &there->second;
}

const ContactResource* ContactResources::best() const {
    return rank_.empty() ? nullptr : *rank_.rbegin();
}

std::vector<ContactResource> ContactResources::ranked() const {
    std::vector<ContactResource> values;
    values.reserve(byJid_.size());
    for (const auto& [jid, stored] : byJid_) {
        values.push_back(stored);
        // Set before sorting, since LessByPriority settles equal scores and times by this
        // position.
        values.back().order = static_cast<std::int32_t>(values.size() - 1);
    }
    std::sort(values.begin(), values.end(), [this](const auto& a, const auto& b) {
        ++comparisons_;
        return LessByPriority(a, b);
    });
    return values;
}
