#include "platform/ProgramThread.h"

#include <pthread.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {
namespace ZEL_TEST_FILE {

std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

std::string OwnName() {
    std::ifstream file("/proc/thread-self/comm");
    std::string name;
    std::getline(file, name);
    return name;
}

// A thread is in the book from its start until its function has returned,
// under the name it gave itself, or the one it was born with: what the
// smoke run's check counts, whatever the thread calls itself. Other tests'
// threads may be in the book too; only the difference counts.
TEST(ProgramThread, TheBookHoldsAThreadUntilItsFunctionReturnsWhateverItsName) {
    for (const std::string renamed : {"engine-like", ""}) {
        const std::vector<std::string> before = Sorted(RunningProgramThreads());
        std::promise<void> named;
        std::promise<void> release;
        ProgramThread thread([&] {
            if (!renamed.empty()) {
                pthread_setname_np(pthread_self(), renamed.c_str());
            }
            named.set_value();
            release.get_future().wait();
        });
        named.get_future().wait();
        std::vector<std::string> expected = before;
        expected.push_back(renamed.empty() ? OwnName() : renamed);
        EXPECT_EQ(Sorted(RunningProgramThreads()), Sorted(expected)) << renamed;
        release.set_value();
        thread.join();
        EXPECT_EQ(Sorted(RunningProgramThreads()), before) << renamed;
    }
}

}  // namespace ZEL_TEST_FILE
}  // namespace
