// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference screens/ScreenFixture
// links: screens data
#include "settings_ui/AvatarsSettingsForm.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "data/AvatarStore.h"
#include "data/Settings.h"
#include "foundation/Folders.h"
#include "gui/FormManager.h"
#include "gui/Image.h"
#include "gui/WaitPopup.h"
#include "settings_ui/AvatarRescaler.h"
#include "tests/settings_ui/PagesFixture_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

using Calls = std::vector<std::string>;
namespace fs = std::filesystem;

// The shared user folder's avatars: originals under made-up hashes, and the
// folder emptied again at the end.
class AvatarsPage : public PagesFixture, public testing::Test {
  protected:
    AvatarsPage() {
        fs::create_directories(AvatarsFolder().toUtf8Bytes());
        fs::create_directories(ImageCacheFolder().toUtf8Bytes());
    }
    ~AvatarsPage() override {
        // The one popup belongs to this test's form manager.
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
        menu.reset();
        DeleteWaitPopup();
        for (const String& folder : {AvatarsFolder(), ImageCacheFolder()}) {
            std::error_code error;
            fs::remove_all(folder.toUtf8Bytes(), error);
        }
    }
    static String hashOf(int i) {
        std::string digits = std::to_string(i);
        return String::fromUtf8Bytes(std::string(40 - digits.size(), 'b') + digits);
    }
    static void addOriginal(int i, int width = 96, int height = 64) {
        std::unique_ptr<Image> picture = Image::blankDib(width, height);
        ASSERT_EQ(
            Image::save(picture.get(), AvatarsFolder() + hashOf(i) + ".origin", Image::FormatPng),
            0);
    }
    // The folder of four entries, two of them originals.
    static void addFourEntries() {
        addOriginal(1);
        addOriginal(2);
        ASSERT_TRUE(WriteFile((AvatarsFolder() + "notes.txt").toUtf8Bytes(), "no picture"));
        fs::create_directories((AvatarsFolder() + "old").toUtf8Bytes());
    }
    static bool hasCopy(int i, int edge) {
        return fs::exists(
            (ImageCacheFolder() + hashOf(i) + "." + edge + "x" + edge + ".scale").toUtf8Bytes());
    }
    AvatarsSettingsForm& avatars() { return static_cast<AvatarsSettingsForm&>(page()); }
    bool popupShown() {
        return TheWaitPopup() != nullptr && screens.ui.gui.forms->current() == TheWaitPopup();
    }
    // The worker is a real thread: waits (bounded) until it has finished.
    bool workerDone() {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!avatars().rescaler()->isDone()) {
            if (std::chrono::steady_clock::now() > until) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
};

TEST_F(AvatarsPage, AnotherSizeIsRescaledBehindThePopupAndThenStored) {
    addFourEntries();
    const int oldEdge = AvatarSizeForMode(1);
    const int newEdge = AvatarSizeForMode(2);
    ASSERT_NE(oldEdge, newEdge);
    SetAvatarSize(oldEdge);
    ASSERT_EQ(TheAvatarStore().scaleOriginal(hashOf(1) + ".origin", oldEdge), 1);
    Image* before = AvatarImage(hashOf(1));
    ASSERT_NE(before, nullptr);

    open("avatars");
    choose(1, String("Large"));
    ok();
    EXPECT_TRUE(popupShown());
    EXPECT_EQ(StoredText("avatarsSize"), "1");  // nothing stored while it works
    ASSERT_TRUE(workerDone());
    EXPECT_EQ(avatars().rescaler()->total(), 4);
    screens.ui.gui.advance(200);
    EXPECT_EQ(TheWaitPopup()->getStatus(), String("100%"));
    EXPECT_TRUE(popupShown());
    EXPECT_TRUE(screens.ui.matchesReference("settings-avatars-rescaled"));
    screens.ui.gui.advance(800);  // the completion tick

    EXPECT_EQ(StoredText("avatarsSize"), "2");
    EXPECT_EQ(screens.ui.gui.forms->current(), menu.get());
    EXPECT_EQ(owner.take(), Calls{"reload"});
    EXPECT_TRUE(hasCopy(1, newEdge));
    EXPECT_TRUE(hasCopy(2, newEdge));
    // The cache was emptied: the picture loads again, at the new edge.
    EXPECT_EQ(GetAvatarSize(), newEdge);
    Image* after = AvatarImage(hashOf(1));
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->width(), newEdge);
}

