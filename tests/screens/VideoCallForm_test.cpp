// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference
#include "screens/VideoCallForm.h"

#include <gtest/gtest.h>

#include <memory>

#include "calls/EngineValues.h"
#include "calls/VornixManager.h"
#include "gui/FormManager.h"
#include "gui/KeyCode.h"
#include "gui/LangTable.h"
#include "screens/CallVolume.h"
#include "tests/gui/Reference_support.h"
#include "tests/screens/ScreenFixture_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// Checks where the remote picture and the preview are placed, first on the layout alone and then
// through a real call form at two window sizes, together with the form's keys. Volume, loudspeaker
// and layout are globals, so the fixture sets them before it builds the form and puts the first
// two back afterwards. Hanging up is seen as a command reaching the owner.
constexpr int HangUp = 51314;

TEST(VideoLayoutPlace, Arrangements) {
    struct Case {
        const char* what;
        int width;
        int height;
        int zoom;
        // The numbers agree with a 176 by 144 remote picture, an 88 by 72 preview and a gap of 10.
        // Stacked on 240x320, the remote's x is (240 - 176) / 2 = 32, and its y is 47 + 72 + 10 =
        // 129. At zoom 2 the same width gives (240 - 352) / 2 = -56, which is not clamped.
        int remoteX, remoteY, previewX, previewY, shown;
    } cases[] = {
        {"240x320: stacked", 240, 320, 1, 32, 129, 120, 47, 1},
        {"480x640: side by side", 480, 640, 2, 15, 176, 377, 176, 1},
        {"neither fits: remote alone", 200, 200, 1, 12, 28, 188, 28, 0},
        {"zoomed on a small screen: negative stays", 240, 320, 2, -56, 16, 296, 16, 0},
    };
    for (const Case& c : cases) {
        VideoLayout layout;
        layout.zoom = c.zoom;
        layout.place(c.width, c.height);
        EXPECT_EQ(layout.remoteX, c.remoteX) << c.what;
        EXPECT_EQ(layout.remoteY, c.remoteY) << c.what;
        EXPECT_EQ(layout.previewX, c.previewX) << c.what;
        EXPECT_EQ(layout.previewY, c.previewY) << c.what;
        EXPECT_EQ(layout.previewShown, c.shown) << c.what;
    }
    // Stored sizes below 1 stand for the usual ones.
    VideoLayout unset;
    unset.zoom = 1;
    unset.remoteWidth = unset.remoteHeight = unset.previewWidth = unset.previewHeight = 0;
    unset.place(240, 320);
    // The same 129 as in the first case, so sizes of zero were laid out like the defaults.
    EXPECT_EQ(unset.remoteY, 129);
}

class VideoCall : public testing::TestWithParam<WindowSize> {
  protected:
    VideoCall() : screens(GetParam()) {
        callVolume = 80;
        VornixManager::SetLoudspeaker(0);
        videoLayout = VideoLayout();
        form = std::make_unique<VideoCallForm>(screens.ui.gui.forms.get(), nullptr,
                                               String("bob@example.org"), &screens.owner, 0, HangUp,
                                               51316);
        form->show(&screens.ui.previous);
        screens.ui.gui.pump();
    }
    ~VideoCall() override {
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
        callVolume = 80;
        VornixManager::SetLoudspeaker(0);
    }

    ScreenFixture screens;
    std::unique_ptr<VideoCallForm> form;
};

TEST_P(VideoCall, ZoomStartsBySizeAndFireTogglesIt) {
    // The 240 wide window starts at zoom 1 and the 480 wide one at 2.
    int first = ScreenWidth() < 352 ? 1 : 2;
    EXPECT_EQ(videoLayout.zoom, first);
    VideoLayout expected;
    expected.zoom = first;
    expected.place(ScreenWidth(), ScreenHeight());
    EXPECT_EQ(videoLayout.remoteX, expected.remoteX);
    EXPECT_EQ(videoLayout.previewY, expected.previewY);
    screens.ui.key(KeyCode::Fire);
    // 3 - first swaps 1 and 2.
    EXPECT_EQ(videoLayout.zoom, 3 - first);
    screens.ui.key(KeyCode::Fire);
    EXPECT_EQ(videoLayout.zoom, first);
    EXPECT_EQ(videoLayout.remoteX, expected.remoteX);
}

TEST_P(VideoCall, KeysAndCommands) {
    for (int i = 0; i < 4; ++i) {
        form->keyPressed(VolumeKey::Up);
    }
    // Four steps up from the fixture's 80 end at 100, and the engine's volume follows.
    EXPECT_EQ(callVolume, 100);
    EXPECT_EQ(volume.load(), 100);
    EXPECT_TRUE(form->getStatus().isEmpty());  // no message for the volume here
    form->onCommand(VideoCallForm::ToggleLoudspeaker);
    EXPECT_EQ(loudspeaker.load(), 1);
    // Switching the loudspeaker on also takes the engine's volume from 100 to 80.
    EXPECT_EQ(volume.load(), 80);
    EXPECT_EQ(screens.ui.label(KeyCode::SoftLeft), GetLangString(481).units());
    screens.ui.type(u"3");
    EXPECT_TRUE(screens.owner.take().empty());
    screens.ui.key(KeyCode::End);
    screens.ui.key(KeyCode::SoftRight);
    // The End key and the right soft key each send the command, hence two.
    EXPECT_EQ(screens.owner.take(), (std::vector<int>{HangUp, HangUp}));
}

TEST_P(VideoCall, Screen) {
    form->setStatusText("Video is not carried; audio only");
    EXPECT_EQ(form->statusText(), String("Video is not carried; audio only"));
    EXPECT_TRUE(screens.ui.matchesReference("video-call"));
}

// Test name suffixes may hold only letters, digits and underscores, so the sizes are joined with
// an x.
std::string SizeName(const testing::TestParamInfo<WindowSize>& info) {
    return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

INSTANTIATE_TEST_SUITE_P(Sizes, VideoCall,
                         testing::Values(WindowSize{240, 320}, WindowSize{480, 640}), SizeName);

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
