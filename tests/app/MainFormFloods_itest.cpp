// clang-format off
// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference screens/ScreenFixture xmpp/ContactPeer xmpp/LoggedInClient
// clang-format on
// What strangers and contacts can pile up, against prosody on loopback with
// an external component of the server as the senders (it may send from any
// address of its domain): subscription requests past their rows still
// waiting and listed, answered only by the user, file offers over their
// bounds setting aside the oldest (declined as the protocol says), and a
// contact with more resources than are kept still online while any is.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "data/ContactResources.h"
#include "data/ContactValues.h"
#include "data/FileTask.h"
#include "data/RosterItemInfo.h"
#include "gui/InputDialog.h"
#include "gui/KeyCode.h"
#include "gui/LangTable.h"
#include "gui/SelectForm.h"
#include "screens/ContactConfirmForm.h"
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

// Twelve strangers of one server ask: the newest ten have a row among the
// contacts, the first two wait without one (neither reads a refusal), and
// one notice tells how many wait. One with a row then offers five files:
// the fifth declines the first, the others wait.
TEST_P(FloodsOverXmpp, RequestsPastTheirRowsWaitAndOffersPastTheirBoundsSetAsideTheOldest) {
    MainForm* main = login();
    auto peer = strangers();
    ASSERT_NE(peer, nullptr);
    const std::string own = main->client().FullJid().toUtf8Bytes();
    for (int i = 0; i < 12; ++i) {
        peer->Send("<presence from='" + at("s" + std::to_string(i)) +
                   "' to='alice@localhost' type='subscribe'/>");
    }
    ASSERT_TRUE(until([&] { return record(at("s11").c_str()) != nullptr; }));
    ASSERT_TRUE(until([&] { return main->getStatus() == GetLangStringWithCount(756, 12); }));
    EXPECT_EQ(main->strangerRequests().rows(), 10);
    EXPECT_EQ(main->strangerRequests().waiting(), 12);
    for (int i = 0; i < 12; ++i) {
        EXPECT_FALSE(peer->Has("stanza", {at("s" + std::to_string(i)), "unsubscribed"})) << i;
        EXPECT_EQ(record(at("s" + std::to_string(i)).c_str()) != nullptr, i >= 2) << i;
    }

    const std::string sender = at("s2") + "/files";
    for (int i = 0; i < 5; ++i) {
        const std::string sid = "f" + std::to_string(i);
        peer->Send(FileOfferStanza("offer-" + sid, sender, own, sid, "f.txt", "5"));
    }
    ASSERT_TRUE(until([&] { return peer->Has("stanza", {"offer-f0", "Declined"}); }));
    ASSERT_TRUE(until([&] { return main->getStatus() == GetLangStringWithCount(660, 1); }));
    EXPECT_EQ(main->findTransfer("f0"), nullptr);
    for (int i = 1; i < 5; ++i) {
        const String sid = String::fromUtf8Bytes("f" + std::to_string(i));
        EXPECT_EQ(main->findTransfer(sid)->State(), FileTask::StateOffered) << i;
        EXPECT_FALSE(peer->Has("stanza", {"offer-f" + std::to_string(i), "error"})) << i;
    }
}

