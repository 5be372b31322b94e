// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference screens/ScreenFixture
#include "app/MainForm.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "calls/NotificationSounds.h"
#include "data/ServerCache.h"
#include "data/Settings.h"
#include "gui/GuiValues.h"
#include "gui/TabStrip.h"
#include "screens/RosterListPanel.h"
#include "tests/app/LinkRelay_support.h"
#include "tests/foundation/BoundedWait.h"
#include "tests/screens/ScreenFixture_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// A form that counts its deletions.
class CountedForm : public Form {
  public:
    CountedForm(FormManager* forms, int* deletions) : Form(forms), deletions_(deletions) {}
    ~CountedForm() override { ++*deletions_; }

  private:
    int* deletions_;
};

class MainFormTest : public testing::Test {
  protected:
    MainFormTest() : servers(screens.ui.gui.scratch.folder()) {}
    ~MainFormTest() override {
        form.reset();
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
        AppFolder = savedAppFolder;
    }

    MainForm* make() {
        form.reset();
        form =
            std::make_unique<MainForm>(screens.ui.gui.forms.get(), screens.ui.gui.clock, servers);
        return form.get();
    }
    FormManager* forms() { return screens.ui.gui.forms.get(); }

    ScreenFixture screens;
    ServerCache servers;
    String savedAppFolder = AppFolder;
    std::unique_ptr<MainForm> form;
};

TEST_F(MainFormTest, ImportsBookmarkedRoomsOfTheOlderVersion) {
    ASSERT_TRUE(WriteFile(screens.ui.gui.scratch.file("conferences.txt"),
                          "talk@conf.example.org;Our room\r\n"
                          "quiet@conf.example.org\r\n"
                          "three@conf.example.org;second;third\r\n"
                          "nohost;Nowhere\r\n"
                          "\r\n"
                          "talk@conf.example.org;Replaced\r\n"));
    AppFolder = screens.ui.gui.scratch.folder();
    settings.username = "me@example.org";
    settings.firstRun30016 = true;
    make();

    const struct {
        const char* key;
        const char* room;
        const char* host;
        const char* descr;
    } expected[] = {
        {"nohost", "nohost", "", "Nowhere"},
        {"quiet@conf.example.org", "quiet", "conf.example.org", ""},
        {"talk@conf.example.org", "talk", "conf.example.org", "Replaced"},
        {"three@conf.example.org", "three", "conf.example.org", "second"},
    };
    ASSERT_EQ(settings.bookmarkedRooms.size(), std::size(expected));
    auto it = settings.bookmarkedRooms.begin();
    for (const auto& want : expected) {
        SCOPED_TRACE(want.key);
        EXPECT_EQ(it->first, String(want.key));
        const RoomBookmark& got = it->second;
        EXPECT_EQ(got.room, String(want.room));
        EXPECT_EQ(got.host, String(want.host));
        EXPECT_EQ(got.descr, String(want.descr));
        EXPECT_EQ(got.nick, String("me"));
        EXPECT_FALSE(got.connect);
        EXPECT_TRUE(got.showJoinedAndLeft);
        ++it;
    }
}

TEST_F(MainFormTest, ImportsNothingWithoutTheFlagTheUserOrTheFile) {
    ASSERT_TRUE(WriteFile(screens.ui.gui.scratch.file("conferences.txt"), "a@b;c\r\n"));
    AppFolder = screens.ui.gui.scratch.folder();
    const struct {
        bool firstRun;
        const char* username;
    } cases[] = {{false, "me@example.org"}, {true, ""}};
    for (const auto& c : cases) {
        settings.bookmarkedRooms.clear();
        settings.firstRun30016 = c.firstRun;
        settings.username = c.username;
        make();
        EXPECT_TRUE(settings.bookmarkedRooms.empty()) << c.username;
    }
    AppFolder = screens.ui.gui.scratch.folder() + "missing/";
    settings.firstRun30016 = true;
    settings.username = "me@example.org";
    make();
    EXPECT_TRUE(settings.bookmarkedRooms.empty());
}

TEST_F(MainFormTest, ChatTabsShareTheGroupStripOnlyWhenMixed) {
    for (bool mixed : {true, false}) {
        settings.mixChatTabs = mixed;
        MainForm* main = make();
        EXPECT_EQ(main->groupTabs(), main->getHeader());
        EXPECT_EQ(main->chatTabs() == main->groupTabs(), mixed);
        // Destroyed with the form: a strip deleted twice fails under ASan.
        form.reset();
    }
}

