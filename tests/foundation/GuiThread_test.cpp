#include "foundation/GuiThread.h"

#include <gtest/gtest.h>

#include <thread>

namespace {
namespace ZEL_TEST_FILE {

namespace {

bool isCurrentElsewhere() {
    bool current = false;
    std::thread([&] { current = GuiThread::isCurrent(); }).join();
    return current;
}

TEST(GuiThread, OnlyTheRecordedThreadIsTheGuiThread) {
    EXPECT_TRUE(GuiThread::isCurrent());
    EXPECT_TRUE(isCurrentElsewhere()) << "no window yet: no thread is told apart";
    GuiThread::record();
    EXPECT_TRUE(GuiThread::isCurrent());
    EXPECT_FALSE(isCurrentElsewhere());
    AssertGuiThread();
    GuiThread::forget();
    EXPECT_TRUE(isCurrentElsewhere());
}

// In a debug build the call from another thread stops the program and names
// the caller; a release build lets it pass.
TEST(GuiThreadDeathTest, ACallFromAnotherThreadStopsDebugBuilds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    GuiThread::record();
    EXPECT_DEBUG_DEATH(std::thread([] { AssertGuiThread(); }).join(),
                       "GuiThread_test.cpp:[0-9]+ .* called off the GUI thread");
    GuiThread::forget();
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
