/*
 * Checks sizes and pen or key handling of the small widgets: buttons, slider, hint balloon and
 * picture. Each test sets up fixed text metrics and a host of known width, so the expected pixels
 * can be worked out by hand. The widgets are called directly, without painting, and the host
 * collects the commands and height changes they report.
 */
#include <gtest/gtest.h>

#include "PanelFixture_support.h"
#include "gui/Button.h"
#include "gui/HintBalloon.h"
#include "gui/ImageButton.h"
#include "gui/KeyCode.h"
#include "gui/MenuPanel.h"
#include "gui/PictureWidget.h"
#include "gui/Slider.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// FixedWidthMetrics with a line height of the test's choosing.
class TallMetrics : public FixedWidthMetrics {
  public:
    explicit TallMetrics(int lineHeight) : lineHeight_(lineHeight) {}
    // The font is ignored, so every font gets the same height and the test alone decides it.
    int height(const Font& font) const override { return lineHeight_; }
    int ascent(const Font& font) const override { return lineHeight_ - 2; }

  private:
    int lineHeight_;
};

TEST(Button, SeparatorGapFollowsTheFont) {
    for (auto [fontHeight, gap] : {std::pair{16, 6}, std::pair{32, 8}}) {
        TallMetrics metrics(fontHeight);
        PanelHost host;
        host.width = 200;
        Button plain;
        plain.init(&host, 1, "Item", false, 0, false, nullptr);
        Button separated;
        separated.init(&host, 1, "Item", false, 0, true, nullptr);
        // The two buttons differ only in the separator flag, so subtracting their heights leaves
        // the gap alone: 6 pixels for a 16-pixel font, 8 for a 32-pixel one.
        EXPECT_EQ(separated.getHeight() - plain.getHeight(), gap) << fontHeight;
        EXPECT_EQ(plain.getHeight(), fontHeight + 3)
            << "a pixel of padding above and below, and one";
        // 4 units of text, 2 x 2 padding, 8 + 8 insets and one pixel.
        EXPECT_EQ(plain.getNaturalWidth(), 4 * FixedWidthMetrics::Unit + 4 + 16 + 1);
    }
}

TEST(Button, TapClicksWithoutBeingSelectedFirst) {
    FixedWidthMetrics metrics;
    PanelHost host;
    Button button;
    button.init(&host, 1, "Go", false, 0, false, nullptr);
    button.setCommand(WidgetEvent::Click, 55);
    // Nothing selects or paints the button beforehand; pen down and up inside it are enough for
    // the click.
    button.penDown(3, 3);
    button.penUp(3, 3);
    EXPECT_EQ(host.commands, std::vector<int>{55});
}

TEST(ImageButton, CaptionBoxIsCentredAndAPenThatLeavesDoesNotClick) {
    TallMetrics metrics(12);
    PanelHost host;
    host.width = 100;
    ImageButton button;
    button.init(&host, "OK", nullptr, nullptr, nullptr, false);
    button.setCommand(WidgetEvent::Click, 66);
    // With 12-pixel text the box is 24 high, and the whole widget takes 4 more. The box is centred
    // in the 100-pixel host, which is where left comes from.
    EXPECT_EQ(button.getButtonHeight(), 24);
    EXPECT_EQ(button.getButtonWidth(), 2 * FixedWidthMetrics::Unit + 24);
    EXPECT_EQ(button.getHeight(), 28);
    int left = (100 - button.getButtonWidth()) / 2;

    button.penDown(left + 1, 3);
    // Leaving the box cancels the press for good: coming back and lifting the pen inside still
    // gives no click.
    button.penMove(left - 5, 3);
    button.penMove(left + 1, 3);
    button.penUp(left + 1, 3);
    EXPECT_TRUE(host.commands.empty());

    button.penDown(left + 1, 3);
    EXPECT_TRUE(button.isPressed());
    button.penUp(left + 2, 4);
    EXPECT_EQ(host.commands, std::vector<int>{66});
    EXPECT_FALSE(button.isPressed());
    // One pixel left of the box, though still within the widget.
    button.penDown(left - 1, 3);
    EXPECT_FALSE(button.isPressed()) << "outside the box";
}

