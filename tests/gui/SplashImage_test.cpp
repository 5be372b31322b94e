#include "gui/SplashImage.h"

#include <gtest/gtest.h>

#include "FormDriver_support.h"
#include "GuiFixture_support.h"
#include "Reference_support.h"
#include "foundation/Folders.h"
#include "gui/FormManager.h"
#include "gui/Image.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// The picture stands in the middle of the screen at every window size.
TEST(SplashImage, PictureCentredOnWhite) {
    for (WindowSize size : {WindowSize{240, 320}, WindowSize{480, 640}}) {
        SCOPED_TRACE(testing::PrintToString(size));
        FormDriver ui(size);
        SplashImage splash;
        ASSERT_NE(splash.picture(), nullptr);
        ui.gui.forms->setNext(&splash);
        ui.gui.pump();
        EXPECT_TRUE(ui.matchesReference("splash"));
        ui.gui.forms->setNext(&ui.previous);
        ui.gui.pump();
    }
}

TEST(SplashImage, MissingPictureLeavesThePlainWhiteScreen) {
    FormDriver ui;
    SetAssetsFolder(ui.gui.scratch.folder());
    SplashImage splash;
    EXPECT_EQ(splash.picture(), nullptr);
    ui.gui.forms->setNext(&splash);
    ui.gui.pump();
    RepaintIfCurrent(&splash);
    ui.gui.pump();
    for (int y = 0; y < ScreenHeight(); ++y) {
        for (int x = 0; x < ScreenWidth(); ++x) {
            ASSERT_EQ(ui.pixel(x, y), 0xFFFFFFu) << x << "," << y;
        }
    }
    ui.gui.forms->setNext(&ui.previous);
    ui.gui.pump();
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
