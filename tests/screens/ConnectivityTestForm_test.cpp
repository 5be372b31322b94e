// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference
#include "screens/ConnectivityTestForm.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

#include "gui/FormManager.h"
#include "gui/KeyCode.h"
#include "gui/WaitPopup.h"
#include "tests/gui/Reference_support.h"
#include "tests/screens/ScreenFixture_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// A step that waits, on the test worker, until the test lets it go or the
// test is cancelled; entered tells the test that the worker got there.
class Hold {
  public:
    void wait(const std::atomic<bool>* cancel) {
        std::unique_lock<std::mutex> lock(mutex_);
        entered_ = true;
        changed_.notify_all();
        while (!released_ && (cancel == nullptr || !*cancel)) {
            changed_.wait_for(lock, std::chrono::milliseconds(5));
        }
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    bool awaitEntered() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return entered_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool released_ = false;
};

std::vector<String> Row(const char* host, const char* port, const char* level,
                        const char* latency) {
    return {host, port, level, latency};
}

// One test run's answers, set by the test before it starts the run.
struct Answers {
    int connect = 0;
    String mapped = "203.0.113.5";
    String interface = "192.168.1.10";
    String publicAddress = "198.51.100.7";
    Hold* holdProbe = nullptr;
    Hold* holdAddresses = nullptr;
};

class ConnectivityTest : public testing::Test {
  protected:
    ConnectivityTest() {
        stun = {ServerRecord{"stun.one", "3478", 1800000000, 100, 40},
                ServerRecord{"both.example", "3478", 1800000000, 95, 20}};
        turn = {ServerRecord{"both.example", "3478", 1800000000, 95, 20},
                ServerRecord{"turn.two", "19222", 1800000000, 0, 9999}};
        ConnectivitySteps steps;
        // Each worker takes the answers of the run current when it starts.
        steps.connect = [this] {
            const Answers run = next();
            current() = run;
            return run.connect;
        };
        steps.probeRelays = [this](const std::atomic<bool>& cancel) {
            if (Hold* hold = current().holdProbe) {
                hold->wait(&cancel);
            }
        };
        steps.stunAddresses = [this](String& mapped, String& interface) {
            const Answers run = current();
            if (run.holdAddresses != nullptr) {
                run.holdAddresses->wait(nullptr);
            }
            mapped = run.mapped;
            interface = run.interface;
        };
        steps.publicAddress = [this](HttpRequest&, const std::atomic<bool>&) {
            return current().publicAddress;
        };
        steps.relayList = [this](bool wantStun) { return wantStun ? stun : turn; };
        form = std::make_unique<ConnectivityTestForm>(screens.ui.gui.forms.get(), steps);
        form->show(&screens.ui.previous);
        screens.ui.gui.pump();
        std::remove(ConnectivityTestForm::reportPath().toUtf8Bytes().c_str());
    }
    ~ConnectivityTest() override {
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
        form.reset();
        // The workers left running use this fixture's steps.
        JoinConnectivityWorkers();
        // The popup belongs to this test's form manager.
        DeleteWaitPopup();
    }

    // The run the next worker takes; the worker's own copy.
    Answers next() {
        std::lock_guard<std::mutex> hold(lock);
        return queued;
    }
    Answers& current() {
        thread_local Answers mine;
        return mine;
    }
    void queue(const Answers& run) {
        std::lock_guard<std::mutex> hold(lock);
        queued = run;
    }

    // Starts a test whose worker waits in its probe until released or cancelled.
    void startHeldInProbe(Hold& probe) {
        Answers slow;
        slow.holdProbe = &probe;
        queue(slow);
        screens.ui.key(KeyCode::SoftLeft);
    }

