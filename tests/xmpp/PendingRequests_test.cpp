#include "xmpp/PendingRequests.h"

#include <gtest/gtest.h>

#include "tests/xmpp/XmppTestPrint.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

TEST(PendingRequests, WhoMayAnswer) {
    const char* own = "Alice@Localhost/r";
    struct {
        const char* to;
        const char* from;
        bool answers;
    } cases[] = {
        {"bob@localhost/x", "bob@localhost/x", true},
        {"bob@localhost/x", "BOB@localhost/x", true},
        {"bob@localhost/x", "bob@localhost/X", false},  // resources are exact
        {"bob@localhost/x", "bob@localhost", false},
        {"bob@localhost/x", "", false},
        {"bob@localhost/x", "mallory@localhost/x", false},
        {"proxy.localhost", "proxy.localhost", true},
        {"", "", true},
        {"", "localhost", true},
        {"", "alice@localhost", true},
        {"", "Alice@Localhost/r", true},
        {"", "alice@localhost/other", false},
        {"", "bob@localhost", false},
        {"alice@localhost", "", true},
        {"localhost", "", true},
        {"localhost", "bob@localhost", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PendingRequests::SameSender(c.to, c.from, own), c.answers)
            << c.to << " <- " << c.from;
    }
    // Before login only the sender-less answer counts for the own account.
    EXPECT_TRUE(PendingRequests::SameSender("", "", ""));
    EXPECT_FALSE(PendingRequests::SameSender("", "localhost", ""));
}

TEST(PendingRequests, RecordTakeAndForget) {
    PendingRequests p;
    p.Record("1", 5, "svc");
    p.Record("1", 6, "svc");  // replaces
    p.Record("ftask-a", 2, "b@l/r", "ftask-t");
    p.Record("ftask-b", 2, "b@l/r", "ftask-t");
    EXPECT_FALSE(p.Take("1", "other", "a@l/r"));
    auto e = p.Take("1", "svc", "a@l/r");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind, 6);
    EXPECT_FALSE(p.Take("1", "svc", "a@l/r"));
    EXPECT_EQ(p.Size(), 2);
    p.ForgetOwner("ftask-t");
    EXPECT_EQ(p.Size(), 0);
}

// Requests a peer never answers cannot pile up: a contact that changes its
// picture again and again holds one card request, and thousands of
// addresses asked hold at most 512, the newest kept; what a transfer
// owns is not counted.
TEST(PendingRequests, UnansweredRequestsStayBounded) {
    PendingRequests p;
    p.Record("browse", PendingKind::BrowseItems, "svc");
    for (int i = 0; i < 10000; ++i) {
        p.Record(String("card") + i, PendingKind::VCard, "mallory@evil.example");
    }
    EXPECT_EQ(p.Size(), 2);
    EXPECT_FALSE(p.Contains("card9998"));
    EXPECT_TRUE(p.Take("card9999", "mallory@evil.example", "a@l/r"));
    p.Record("own-card", PendingKind::VCard, "");
    p.Record("ada-card", PendingKind::VCard, "ada@l");
    EXPECT_TRUE(p.Contains("own-card"));

    p.Record("ftask-data", PendingKind::IbbData, "b@l/r", "ftask-t");
    for (int i = 0; i < 10000; ++i) {
        p.Record(String("info") + i, PendingKind::PeerInfo, String("x@l/") + i);
    }
    constexpr int kMost = 512;  // entries without an owner
    EXPECT_EQ(p.Size(), kMost + 1);
    EXPECT_TRUE(p.Contains("info9999"));
    EXPECT_TRUE(p.Contains(String("info") + (10000 - kMost)));
    EXPECT_FALSE(p.Contains(String("info") + (9999 - kMost)));
    EXPECT_FALSE(p.Contains("browse"));
    EXPECT_TRUE(p.Contains("ftask-data"));
    // Taken and forgotten entries leave room.
    for (int i = 0; i < 100; ++i) {
        p.Forget(String("info") + (9999 - i));
    }
    p.Record("browse", PendingKind::BrowseItems, "svc");
    EXPECT_TRUE(p.Contains(String("info") + (10000 - kMost)));
    EXPECT_EQ(p.Size(), kMost - 100 + 2);
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
