#include "app/StartupFlow.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "data/Settings.h"
#include "foundation/EventLoop.h"
#include "foundation/FakeClock.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr std::int32_t kNow = 1'700'000'000;

class Recorder : public StartupHost {
  public:
    void showWaitBox(int noticeId, int, int command, int) override {
        log.push_back("wait " + std::to_string(noticeId) + " " + std::to_string(command));
    }
    void stopWaitPopup() override {}
    void openAccountForm(const String& message) override {
        log.push_back("account '" + message.toUtf8Bytes() + "'");
    }
    void makeMainForm() override { log.push_back("main form"); }
    void connectMainForm() override { log.push_back("connect"); }
    void disconnectMainForm() override { log.push_back("disconnect"); }
    void showUpdateForm(const String&) override { log.push_back("update form"); }
    void saveSettings() override { log.push_back("save"); }
    std::int32_t nowSeconds() override { return kNow; }
    String sendUpdateRequest() override {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [this] { return answered || aborted; });
        return reply;
    }
    void abortUpdateRequest() override {
        std::lock_guard<std::mutex> lock(mutex);
        aborted = true;
        wake.notify_all();
    }
    void answer(const char* text) {
        std::lock_guard<std::mutex> lock(mutex);
        reply = text;
        answered = true;
        wake.notify_all();
    }

    std::vector<std::string> log;
    std::mutex mutex;
    std::condition_variable wake;
    String reply;
    bool answered = false;
    bool aborted = false;
};

struct Startup : ::testing::Test {
    Startup() { settings = Settings(); }
    // Moves the fake time on in steps of the loop, running what falls due.
    void run(int ms) {
        for (int step = 0; step < ms; step += 10) {
            loop.runDueTimers(clock.advance(10));
            loop.runPosted();
        }
    }

    FakeClock clock{1000};
    EventLoop loop{clock};
    Recorder host;
    StartupFlow flow{host};
};

TEST_F(Startup, FirstStartWithoutUserNameOpensTheAccountPage) {
    flow.start();
    EXPECT_EQ(settings.last_update, kNow);
    EXPECT_EQ(host.log, (std::vector<std::string>{"account ''"}));
}

TEST_F(Startup, PauseThenMainForm) {
    settings.username = "alice";
    settings.last_update = kNow - 431998;
    flow.start();
    run(2990);
    EXPECT_EQ(host.log, (std::vector<std::string>{"wait 238 254"}));
    run(20);
    EXPECT_EQ(host.log,
              (std::vector<std::string>{"wait 238 254", "main form", "wait 196 255", "connect"}));
}

TEST_F(Startup, CancelInThePauseMakesNoMainForm) {
    settings.username = "alice";
    settings.last_update = kNow - 10;
    flow.start();
    run(1000);
    flow.onCommand(StartupFlow::kCancelPause);
    run(5000);
    EXPECT_EQ(host.log, (std::vector<std::string>{"wait 238 254", "account ''"}));
}

TEST_F(Startup, UpdateReplyDecidesTheNextScreen) {
    const struct {
        const char* reply;
        std::vector<std::string> after;
    } cases[] = {
        {"need_update<html/>", {"update form"}},
        {"", {"main form", "wait 196 255", "connect"}},  // failed request
        {"NEED_UPDATE", {"main form", "wait 196 255", "connect"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        Recorder recorder;
        StartupFlow startup(recorder);
        settings.last_update = kNow - 431999;
        startup.start();
        EXPECT_EQ(settings.last_update, kNow);
        EXPECT_EQ(recorder.log, (std::vector<std::string>{"save", "wait 242 251"}));
        recorder.log.clear();
        recorder.answer(c.reply);
        for (int i = 0; i < 2000 && recorder.log.empty(); ++i) {
            run(500);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(recorder.log, c.after);
    }
}

// Skipping while the request runs: the main form comes at the next turn of
// the loop (never inside the handler that sent the command), even without
// a user name; the late reply is never shown.
TEST_F(Startup, SkipTheCheckWhileItRuns) {
    settings.last_update = kNow - 500000;
    flow.start();
    host.log.clear();
    flow.onCommand(StartupFlow::kSkipUpdate);
    EXPECT_TRUE(host.log.empty());
    loop.runPosted();
    EXPECT_EQ(host.log, (std::vector<std::string>{"main form", "wait 196 255", "connect"}));
    host.answer("need_update");
    run(3000);
    EXPECT_EQ(host.log.size(), 3u);
}

TEST_F(Startup, CancelWhileConnectingKeepsTheFormDisconnected) {
    flow.onCommand(StartupFlow::kCancelConnecting);
    EXPECT_EQ(host.log, (std::vector<std::string>{"disconnect", "account ''"}));
}

// The flow goes while the request hangs: the request is aborted and the
// worker joined; a deferred main form that was not run yet never runs.
TEST_F(Startup, TeardownWithARunningCheckAndADeferredMainForm) {
    {
        StartupFlow doomed(host);
        settings.last_update = kNow - 500000;
        doomed.start();
        doomed.showMainForm();
    }
    EXPECT_TRUE(host.aborted);
    host.log.clear();
    loop.runPosted();
    EXPECT_TRUE(host.log.empty());
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
