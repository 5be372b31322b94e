/*
 * Moves a fake clock by hand and asks the loop to deliver what is due, so the timer tests need no
 * real waiting. The fixture's clock, loop and target work as a chain: runAt sets the time and runs
 * the loop, the loop calls the target, and the target notes what it received for the test to
 * compare. Timers are started without naming a loop, so a loop must already exist when start is
 * called. The tests for posted calls need no fake clock and drive the queue with runPosted
 * instead.
 */
#include "foundation/EventLoop.h"
#include "foundation/Device.h"
#include "foundation/FakeClock.h"
#include "foundation/Timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {
namespace ZEL_TEST_FILE {

namespace {

struct Tick {
    int baseId;
    std::int64_t instance;
    std::int64_t at;
    bool operator==(const Tick&) const = default;
};

class Recorder : public TimerTarget {
  public:
    explicit Recorder(const Clock& clock) : clock_(clock) {}
    void onTimer(int baseId, std::int64_t instance) override {
        ticks.push_back({baseId, instance, clock_.nowMs()});
        // The tick is stored before the hook runs, so a hook can count the tick it is in.
        if (onTick) {
            onTick(baseId);
        }
    }
    std::vector<Tick> ticks;
    std::function<void(int)> onTick;

  private:
    const Clock& clock_;
};

class EventLoopTest : public ::testing::Test {
  protected:
    // Moves the clock to the given time and delivers what is due then.
    int runAt(std::int64_t ms) {
        // The clock has to move too: the recorder stamps ticks from the clock, not from the time
        // passed to runDueTimers.
        clock.set(ms);
        return loop.runDueTimers(ms);
    }
    // Strips the base from an id, leaving the instance the target receives. With a step of 10000,
    // id 30971 gives 30971 - 971 = 30000.
    std::int64_t instanceOf(const Timer& timer) {
        return timer.id() - timer.id() % EventLoop::kTimerIdStep;
    }