// Another screen took the popup's place (an incoming call) while the copies
// were made: the sizes are stored once they are done, as the user's OK asked,
// and nothing opens over the screen shown then.
TEST_F(AvatarsPage, RescalingLeftForAnotherScreenStoresAndOpensNothing) {
    addFourEntries();
    SetAvatarSize(AvatarSizeForMode(1));
    open("avatars");
    choose(1, String("Large"));
    ok();
    ASSERT_TRUE(popupShown());
    RecordingScreen call;
    screens.ui.gui.forms->setNext(&call);
    screens.ui.gui.pump();
    ASSERT_TRUE(workerDone());
    screens.ui.gui.advance(1000);  // the completion tick

    EXPECT_EQ(screens.ui.gui.forms->current(), &call);
    EXPECT_EQ(StoredText("avatarsSize"), "2");
    EXPECT_EQ(GetAvatarSize(), AvatarSizeForMode(2));
    EXPECT_EQ(owner.take(), Calls{"reload"});
}

TEST_F(AvatarsPage, SwitchedOffOrUnchangedStoresAtOnce) {
    addFourEntries();
    open("avatars");
    toggle(2);  // only the loading notice
    ok();
    EXPECT_EQ(screens.ui.gui.forms->current(), menu.get());
    EXPECT_EQ(StoredText("showAvatarsLoadInfo"), "no");
    EXPECT_EQ(avatars().rescaler(), nullptr);

    open("avatars");
    toggle(0);
    choose(1, String("Small"));
    ok();
    EXPECT_EQ(screens.ui.gui.forms->current(), menu.get());
    EXPECT_EQ(StoredText("avatarsEnable"), "no");
    EXPECT_EQ(StoredText("avatarsSize"), "0");
    EXPECT_EQ(avatars().rescaler(), nullptr);
    EXPECT_FALSE(hasCopy(1, AvatarSizeForMode(0)));

    // Switched on again at the same size: the copies are made first.
    open("avatars");
    toggle(0);
    ok();
    EXPECT_TRUE(popupShown());
    ASSERT_TRUE(workerDone());
    screens.ui.gui.advance(1000);
    EXPECT_EQ(StoredText("avatarsEnable"), "yes");
    EXPECT_TRUE(hasCopy(1, AvatarSizeForMode(0)));
}

TEST_F(AvatarsPage, CancelMidwayStoresNothingAndKeepsTheCopiesMade) {
    for (int i = 0; i < 40; ++i) {
        addOriginal(i, 600, 600);
    }
    const int edge = AvatarSizeForMode(2);
    open("avatars");
    choose(1, String("Large"));
    ok();
    ASSERT_TRUE(popupShown());
    cancel();  // the popup's cancel key
    EXPECT_EQ(screens.ui.gui.forms->current(), menu.get());
    screens.ui.gui.advance(2000);
    EXPECT_EQ(StoredText("avatarsSize"), "1");
    EXPECT_EQ(settings.avatarsSize, 1);
    EXPECT_TRUE(owner.take().empty());

    ASSERT_TRUE(workerDone());
    const int processed = avatars().rescaler()->processed();
    EXPECT_LT(processed, 40);
    int copies = 0;
    for (int i = 0; i < 40; ++i) {
        copies += hasCopy(i, edge) ? 1 : 0;
    }
    EXPECT_EQ(copies, processed);
}

// The menu may delete the page while its worker still scales (its owner
// went): the page waits for the worker, and the popup no longer calls it.
TEST_F(AvatarsPage, DeletingThePageWhileItsWorkerRuns) {
    for (int i = 0; i < 40; ++i) {
        addOriginal(i, 600, 600);
    }
    open("avatars");
    choose(1, String("Large"));
    ok();
    ASSERT_TRUE(popupShown());
    menu.reset();
    cancel();
    screens.ui.gui.advance(2000);
    EXPECT_EQ(settings.avatarsSize, 1);
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
