// clang-format off
// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference screens/ScreenFixture xmpp/ContactPeer xmpp/LoggedInClient
// clang-format on
// What strangers and contacts can pile up, against prosody on loopback with
// an external component of the server as the senders (it may send from any
// address of its domain): subscription requests and file offers over their
// bounds refused as the protocol says, each refusal seen by the sender, and
// a contact with more resources than are kept still online while any is.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/MainForm.h"
#include "data/ContactResources.h"
#include "data/ContactValues.h"
#include "data/RosterItemInfo.h"
#include "gui/LangTable.h"
#include "tests/app/MainFormOverXmpp_support.h"
#include "tests/xmpp/FileOfferStanza.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

class FloodsOverXmpp : public MainFormOverXmpp {
  protected:
    // The component, joined; null (the test failed) when it could not.
    std::unique_ptr<ContactPeer> strangers() {
        const std::string host = server.value("component_host");
        auto peer = std::make_unique<ContactPeer>(ContactPeer::Component{}, host,
                                                  server.value("component_secret"),
                                                  server.port("component_port"));
        EXPECT_EQ(peer->FullJid(), host);
        return peer->FullJid() == host ? std::move(peer) : nullptr;
    }
    std::string at(const std::string& node) { return node + "@" + server.value("component_host"); }
};

// Twelve strangers of one server ask: ten wait for the user, the last two
// are answered "unsubscribed" and told in one notice. One that waits then
// offers five files: four wait, the fifth is answered not-acceptable.
TEST_P(FloodsOverXmpp, RequestsAndOffersOverTheirBoundsAreRefusedToTheSender) {
    MainForm* main = login();
    auto peer = strangers();
    ASSERT_NE(peer, nullptr);
    const std::string own = main->client().FullJid().toUtf8Bytes();
    for (int i = 0; i < 12; ++i) {
        peer->Send("<presence from='" + at("s" + std::to_string(i)) +
                   "' to='alice@localhost' type='subscribe'/>");
    }
    const auto refused = [&](int i) {
        return peer->Has("stanza", {at("s" + std::to_string(i)), "unsubscribed"});
    };
    ASSERT_TRUE(until([&] { return refused(10) && refused(11); }));
    ASSERT_TRUE(until([&] { return main->getStatus() == GetLangStringWithCount(659, 2); }));
    EXPECT_EQ(main->strangerRequests().pending(), 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_FALSE(refused(i)) << i;
        EXPECT_NE(record(at("s" + std::to_string(i)).c_str()), nullptr) << i;
    }

    const std::string sender = at("s0") + "/files";
    for (int i = 0; i < 5; ++i) {
        const std::string sid = "f" + std::to_string(i);
        peer->Send(FileOfferStanza("offer-" + sid, sender, own, sid, "f.txt", "5"));
    }
    ASSERT_TRUE(until([&] { return peer->Has("stanza", {"offer-f4", "not-acceptable"}); }));
    ASSERT_TRUE(until([&] { return main->getStatus() == GetLangStringWithCount(660, 1); }));
    for (int i = 0; i < 4; ++i) {
        const String sid = String::fromUtf8Bytes("f" + std::to_string(i));
        EXPECT_NE(main->findTransfer(sid), nullptr) << i;
        EXPECT_FALSE(peer->Has("stanza", {"offer-f" + std::to_string(i), "error"})) << i;
    }
    EXPECT_EQ(main->findTransfer("f4"), nullptr);
}

// A hundred resources, each of a higher priority than the one before; the
// 32 highest, the ones kept, go: the contact is online with the others,
// and offline only when the last of them has gone.
TEST_P(FloodsOverXmpp, AContactIsOnlineWhileAnyResourceIs) {
    MainForm* main = login();
    auto peer = strangers();
    ASSERT_NE(peer, nullptr);
    const std::string own = main->client().FullJid().toUtf8Bytes();
    const std::string bare = at("many");
    peer->Send("<presence from='" + bare + "' to='alice@localhost' type='subscribe'/>");
    ASSERT_TRUE(until([&] { return record(bare.c_str()) != nullptr; }));
    const auto presence = [&](int i, const std::string& rest) {
        peer->Send("<presence from='" + bare + "/r" + std::to_string(i) + "' to='" + own + "'" +
                   rest);
    };
    constexpr int kResources = 100;
    const int kept = static_cast<int>(ContactResources::MaxResources);
    for (int i = 0; i < kResources; ++i) {
        presence(i, "><priority>" + std::to_string(i) + "</priority></presence>");
    }
    const String top = String::fromUtf8Bytes(bare + "/r" + std::to_string(kResources - 1));
    ASSERT_TRUE(until([&] { return record(bare.c_str())->activeJid == top; }));
    for (int i = kResources - 1; i >= kResources - kept; --i) {
        presence(i, " type='unavailable'/>");
    }
    ASSERT_TRUE(until([&] {
        const RosterItemInfo* many = record(bare.c_str());
        return many->resources != nullptr && many->resources->empty();
    }));
    EXPECT_EQ(record(bare.c_str())->show, ShowAvailable);

    for (int i = 0; i < kResources - kept; ++i) {
        presence(i, " type='unavailable'/>");
    }
    ASSERT_TRUE(until([&] { return record(bare.c_str())->resources == nullptr; }));
    EXPECT_EQ(record(bare.c_str())->show, ShowOffline);
}

INSTANTIATE_TEST_SUITE_P(Servers, FloodsOverXmpp, testing::Values(ServerKind{"prosody"}),
                         ServerName);

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
