// clang-format off
// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference screens/ScreenFixture xmpp/ContactPeer program/DemoPeers
// clang-format on
// The run command's demo, as tools/run-client.sh sets it up (its server,
// contact and user folder by tools/demo_peers.py): the main form logged in
// with the demo account sees the contact online, gets its greeting in a chat
// tab with an unread count, and a line typed to it by keys gets its answer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "app/MainForm.h"
#include "app/StartupAccountHost.h"
#include "calls/NotificationSounds.h"
#include "data/RosterItemInfo.h"
#include "data/ServerCache.h"
#include "data/Settings.h"
#include "data/SettingsFile.h"
#include "gui/ChatPanel.h"
#include "gui/FormManager.h"
#include "gui/KeyCode.h"
#include "gui/Label.h"
#include "gui/LangTable.h"
#include "gui/TabStrip.h"
#include "platform/net/TlsTrust.h"
#include "settings_ui/AccountSettingsForm.h"
#include "tests/app/MainFormContacts_support.h"
#include "tests/integration/PeerServer.h"
#include "tests/program/DemoPeers_support.h"
#include "tests/screens/ScreenFixture_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr int kWaitMs = 30000;
constexpr int kReady = 4;

String LastLine(ChatPanel* view) {
    if (view == nullptr || view->count() == 0) {
        return String();
    }
    return static_cast<Label*>(view->get(view->count() - 1))->getText();
}

class DemoChat : public testing::Test {
  protected:
    DemoChat() : servers(screens.ui.gui.scratch.folder()) {}
    ~DemoChat() override {
        form.reset();
        // As the program's startup does: the greeting's vibration thread
        // would otherwise outlive the clock it reads at the process's exit.
        ShutdownSounds();
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
        TlsTrust::SetExtraTrustFile("");
    }
    bool until(const std::function<bool()>& done) {
        return RunTicksUntil(screens.ui.gui, done, kWaitMs);
    }

    DemoPeers demo;
    ScreenFixture screens;
    ServerCache servers;
    std::unique_ptr<MainForm> form;
};

TEST_F(DemoChat, ContactGreetsAndAnswersALineTypedToIt) {
    ASSERT_TRUE(demo.ok()) << demo.error();
    // The account as the demo stored it in its user folder; the screen
    // without message times, so the shot does not depend on the clock.
    LoadSettingsFrom(String::fromUtf8Bytes(demo.home() + "/"), settings, String());
    ASSERT_EQ(settings.username, String::fromUtf8Bytes(demo.value("demo_jid")));
    settings.showMessageTime = false;
    settings.historyEnable = false;
    settings.sendTypingNotifications = false;
    settings.sendMessageByFire = true;
    TlsTrust::SetExtraTrustFile(demo.value("ca_file"));
    form = std::make_unique<MainForm>(screens.ui.gui.forms.get(), screens.ui.gui.clock, servers);
    form->client().SetSrvResolver([](const String&, String*, String*) { return -1; });
    form->show(&screens.ui.previous);
    form->connect();
    ASSERT_TRUE(until([&] { return form->connectionState() == kReady; }));

    // The contact online, its greeting waiting in a chat tab of its own.
    RosterItemInfo* ada = nullptr;
    ASSERT_TRUE(until([&] {
        auto it = form->contacts().find("ada@localhost");
        ada = it == form->contacts().end() ? nullptr : it->second;
        return ada != nullptr && ada->show != 0;
    })) << demo.contactLog();
    ASSERT_TRUE(until([&] { return ada->unreadMessages > 0; })) << demo.contactLog();
    EXPECT_EQ(ada->name, String("Ada"));
    EXPECT_EQ(ada->unreadMessages, 1);
    EXPECT_GE(form->chatTabs()->indexOf("Ada", ada), 0);
    ASSERT_NE(form->chatViewOf(ada), nullptr);
    EXPECT_TRUE(LastLine(form->chatViewOf(ada)).startsWith(String("Ada: Hello, I am Ada")))
        << LastLine(form->chatViewOf(ada)).toUtf8Bytes();

    // Its chat on screen, a line typed by keys and sent by Fire.
    form->activateTab(String(), ada);
    EXPECT_EQ(ada->unreadMessages, 0);
    ChatPanel* chat = form->currentChatView();
    ASSERT_EQ(chat, form->chatViewOf(ada));
    chat->setInputFocused(true);
    screens.ui.gui.pump();
    screens.ui.type(u"Good evening");
    screens.ui.key(KeyCode::Fire);
    ASSERT_TRUE(until([&] { return LastLine(chat) == String("Ada: You wrote: Good evening"); }))
        << LastLine(chat).toUtf8Bytes() << "\n"
        << demo.contactLog();
    EXPECT_EQ(chat->input()->getText(), String());
    // The shot once the wait for the contact's picture is over, so the status
    // line does not depend on how fast the server answered.
    ASSERT_TRUE(until([&] { return form->duties().pendingAvatars().empty(); }));
    screens.ui.gui.advance(MainForm::kTickMs);
    EXPECT_TRUE(screens.ui.matchesReference("demo-chat"));
}

// Log out leads to the account page with the stored account: the demo's
// passes its checks (a phone number among them) and signs in again.
TEST_F(DemoChat, TheStoredAccountPassesTheAccountPage) {
    ASSERT_TRUE(demo.ok()) << demo.error();
    LoadSettingsFrom(String::fromUtf8Bytes(demo.home() + "/"), settings, String());
    int mainForms = 0;
    StartupAccountHost host([&] { ++mainForms; });
    auto page =
        std::make_unique<AccountSettingsForm>(screens.ui.gui.forms.get(), &host, String(), false);
    page->show(&screens.ui.previous);
    screens.ui.gui.pump();
    page->onCommand(AccountSettingsForm::StoreAndConnect);
    screens.ui.gui.pump();
    EXPECT_EQ(page->phoneField().note(), GetLangString(27) + " (44) United Kingdom");
    EXPECT_EQ(page->userNameField().note(), String());
    EXPECT_EQ(mainForms, 1);
    EXPECT_EQ(settings.username, String::fromUtf8Bytes(demo.value("demo_jid")));
    screens.ui.gui.forms->setNext(&screens.ui.previous);
    screens.ui.gui.pump();
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