// Sixty strangers' requests and a friend's among them, stored while the
// user is away and sent again by the server at her login in an order of
// its own: every one waits, none is answered for her. By keys she finds the
// friend in the main menu's list of requests and accepts her, and refuses
// three strangers there: each reads its answer, and at the next login the
// server sends only the fifty-seven left.
TEST_P(FloodsOverXmpp, StoredRequestsAllWaitAndWhatTheUserAnswersIsNotSentAgain) {
    EXPECT_TRUE(server.ok()) << server.error();
    auto peer = strangers();
    ASSERT_NE(peer, nullptr);
    const std::string host = server.value("component_host");
    const std::string friendly = at("friend");
    for (int i = 0; i < 60; ++i) {
        peer->Send("<presence from='" + at("s" + std::to_string(i)) +
                   "' to='alice@localhost' type='subscribe'/>");
        if (i == 20) {
            peer->Send("<presence from='" + friendly + "' to='alice@localhost' type='subscribe'/>");
        }
    }
    // The component's stanzas are in order: once its probe of alice is
    // answered, the requests before it are stored.
    peer->Send("<iq type='get' id='stored' from='probe@" + host +
               "' to='alice@localhost'><ping xmlns='urn:xmpp:ping'/></iq>");
    ASSERT_TRUE(until([&] { return peer->Has("stanza", {"stored"}); }));

    MainForm* main = login();
    ASSERT_TRUE(until([&] { return main->strangerRequests().waiting() == 61; }));
    EXPECT_FALSE(peer->Has("stanza", {"unsubscribed"}));
    const auto key = [&](int code) {
        screens.ui.key(code);
        until([] { return true; });
    };
    main->activate();
    key(KeyCode::SoftLeft);
    ASSERT_TRUE(main->isMenuOpen());
    screens.ui.type(u"*");
    ASSERT_TRUE(until([&] { return screens.ui.gui.forms->current() == main->requestList(); }));
    // The three newest strangers, refused (the friend may be among the
    // newest, as the server sends them in an order of its own).
    std::vector<String> refused;
    for (int i = 0; i < 3; ++i) {
        if (main->requestList()->selectedValue() == String::fromUtf8Bytes(friendly)) {
            key(KeyCode::Down);
        }
        refused.push_back(main->requestList()->selectedValue());
        key(KeyCode::Fire);
        ASSERT_EQ(screens.ui.gui.forms->current(), main->subscriptionForm());
        key(KeyCode::SoftRight);
    }
    for (const String& sender : refused) {
        EXPECT_TRUE(until([&] {
            return peer->Has("stanza", {sender.toUtf8Bytes(), "unsubscribed"});
        })) << sender.toUtf8Bytes();
    }
    // Up to the find row, "friend", OK: the friend's request alone, accepted.
    for (int row = main->requestList()->selectedIndex(); row > 0; --row) {
        key(KeyCode::Up);
    }
    key(KeyCode::Fire);
    ASSERT_EQ(screens.ui.gui.forms->current(), main->inputDialog());
    screens.ui.gui.advance(InputDialog::FocusDelayMs);
    screens.ui.type(u"friend");
    key(KeyCode::SoftLeft);
    ASSERT_EQ(main->requestList()->selectedValue(), String::fromUtf8Bytes(friendly));
    key(KeyCode::Fire);
    key(KeyCode::SoftLeft);
    ASSERT_TRUE(until([&] { return peer->Has("stanza", {friendly, "subscribed"}); }));
    EXPECT_TRUE(until([&] { return main->strangerRequests().waiting() == 57; }));

    // The next login: the server sends the fifty-seven left, the friend is
    // on the roster and the three refused are gone.
    form.reset();
    main = login();
    ASSERT_TRUE(until([&] { return main->strangerRequests().waiting() == 57; }));
    ASSERT_TRUE(until([&] { return record(friendly.c_str()) != nullptr; }));
    EXPECT_NE(record(friendly.c_str())->subscription, SubscriptionRemove);
    for (int i = 0; i < 5; ++i) {
        until([] { return true; });
    }
    EXPECT_EQ(main->strangerRequests().waiting(), 57);
    for (const String& sender : refused) {
        EXPECT_FALSE(main->strangerRequests().contains(sender)) << sender.toUtf8Bytes();
    }
    EXPECT_FALSE(main->strangerRequests().contains(String::fromUtf8Bytes(friendly)));
}

// A hundred resources, each of a higher priority than the one before, all
// but the 32 highest busy; the 32, the ones kept and available, go: the
// contact is busy like the best of the others, and offline only when the
// last of them has gone.
TEST_P(FloodsOverXmpp, AContactShowsTheBestResourceLeftWhileAnyIsOnline) {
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
    constexpr int kept = 32;
    for (int i = 0; i < kResources; ++i) {
        const std::string busy = i < kResources - kept ? "<show>dnd</show>" : "";
        presence(i, ">" + busy + "<priority>" + std::to_string(i) + "</priority></presence>");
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
    EXPECT_EQ(record(bare.c_str())->show, ShowDnd);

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
