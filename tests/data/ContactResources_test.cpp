#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "data/ContactResources.h"
#include "data/ContactValues.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// The bounds the program promises, written here so that a moved constant
// fails: resources kept with their presence, and those remembered beyond.
constexpr std::size_t kKept = 32;
constexpr std::size_t kRemembered = 8192;

ContactResource Resource(const std::string& jid, int priority, int show, int time,
                         bool voice = false) {
    ContactResource r;
    r.jid = String::fromUtf8Bytes(jid);
    r.priority = priority;
    r.show = show;
    r.time = time;
    r.voice = voice;
    return r;
}

// The best resource as the plain rule finds it: every resource given its
// map position, the highest by LessByPriority.
String BestByTheRule(const ContactResources& resources) {
    std::vector<ContactResource> all;
    for (const auto& [jid, r] : resources) {
        all.push_back(r);
        all.back().order = static_cast<int32_t>(all.size() - 1);
    }
    if (all.empty()) {
        return String();
    }
    return std::max_element(all.begin(), all.end(), LessByPriority)->jid;
}

// Resources coming, changing and going in a long random walk (fixed seed,
// few priorities and times so that every tie-break is reached): after each
// step the kept best is the one the rule picks over all, and the voice flag
// is that of some resource.
TEST(ContactResources, BestFollowsEveryArrivalChangeAndDeparture) {
    std::mt19937 random(54);
    const int shows[] = {ShowAvailable, ShowChat, ShowAway, ShowXa, ShowDnd};
    ContactResources resources;
    for (int step = 0; step < 20000; ++step) {
        const std::string jid = "a@x/r" + std::to_string(random() % 48);
        if (random() % 3 == 0) {
            resources.erase(String::fromUtf8Bytes(jid));
        } else {
            resources.put(Resource(jid, static_cast<int>(random() % 3) - 1, shows[random() % 5],
                                   step / 50, random() % 4 == 0));
        }
        const ContactResource* best = resources.best();
        ASSERT_EQ(best == nullptr ? String() : best->jid, BestByTheRule(resources))
            << "step " << step;
        const bool anyVoice = std::any_of(resources.begin(), resources.end(),
                                          [](const auto& entry) { return entry.second.voice; });
        ASSERT_EQ(resources.anyVoice(), anyVoice) << "step " << step;
        ASSERT_EQ(resources.ranked().size(), resources.size());
    }
}

// A contact announcing thousands of resources keeps MaxResources of them:
// the highest-ranked, each new one in place of the lowest when it ranks
// above it; one that ranks below every kept one is refused; a kept one
// still changes when full.
TEST(ContactResources, KeepsTheHighestRankedUpToTheBound) {
    ContactResources resources;
    constexpr int kCount = 5000;
    for (int i = 0; i < kCount; ++i) {
        resources.put(Resource("a@x/r" + std::to_string(i), i % 7, ShowAvailable, i));
    }
    ASSERT_EQ(resources.size(), kKept);
    // Priority 6 beats every lower one; among those the later arrivals win.
    for (const auto& [jid, r] : resources) {
        EXPECT_EQ(r.priority, 6) << jid.toUtf8Bytes();
        EXPECT_GE(r.time, kCount - 7 * static_cast<int>(kKept)) << jid.toUtf8Bytes();
    }
    EXPECT_FALSE(resources.put(Resource("a@x/low", 0, ShowAvailable, kCount)));
    EXPECT_FALSE(resources.contains("a@x/low"));

    const ContactResource kept = *resources.best();
    EXPECT_TRUE(resources.put(Resource(kept.jid.toUtf8Bytes(), -5, ShowXa, kCount)));
    EXPECT_EQ(resources.size(), kKept);
    EXPECT_EQ(resources.find(kept.jid)->priority, -5);
    EXPECT_NE(resources.best()->jid, kept.jid);

    EXPECT_TRUE(resources.put(Resource("a@x/top", 9, ShowChat, kCount)));
    EXPECT_EQ(resources.best()->jid, String("a@x/top"));
    EXPECT_FALSE(resources.contains(kept.jid)) << "the lowest gave way";

    ContactResources copy(resources);
    EXPECT_EQ(copy.best()->jid, String("a@x/top"));
    EXPECT_EQ(copy.size(), resources.size());
}

