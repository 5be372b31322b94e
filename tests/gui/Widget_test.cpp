#include <gtest/gtest.h>

#include "WidgetFixture_support.h"
#include "gui/FormTitle.h"
#include "gui/IdLabel.h"
#include "gui/KeyCode.h"
#include "gui/RichLabel.h"
#include "gui/TextBox.h"
#include "gui/TitledText.h"
#include "gui/Widget.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// A bare widget of a fixed height.
class BoxWidget : public Widget {
  public:
    void paint(Canvas& canvas, bool focused) override {}
    int getHeight() override { return boxHeight; }
    void setSize(int width, int height) override { width_ = width; }
    int boxHeight = 20;
};

// Maps each pen event to a command equal to its event id.
class WidgetTest : public testing::Test {
  protected:
    WidgetTest() {
        widget.attach(&host);
        for (int event :
             {WidgetEvent::Click, WidgetEvent::PenDown, WidgetEvent::PenMove, WidgetEvent::PenUp}) {
            widget.setCommand(event, event);
        }
    }
    std::vector<int> take() { return std::exchange(host.commands, {}); }

    FakeHost host;
    BoxWidget widget;
};

TEST_F(WidgetTest, CommandMapIgnoresEventZeroAndKeepsTheLastMapping) {
    widget.setCommand(0, 123);
    EXPECT_EQ(widget.getCommand(0), 0);
    widget.setCommand(WidgetEvent::Fire, 51000);
    widget.setCommand(WidgetEvent::Fire, 51001);
    EXPECT_EQ(widget.getCommand(WidgetEvent::Fire), 51001);
    EXPECT_EQ(widget.fireEvent(WidgetEvent::SoftLeft), 0) << "unmapped";
    widget.keyPressed(KeyCode::Fire);
    widget.keyRepeated(KeyCode::Fire);
    EXPECT_EQ(take(), std::vector<int>{51001});
}

TEST_F(WidgetTest, KeysBecomeTheirEvents) {
    widget.setCommand(WidgetEvent::SoftLeft, 2);
    widget.setCommand(WidgetEvent::SoftRight, 3);
    widget.setCommand(WidgetEvent::AltSelect, 5);
    for (int key : {KeyCode::SoftLeft, KeyCode::SoftRight, -13, KeyCode::Up, int('a')}) {
        widget.keyPressed(key);
    }
    EXPECT_EQ(take(), (std::vector<int>{2, 3, 5}));
}

TEST_F(WidgetTest, PenSequencesClickOnlyFromInsideToInside) {
    struct Stroke {
        const char* what;
        int downX, downY, upX, upY;
        std::vector<int> events;
    };
    const Stroke strokes[] = {
        {"inside", 5, 5, 6, 6, {9, 11, 1}},
        {"down outside", -1, 5, 5, 5, {11}},
        {"up outside", 5, 5, 60, 5, {9}},
        {"below", 5, 20, 5, 5, {11}},
    };
    for (const Stroke& s : strokes) {
        widget.penDown(s.downX, s.downY);
        widget.penUp(s.upX, s.upY);
        EXPECT_EQ(take(), s.events) << s.what;
    }
    // A pen that came up outside leaves no press point behind.
    widget.penDown(5, 5);
    widget.penUp(70, 5);
    widget.penUp(5, 5);
    EXPECT_EQ(take(), (std::vector<int>{9, 11}));
    widget.penMove(5, 5);
    widget.penMove(5, 25);
    EXPECT_EQ(take(), std::vector<int>{10});

    widget.boxHeight = 0;
    widget.penDown(0, 0);
    widget.penUp(0, 0);
    EXPECT_TRUE(take().empty()) << "a widget without height takes no pen";
}

TEST(WidgetKinds, EachClassAnswersItsChain) {
    struct Case {
        const char* what;
        const Widget& widget;
        std::vector<int> yes;
        std::vector<int> no;
    };
    Label label;
    TextBox box;
    FormTitle title;
    TitledText titled;
    IdLabel idLabel;
    RichLabel rich;
    const Case cases[] = {
        {"Label", label, {1, 2}, {3, 4, 32}}, {"TextBox", box, {1, 2, 3}, {4}},
        {"FormTitle", title, {1, 4}, {2, 3}}, {"TitledText", titled, {1, 2, 8}, {3}},
        {"IdLabel", idLabel, {1, 30}, {2}},   {"RichLabel", rich, {1, 2, 32}, {3}},
    };
    for (const Case& c : cases) {
        for (int id : c.yes) {
            EXPECT_TRUE(c.widget.isKindOf(id)) << c.what << " " << id;
        }
        for (int id : c.no) {
            EXPECT_FALSE(c.widget.isKindOf(id)) << c.what << " " << id;
        }
    }
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