TEST(Slider, KeysAndTapsMoveTheValueWithinItsRange) {
    FixedWidthMetrics metrics;
    PanelHost host;
    host.width = 204;
    Slider slider;
    slider.init(&host, "Volume", 0);
    EXPECT_EQ(slider.getKnobWidth(), 20);
    EXPECT_EQ(slider.getTrackWidth(), 200);
    // An arrow key moves the value by 10 and stops at the ends, so 95 goes to 100 and 0 stays at
    // 0. Fire changes nothing.
    struct Step {
        int key;
        int from;
        int to;
    } steps[] = {{KeyCode::Left, 0, 0},
                 {KeyCode::Right, 95, 100},
                 {KeyCode::Right, 100, 100},
                 {KeyCode::Left, 45, 35},
                 {KeyCode::Fire, 50, 50}};
    for (const Step& step : steps) {
        slider.setValue(step.from);
        slider.keyPressed(step.key);
        EXPECT_EQ(slider.getValue(), step.to) << step.from << " key " << step.key;
    }

    slider.setValue(0);
    int trackY = FixedWidthMetrics::Height + 2 + 1;
    slider.penDown(150, trackY);  // right of the knob
    // A press beside the knob moves it by its own width, 20 pixels, rather than to the pen.
    EXPECT_EQ(slider.getKnobX(), 20);
    // The knob can travel 200 - 20 = 180 pixels, so position 20 stands for 20 * 100 / 180 = 11,
    // rounded down.
    EXPECT_EQ(slider.getValue(), 11);
    slider.penDown(5, trackY);  // left of it
    EXPECT_EQ(slider.getKnobX(), 0);
    // A drag that starts on the knob takes it along.
    slider.penDown(10, trackY);
    slider.penMove(100, trackY);
    // The pen moved 90 pixels from where it took hold, and so did the knob; 90 is half of 180,
    // hence the value 50.
    EXPECT_EQ(slider.getKnobX(), 90);
    EXPECT_EQ(slider.getValue(), 50);
    slider.penMove(400, trackY);  // outside the track: the drag ends
    EXPECT_EQ(slider.getKnobX(), 90);
    slider.setValue(-5);
    EXPECT_EQ(slider.getValue(), 0);
}

TEST(Slider, TooNarrowForAKnobIgnoresThePen) {
    FixedWidthMetrics metrics;
    PanelHost host;
    // Too narrow for a knob, whose width becomes 0. A press must then leave the value at 40
    // instead of working out a position from it.
    host.width = 13;
    Slider slider;
    slider.init(&host, "V", 40);
    EXPECT_EQ(slider.getKnobWidth(), 0);
    slider.penDown(3, FixedWidthMetrics::Height + 3);
    EXPECT_EQ(slider.getValue(), 40);
}

TEST(SmallWidgets, BalloonAndPictureSizes) {
    FixedWidthMetrics metrics;
    HintBalloon balloon;
    balloon.setText("(3)");
    EXPECT_EQ(balloon.getWidth(), 3 * FixedWidthMetrics::Unit + 3);
    EXPECT_EQ(balloon.getHeight(), FixedWidthMetrics::Height + 6);
    auto icon = Image::blankDib(16, 20);
    balloon.setIcon(icon.get());
    // The icon adds its 16 pixels and a gap of 4 in front of the text.
    EXPECT_EQ(balloon.getWidth(), 16 + 4 + 3 * FixedWidthMetrics::Unit + 3);
    // The icon is now the taller part, so the height is 20 + 6.
    EXPECT_EQ(balloon.getHeight(), 26);

    PanelHost host;
    PictureWidget picture;
    picture.init(&host, nullptr, true);
    EXPECT_EQ(picture.getHeight(), 0);
    picture.setImage(icon.get());
    EXPECT_EQ(picture.getHeight(), 20);
    // The height went from 0 to 20 when the image arrived, and the host is told that change once.
    EXPECT_EQ(host.resized, std::vector<int>{20});
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
