// clang-format off
// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference screens/ScreenFixture xmpp/ContactPeer xmpp/LoggedInClient
// clang-format on
// A reconnection leaves the main form as a fresh login would, against
// prosody (which versions the roster) and ejabberd (which does not): the
// server restarts under the form, the roster changes while the form is away
// and again after it is back, and what the form shows of its contacts, and
// the presence its contacts see of it, are compared with those of a new
// form logged in afterwards.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "data/ContactValues.h"
#include "data/RosterItemInfo.h"
#include "data/Settings.h"
#include "screens/RosterListPanel.h"
#include "tests/app/MainFormOverXmpp_support.h"
#include "tests/xmpp/ContactPeer_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

class ReconnectOverXmpp : public MainFormOverXmpp {
  protected:
    ReconnectOverXmpp() {
        settings.show_offline = true;
        settings.showGroups = true;
        settings.showIMGroups = false;
        settings.avatarsEnable = false;
        settings.autoAwayEnable = false;
        settings.bookmarkedRooms.clear();
        // The fake clock runs ahead while the peers work: no keep-alive.
        settings.pingTimeout = 3600 * 1000;
    }

    // What the form shows of each contact not removed: name, group,
    // subscription, a waiting request, online or not, and the views that
    // list it.
    std::vector<std::string> shown() {
        std::vector<std::string> lines;
        for (const auto& [key, contact] : form->contacts()) {
            if (contact->subscription == SubscriptionRemove || contact->kind == KindConference) {
                continue;
            }
            std::string line = key.toUtf8Bytes() + "|" + contact->name.toUtf8Bytes() + "|" +
                               contact->group.toUtf8Bytes() + "|" +
                               std::to_string(contact->subscription) +
                               (contact->subscriptionRequest ? "|asks" : "") +
                               (contact->show > 0 ? "|online" : "|offline") + "|in";
            for (const auto& [name, view] : form->groupViews()) {
                if (view->indexOf(contact) >= 0) {
                    line += " '" + name.toUtf8Bytes() + "'";
                }
            }
            lines.push_back(line);
        }
        return lines;
    }
    static std::string joined(const std::vector<std::string>& lines) {
        std::string out;
        for (const std::string& line : lines) {
            out += line + "\n";
        }
        return out;
    }
    // A roster set from another resource of alice's, answered (each under
    // a tag of its own: the peer's answers are told apart by their tags).
    void edit(ContactPeer& elsewhere, const std::string& item) {
        const std::string answer =
            elsewhere.Ask("edit" + std::to_string(++edits_), "set", "",
                          "<query xmlns='jabber:iq:roster'>" + item + "</query>");
        ASSERT_EQ(answer.rfind("result", 0), 0u) << item << ": " << answer;
    }
    // The last presence of the form's account that the peer saw, without
    // its sender; empty when none.
    static std::string lastPresenceOf(ContactPeer& peer, const std::string& from) {
        std::string last;
        for (const std::string& line : peer.Lines()) {
            if (line.rfind("presence\t" + from + "\t", 0) == 0) {
                last = line.substr(line.find('\t', 9));
            }
        }
        return last;
    }
    bool online(const char* key) {
        return recordHas(key, [](RosterItemInfo& r) { return r.show > 0; });
    }

  private:
    int edits_ = 0;
};

