#include "xmpp/XmppVocabulary.h"

#include <gtest/gtest.h>

#include <set>

#include "net/Endpoints.h"
#include "tests/xmpp/XmppTestPrint.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

TEST(Vocabulary, WordsAndNumbers) {
    struct {
        int32_t (*parse)(const String&);
        String (*text)(int32_t);
        std::vector<std::pair<const char*, int32_t>> words;
        int32_t fallback;
        const char* fallbackText;
    } tables[] = {
        {ParseSubscription,
         SubscriptionText,
         {{"none", 0}, {"from", 1}, {"to", 2}, {"both", 3}, {"remove", 4}},
         0,
         "none"},
        {ParseAffiliation,
         AffiliationText,
         {{"none", 0}, {"outcast", 1}, {"member", 2}, {"admin", 3}, {"owner", 4}},
         0,
         "none"},
        {ParseRole,
         RoleText,
         {{"none", 0}, {"visitor", 1}, {"participant", 2}, {"moderator", 3}},
         0,
         "none"},
        {ParseShow, ShowText, {{"dnd", 2}, {"away", 3}, {"chat", 4}, {"xa", 5}}, 1, ""},
    };
    for (const auto& t : tables) {
        for (auto [word, value] : t.words) {
            EXPECT_EQ(t.parse(word), value) << word;
            EXPECT_EQ(t.text(value), String(word)) << word;
        }
        for (const char* other : {"", "Both", "AWAY", "default", "remove "}) {
            EXPECT_EQ(t.parse(other), t.fallback) << other;
        }
        for (int32_t other : {-1, 7, 1000}) {
            EXPECT_EQ(t.text(other), String(t.fallbackText)) << other;
        }
    }
    EXPECT_EQ(RoleText(4), String("none"));
    EXPECT_EQ(ShowText(1), String());
    EXPECT_EQ(ShowText(6), String());
    EXPECT_EQ(ShowText(0), String());
}

TEST(Vocabulary, StanzaErrorConditions) {
    std::pair<int, const char*> cases[] = {{1, "feature-not-implemented"},
                                           {4, "bad-request"},
                                           {9, "item-not-found"},
                                           {0, "forbidden"},
                                           {6, "forbidden"},
                                           {10, "forbidden"},
                                           {-1, "forbidden"}};
    for (auto [n, name] : cases) {
        EXPECT_EQ(StanzaErrorCondition(n), String(name)) << n;
    }
}

class Jids : public ::testing::Test {
  protected:
    void SetUp() override {
        Endpoints::Set("ProductDomain", "zel.test");
        Endpoints::Set("ServiceDomain", "call.zel.test");
        Endpoints::Set("GizmoDomain", "gizmo.test");
        Endpoints::Set("GoogleMailDomain", "gmail.test");
        Endpoints::Set("GoogleMailAltDomain", "googlemail.test");
        Endpoints::Set("MsnGatewayHost", "msn.zel.test");
        Endpoints::Set("IcqGatewayHost", "icq.zel.test");
        Endpoints::Set("YahooGatewayHost", "yahoo.zel.test");
        Endpoints::Set("AimGatewayHost", "aim.zel.test");
    }
    void TearDown() override {
        SetBookmarkedRoomQuery(nullptr);
        Endpoints::Reload();
    }
};

TEST_F(Jids, DisplayId) {
    std::pair<const char*, const char*> cases[] = {
        {"no-at-sign", "no-at-sign"},
        {"ann@gmail.test", "ann"},
        {"ann@googlemail.test", "ann"},
        {"ann@gmail.test/Talk.v1", "ann@gmail.test/Talk.v1"},  // resource spoils the match
        {"ann@eu.gizmo.test", "ann"},
        {"ann@zel.test", "ann"},
        {"ann%hotmail.com@msn.zel.test", "ann@hotmail.com"},
        {"ann_at_hotmail.com@msn.zel.test", "ann@hotmail.com"},
        {"a%b_at_c@msn.zel.test", "a@b_at_c"},
        {"+4930123@call.zel.test", "+4930123"},
        {"ann@example.org/r", "ann@example.org/r"},
        {"ann@ZEL.test", "ann@ZEL.test"},  // case-sensitive
    };
    for (auto [jid, shown] : cases) {
        EXPECT_EQ(DisplayId(jid), String(shown)) << jid;
    }
}

TEST_F(Jids, Kinds) {
    std::set<String> rooms = {"lobby@conference.example.org"};
    SetBookmarkedRoomQuery([&](const String& bare) { return rooms.count(bare) != 0; });
    std::pair<const char*, int32_t> cases[] = {
        {"ann@example.org/zelvorant-1", ContactKind::Mobile},
        {"x@icq.zel.test/zelvorant", ContactKind::Mobile},  // the resource test runs first
        {"Lobby@Conference.example.org/nick", ContactKind::Conference},
        {"msn.zel.test", ContactKind::MSN},
        {"ann@msnfans.example", ContactKind::MSN},
        {"123@icq.zel.test", ContactKind::ICQ},
        {"icq.zel.test", ContactKind::ICQ},
        {"y@yahoo.zel.test", ContactKind::Yahoo},
        {"aim.zel.test", ContactKind::AIM},
        {"ann@eu.gizmo.test", ContactKind::Gizmo},
        {"ann@gmail.test", ContactKind::GTalk},
        {"ann@googlemail.test", ContactKind::GTalk},
        {"ann@example.org/Talk.v104", ContactKind::GTalk},
        {"+4930123@call.zel.test", ContactKind::Phone},
        {"@call.zel.test", ContactKind::Phone},
        {"sip.user@call.zel.test", ContactKind::SIP},
        {"ann@example.org", ContactKind::Jabber},
        {"", ContactKind::Jabber},
    };
    for (auto [jid, kind] : cases) {
        EXPECT_EQ(JidKind(jid), kind) << jid;
    }
}

// The service names are kept between calls; a name set at run time must
// count from the next call on.
TEST_F(Jids, ServiceNamesFollowChanges) {
    EXPECT_EQ(JidKind("+4930123@call.zel.test"), ContactKind::Phone);
    EXPECT_EQ(DisplayId("ann@zel.test"), String("ann"));
    Endpoints::Set("ServiceDomain", "voice.example");
    Endpoints::Set("ProductDomain", "product.example");
    EXPECT_EQ(JidKind("+4930123@call.zel.test"), ContactKind::Jabber);
    EXPECT_EQ(JidKind("+4930123@voice.example"), ContactKind::Phone);
    EXPECT_EQ(DisplayId("ann@zel.test"), String("ann@zel.test"));
    EXPECT_EQ(DisplayId("ann@product.example"), String("ann"));
}

TEST_F(Jids, UnsetServiceNamesMatchNothing) {
    for (const char* name : {"GizmoDomain", "ServiceDomain", "GoogleMailDomain",
                             "GoogleMailAltDomain", "ProductDomain"}) {
        Endpoints::Set(name, "");
    }
    EXPECT_EQ(JidKind("ann@example.org"), ContactKind::Jabber);
    EXPECT_EQ(DisplayId("ann@example.org"), String("ann@example.org"));
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
