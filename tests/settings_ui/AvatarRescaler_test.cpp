// support: foundation/TempFolder
// links: data gui
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "data/AvatarStore.h"
#include "foundation/Folders.h"
#include "gui/Image.h"
#include "settings_ui/AvatarRescaler.h"
#include "tests/foundation/BoundedWait.h"
#include "tests/foundation/TempFolder_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// An avatars folder of its own, filled with pictures under made-up hashes.
class AvatarRescalerTest : public ::testing::Test {
  protected:
    // folder_ is declared before store_, so the temporary folder is in place when the store's
    // paths are worked out. Both folders are created here because the tests write into them or
    // list them directly.
    AvatarRescalerTest() : store_(folder_.path(), AvatarsFolder(), ImageCacheFolder()) {
        std::filesystem::create_directories(AvatarsFolder().toUtf8Bytes());
        std::filesystem::create_directories(ImageCacheFolder().toUtf8Bytes());
    }
    // Pads the number with 'a' to 40 characters: hashOf(12) is 38 times 'a' and then "12".
    // Different numbers therefore give different names of one length.
    static String hashOf(int i) {
        std::string digits = std::to_string(i);
        return String::fromUtf8Bytes(std::string(40 - digits.size(), 'a') + digits);
    }
    // A failed ASSERT_EQ leaves only this helper; the calling test is marked as failed but goes
    // on.
    void addOriginal(int i, int side = 96) {
        std::unique_ptr<Image> picture = Image::blankDib(side, side);
        ASSERT_EQ(
            Image::save(picture.get(), AvatarsFolder() + hashOf(i) + ".origin", Image::FormatPng),
            0);
    }
    // hasCopy(1, 40) looks for 39 times 'a', then "1.40x40.scale".
    static bool hasCopy(int i, int edge) {
        String name = hashOf(i) + "." + edge + "x" + edge + ".scale";
        return std::filesystem::exists((ImageCacheFolder() + name).toUtf8Bytes());
    }
    // Counts entries whatever their names, so an unexpected extra file shows up too.
    static int copies() {
        int n = 0;
        for ([[maybe_unused]] const auto& entry :
             std::filesystem::directory_iterator(ImageCacheFolder().toUtf8Bytes())) {
            ++n;
        }
        return n;
    }

    TempFolder folder_;
    AvatarStore store_;
};

TEST_F(AvatarRescalerTest, EveryOriginalGetsACopyAndOtherEntriesCountInTheProgress) {
    addOriginal(1);
    addOriginal(2);
    folder_.write("avatars/notes.txt", "not a picture");
    std::filesystem::create_directories((AvatarsFolder() + "old").toUtf8Bytes());

    AvatarRescaler rescaler(store_, 40);
    // Nothing is listed yet, so there is no total to take a share of.
    EXPECT_EQ(rescaler.percent(), -1);
    // Called directly, run() works on the test's own thread, so the checks below need no waiting.
    rescaler.run();
    EXPECT_TRUE(rescaler.isDone());
    EXPECT_EQ(rescaler.total(), 4);
    EXPECT_EQ(rescaler.processed(), 4);
    EXPECT_EQ(rescaler.percent(), 100);
    EXPECT_TRUE(hasCopy(1, 40));
    EXPECT_TRUE(hasCopy(2, 40));
    EXPECT_EQ(copies(), 2);
}

TEST_F(AvatarRescalerTest, AFolderThatCannotBeListedIsDoneAtOnce) {
    std::filesystem::remove_all(AvatarsFolder().toUtf8Bytes());
    AvatarRescaler rescaler(store_, 40);
    rescaler.start();
    ASSERT_TRUE(WaitUntil([&] { return rescaler.isDone(); })) << "the rescaler never finished";
    EXPECT_EQ(rescaler.total(), 0);
    // With a total of 0 the share stays at -1 and does not become 100.
    EXPECT_EQ(rescaler.percent(), -1);
}

TEST_F(AvatarRescalerTest, CancelStopsAfterTheEntryInHandAndKeepsItsCopy) {
    for (int i = 0; i < 4; ++i) {
        addOriginal(i);
    }
    AvatarRescaler rescaler(store_, 40);
    // Cancelling before the start makes the result repeatable: the thread handles one entry, then
    // sees the request. The checks below also need hash 0 to be the entry handled first.
    rescaler.cancel();
    rescaler.start();
    ASSERT_TRUE(WaitUntil([&] { return rescaler.isDone(); })) << "the rescaler never finished";
    EXPECT_EQ(rescaler.total(), 4);
    EXPECT_EQ(rescaler.processed(), 1);
    EXPECT_EQ(rescaler.percent(), 25);
    EXPECT_TRUE(hasCopy(0, 40));
    EXPECT_EQ(copies(), 1);
}

// The owner may go while the thread works: the destructor stops and awaits
// it, so the thread never writes into freed counters (AddressSanitizer and
// ThreadSanitizer watch this one).
TEST_F(AvatarRescalerTest, DeletingTheRescalerWhileItRunsWaitsForItsThread) {
    // Many larger pictures make it likely that the thread is still busy when the rescaler is
    // deleted.
    for (int i = 0; i < 40; ++i) {
        addOriginal(i, 400);
    }
    // The edge changes to 30, 31 and 32, so no round finds its copies already made by an earlier
    // one.
    for (int round = 0; round < 3; ++round) {
        auto rescaler = std::make_unique<AvatarRescaler>(store_, 30 + round);
        rescaler->start();
        rescaler.reset();
    }
    // Without start() there is no thread to await, and the destructor must still return.
    auto unstarted = std::make_unique<AvatarRescaler>(store_, 50);
    unstarted.reset();
    EXPECT_FALSE(hasCopy(0, 50));
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