// The views live in the form's map; the content slot only borrows them, so
// each is deleted once however often the slot changed (ASan sees a second).
TEST_F(MainFormTest, ViewsLentToTheContentSlotGoOnceWithTheForm) {
    MainForm* main = make();
    RosterListPanel* all = main->groupView(String());
    EXPECT_EQ(main->getContentPanel(), all);
    EXPECT_EQ(main->groupView(String()), all);
    RosterListPanel* friends = main->groupView("Friends");
    EXPECT_NE(friends, all);
    main->showView(friends);
    EXPECT_EQ(main->getContentPanel(), friends);
    main->showView(all);
    main->showView(friends);
    form.reset();
}

TEST_F(MainFormTest, OneAllContactsTabWithoutGroupTabs) {
    settings.showGroups = false;
    settings.showIMGroups = false;
    EXPECT_EQ(make()->groupTabs()->count(), 1);
    settings.showGroups = true;
    EXPECT_EQ(make()->groupTabs()->count(), 0);
}

TEST_F(MainFormTest, ScreenStackOnEmptyAndNull) {
    MainForm* main = make();
    EXPECT_EQ(main->topStackEntry(), MainForm::StackEntry(main, MainForm::kNoScreen));
    main->popScreen();
    main->pushScreen(nullptr, MainForm::kSearchForm);
    EXPECT_EQ(main->stackSize(), 0);

    int deletions = 0;
    CountedForm browser(forms(), &deletions);
    CountedForm search(forms(), &deletions);
    main->pushScreen(&browser, MainForm::kServiceBrowser);
    main->pushScreen(&search, MainForm::kSearchForm);
    EXPECT_EQ(main->topStackEntry(), MainForm::StackEntry(&search, MainForm::kSearchForm));
    main->popScreen();
    EXPECT_EQ(main->topStackEntry(), MainForm::StackEntry(&browser, MainForm::kServiceBrowser));
    // The stack does not own its forms.
    main->closeSubForms();
    EXPECT_EQ(main->stackSize(), 0);
    EXPECT_EQ(deletions, 0);
}

TEST_F(MainFormTest, CloseSubFormsDeletesOnceAndMayRunAgain) {
    MainForm* main = make();
    int deletions = 0;
    auto first = std::make_unique<CountedForm>(forms(), &deletions);
    main->pushScreen(first.get(), MainForm::kServerList);
    main->addServiceForm(std::move(first));
    main->addServiceForm(std::make_unique<CountedForm>(forms(), &deletions));
    main->closeSubForms();
    EXPECT_EQ(deletions, 2);
    EXPECT_EQ(main->stackSize(), 0);
    main->closeSubForms();
    EXPECT_EQ(deletions, 2);
}

TEST_F(MainFormTest, ApplicationPointerFollowsTheForm) {
    MainForm* main = make();
    EXPECT_EQ(TheApplication, main);
    form.reset();
    EXPECT_EQ(TheApplication, nullptr);
}

// Calls queued for one form die with it: the next form never runs them.
TEST_F(MainFormTest, QueuedCallsOfAnOldFormNeverReachTheNext) {
    MainForm* old = make();
    old->stubs().onXmppOpenConnection();
    old->stubs().onXmppConnect();
    old->stubs().onXmppReady();
    form.reset();

    MainForm* next = make();
    screens.ui.gui.advance(MainForm::kTickMs);
    EXPECT_EQ(next->connectionState(), 0);
}

// The tick runs the connection's bodies on the form.
TEST_F(MainFormTest, TickRunsQueuedConnectionBodies) {
    MainForm* main = make();
    main->shared().state = 1;
    main->stubs().onXmppOpenConnection();
    EXPECT_EQ(main->connectionState(), 1);
    screens.ui.gui.advance(MainForm::kTickMs);
    EXPECT_EQ(main->connectionState(), 2);
    EXPECT_EQ(main->shared().retryCount, 0);
}

