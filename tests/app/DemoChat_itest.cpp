// clang-format off
// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference screens/ScreenFixture xmpp/ContactPeer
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
#include "data/RosterItemInfo.h"
#include "data/ServerCache.h"
#include "data/Settings.h"
#include "data/SettingsFile.h"
#include "gui/ChatPanel.h"
#include "gui/FormManager.h"
#include "gui/KeyCode.h"
#include "gui/Label.h"
#include "gui/TabStrip.h"
#include "platform/net/TlsTrust.h"
#include "tests/app/MainFormContacts_support.h"
#include "tests/integration/PeerServer.h"
#include "tests/screens/ScreenFixture_support.h"

namespace {

constexpr int kWaitMs = 30000;
constexpr int kReady = 4;
const std::string kPeers = std::string(ZEL_SOURCE_DIR) + "/tools/demo_peers.py";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The demo's server and greeting contact, started by the demo's own script
// in a scratch folder, stopped with it.
class DemoPeers {
  public:
    DemoPeers() {
        std::string output;
        if (RunProgram({"/usr/bin/python3", kPeers, "start", server()}, output, 120) != 0) {
            error_ = "the demo server did not start: " + output;
            return;
        }
        started_ = true;
        if (!startContact()) {
            return;
        }
        if (RunProgram({"/usr/bin/python3", kPeers, "client", server(), home(),
                        std::string(ZEL_SOURCE_DIR) + "/assets/endpoints.txt"},
                       output, 60) != 0) {
            error_ = "the demo's user folder was not made: " + output;
            return;
        }
        std::istringstream lines(ReadFile(server() + "/demo.env"));
        for (std::string line; std::getline(lines, line);) {
            const size_t equals = line.find('=');
            if (equals != std::string::npos) {
                env_[line.substr(0, equals)] = line.substr(equals + 1);
            }
        }
        ok_ = true;
    }
    ~DemoPeers() {
        if (contact_ > 0) {
            kill(contact_, SIGTERM);
            int status = 0;
            waitpid(contact_, &status, 0);
        }
        if (started_) {
            std::string output;
            RunProgram({"/usr/bin/python3", kPeers, "stop", server()}, output, 60);
        }
    }
    DemoPeers(const DemoPeers&) = delete;
    DemoPeers& operator=(const DemoPeers&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    std::string value(const std::string& key) const {
        auto it = env_.find(key);
        return it == env_.end() ? std::string() : it->second;
    }
    std::string server() const { return scratch_.file("server"); }
    std::string home() const { return scratch_.file("home"); }
    std::string contactLog() const { return ReadFile(scratch_.file("contact.log")); }

  private:
    // The contact runs until the end of the test; it is online once it
    // prints its "ready" line.
    bool startContact() {
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO,
                                         scratch_.file("contact.log").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
        const std::string python = "/usr/bin/python3";
        const std::string verb = "contact";
        const std::string folder = server();
        char* argv[] = {const_cast<char*>(python.c_str()), const_cast<char*>(kPeers.c_str()),
                        const_cast<char*>(verb.c_str()), const_cast<char*>(folder.c_str()),
                        nullptr};
        const int failed = posix_spawn(&contact_, python.c_str(), &files, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&files);
        if (failed != 0) {
            contact_ = 0;
            error_ = "the demo contact did not start";
            return false;
        }
        for (int i = 0; i < 300; ++i) {
            if (contactLog().rfind("ready", 0) == 0 ||
                contactLog().find("\nready") != std::string::npos) {
                return true;
            }
            int status = 0;
            if (waitpid(contact_, &status, WNOHANG) == contact_) {
                contact_ = 0;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        error_ = "the demo contact did not come online: " + contactLog();
        return false;
    }

    ScratchFolder scratch_;
    bool ok_ = false;
    bool started_ = false;
    pid_t contact_ = 0;
    std::string error_;
    std::map<std::string, std::string> env_;
};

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

}  // namespace