// Past the resources remembered by their hash the rest are only counted: a
// remembered one that speaks again counts once, one past the bound twice.
TEST(ContactResources, RemembersUpTo8192ResourcesNotKept) {
    ContactResources resources;
    const auto jid = [](std::size_t i) { return "a@x/r" + std::to_string(i); };
    for (std::size_t i = 0; i < kKept; ++i) {
        resources.put(Resource(jid(i), 5, ShowAvailable, 1));
    }
    const auto refused = [&](std::size_t n) {
        return Resource(jid(kKept + n - 1), 0, ShowAvailable, 1);  // the nth refused one
    };
    for (std::size_t n = 1; n <= kRemembered; ++n) {
        ASSERT_FALSE(resources.put(refused(n)));
    }
    ASSERT_EQ(resources.unstored(), kRemembered);
    resources.put(refused(kRemembered));
    EXPECT_EQ(resources.unstored(), kRemembered) << "the last one remembered counts once";
    resources.put(refused(kRemembered + 1));
    resources.put(refused(kRemembered + 1));
    EXPECT_EQ(resources.unstored(), kRemembered + 2) << "one past the bound is only counted";
}

// Resources past the bound are still online: when every kept one has gone
// the contact has others, one of them is kept again at its next presence,
// and only when the last leaves is nothing online; a resource that gave
// way to a higher one counts as well as one that was refused.
TEST(ContactResources, ResourcesPastTheBoundStillCountAsOnline) {
    ContactResources resources;
    constexpr int kCount = 100;
    const auto jid = [](int i) { return "a@x/r" + std::to_string(i); };
    // Rising priorities: each of the first ones later gives way.
    for (int i = 0; i < kCount; ++i) {
        resources.put(Resource(jid(i), i, ShowAvailable, 1));
    }
    ASSERT_EQ(resources.size(), kKept);
    EXPECT_EQ(resources.unstored(), kCount - kKept);
    // A refused one is counted once however often it speaks.
    resources.put(Resource(jid(0), 0, ShowAway, 2));
    EXPECT_EQ(resources.unstored(), kCount - kKept);

    for (int i = kCount - 1; i >= kCount - static_cast<int>(kKept); --i) {
        resources.erase(String::fromUtf8Bytes(jid(i)));
    }
    EXPECT_TRUE(resources.empty());
    EXPECT_EQ(resources.best(), nullptr);
    EXPECT_TRUE(resources.anyOnline());

    resources.put(Resource(jid(5), 5, ShowAway, 3));
    EXPECT_EQ(resources.best()->jid, String::fromUtf8Bytes(jid(5)));
    EXPECT_EQ(resources.unstored(), kCount - kKept - 1);

    for (int i = 0; i < kCount - static_cast<int>(kKept); ++i) {
        EXPECT_TRUE(resources.anyOnline()) << i;
        resources.erase(String::fromUtf8Bytes(jid(i)));
    }
    EXPECT_FALSE(resources.anyOnline());
    EXPECT_EQ(resources.unstored(), 0u);
}

// What a presence costs in comparisons does not grow with the resources a
// contact has announced: the ranking is kept, never redone.
TEST(ContactResources, APresenceCostsTheSameWhateverTheCount) {
    ContactResources resources;
    const auto costOf = [&](int from, int count) {
        const std::uint64_t before = resources.comparisons();
        for (int i = from; i < from + count; ++i) {
            resources.put(Resource("a@x/r" + std::to_string(i), i % 5, ShowAvailable, i));
        }
        return static_cast<double>(resources.comparisons() - before) / count;
    };
    const double early = costOf(0, static_cast<int>(ContactResources::MaxResources));
    const double late = costOf(10000, 5000);
    // Entering one into a ranking of n takes about log2(n) comparisons,
    // taking the lowest out as many again.
    const double bound = 3 * std::log2(static_cast<double>(ContactResources::MaxResources)) + 4;
    EXPECT_LE(early, bound);
    EXPECT_LE(late, bound);
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