// The caption tells the connection until the session is ready, the
// back-off between attempts included, and the own presence once it is.
TEST_F(MainFormTest, CaptionTellsTheConnectionUntilReady) {
    MainForm* main = make();
    const struct {
        const char* what;
        int state;
        bool waiting;
        const char* caption;  // empty: the own presence
    } steps[] = {
        {"ready", 4, false, ""},
        {"in the back-off after the session ended", 0, true, "Reconnecting"},
        {"connecting again", 1, false, "Connecting"},
        {"logging in", 2, false, "Connecting"},
        {"ready again", 4, false, ""},
        {"gave up", 0, false, "Offline"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        main->shared().state = step.state;
        main->shared().reconnectDelay = step.waiting ? 15 : 0;
        main->shared().reconnectWaitStart = step.waiting ? screens.ui.gui.clock.nowMs() : 0;
        screens.ui.gui.advance(MainForm::kTickMs);
        const std::string caption = main->getTitle().toUtf8Bytes();
        if (*step.caption != '\0') {
            EXPECT_EQ(caption, step.caption);
        } else {
            for (const char* connection : {"Reconnecting", "Connecting", "Offline"}) {
                EXPECT_NE(caption, connection);
            }
        }
    }
}

// A connection thread asleep in the back-off (up to 900 s) while the form
// goes: the teardown wakes it, and the call it posts afterwards is dropped.
TEST_F(MainFormTest, TeardownWakesTheBackoffAndDropsQueuedCalls) {
    MainForm* main = make();
    main->stubs().onXmppSrvResolved("queued.example.org", "5222");
    main->shared().retryCount = 20;
    std::atomic<bool> returned{false};
    std::thread connection([&] {
        main->stubs().onXmppError();
        returned = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return main->shared().reconnectWaitStart != 0; }))
        << "the connection thread never began its wait";
    EXPECT_EQ(main->shared().reconnectDelay, 900);
    EXPECT_FALSE(returned);
    form.reset();
    // The stub has left its body when the teardown returns; the thread sets
    // the flag just after, so allow it a moment (asleep it would take 900 s).
    for (int waited = 0; !returned && waited < 5000; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(returned);
    connection.join();
    EXPECT_TRUE(settings.srvHost.isEmpty());
}

// The same with a real session: its connection thread asleep in the back-off
// between failed attempts. The session's end waits for that thread, so the
// stubs must have woken it first, or the teardown never returns.
TEST_F(MainFormTest, TeardownEndsARealSessionAsleepInTheBackoff) {
    settings.account = "Jabber";
    settings.username = "alice@localhost";
    settings.password = "pw";
    settings.connection_type = "TCP socket";
    settings.host = "127.0.0.1";
    settings.port = String() + ClosedLoopbackPort();
    MainForm* main = make();
    main->client().SetSrvResolver([](const String&, String*, String*) { return -1; });
    main->connector().setRosterShown();
    main->shared().retryCount = 20;
    main->connect();
    for (int waited = 0; main->shared().reconnectWaitStart == 0 && waited < 30000; waited += 10) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(main->shared().reconnectWaitStart, 0);

    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        for (int waited = 0; !done && waited < 60000; waited += 10) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!done) {
            std::fprintf(stderr, "the main form's teardown hangs\n");
            std::abort();
        }
    });
    form.reset();
    done = true;
    watchdog.join();
}

// The engine stops the ringing from its own thread while the GUI thread's
// tick hands out the pending sound: the stop must run on the GUI thread.
// The request is still there until the GUI thread has run the posted stop;
// the loop after it is for the thread-checking tree (this program runs there
// too), which sees the sound state shared if a stop runs anywhere else.
TEST_F(MainFormTest, SoundStopsFromTheEngineThreadRunOnTheGuiThread) {
    MainForm* main = make();
    SoundSettings settings;
    settings.volumeIncomeCallRing = 50;
    PlayRing(settings);
    ASSERT_FALSE(CurrentPendingSound().file.isEmpty());
    std::thread([&] { main->stopSound(); }).join();
    EXPECT_FALSE(CurrentPendingSound().file.isEmpty()) << "the stop ran on the engine's thread";
    screens.ui.gui.pump();
    EXPECT_TRUE(CurrentPendingSound().file.isEmpty()) << "the posted stop never ran";

    std::atomic<bool> stopping{true};
    std::thread engine([&] {
        for (int i = 0; i < 200; ++i) {
            main->stopSound();
        }
        stopping = false;
    });
    while (stopping) {
        PlayPendingSound();
        screens.ui.gui.pump();
    }
    engine.join();
    screens.ui.gui.pump();
}

TEST(MapSnapshots, KeysAndValuesInKeyOrder) {
    const std::map<int, String> map{{3, "c"}, {1, "a"}, {2, "b"}};
    EXPECT_EQ(MapKeys(map), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(MapValues(map), (std::vector<String>{"a", "b", "c"}));
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
