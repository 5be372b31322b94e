#include "app/CallQueue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "app/EventBodies.h"
#include "foundation/FakeClock.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// Bodies that note what ran and may take time on the fake clock.
class NotingBodies : public EventBodies {
  public:
    explicit NotingBodies(FakeClock& clock) : clock_(clock) {}

    void rpcOnXmppMessage(RpcCall& call) override {
        ran.push_back(call.popString().toUtf8Bytes());
        clock_.advance(call.popInt());
    }
    void rpcOnRosterUpdateContact(RpcCall& call) override {
        ran.push_back("roster " + call.popString().toUtf8Bytes());
        clock_.advance(call.popInt());
    }
    void rpcReload(RpcCall& call) override {
        ran.push_back("reload with " + std::to_string(call.argumentCount()));
    }
    // Posts while the drain runs: waits for the next tick.
    void rpcConnect(RpcCall&) override {
        ran.push_back("connect");
        queue->post(message("posted by a body", 0));
    }

    static RpcCall message(const std::string& text, int takesMs) {
        RpcCall call(&EventBodies::rpcOnXmppMessage, "MainForm::rpcOnXmppMessage");
        call.addString(String::fromUtf8Bytes(text));
        call.addInt(takesMs);
        return call;
    }
    static RpcCall rosterUpdate(const std::string& text, int takesMs) {
        RpcCall call(&EventBodies::rpcOnRosterUpdateContact, "MainForm::rpcOnRosterUpdateContact");
        call.addString(String::fromUtf8Bytes(text));
        call.addInt(takesMs);
        return call;
    }

    std::vector<std::string> ran;
    CallQueue* queue = nullptr;

  private:
    FakeClock& clock_;
};

struct Drain : ::testing::Test {
    FakeClock clock{1'000'000};
    CallQueue calls;
    CallQueue roster;
    NotingBodies bodies{clock};

    void tick() { DrainCallQueues(calls, roster, bodies, clock); }
};

TEST_F(Drain, BudgetSpreadsABurstOverTicksInPostingOrder) {
    for (int i = 0; i < 500; ++i) {
        calls.post(NotingBodies::message(std::to_string(i), 1));
    }
    tick();
    // The budget is crossed by the call that ends at 151 ms: it still runs.
    ASSERT_EQ(bodies.ran.size(), 151u);
    tick();
    tick();
    tick();
    ASSERT_EQ(bodies.ran.size(), 500u);
    for (int i = 0; i < 500; ++i) {
        ASSERT_EQ(bodies.ran[i], std::to_string(i));
    }
}

TEST_F(Drain, LongCallLeavesExactlyOneRosterCall) {
    calls.post(NotingBodies::message("slow", 400));
    for (int i = 0; i < 10; ++i) {
        roster.post(NotingBodies::rosterUpdate(std::to_string(i), 1));
    }
    tick();
    EXPECT_EQ(bodies.ran, (std::vector<std::string>{"slow", "roster 0"}));
    tick();
    EXPECT_EQ(bodies.ran.size(), 11u);
}

TEST_F(Drain, CallsPostedDuringTheDrainWaitForTheNextTick) {
    bodies.queue = &calls;
    calls.post(RpcCall(&EventBodies::rpcConnect, "MainForm::rpcConnect"));
    tick();
    EXPECT_EQ(bodies.ran, (std::vector<std::string>{"connect"}));
    tick();
    EXPECT_EQ(bodies.ran, (std::vector<std::string>{"connect", "posted by a body"}));
}

TEST_F(Drain, RecordWithoutArgumentsReachesItsBodyEmpty) {
    calls.post(RpcCall(&EventBodies::rpcReload, "MainForm::rpcReload"));
    tick();
    EXPECT_EQ(bodies.ran, (std::vector<std::string>{"reload with 0"}));
}

TEST_F(Drain, ClosedQueueRunsNothingAndTakesNothing) {
    calls.post(NotingBodies::message("queued", 0));
    calls.moveIncoming();
    calls.post(NotingBodies::message("incoming", 0));
    calls.close();
    calls.post(NotingBodies::message("late", 0));
    tick();
    EXPECT_TRUE(bodies.ran.empty());
    EXPECT_EQ(calls.runCount(), 0);
}

TEST(RpcCall, ArgumentsOfEveryKindComeOffFrontToBack) {
    String stanza = "<message from='a@b'><body>hi</body></message>";
    RpcCall call(&EventBodies::rpcOnXmppDiscoInfo, "MainForm::rpcOnXmppDiscoInfo");
    {
        // The poster's buffer goes at once: the record holds its own copy.
        String buffer = stanza;
        XmlView view;
        view.Init(buffer.c_str(), 0, buffer.length());
        call.addXml(view);
        buffer = "<gone/>";
    }
    call.addItemList({});
    call.addMap({{"a", "1"}});
    call.addInt(-7);
    call.addString("text");
    EXPECT_EQ(call.popXml().Attribute("from"), String("a@b"));
    EXPECT_TRUE(call.popItemList().empty());
    EXPECT_EQ(call.popMap().at("a"), String("1"));
    EXPECT_EQ(call.popInt(), -7);
    EXPECT_EQ(call.popString(), String("text"));
    EXPECT_EQ(call.argumentCount(), 0);
}

// Many threads post at once; one drain sees every call once, each thread's in
// its own order.
TEST(CallQueue, ManyPostersOneDrain) {
    constexpr int kThreads = 8;
    constexpr int kEach = 2000;
    FakeClock clock;
    CallQueue calls;
    CallQueue roster;
    NotingBodies bodies(clock);
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&calls, t] {
            for (int i = 0; i < kEach; ++i) {
                calls.post(NotingBodies::message(std::to_string(t) + ":" + std::to_string(i), 0));
            }
        });
    }
    std::vector<int> next(kThreads, 0);
    std::size_t seen = 0;
    auto check = [&] {
        DrainCallQueues(calls, roster, bodies, clock);
        for (; seen < bodies.ran.size(); ++seen) {
            const std::string& text = bodies.ran[seen];
            const int t = std::stoi(text.substr(0, text.find(':')));
            ASSERT_EQ(std::stoi(text.substr(text.find(':') + 1)), next[t]++);
        }
    };
    for (std::thread& poster : posters) {
        poster.join();
        check();
    }
    check();
    EXPECT_EQ(seen, std::size_t{kThreads * kEach});
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
