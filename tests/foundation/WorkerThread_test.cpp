#include "foundation/WorkerThread.h"
#include "foundation/Device.h"
#include "foundation/Mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr auto kBound = std::chrono::seconds(10);

}  // namespace

TEST(WorkerThread, RunsOnlyAfterStartUnderItsOwnId) {
    std::promise<ThreadId> ranOn;
    WorkerThread worker([&] { ranOn.set_value(CurrentThreadId()); });
    worker.start();
    auto id = ranOn.get_future();
    ASSERT_EQ(id.wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(id.get(), worker.threadId());
    EXPECT_NE(worker.threadId(), CurrentThreadId());
}

TEST(WorkerThread, DeletedBeforeStartNeverRuns) {
    std::atomic<bool> ran{false};
    {
        WorkerThread worker([&] { ran = true; });
    }
    // The destructor has awaited the held thread, so a run would have shown.
    EXPECT_FALSE(ran);
}

TEST(WorkerThread, DeletingDoesNotEndARunningFunction) {
    std::promise<void> entered, release, finished;
    auto worker = std::make_unique<WorkerThread>([&] {
        entered.set_value();
        release.get_future().wait();
        finished.set_value();
    });
    worker->start();
    ASSERT_EQ(entered.get_future().wait_for(kBound), std::future_status::ready);
    worker.reset();
    release.set_value();
    EXPECT_EQ(finished.get_future().wait_for(kBound), std::future_status::ready);
}

TEST(WorkerThread, SubclassRunsItsOwnBody) {
    struct Counter : WorkerThread {
        std::promise<int> done;
        void run() override { done.set_value(42); }
    } counter;
    auto result = counter.done.get_future();
    counter.start();
    counter.start();  // a second start changes nothing
    ASSERT_EQ(result.wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(result.get(), 42);
}

TEST(WorkerThread, EmptyFunctionDoesNothing) {
    WorkerThread worker{std::function<void()>()};
    worker.start();
}

TEST(Mutex, HolderLocksAgainAndOthersWaitForTheLastUnlock) {
    Mutex mutex;
    mutex.lock();
    mutex.lock();  // would deadlock if not recursive
    std::atomic<bool> taken{false};
    std::thread other([&] {
        std::lock_guard<Mutex> hold(mutex);
        taken = true;
    });
    mutex.unlock();
    EXPECT_FALSE(taken);  // still held once
    mutex.unlock();
    other.join();
    EXPECT_TRUE(taken);
}

TEST(ThreadIdentity, StablePerThreadAndNeverShared) {
    ThreadId mine = CurrentThreadId();
    EXPECT_EQ(CurrentThreadId(), mine);
    ThreadId first = 0;
    ThreadId second = 0;
    std::thread([&] { first = CurrentThreadId(); }).join();
    std::thread([&] { second = CurrentThreadId(); }).join();
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, mine);
    EXPECT_NE(first, second);
}

}  // namespace ZEL_TEST_FILE
}  // namespace
