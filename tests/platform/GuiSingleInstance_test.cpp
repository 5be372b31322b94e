#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "GuiTest_support.h"
#include "platform/gui/SingleInstance.h"
#include "tests/foundation/BoundedWait.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

using Role = SingleInstance::Role;

// Counts activation requests, which arrive on the instance's own thread.
class Activations {
  public:
    std::function<void()> callback() {
        return [this] {
            std::lock_guard<std::mutex> lock(mutex_);
            ++count_;
            changed_.notify_all();
        };
    }
    // Waits, bounded, until at least n requests arrived; the count then.
    int waitFor(int n) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return count_ >= n; });
        return count_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

TEST(GuiSingleInstance, SecondStartAsksTheFirstToComeForward) {
    TempFolder folder;
    Activations activations;
    SingleInstance first("zel", activations.callback(), folder.path());
    ASSERT_EQ(first.start(), Role::First) << first.error();

    {
        SingleInstance second("zel", nullptr, folder.path());
        EXPECT_EQ(second.start(), Role::Second);
        EXPECT_EQ(second.error(), "");
    }
    EXPECT_EQ(activations.waitFor(1), 1);
    SingleInstance third("zel", nullptr, folder.path());
    EXPECT_EQ(third.start(), Role::Second);
    EXPECT_EQ(activations.waitFor(2), 2);

    // Another name is another program.
    SingleInstance other("other", nullptr, folder.path());
    EXPECT_EQ(other.start(), Role::First);
}

TEST(GuiSingleInstance, TheLockGoesWithTheFirstCopy) {
    TempFolder folder;
    {
        SingleInstance first("zel", nullptr, folder.path());
        ASSERT_EQ(first.start(), Role::First);
    }
    // The socket of the copy that ended is gone or stale; the next start takes over.
    Activations activations;
    SingleInstance next("zel", activations.callback(), folder.path());
    ASSERT_EQ(next.start(), Role::First);
    SingleInstance later("zel", nullptr, folder.path());
    EXPECT_EQ(later.start(), Role::Second);
    EXPECT_EQ(activations.waitFor(1), 1);
}

TEST(GuiSingleInstance, SecondProcessIsTurnedAway) {
    TempFolder folder;
    Activations activations;
    SingleInstance first("zel", activations.callback(), folder.path());
    ASSERT_EQ(first.start(), Role::First);

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SingleInstance second("zel", nullptr, folder.path());
        _exit(second.start() == Role::Second && second.error().empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_TRUE(WaitChild(child, &status)) << "the second process never ended";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(activations.waitFor(1), 1);
}

TEST(GuiSingleInstance, StrayConnectionsDoNotActivate) {
    TempFolder folder;
    Activations activations;
    auto first = std::make_unique<SingleInstance>("zel", activations.callback(), folder.path());
    ASSERT_EQ(first->start(), Role::First);
    // A client that says something else, then a real second start.
    {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::string path = folder.file("zel.sock");
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(write(fd, "hello\n", 6), 6);
        close(fd);
    }
    SingleInstance second("zel", nullptr, folder.path());
    EXPECT_EQ(second.start(), Role::Second);
    // Ending the first copy answers every request already made.
    first.reset();
    EXPECT_EQ(activations.waitFor(0), 1);
}

TEST(GuiSingleInstance, UnusableFolderFails) {
    TempFolder folder;
    SingleInstance instance("zel", nullptr, folder.file("missing"));
    EXPECT_EQ(instance.start(), Role::Failed);
    EXPECT_NE(instance.error().find("missing"), std::string::npos);
}

TEST(GuiSingleInstance, DefaultFolderIsPrivate) {
    std::string folder = SingleInstance::defaultFolder();
    ASSERT_FALSE(folder.empty());
    struct stat info;
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, geteuid());
    EXPECT_EQ(info.st_mode & 077, 0u);
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