// Contacts renamed, regrouped, added and removed while the form is away and
// after it is back; a stranger's request waiting through the drop and then
// answered from another resource; then a second drop with nothing changed
// meanwhile (to prosody the form names the version it holds, and the answer
// holds no items) and changes after it: the form shows what a fresh login
// shows, and a contact that left the roster keeps its chat. Bob, a friend
// online, sees the same presence of the form's after the reconnections as
// after a fresh login.
TEST_P(ReconnectOverXmpp, ContactsAfterAReconnectionAreThoseOfAFreshLogin) {
    std::string why;
    ASSERT_FALSE(server.AddContacts("alice", &why).empty()) << why;
    auto bob = peer("bob");
    ASSERT_NO_FATAL_FAILURE(befriend(*bob, "bob@localhost"));
    bob->Command({"stay"});
    auto carol = peer("carol");
    carol->Command({"stay"});
    MainForm* main = login();
    ASSERT_TRUE(until([&] { return online("bob@localhost") && record("nina@localhost"); }));
    carol->Send("<presence to='alice@localhost' type='subscribe'/>");
    ASSERT_TRUE(until([&] {
        return recordHas("carol@localhost", [](auto& r) { return r.subscriptionRequest; });
    }));
    RosterItemInfo* max = record("max@localhost");
    ASSERT_NE(main->openChat(max), nullptr);
    ASSERT_NE(main->openChat(record("dora@localhost")), nullptr);
    const std::string alice = main->client().FullJid().toUtf8Bytes();
    size_t mark = bob->LineCount();

    // The server restarts; the form's loop does not run until away() has
    // made its changes, so it cannot log in again before them.
    const auto dropAndReconnect = [&](const std::function<void()>& away) {
        const int attempts = main->connector().attempts();
        size_t carolMark = carol->LineCount();
        ASSERT_TRUE(server.Restart(&why)) << why;
        ASSERT_FALSE(carol->WaitAfter(carolMark, "ready\t").empty());
        away();
        ASSERT_TRUE(until([&] {
            return main->connector().attempts() > attempts && main->connectionState() == kReady;
        }));
    };
    ASSERT_NO_FATAL_FAILURE(dropAndReconnect([&] {
        auto elsewhere = peer("alice");
        edit(*elsewhere, "<item jid='dora@localhost' name='Dora B.'><group>Family</group></item>");
        edit(*elsewhere, "<item jid='nina@localhost'/>");
        edit(*elsewhere, "<item jid='max@localhost' subscription='remove'/>");
        edit(*elsewhere, "<item jid='erin@localhost' name='Erin'><group>Friends</group></item>");
    }));
    // Carol's request still waits, and is still listed.
    EXPECT_TRUE(recordHas("carol@localhost", [](auto& r) { return r.subscriptionRequest; }));
    EXPECT_GE(main->groupView(String())->indexOf(record("carol@localhost")), 0);
    {
        size_t carolMark = carol->LineCount();
        auto elsewhere = peer("alice");
        edit(*elsewhere, "<item jid='zoe@localhost' subscription='remove'/>");
        edit(*elsewhere, "<item jid='erin@localhost' name='Erin E.'><group>Friends</group></item>");
        edit(*elsewhere, "<item jid='nina@localhost'><group>Work</group></item>");
        elsewhere->Send("<presence to='carol@localhost' type='subscribed'/>");
        // Carol hears of it: ejabberd passes the answer on, prosody sends
        // the presence it now grants.
        ASSERT_FALSE(carol->WaitAfter(carolMark, "presence\talice@localhost").empty());
        edit(*elsewhere, "<item jid='frank@localhost' name='Frank'/>");
    }
    ASSERT_TRUE(until([&] { return record("frank@localhost") && online("bob@localhost"); }))
        << joined(shown());
    ASSERT_NO_FATAL_FAILURE(dropAndReconnect([] {}));
    {
        auto elsewhere = peer("alice");
        edit(*elsewhere, "<item jid='frank@localhost' name='Frank F.'><group>Work</group></item>");
        edit(*elsewhere, "<item jid='gina@localhost' name='Gina'/>");
    }
    ASSERT_TRUE(until([&] { return record("gina@localhost") && online("bob@localhost"); }))
        << joined(shown());
    ASSERT_FALSE(bob->WaitAfter(mark, "presence\t" + alice).empty());
    const std::vector<std::string> reconnected = shown();
    EXPECT_EQ(max->subscription, SubscriptionRemove);
    EXPECT_NE(main->chatViewOf(max), nullptr);
    EXPECT_NE(main->chatViewOf(record("dora@localhost")), nullptr);
    const std::string presenceReconnected = lastPresenceOf(*bob, alice);

    form.reset();
    ASSERT_FALSE(bob->WaitAfter(mark, "presence\t" + alice + "\tunavailable").empty());
    login();
    ASSERT_TRUE(until([&] { return record("gina@localhost") && online("bob@localhost"); }))
        << joined(shown());
    ASSERT_FALSE(bob->WaitAfter(mark, "presence\t" + alice + "\t\t").empty());
    EXPECT_EQ(joined(reconnected), joined(shown()));
    EXPECT_EQ(presenceReconnected, lastPresenceOf(*bob, alice));
}

// The user is away from the device and the auto-away in force when the
// server restarts: after the reconnection, and as long as the user stays
// away, Bob sees the presence a fresh login shows once its auto-away starts.
TEST_P(ReconnectOverXmpp, AutoAwayAfterAReconnectionIsThatOfAFreshLogin) {
    settings.autoAwayEnable = true;
    settings.autoAwayTimeSec = 60;
    settings.autoAwayMessage = "Not at the phone";
    settings.lastStatus = 1;
    settings.lastStatusText = "Here";
    settings.lastStatusPriority = 5;
    std::string why;
    auto bob = peer("bob");
    ASSERT_NO_FATAL_FAILURE(befriend(*bob, "bob@localhost"));
    bob->Command({"stay"});
    MainForm* main = login();
    const std::string alice = main->client().FullJid().toUtf8Bytes();
    const std::string away = "presence\t" + alice + "\t\taway\t";
    size_t mark = bob->LineCount();
    // A minute and a half without a key, on the form's clock.
    RunTicksUntil(
        screens.ui.gui, [] { return false; }, 90 * 50);
    ASSERT_FALSE(bob->WaitAfter(mark, away).empty()) << lastPresenceOf(*bob, alice);

    const int attempts = main->connector().attempts();
    ASSERT_TRUE(server.Restart(&why)) << why;
    ASSERT_TRUE(until([&] {
        return main->connector().attempts() > attempts && main->connectionState() == kReady;
    }));
    ASSERT_FALSE(bob->WaitAfter(mark, "presence\t" + alice).empty());
    RunTicksUntil(
        screens.ui.gui, [] { return false; }, 90 * 50);
    const std::string reconnected = lastPresenceOf(*bob, alice);

    form.reset();
    ASSERT_FALSE(bob->WaitAfter(mark, "presence\t" + alice + "\tunavailable").empty());
    login();
    RunTicksUntil(
        screens.ui.gui, [] { return false; }, 90 * 50);
    ASSERT_FALSE(bob->WaitAfter(mark, away).empty()) << lastPresenceOf(*bob, alice);
    EXPECT_EQ(reconnected, lastPresenceOf(*bob, alice));
}

INSTANTIATE_TEST_SUITE_P(Servers, ReconnectOverXmpp,
                         testing::Values(ServerKind{"prosody"}, ServerKind{"ejabberd"}),
                         ServerName);

}  // namespace
}  // namespace ZEL_TEST_FILE
}  // namespace
