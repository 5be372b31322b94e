/*
 * Drives small ZThread subclasses through start, stop request, join and destruction, then checks
 * how often Main ran, what state() reports and what name the system shows for the thread. Main
 * reports back through promises and atomics that live in the object or outlive it. A subclass that
 * starts its thread also joins it in its own destructor, so Main has returned before the members
 * it uses are destroyed.
 */
#include "foundation/ZThread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace {
namespace ZEL_TEST_FILE {

namespace {

// An engine-style thread: passes until the stop flag is set, counting them.
class Looper : public ZThread {
  public:
    explicit Looper(bool start, std::atomic<bool>* returned = nullptr)
        : ZThread("Looper", 3), returned_(returned) {
        if (start) {
            // Main may run from here on; the members it uses were initialised before this body.
            Start();
        }
    }
    ~Looper() override { Join(); }

    std::promise<void> firstPass;
    std::atomic<int> mains{0};
    std::atomic<bool> sawStopAtEntry{false};

  protected:
    void Main() override {
        ++mains;
        sawStopAtEntry = StopRequested();
        bool told = false;
        while (!StopRequested()) {
            // A promise takes one value and a second set_value would throw, so only the first pass
            // reports.
            if (!told) {
                firstPass.set_value();
                told = true;
            }
            std::this_thread::yield();
        }
        if (returned_ != nullptr) {
            *returned_ = true;
        }
    }

  private:
    std::atomic<bool>* returned_;
};

}  // namespace

TEST(ZThread, JoinStopsARunningLoop) {
    Looper looper(true);
    // Once the first pass is reported the loop is running, so Join has to end it through the stop
    // flag.
    EXPECT_EQ(looper.firstPass.get_future().wait_for(std::chrono::seconds(10)),
              std::future_status::ready);
    looper.Join();
    EXPECT_EQ(looper.state(), ZThread::None);
    EXPECT_EQ(looper.mains, 1);
    looper.Join();  // a second join has nothing to wait for
}

TEST(ZThread, JoinBeforeStartRunsMainOnceWithTheFlagSet) {
    auto looper = std::make_unique<Looper>(false);
    EXPECT_EQ(looper->state(), ZThread::Suspended);
    // Main runs with the stop flag already set: it counts itself and skips its loop, so firstPass
    // is never set.
    looper->Join();
    EXPECT_EQ(looper->mains, 1);
    EXPECT_TRUE(looper->sawStopAtEntry);
    looper.reset();  // the destructor's join returns at once
}

TEST(ZThread, DestructionJoins) {
    std::atomic<bool> returned{false};
    {
        Looper looper(true, &returned);
        looper.firstPass.get_future().wait();
    }
    EXPECT_TRUE(returned);
}

TEST(ZThread, MainThatEndedOnItsOwnIsJoinedAtOnce) {
    struct Once : ZThread {
        Once() : ZThread("Once", 3) { Start(); }
        ~Once() override { Join(); }
        std::promise<void> done;
        void Main() override { done.set_value(); }
    } once;
    ASSERT_EQ(once.done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    once.Join();
    EXPECT_EQ(once.state(), ZThread::None);
}

TEST(ZThread, BaseDestructorCancelsAThreadNobodyStarted) {
    // Nothing here calls Start or Join, so the base destructor meets a thread that never ran; the
    // test fails if Main does.
    struct Careless : ZThread {
        Careless() : ZThread("Careless", 3) {}
        void Main() override { ADD_FAILURE() << "Main ran in a destroyed object"; }
    };
    Careless careless;
}

namespace {

class Named : public ZThread {
  public:
    explicit Named(const char* name) : ZThread(name, 3) { Start(); }
    ~Named() override { Join(); }
    std::promise<std::string> shown;

  protected:
    void Main() override {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        shown.set_value(name);
    }
};

}  // namespace

// The thread carries its name, cut to the 15 characters the system keeps.
TEST(ZThread, ThreadCarriesItsName) {
    const struct {
        const char* name;
        const char* shown;
    } cases[] = {{"rtp-send", "rtp-send"}, {"a-name-of-twenty-chars", "a-name-of-twent"}};
    for (const auto& c : cases) {
        Named thread(c.name);
        // get() blocks until Main has read the name; the destructor then joins before the next
        // case.
        EXPECT_EQ(c.shown, thread.shown.get_future().get());
    }
}

}  // namespace ZEL_TEST_FILE
}  // namespace
