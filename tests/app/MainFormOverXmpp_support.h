#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/MainForm.h"
#include "data/RosterItemInfo.h"
#include "data/ServerCache.h"
#include "data/Settings.h"
#include "gui/FormManager.h"
#include "platform/net/TlsTrust.h"
#include "tests/app/MainFormContacts_support.h"
#include "tests/integration/PeerServer.h"
#include "tests/screens/ScreenFixture_support.h"
#include "tests/xmpp/ContactPeer_support.h"

// Which server a test runs against.
struct ServerKind {
    const char* name;
};

// A main form on the headless window logged in as alice on a real server on
// loopback, with slixmpp clients as her contacts.
class MainFormOverXmpp : public testing::TestWithParam<ServerKind> {
  protected:
    static constexpr int kWaitMs = 30000;
    static constexpr int kReady = 4;

    MainFormOverXmpp() : server(GetParam().name), servers(screens.ui.gui.scratch.folder()) {}
    ~MainFormOverXmpp() override {
        form.reset();
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
        TlsTrust::SetExtraTrustFile("");
    }

    int port() { return server.port("c2s_port"); }
    std::string ca() { return server.value("ca_file"); }
    std::unique_ptr<ContactPeer> peer(const char* user) {
        auto contact = std::make_unique<ContactPeer>(std::string(user) + "@localhost",
                                                     std::string(user) + "pw", port(), ca());
        EXPECT_FALSE(contact->FullJid().empty()) << user;
        return contact;
    }

    // Alice logged in through the main form, ready.
    MainForm* login() {
        EXPECT_TRUE(server.ok()) << server.error();
        form = LogInAlice(screens, servers, port(), ca(), kWaitMs);
        return form.get();
    }
    // Runs the loop, a second of the fake clock per round so the tick drains
    // the queues, until done() holds; bounded in real time.
    bool until(const std::function<bool()>& done) {
        return RunTicksUntil(screens.ui.gui, done, kWaitMs);
    }
    RosterItemInfo* record(const char* key) {
        auto it = form->contacts().find(key);
        return it == form->contacts().end() ? nullptr : it->second;
    }
    // Whether the record exists and holds test.
    bool recordHas(const char* key, const std::function<bool(RosterItemInfo&)>& test) {
        RosterItemInfo* contact = record(key);
        return contact != nullptr && test(*contact);
    }

    // Alice and the peer's account follow each other's presence, set up
    // from another resource of alice's before the main form logs in.
    void befriend(ContactPeer& contact, const std::string& bare) {
        auto elsewhere = peer("alice");
        elsewhere->Send("<presence to='" + bare + "' type='subscribe'/>");
        ASSERT_FALSE(contact.WaitFor("presence", {"alice@localhost", "subscribe"}).empty());
        contact.Send("<presence to='alice@localhost' type='subscribed'/>");
        contact.Send("<presence to='alice@localhost' type='subscribe'/>");
        ASSERT_FALSE(elsewhere->WaitFor("presence", {bare, "subscribe"}).empty());
        elsewhere->Send("<presence to='" + bare + "' type='subscribed'/>");
        ASSERT_FALSE(elsewhere->WaitFor("presence\t" + contact.FullJid()).empty());
        const std::string gone = "presence\t" + elsewhere->FullJid() + "\tunavailable";
        // Logs out and waits for its end (a quit command would leave the
        // destructor writing to an ended process).
        elsewhere.reset();
        ASSERT_FALSE(contact.WaitFor(gone).empty());
    }

    PeerServer server;
    ScreenFixture screens;
    ServerCache servers;
    std::unique_ptr<MainForm> form;
};

inline std::string ServerName(const testing::TestParamInfo<ServerKind>& info) {
    return info.param.name;
}
