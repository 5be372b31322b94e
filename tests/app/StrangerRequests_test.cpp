#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/StrangerRequests.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

String Address(int server, int i) {
    return String::fromUtf8Bytes("s" + std::to_string(i) + "@server" + std::to_string(server) +
                                 ".example");
}

std::vector<String> Page(const StrangerRequests& requests, const char* filter, int first, int count,
                         int expectedMatches) {
    int matches = -1;
    std::vector<String> keys = requests.page(String(filter), first, count, matches);
    EXPECT_EQ(matches, expectedMatches) << filter;
    return keys;
}

// Twelve requests from each of five servers, then one from a sixth: every
// one waits and is listed, newest first; the rows are the newest ten of
// each server and fifty in all, the oldest row of a full bound going to
// make room, never a request. One asking again keeps its place.
TEST(StrangerRequests, EveryRequestWaitsListedAndTheNewestHaveRows) {
    StrangerRequests requests;
    for (int server = 0; server < 5; ++server) {
        for (int i = 0; i < 12; ++i) {
            const StrangerRequests::Admission admission = requests.admit(Address(server, i), i);
            SCOPED_TRACE(Address(server, i).toUtf8Bytes());
            EXPECT_TRUE(admission.waits);
            EXPECT_TRUE(admission.row);
            EXPECT_EQ(admission.unrowed, i < 10 ? String() : Address(server, i - 10));
            EXPECT_EQ(admission.dropped, String());
        }
    }
    const StrangerRequests::Admission late = requests.admit("late@other.example", 20);
    EXPECT_EQ(late.unrowed, Address(0, 2)) << "the oldest row of all";
    EXPECT_EQ(requests.waiting(), 61);
    EXPECT_EQ(requests.rows(), 50);
    for (int server = 0; server < 5; ++server) {
        for (int i = 0; i < 12; ++i) {
            EXPECT_TRUE(requests.contains(Address(server, i)));
            EXPECT_EQ(requests.hasRow(Address(server, i)), i >= 2 && !(server == 0 && i == 2));
        }
    }

    const std::uint64_t changes = requests.changes();
    const StrangerRequests::Admission again = requests.admit(Address(0, 0), 30);
    EXPECT_TRUE(again.waits);
    EXPECT_FALSE(again.row);
    EXPECT_EQ(again.unrowed, String());
    EXPECT_FALSE(requests.hasRow(Address(0, 0)));
    EXPECT_EQ(requests.changes(), changes);

    EXPECT_EQ(Page(requests, "", 0, 3, 61),
              (std::vector<String>{"late@other.example", Address(4, 11), Address(4, 10)}));
    const std::vector<String> last = Page(requests, "", 50, 50, 61);
    ASSERT_EQ(last.size(), 11u);
    EXPECT_EQ(last.back(), Address(0, 0)) << "asking again kept its place";
    const std::vector<String> found = Page(requests, "server3", 0, 50, 12);
    ASSERT_EQ(found.size(), 12u);
    EXPECT_EQ(found.front(), Address(3, 11));
    EXPECT_EQ(found.back(), Address(3, 0));
    EXPECT_TRUE(Page(requests, "nobody", 0, 50, 0).empty());

    EXPECT_TRUE(requests.forget(Address(2, 5)));
    EXPECT_FALSE(requests.forget(Address(2, 5)));
    EXPECT_EQ(requests.waiting(), 60);
    EXPECT_EQ(requests.rows(), 49);
}

// Twenty thousand wait; the one past them drops the oldest, unanswered,
// whether or not it had a row.
TEST(StrangerRequests, PastTwentyThousandTheOldestGoes) {
    StrangerRequests requests;
    for (int i = 0; i < 20000; ++i) {
        ASSERT_EQ(requests.admit(Address(i % 7, i), i).dropped, String()) << i;
    }
    EXPECT_EQ(requests.waiting(), 20000);
    const StrangerRequests::Admission past = requests.admit("friend@near.example", 20000);
    EXPECT_EQ(past.dropped, Address(0, 0));
    EXPECT_TRUE(past.row);
    EXPECT_EQ(requests.waiting(), 20000);
    EXPECT_FALSE(requests.contains(Address(0, 0)));
    EXPECT_EQ(Page(requests, "", 0, 1, 20000), std::vector<String>{"friend@near.example"});
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
