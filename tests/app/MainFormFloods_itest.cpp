// clang-format off
// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference screens/ScreenFixture xmpp/ContactPeer xmpp/LoggedInClient
// clang-format on
// What strangers and contacts can pile up, against prosody on loopback with
// an external component of the server as the senders (it may send from any
// address of its domain): subscription requests and file offers over their
// bounds setting aside the oldest (a request unanswered, an offer declined
// as the protocol says), and a contact with more resources than are kept
// still online while any is.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "data/ContactResources.h"
#include "data/ContactValues.h"
#include "data/FileTask.h"
#include "data/RosterItemInfo.h"
#include "foundation/StringUtil.h"
#include "gui/KeyCode.h"
#include "gui/LangTable.h"
#include "screens/InfoForm.h"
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

// Twelve strangers of one server ask: ten wait for the user, the first two
// are set aside unanswered (neither reads a refusal), the last named in one
// notice. One that waits then offers five files: the fifth declines the
// first, the others wait.
TEST_P(FloodsOverXmpp, RequestsAndOffersOverTheirBoundsSetAsideTheOldest) {
    MainForm* main = login();
    auto peer = strangers();
    ASSERT_NE(peer, nullptr);
    const std::string own = main->client().FullJid().toUtf8Bytes();
    for (int i = 0; i < 12; ++i) {
        peer->Send("<presence from='" + at("s" + std::to_string(i)) +
                   "' to='alice@localhost' type='subscribe'/>");
    }
    ASSERT_TRUE(until([&] { return record(at("s11").c_str()) != nullptr; }));
    ASSERT_TRUE(until([&] {
        return main->getStatus() == GetLangStringWithCount(659, 2) + " " + at("s1").c_str();
    }));
    EXPECT_EQ(main->strangerRequests().pending(), 10);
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

// Sixty strangers' requests, stored while the user is away and sent again
// by the server at her login: past the bound of their server the oldest
// are set aside, listed by address in a note the main menu opens, and a
// later request from a new address of that server is shown and can be
// answered.
TEST_P(FloodsOverXmpp, AfterStoredRequestsANewOneIsShownAndAnswered) {
    EXPECT_TRUE(server.ok()) << server.error();
    auto peer = strangers();
    ASSERT_NE(peer, nullptr);
    const std::string host = server.value("component_host");
    for (int i = 0; i < 60; ++i) {
        peer->Send("<presence from='" + at("s" + std::to_string(i)) +
                   "' to='alice@localhost' type='subscribe'/>");
    }
    // The component's stanzas are in order: once its probe of alice is
    // answered, the requests before it are stored.
    peer->Send("<iq type='get' id='stored' from='probe@" + host +
               "' to='alice@localhost'><ping xmlns='urn:xmpp:ping'/></iq>");
    ASSERT_TRUE(until([&] { return peer->Has("stanza", {"stored"}); }));

    MainForm* main = login();
    // The server sends them in an order of its own.
    ASSERT_TRUE(until([&] { return main->strangerRequests().setAside().size() == 50; }));
    EXPECT_EQ(main->strangerRequests().pending(), 10);

    // The main menu's '*' lists the senders set aside, the latest first:
    // each of the sixty is listed or waits.
    main->onCommand(51130);
    ASSERT_TRUE(main->isMenuOpen());
    main->keyPressed(KeyCode::Star);
    screens.ui.gui.pump();
    InfoForm* note = main->infoForm();
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(screens.ui.gui.forms->current(), note);
    const std::vector<String> lines = SplitString(note->text(), "\n");
    const std::deque<String>& setAside = main->strangerRequests().setAside();
    EXPECT_EQ(lines, std::vector<String>(setAside.rbegin(), setAside.rend()));
    const std::set<String> listed(lines.begin(), lines.end());
    EXPECT_EQ(listed.size(), 50u);
    for (int i = 0; i < 60; ++i) {
        const String sender = String::fromUtf8Bytes(at("s" + std::to_string(i)));
        EXPECT_NE(listed.count(sender) != 0, main->strangerRequests().contains(sender)) << i;
    }
    main->activate();

    const std::string friendly = at("friend");
    peer->Send("<presence from='" + friendly + "' to='alice@localhost' type='subscribe'/>");
    ASSERT_TRUE(until([&] {
        return recordHas(friendly.c_str(), [](RosterItemInfo& r) { return r.subscriptionRequest; });
    }));
    EXPECT_EQ(main->strangerRequests().pending(), 10);
    EXPECT_FALSE(peer->Has("stanza", {"unsubscribed"}));

    main->openSubscriptionQuestion(record(friendly.c_str()));
    main->handleContactCommand(51065);  // yes
    ASSERT_TRUE(until([&] { return peer->Has("stanza", {friendly, "subscribed"}); }));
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
