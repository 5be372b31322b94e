#include <gtest/gtest.h>

#include "GuiFixture_support.h"
#include "gui/Canvas.h"
#include "gui/Image.h"
#include "gui/ImageTable.h"
#include "gui/LangTable.h"
#include "gui/StartupController.h"
#include "gui/WinMain.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

TEST(StartupController, ShowsTheSplashAndPreparesTheTablesLater) {
    GuiFixture gui;
    UnloadImages();
    UnloadLanguage();
    SetStatusIconSizes(0, 0);
    {
        StartupController controller(gui.forms.get());
        EXPECT_EQ(TheStartupController, &controller);
        EXPECT_EQ(gui.forms->current(), &controller.splash());
        gui.pump();
        // The picture in the middle of a white screen.
        const Image* picture = static_cast<SplashImage&>(controller.splash()).picture();
        ASSERT_NE(picture, nullptr);
        const PaintBuffer& buffer = gui.headless->buffer();
        EXPECT_EQ(buffer.pixel(2, 2), 0xFFFFFFu);
        bool drawn = false;
        int top = (ScreenHeight() - picture->height()) / 2;
        for (int x = 0; x < 240 && !drawn; ++x) {
            drawn = buffer.pixel(x, top + picture->height() / 2) != 0xFFFFFF;
        }
        EXPECT_TRUE(drawn);

        EXPECT_FALSE(controller.initialised());
        gui.advance(StartupController::InitDelayMs);
        EXPECT_TRUE(controller.initialised());
        EXPECT_EQ(CurrentLanguage(), String("en"));
        EXPECT_EQ(GetLangString(1), String("Back"));
        EXPECT_EQ(StatusIconSmall(), 16);
        EXPECT_EQ(StatusIconLarge(), 2 * Font(Font::SizeSmall).height());
        ASSERT_NE(GetImage(120), nullptr);
        EXPECT_EQ(GetImage(120)->width(), 16);
    }
    EXPECT_EQ(TheStartupController, nullptr);
    UnloadImages();
    UnloadLanguage();
    SetStatusIconSizes(0, 0);
}

// The application's start follows the toolkit's, once, with the tables ready.
TEST(StartupController, ContinuesWithTheApplicationAfterItsOwnStart) {
    GuiFixture gui;
    int calls = 0;
    bool readyFirst = false;
    {
        StartupController* made = nullptr;
        StartupController controller(gui.forms.get(), [&] {
            ++calls;
            readyFirst = made->initialised() && CurrentLanguage() == String("en");
        });
        made = &controller;
        gui.pump();
        EXPECT_EQ(calls, 0);
        gui.advance(StartupController::InitDelayMs);
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(readyFirst);
        gui.advance(10 * StartupController::InitDelayMs);
        EXPECT_EQ(calls, 1);
    }
    UnloadImages();
    UnloadLanguage();
    SetStatusIconSizes(0, 0);
}

TEST(StartOptions, CommandLine) {
    struct Case {
        std::vector<std::string> args;
        bool good;
        int width = 0;
        int height = 0;
        int scale = 0;
        const char* platform = "";
        bool headless = false;
        bool exitWhenReady = false;
    };
    const Case cases[] = {
        {{}, true, 240, 320, 1, "PocketPC", false},
        {{"--size", "320x240", "--scale", "2"}, true, 320, 240, 2, "PocketPC", false},
        {{"--platform", "SmartPhone", "--headless"}, true, 240, 320, 1, "SmartPhone", true},
        {{"--headless", "--exit-when-ready"}, true, 240, 320, 1, "PocketPC", true, true},
        {{"--platform", "Desktop"}, false},
        {{"--size", "240"}, false},
        {{"--size", "0x320"}, false},
        {{"--scale", "9"}, false},
        {{"--scale"}, false},
        {{"--colour"}, false},
    };
    for (const Case& c : cases) {
        StartOptions options;
        std::string error;
        bool good = ParseStartOptions(c.args, &options, &error);
        EXPECT_EQ(good, c.good) << error;
        if (good) {
            EXPECT_EQ(options.window.width, c.width);
            EXPECT_EQ(options.window.height, c.height);
            EXPECT_EQ(options.window.scale, c.scale);
            EXPECT_EQ(options.platform, c.platform);
            EXPECT_EQ(options.window.kind == WindowOptions::Kind::Headless, c.headless);
            EXPECT_EQ(options.exitWhenReady, c.exitWhenReady);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
