/*
 * Checks the small value records behind contacts, rooms and accounts, together with the rule that
 * ranks the resources of one contact. Records are default-constructed and read back, while the
 * ranking tests build resources with a helper, put them into a container and ask it for the best
 * one. Ranking goes by a score of priority times 1000 plus the weight of the show value, then by
 * time, then by JID. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "data/ContactResources.h"
#include "data/ContactValues.h"
#include "data/JoinedRoom.h"
#include "data/RoomBookmark.h"
#include "data/RosterItemInfo.h"
#include "data/SipAccount.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// Leaving out the time gives 0, so resources built that way tie on time and an equal score is
// settled by JID alone.
ContactResource Resource(const char* jid, int priority, int show, int time = 0) {
    ContactResource r;
    r.jid = jid;
    r.priority = priority;
    r.show = show;
    r.time = time;
    return r;
}

TEST(ContactRecords, NewRecordsHoldTheirDefaults) {
    RosterItemInfo item;
    EXPECT_EQ(item.kind, KindJabber);
    EXPECT_EQ(item.subscription, 0);
    EXPECT_EQ(item.show, 0);
    EXPECT_EQ(item.priority, 0);
    EXPECT_FALSE(item.voice || item.video || item.subscriptionRequest);
    EXPECT_TRUE(item.jid.isEmpty() && item.activeJid.isEmpty() && item.avatarHash.isEmpty());
    EXPECT_EQ(item.resources, nullptr);

    RoomBookmark bookmark;
    EXPECT_TRUE(bookmark.showJoinedAndLeft);
    EXPECT_FALSE(bookmark.connect || bookmark.popup || bookmark.showAvatars);

    SipAccount account;
    EXPECT_EQ(account.port, 5060);
    EXPECT_TRUE(account.enabled && account.optionFlag);

    JoinedRoom room;
    // Asserted rather than expected, because the next line dereferences the item and a null one
    // must end the test first.
    ASSERT_NE(room.roomItem, nullptr);
    EXPECT_EQ(room.roomItem->kind, KindJabber);
}

// Values outside the known sets are covered too: show -3 weighs 0, the same as invisible, and kind
// 42 falls back to the Jabber name.
TEST(ContactRecords, ShowWeightsAndKindNames) {
    struct Case {
        int show;
        int weight;
    } cases[] = {{ShowChat, 900}, {ShowAvailable, 800}, {ShowDnd, 700},     {ShowAway, 600},
                 {ShowXa, 500},   {ShowOffline, 100},   {ShowInvisible, 0}, {-3, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(ShowWeight(c.show), c.weight) << c.show;
    }
    EXPECT_EQ(ContactKindName(KindJabber), String("Jabber"));
    EXPECT_EQ(ContactKindName(KindMsn), String("MSN"));
    EXPECT_EQ(ContactKindName(KindSip), String("SIP"));
    EXPECT_EQ(ContactKindName(42), String("Jabber"));
}

// Each case: the resources of one contact (map order is by JID) and the JID
// that must come out best.
TEST(ContactRecords, BestResourceChoice) {
    struct Case {
        const char* what;
        std::vector<ContactResource> resources;
        const char* best;
    } cases[] = {
        {"chat beats away at equal priority (1900 > 1600)",
         {Resource("a@x/away", 1, ShowAway), Resource("a@x/chat", 1, ShowChat)},
         "a@x/chat"},
        {"priority 2 xa (2500) beats both",
         {Resource("a@x/away", 1, ShowAway), Resource("a@x/chat", 1, ShowChat),
          Resource("a@x/xa", 2, ShowXa)},
         "a@x/xa"},
        {"equal score: the later presence wins",
         {Resource("a@x/a-late", 0, ShowAvailable, 200),
          Resource("a@x/z-early", 0, ShowAvailable, 100)},
         "a@x/a-late"},
        {"equal score and time: the JID that sorts later wins",
         {Resource("a@x/b", 0, ShowAvailable, 5), Resource("a@x/a", 0, ShowAvailable, 5)},
         "a@x/b"},
        {"negative priority loses to zero",
         {Resource("a@x/n", -1, ShowChat), Resource("a@x/z", 0, ShowXa)},
         "a@x/z"},
        {"extreme priorities do not overflow",
         {Resource("a@x/lo", INT32_MIN, ShowChat), Resource("a@x/hi", INT32_MAX, ShowOffline)},
         "a@x/hi"},
    };
    // Working the negative case through: -1 with chat scores -1000 + 900 = -100, while 0 with xa
    // scores 500. INT32_MIN times 1000 does not fit in 32 bits, so the last case fails if the
    // score is computed that narrowly.
    for (const Case& c : cases) {
        ContactResources resources;
        for (const ContactResource& r : c.resources) {
            resources.put(r);
        }
        ASSERT_NE(resources.best(), nullptr) << c.what;
        EXPECT_EQ(resources.best()->jid, String(c.best)) << c.what;
        // The ranking runs from lowest to highest, so its last element has to agree with best().
        EXPECT_EQ(resources.ranked().back().jid, String(c.best)) << c.what;
    }
    EXPECT_EQ(ContactResources().best(), nullptr);
}

// Sorting and max_element need a strict order, so an element must never be less than itself. Here
// a scores 1600 and b 1900.
TEST(ContactRecords, LessByPriorityIsAStrictOrder) {
    ContactResource a = Resource("a", 1, ShowAway);
    ContactResource b = Resource("b", 1, ShowChat);
    EXPECT_TRUE(LessByPriority(a, b));
    EXPECT_FALSE(LessByPriority(b, a));
    EXPECT_FALSE(LessByPriority(a, a));
}

TEST(ContactRecords, RankedResourcesGiveTheirMapPositions) {
    ContactResources resources;
    for (const char* jid : {"a@x/2", "a@x/3", "a@x/1"}) {
        // Character 4 is the digit after the slash, so only a@x/1 gets priority 9 although it is
        // put last.
        resources.put(Resource(jid, jid[4] == '1' ? 9 : 0, ShowAvailable));
    }
    const std::vector<ContactResource> ranked = resources.ranked();
    ASSERT_EQ(ranked.size(), 3u);
    EXPECT_EQ(ranked.back().jid, String("a@x/1"));
    EXPECT_EQ(ranked.back().order, 0);
    // The order field is the position by JID, not the rank. The resources ending in 2 and 3 tie on
    // score and time, so the lower JID, at position 1, comes first.
    EXPECT_EQ(ranked.front().order, 1);
}

TEST(ContactRecords, ClearOccupantsDeletesEveryOccupant) {
    JoinedRoom room;
    // Clearing a room that has no occupants must be harmless.
    room.ClearOccupants();
    EXPECT_TRUE(room.occupants.empty());
    room.occupants["r@c/one"] = std::make_unique<RosterItemInfo>();
    room.occupants["r@c/two"] = std::make_unique<RosterItemInfo>();
    room.ClearOccupants();
    EXPECT_TRUE(room.occupants.empty());
    // Only the occupants go; the room's own item must survive the clearing.
    EXPECT_NE(room.roomItem, nullptr);
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