    // Declared first because the loop and the target are both built on it. Members are destroyed
    // in reverse order, so it also goes last.
    FakeClock clock;
    EventLoop loop{clock};
    Recorder target{clock};
};

}  // namespace

TEST_F(EventLoopTest, OneShotTicksOnceAfterItsDelay) {
    Timer timer;
    timer.start(&target, 107, 2000, 0);
    EXPECT_TRUE(loop.holdsTimer(timer.id()));
    EXPECT_EQ(loop.nextDueTime(), 2000);
    EXPECT_EQ(runAt(1999), 0);
    EXPECT_EQ(runAt(2000), 1);
    EXPECT_FALSE(loop.holdsTimer(timer.id()));
    EXPECT_FALSE(timer.isRunning());
    EXPECT_EQ(runAt(100000), 0);
    EXPECT_EQ(target.ticks, (std::vector<Tick>{{107, instanceOf(timer), 2000}}));
}

TEST_F(EventLoopTest, PeriodicFirstTicksOnePeriodAfterStart) {
    Timer timer;
    timer.start(&target, 103, 60000, 180000);
    // With a period set, the delay of 60000 does not bring the first tick forward; it waits for
    // the full 180000.
    EXPECT_EQ(runAt(60000), 0);
    EXPECT_EQ(runAt(180000), 1);
    EXPECT_EQ(runAt(360000), 1);
    EXPECT_TRUE(timer.isRunning());
    EXPECT_EQ(target.ticks.size(), 2u);
    EXPECT_EQ(target.ticks[1].at, 360000);
}

TEST_F(EventLoopTest, PeriodicThatFellBehindTicksOnceAndKeepsItsBeat) {
    Timer timer;
    timer.start(&target, 101, 0, 100);
    // By 1050 the beats at 100, 200 and so on up to 1000 have all passed, yet one tick is
    // delivered. The next is due at 1100, on the beat counted from the start, not at 1150.
    EXPECT_EQ(runAt(1050), 1);
    EXPECT_EQ(loop.nextDueTime(), 1100);
}

TEST_F(EventLoopTest, IdsAddTenThousandPerStartAndTargetsGetBaseAndInstance) {
    // Source: the window-timer examples: base 971 with serial 3 is id 30971,
    // received as (971, 30000); base 900125 arrives as 125.
    Timer a, b, c;
    a.start(&target, 971, 50, 0);
    b.start(&target, 971, 50, 0);
    c.start(&target, 900125, 50, 0);
    EXPECT_EQ(a.id() % 10000, 971);
    EXPECT_EQ(b.id(), a.id() + 10000);
    // One more start adds 10000, and the larger base adds 900125 - 971 = 899154.
    EXPECT_EQ(c.id(), b.id() + 10000 + 900125 - 971);
    runAt(50);
    ASSERT_EQ(target.ticks.size(), 3u);
    EXPECT_EQ(target.ticks[0], (Tick{971, a.id() - 971, 50}));
    EXPECT_EQ(target.ticks[1], (Tick{971, b.id() - 971, 50}));
    // Only the last four digits of the base come back as the base id; the remaining 900000 is part
    // of the instance.
    EXPECT_EQ(target.ticks[2], (Tick{125, c.id() - 125, 50}));
}

TEST_F(EventLoopTest, IdsStayDistinctPastThirtyTwoBits) {
    // 32-bit ids of base + 10000 × serial overflowed after about 214,000 starts.
    Timer timer;
    timer.start(&target, 101, 1000, 1000);
    std::int64_t first = timer.id();
    // 215000 × 10000 is 2,150,000,000, just past 2^31 = 2,147,483,648.
    const std::int64_t starts = 215000;
    for (std::int64_t i = 0; i < starts; ++i) {
        timer.start(&target, 101, 1000, 1000);
    }
    EXPECT_GT(timer.id(), std::int64_t{1} << 31);
    EXPECT_GE(timer.id(), first + starts * 10000);
    EXPECT_EQ(loop.timerCount(), 1u);
    runAt(1000);
    ASSERT_EQ(target.ticks.size(), 1u);
    EXPECT_EQ(target.ticks[0].baseId, 101);
    EXPECT_EQ(target.ticks[0].instance, timer.id() - 101);
}

TEST_F(EventLoopTest, RestartLeavesOneRegistrationUnderTheNewId) {
    Timer timer;
    timer.start(&target, 105, 0, 500);
    std::int64_t old = timer.id();
    clock.set(200);
    timer.start(&target, 105, 0, 500);
    EXPECT_FALSE(loop.holdsTimer(old));
    EXPECT_EQ(loop.timerCount(), 1u);
    // The first registration would have been due at 500; the restart at 200 moves the tick to 700.
    EXPECT_EQ(runAt(500), 0);
    EXPECT_EQ(runAt(700), 1);
    EXPECT_EQ(target.ticks[0].instance, instanceOf(timer));
}

TEST_F(EventLoopTest, DueTimersTickEarliestFirstThenById) {
    Timer late, early, tie;
    late.start(&target, 1, 300, 0);
    early.start(&target, 2, 100, 0);
    // Shares its due time with late but was started after it, so it has the higher id and ticks
    // second of the two.
    tie.start(&target, 3, 300, 0);
    EXPECT_EQ(runAt(1000), 3);
    std::vector<int> order;
    for (const Tick& t : target.ticks) {
        order.push_back(t.baseId);
    }
    EXPECT_EQ(order, (std::vector<int>{2, 1, 3}));
}

TEST_F(EventLoopTest, StopInsideATick) {
    Timer self, other;
    self.start(&target, 1, 0, 100);
    other.start(&target, 2, 0, 100);
    // self has the lower id and ticks first, so its hook runs while other is still waiting in the
    // same pass.
    target.onTick = [&](int base) {
        if (base == 1) {
            self.stop();
            other.stop();
        }
    };
    EXPECT_EQ(runAt(100), 1);  // other was due too but was stopped first
    EXPECT_EQ(runAt(1000), 0);
    EXPECT_EQ(loop.timerCount(), 0u);
}

TEST_F(EventLoopTest, OneShotRestartedFromItsOwnTickTicksAgain) {
    Timer timer;
    timer.start(&target, 106, 400, 0);
    target.onTick = [&](int) {
        // Only the first tick restarts the timer. The restart happens at 400 and is due at 800,
        // where the timer is left to end.
        if (target.ticks.size() == 1) {
            timer.start(&target, 106, 400, 0);
        }
    };
    EXPECT_EQ(runAt(400), 1);
    EXPECT_TRUE(timer.isRunning());
    EXPECT_EQ(runAt(800), 1);
    EXPECT_FALSE(timer.isRunning());
}

TEST_F(EventLoopTest, TimerDeletedByItsOwnTick) {
    auto timer = std::make_unique<Timer>();
    timer->start(&target, 1, 0, 100);
    // The timer is destroyed while its own tick is being delivered, so the loop must not touch it
    // once the target returns.
    target.onTick = [&](int) { timer.reset(); };
    EXPECT_EQ(runAt(100), 1);
    EXPECT_EQ(loop.timerCount(), 0u);
}

TEST_F(EventLoopTest, NullTargetConsumesTicks) {
    Timer timer;
    timer.start(nullptr, 1, 100, 0);
    EXPECT_EQ(runAt(100), 1);
    EXPECT_FALSE(timer.isRunning());
}

TEST_F(EventLoopTest, StopOfANeverStartedTimerDoesNothing) {
    Timer timer;
    timer.stop();
    EXPECT_EQ(timer.id(), 0);
    EXPECT_FALSE(timer.isRunning());
}

TEST_F(EventLoopTest, ZeroDelayWaitsTheShortestInterval) {
    Timer timer;
    timer.start(&target, 1, 0, 0);
    EXPECT_EQ(loop.nextDueTime(), EventLoop::kMinimumIntervalMs);
}

TEST(EventLoop, TimerOutlivingItsLoopIsIdle) {
    FakeClock clock;
    Timer timer;
    {
        EventLoop loop(clock);
        timer.start(nullptr, 1, 100, 0);
        EXPECT_TRUE(timer.isRunning());
    }
    EXPECT_FALSE(timer.isRunning());
    EXPECT_EQ(EventLoop::current(), nullptr);
    timer.start(nullptr, 1, 100, 0);  // no loop: stays unregistered
    EXPECT_FALSE(timer.isRunning());
}

TEST(EventLoop, PostFromAnotherThreadWakesTheLoop) {
    EventLoop loop;
    std::atomic<int> wakes{0};
    loop.setWakeHook([&] { ++wakes; });
    EXPECT_TRUE(IsUiThread());
    // Plain flags are enough: this one is written by runPosted on the loop's own thread, and
    // otherIsUi is read only after the join.
    bool ranOnLoopThread = false;
    bool otherIsUi = true;
    std::thread poster([&] {
        otherIsUi = IsUiThread();
        loop.post([&] { ranOnLoopThread = IsUiThread(); });
    });
    ASSERT_TRUE(loop.waitForPosted(10000));
    poster.join();
    EXPECT_EQ(wakes, 1);
    EXPECT_FALSE(otherIsUi);
    EXPECT_EQ(loop.runPosted(), 1);
    EXPECT_TRUE(ranOnLoopThread);
    EXPECT_FALSE(loop.waitForPosted(0));
}

TEST(EventLoop, CallsPostedWhileRunningWaitForTheNextRound) {
    EventLoop loop;
    std::vector<int> order;
    loop.post([&] {
        order.push_back(1);
        // Queued behind 2 and held for the next round, so a call that posts again cannot keep one
        // round going forever.
        loop.post([&] { order.push_back(3); });
    });
    loop.post([&] { order.push_back(2); });
    EXPECT_EQ(loop.runPosted(), 2);
    EXPECT_EQ(loop.runPosted(), 1);
    // A round with nothing posted runs nothing and leaves the queue taking calls.
    EXPECT_EQ(loop.runPosted(), 0);
    loop.post([&] { order.push_back(4); });
    EXPECT_EQ(loop.runPosted(), 1);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

}  // namespace ZEL_TEST_FILE
}  // namespace