    // Ticks the test timer until the form shows the results (bounded).
    testing::AssertionResult finish() {
        for (int i = 0; i < 1000 && form->isTesting(); ++i) {
            screens.ui.gui.advance(ConnectivityTestForm::kTimerPeriodMs);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        screens.ui.gui.pump();
        if (form->isTesting()) {
            return testing::AssertionFailure() << "the test did not end";
        }
        return testing::AssertionSuccess();
    }
    std::string report() { return ReadFile(ConnectivityTestForm::reportPath().toUtf8Bytes()); }

    // A hold that outlives every worker: a cancelled worker may still be
    // leaving its wait when the test's body ends, and the fixture joins the
    // workers before its members go.
    Hold& newHold() { return holds.emplace_back(); }

    std::deque<Hold> holds;
    ScreenFixture screens;
    std::vector<ServerRecord> stun;
    std::vector<ServerRecord> turn;
    std::mutex lock;
    Answers queued;  // lock
    std::unique_ptr<ConnectivityTestForm> form;
};

const char* const kReport =
    "HTTPS_ADDR = 198.51.100.7\r\n"
    "LOCAL_ADDR = 203.0.113.5\r\n"
    "INTERFACE_ADDR = 192.168.1.10\r\n"
    "######### STUN LIST ###########\r\n"
    "stun.one;3478;1800000000;100;40\r\n"
    "both.example;3478;1800000000;95;20\r\n"
    "######### TURN LIST ###########\r\n"
    "both.example;3478;1800000000;95;20\r\n"
    "turn.two;19222;1800000000;0;9999\r\n";

TEST_F(ConnectivityTest, RowsAndReportOfATest) {
    EXPECT_EQ(form->getTitle(), String("Connectivity test"));
    EXPECT_EQ(screens.ui.label(KeyCode::SoftLeft), u"Make test");
    EXPECT_TRUE(form->rowTexts().empty());

    screens.ui.key(KeyCode::SoftLeft);
    EXPECT_EQ(screens.ui.gui.forms->current(), TheWaitPopup());
    EXPECT_EQ(TheWaitPopup()->getNotice(), String("Connectivity test"));
    ASSERT_TRUE(finish());
    EXPECT_EQ(screens.ui.gui.forms->current(), form.get());
    // A server in both lists is one row but stands in both sections of the report.
    EXPECT_EQ(form->rowTexts(),
              (std::vector<std::vector<String>>{Row("stun.one", "3478", "100", "40"),
                                                Row("both.example", "3478", "95", "20"),
                                                Row("turn.two", "19222", "0", "9999")}));
    EXPECT_EQ(form->getStatus(), String());
    EXPECT_EQ(report(), kReport);
    EXPECT_TRUE(screens.ui.matchesReference("connectivity-test"));
}

TEST_F(ConnectivityTest, FailedConnectionKeepsTheAddressesOfTheLastTest) {
    screens.ui.key(KeyCode::SoftLeft);
    ASSERT_TRUE(finish());
    Answers failing;
    failing.connect = -1;
    failing.mapped = "never.used";
    queue(failing);
    stun.clear();
    turn.clear();
    screens.ui.key(KeyCode::SoftLeft);
    ASSERT_TRUE(finish());
    EXPECT_TRUE(form->rowTexts().empty());
    EXPECT_EQ(form->getStatus(), String("No relay server answered the test"));
    EXPECT_EQ(report(),
              "Start Network Connection error=-1\r\n"
              "HTTPS_ADDR = 198.51.100.7\r\n"
              "LOCAL_ADDR = 203.0.113.5\r\n"
              "INTERFACE_ADDR = 192.168.1.10\r\n"
              "######### STUN LIST ###########\r\n"
              "######### TURN LIST ###########\r\n");
}

// A cancelled test that goes on running must not leave its findings behind:
// the next test, whose connection fails, shows the addresses of the last
// test that was not cancelled.
TEST_F(ConnectivityTest, CancelledTestWritesNothingAndTheNextStartsFresh) {
    screens.ui.key(KeyCode::SoftLeft);
    ASSERT_TRUE(finish());

    Hold& addresses = newHold();
    Answers cancelled;
    cancelled.mapped = "10.9.9.9";
    cancelled.interface = "10.8.8.8";
    cancelled.publicAddress = "10.7.7.7";
    cancelled.holdAddresses = &addresses;
    queue(cancelled);
    stun = {ServerRecord{"late.example", "1", 1, 1, 1}};
    screens.ui.key(KeyCode::SoftLeft);
    ASSERT_TRUE(addresses.awaitEntered());
    screens.ui.key(KeyCode::SoftRight);  // the wait popup's cancel
    EXPECT_FALSE(form->isTesting());
    EXPECT_EQ(screens.ui.gui.forms->current(), form.get());
    addresses.release();
    for (int i = 0; i < 5; ++i) {
        screens.ui.gui.advance(ConnectivityTestForm::kTimerPeriodMs);
    }
    EXPECT_EQ(report(), kReport) << "a cancelled test reports nothing";
    EXPECT_EQ(form->rowTexts().size(), 3u);

    Answers failing;
    failing.connect = -1;
    queue(failing);
    screens.ui.key(KeyCode::SoftLeft);
    ASSERT_TRUE(finish());
    EXPECT_EQ(report(),
              "Start Network Connection error=-1\r\n"
              "HTTPS_ADDR = 198.51.100.7\r\n"
              "LOCAL_ADDR = 203.0.113.5\r\n"
              "INTERFACE_ADDR = 192.168.1.10\r\n"
              "######### STUN LIST ###########\r\n"
              "late.example;1;1;1;1\r\n"
              "######### TURN LIST ###########\r\n"
              "both.example;3478;1800000000;95;20\r\n"
              "turn.two;19222;1800000000;0;9999\r\n");
}

TEST_F(ConnectivityTest, StartAgainWhileACancelledTestStillProbes) {
    Hold& probe = newHold();
    startHeldInProbe(probe);
    ASSERT_TRUE(probe.awaitEntered());
    screens.ui.key(KeyCode::SoftRight);
    // The new start does not wait for the old worker, which ends at its next
    // step on its own.
    queue(Answers());
    screens.ui.key(KeyCode::SoftLeft);
    ASSERT_TRUE(finish());
    EXPECT_EQ(report(), kReport);
}

// A test whose wait the user left, by Back or for another screen (an
// incoming call), ends unseen: its end opens nothing over the screen the user
// went to and reports nothing.
TEST_F(ConnectivityTest, ATestWhoseWaitWasLeftOpensNothingWhenItEnds) {
    for (bool back : {true, false}) {
        SCOPED_TRACE(back ? "Back" : "another screen");
        screens.ui.gui.forms->setNext(form.get());
        screens.ui.gui.pump();
        Hold& probe = newHold();
        startHeldInProbe(probe);
        ASSERT_TRUE(probe.awaitEntered());
        if (back) {
            screens.ui.key(GuiKey::Back);
        } else {
            screens.ui.gui.forms->setNext(&screens.ui.previous);
            screens.ui.gui.pump();
        }
        Screen* left = screens.ui.gui.forms->current();
        ASSERT_NE(left, TheWaitPopup());
        probe.release();
        for (int i = 0; i < 5; ++i) {
            screens.ui.gui.advance(ConnectivityTestForm::kTimerPeriodMs);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(screens.ui.gui.forms->current(), left);
        EXPECT_FALSE(form->isTesting());
        EXPECT_EQ(report(), "");
    }
}

TEST_F(ConnectivityTest, ClosingWhileATestRunsEndsTheWorker) {
    Hold& probe = newHold();
    startHeldInProbe(probe);
    ASSERT_TRUE(probe.awaitEntered());
    screens.ui.gui.forms->setNext(&screens.ui.previous);
    screens.ui.gui.pump();
    form.reset();  // cancels the worker, which sees it in its probe
    JoinConnectivityWorkers();
    DeleteWaitPopup();
    EXPECT_EQ(report(), "");
}

// The worker sits in a step that does not look at the cancel (the data
// connection, the STUN exchange): closing the form, or starting anew, never
// waits for it, and what it finds later is dropped.
TEST_F(ConnectivityTest, TheGuiThreadNeverWaitsForAWorkerInAStep) {
    for (bool close : {false, true}) {
        SCOPED_TRACE(close ? "closed" : "started anew");
        Hold& addresses = newHold();
        Answers stuck;
        stuck.mapped = "10.9.9.9";
        stuck.holdAddresses = &addresses;
        queue(stuck);
        screens.ui.key(KeyCode::SoftLeft);
        ASSERT_TRUE(addresses.awaitEntered());
        // The worker is let go as soon as the GUI thread's steps are done; a
        // GUI thread that waits for it is freed only after 30 s, and fails.
        std::mutex doneMutex;
        std::condition_variable doneChanged;
        bool done = false;
        std::atomic<bool> waitedOut{false};
        std::thread releaser([&] {
            std::unique_lock<std::mutex> lock(doneMutex);
            if (!doneChanged.wait_for(lock, std::chrono::seconds(30), [&] { return done; })) {
                waitedOut = true;
            }
            lock.unlock();
            addresses.release();
        });
        if (close) {
            screens.ui.gui.forms->setNext(&screens.ui.previous);
            screens.ui.gui.pump();
            form.reset();
        } else {
            screens.ui.key(KeyCode::SoftRight);  // the wait popup's cancel
            queue(Answers());
            screens.ui.key(KeyCode::SoftLeft);
        }
        {
            std::lock_guard<std::mutex> lock(doneMutex);
            done = true;
        }
        doneChanged.notify_all();
        EXPECT_FALSE(waitedOut) << "the GUI thread waited for the worker";
        if (!close) {
            ASSERT_TRUE(finish());
            EXPECT_EQ(report(), kReport);
        }
        releaser.join();
        JoinConnectivityWorkers();
    }
    EXPECT_EQ(report(), kReport) << "the dropped worker wrote nothing";
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
