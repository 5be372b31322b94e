#include "platform/ThreadCount.h"

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {
namespace ZEL_TEST_FILE {

// The state letter of a task of this process ('?' once it is gone).
char StateOf(pid_t task) {
    std::ifstream file("/proc/self/task/" + std::to_string(task) + "/stat");
    std::string stat;
    std::getline(file, stat);
    const size_t nameEnd = stat.rfind(')');
    return nameEnd == std::string::npos || nameEnd + 2 >= stat.size() ? '?' : stat[nameEnd + 2];
}

// A process's first thread that ends before the others stays listed, ended,
// until the last one ends: what a joined thread is for a moment on a busy
// machine, held for as long as the test needs. In a child process of its
// own, whose exit status says what its second thread counted.
TEST(ThreadCount, AThreadThatHasEndedIsNotCountedWhileStillListed) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const pid_t first = getpid();
        // This thread, and any a sanitizer keeps for itself.
        const int alone = LiveThreadsOf(first);
        std::thread counter([first, alone] {
            // The cap only ends a broken run; the first thread ends at once.
            for (int poll = 0; poll < 10000 && StateOf(first) != 'Z'; ++poll) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            _exit(StateOf(first) != 'Z' ? 100 : LiveThreadsOf(first) - alone);
        });
        // While it runs, the second thread counts.
        if (LiveThreadsOf(first) != alone + 1) {
            _exit(101);
        }
        counter.detach();
        // Ends this thread alone, without unwinding through the test's frames.
        syscall(SYS_exit, 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "100: the first thread did not end; 101: a running "
                                         "thread was not counted; else the count of the ended one";
}

}  // namespace ZEL_TEST_FILE
}  // namespace
