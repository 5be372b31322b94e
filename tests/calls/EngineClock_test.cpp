#include "calls/EngineClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "foundation/ZThread.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// An engine thread as the call engine writes one: a pass, then a long sleep
// on the real engine clock, until the stop flag is set.
class Sleeper : public ZThread {
  public:
    Sleeper() : ZThread("Sleeper", 3) { ticket_.Start(*this); }
    ~Sleeper() override {
        ticket_.Wake(*this);
        Join();
    }

    void Wake() { ticket_.Wake(*this); }

    std::atomic<int> passes{0};

  protected:
    void Main() override {
        while (!StopRequested()) {
            ++passes;
            TheEngineClock().Sleep(60000, *this, ticket_);
        }
        ticket_.Leave();
    }

  private:
    EngineClockTicket ticket_;
};

// Polls until done() holds, for at most ten seconds of real time.
template <class Done>
bool Within10s(Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

}  // namespace

// The wake that ends a thread's sleep for its owner's join ends the thread
// too: woken but not stopped, it would pass again and again without
// sleeping until the join, and on a busy core keep its owner waiting.
TEST(EngineClockTicket, WakeEndsTheThreadBeforeItsJoin) {
    Sleeper thread;
    ASSERT_TRUE(Within10s([&] { return thread.passes.load() == 1; }));
    thread.Wake();
    EXPECT_TRUE(Within10s([&] { return thread.state() == ZThread::None; }))
        << "still running after " << thread.passes.load() << " passes";
    EXPECT_EQ(thread.passes.load(), 1);
}

}  // namespace ZEL_TEST_FILE
}  // namespace
