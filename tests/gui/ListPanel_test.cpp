#include <gtest/gtest.h>

#include "PanelFixture_support.h"
#include "gui/Canvas.h"
#include "gui/Font.h"
#include "gui/GuiSettings.h"
#include "gui/KeyCode.h"
#include "platform/gui/PaintBuffer.h"
#include "platform/gui/Painter.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

struct Step {
    int key;
    int selection;  // S after the key
    int offset;     // scroll offset after the key
    int index;      // selectedIndex after the key
};

struct KeyCase {
    const char* name;
    std::vector<int> heights;
    int view;
    bool wrap;
    bool paging;
    std::vector<Step> steps;
};

constexpr int Down = KeyCode::Down;
constexpr int Up = KeyCode::Up;

TEST(ListPanel, KeysMoveTheSelectionThroughTheContent) {
    const KeyCase cases[] = {
        {"three rows in a view of 50",
         {20, 20, 20},
         50,
         false,
         false,
         {{Down, 0, 0, 0},
          {Down, 20, 0, 1},
          {Down, 40, 10, 2},
          {Down, 40, 10, 2},
          {Up, 20, 10, 1},
          {Up, 0, 0, 0},
          {Up, 0, 0, 0}}},
        {"wrapping both ways",
         {20, 20, 20},
         50,
         true,
         false,
         {{Down, 0, 0, 0}, {Down, 20, 0, 1}, {Down, 40, 10, 2}, {Down, 0, 0, 0}, {Up, 40, 10, 2}}},
        {"a tall child is stepped through",
         {300},
         100,
         false,
         false,
         {{Down, 0, 0, 0},
          {Down, 80, 80, 0},
          {Down, 160, 160, 0},
          {Down, 240, 240, 0},
          {Up, 160, 160, 0},
          {Up, 80, 80, 0},
          {Up, 0, 0, 0}}},
        {"stepping up into the bottom of a tall child",
         {300, 20},
         100,
         false,
         false,
         {{Down, 0, 0, 0},
          {Down, 80, 80, 0},
          {Down, 160, 160, 0},
          {Down, 240, 240, 0},
          {Down, 300, 240, 1},
          {Up, 220, 220, 0}}},
        {"paging",
         {50, 50, 50, 50},
         100,
         false,
         true,
         {{Down, 79, 79, 1}, {Down, 199, 99, 3}, {Up, 119, 19, 2}, {Up, 0, 0, 0}}},
        {"an empty panel selects nothing", {}, 50, false, false, {{Down, 0, 0, -1}}},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        PanelHost host;
        ListPanel panel;
        FillPanel(panel, host, c.view, c.heights);
        panel.setWrapAround(c.wrap);
        panel.setPaging(c.paging);
        for (const Step& step : c.steps) {
            panel.keyPressed(step.key);
            EXPECT_EQ(panel.selectionPos(), step.selection);
            EXPECT_EQ(panel.getScrollOffset(), step.offset);
            EXPECT_EQ(panel.selectedIndex(), step.index);
        }
    }
}

TEST(ListPanel, SelectClampsAndNotifies) {
    PanelHost host;
    ListPanel empty;
    FillPanel(empty, host, 50, {});
    empty.select(3, true);
    EXPECT_EQ(empty.selectionPos(), -1);
    EXPECT_EQ(empty.getScrollOffset(), 0);
    EXPECT_EQ(host.selectionChanges, 1);

    ListPanel panel;
    FillPanel(panel, host, 50, {20, 20, 20});
    panel.select(9, false);
    EXPECT_EQ(panel.selectedIndex(), 2);
    EXPECT_EQ(panel.getScrollOffset(), 10) << "the last row's bottom at the view's bottom";
    panel.select(0, false);
    EXPECT_EQ(panel.getScrollOffset(), 0);
}

TEST(ListPanel, InsertKeepsThePositionAndLayoutSnapsToTheChild) {
    PanelHost host;
    ListPanel panel;
    FillPanel(panel, host, 100, {20, 20, 20});
    panel.select(1, false);
    auto* above = new Block(30);
    above->attach(&panel);
    panel.insert(0, above);
    EXPECT_EQ(panel.selectionPos(), 20);
    EXPECT_EQ(panel.selectedIndex(), 0) << "the new child now covers position 20";

    panel.penDown(50, 2 + 55);  // inside the third child, whose top is 50
    EXPECT_EQ(panel.selectionPos(), 55);
    static_cast<Block*>(panel.get(2))->height = 40;
    panel.layout(200, 104);
    EXPECT_EQ(panel.selectedIndex(), 2);
    EXPECT_EQ(panel.selectionPos(), 50);
}

// Rows removed from a list scrolled to its end leave it at its new end,
// never past it.
TEST(ListPanel, RemovingRowsKeepsTheListWithinItsEnd) {
    PanelHost host;
    ListPanel panel;
    FillPanel(panel, host, 100, std::vector<int>(10, 20));
    panel.select(9, false);
    ASSERT_EQ(panel.getScrollOffset(), 200 - panel.availableHeight());
    for (int left = 9; left >= 4; --left) {
        panel.remove(left);
        const int most = std::max(0, panel.contentExtent() - panel.availableHeight());
        EXPECT_GE(panel.getScrollOffset(), 0) << left;
        EXPECT_LE(panel.getScrollOffset(), most) << left;
    }
}

// A row put in near the start of a long list scrolled a little: the paint
// sums the tops of the rows down to the view, not of every row below.
TEST(ListPanel, PaintAfterARowNearTheStartSumsOnlyDownToTheView) {
    PanelHost host;
    ListPanel panel;
    FillPanel(panel, host, 100, std::vector<int>(4000, 20));
    panel.select(8, false);
    PaintBuffer buffer(200, 104);
    Painter painter(buffer);
    Canvas canvas(painter, 0, 0, 200, 104, Font());
    panel.paint(canvas, true);
    auto* above = new Block(30);
    above->attach(&panel);
    panel.insert(0, above);
    const int64_t before = panel.topsSummed();
    panel.paint(canvas, true);
    EXPECT_LE(panel.topsSummed() - before, 20);
    EXPECT_EQ(panel.selectedIndex(), 7) << "the selection keeps its position";
}

TEST(ListPanel, ScrollBarWidthAndThumb) {
    struct Case {
        bool touch;
        bool wide;
        int width, height;
        int bar;
    } cases[] = {
        {true, false, 240, 250, 12},
        {true, true, 240, 250, 18},
        {false, false, 240, 250, 6},
        {true, false, 400, 600, 20},
    };
    for (const Case& c : cases) {
        PanelHost host;
        host.touch = c.touch;
        TheGuiSettings().wideScroller = c.wide;
        ListPanel panel;
        panel.init(&host, c.width, c.height, 0);
        TheGuiSettings().wideScroller = false;
        EXPECT_EQ(panel.getConfiguredBarWidth(), c.bar) << c.width << "x" << c.height;
        EXPECT_EQ(panel.scrollBarWidth(), 0) << "no bar while everything fits";
    }

    PanelHost host;
    ListPanel panel;
    FillPanel(panel, host, 100, {300});
    EXPECT_EQ(panel.scrollBarWidth(), 6);
    EXPECT_EQ(panel.availableWidth(), 200 - 4 - 6);
    EXPECT_EQ(panel.thumbLength(), 34);  // 100 * 104 / 300
    EXPECT_EQ(panel.thumbPos(), 0);
    panel.setScrollMetrics(300, 100, 100);
    EXPECT_EQ(panel.thumbPos(), 35);  // (104 - 34) * 100 / 200
    panel.setScrollMetrics(300, 500, 100);
    EXPECT_EQ(panel.thumbPos(), 70) << "an offset past the end is held at the end";
    EXPECT_EQ(panel.thumbToOffset(200), 200);
    panel.setScrollMetrics(50, 0, 100);
    EXPECT_EQ(panel.thumbLength(), 0);
}

TEST(ListPanel, StylusSelectsScrollsAndDrags) {
    PanelHost host;
    ListPanel panel;
    FillPanel(panel, host, 100, {40, 40, 40, 40, 40});  // 200 of content in 100
    auto* second = static_cast<Block*>(panel.get(1));

    panel.penDown(50, 2 + 45);
    EXPECT_EQ(panel.selectedIndex(), 1);
    EXPECT_EQ(panel.selectionPos(), 45);
    EXPECT_EQ(second->events, std::vector<std::string>{"down 47,5"});
    panel.penUp(50, 2 + 45);
    EXPECT_EQ(host.selectionChanges, 1);

    // A drag on the content scrolls it; moving over another child drops the selection.
    panel.penDown(50, 60);
    panel.penMove(50, 30);
    EXPECT_EQ(panel.getScrollOffset(), 30);
    EXPECT_EQ(panel.selectionPos(), -1);
    panel.penUp(50, 30);

    // The track below the thumb scrolls a view down and drops the selection.
    panel.select(0, false);
    int bar = 200 - 6 + 2;
    panel.penDown(bar, 100);
    EXPECT_EQ(panel.getScrollOffset(), 100);
    EXPECT_EQ(panel.selectionPos(), -1);
    panel.penDown(bar, 1);
    EXPECT_EQ(panel.getScrollOffset(), 0) << "above the thumb: a view up";

    // Dragging the thumb scrolls in proportion.
    EXPECT_EQ(panel.thumbLength(), 52);  // 100 * 104 / 200
    panel.penDown(bar, 10);
    panel.penMove(bar, 36);  // thumb top 26 of 52 possible
    EXPECT_EQ(panel.thumbPos(), 26);
    EXPECT_EQ(panel.getScrollOffset(), 50);
    panel.penUp(bar, 36);
}

// Over a list that fits its view, a drag from one row to another scrolls
// nothing and leaves the row the pen went down on chosen.
TEST(ListPanel, DragOverAListThatFitsKeepsTheRowPressed) {
    PanelHost host;
    ListPanel panel;
    FillPanel(panel, host, 100, {20, 20, 20});
    panel.penDown(50, 2 + 10);
    panel.penMove(50, 2 + 30);
    panel.penMove(50, 2 + 50);
    panel.penUp(50, 2 + 50);
    EXPECT_EQ(panel.getScrollOffset(), 0);
    EXPECT_EQ(panel.selectedIndex(), 0);
}

// A tap where no child is, below the last or on the padding above the
// first (a menu's border), leaves the chosen row chosen: a menu's Select
// still has its item.
TEST(ListPanel, TapWhereNoChildIsKeepsTheSelection) {
    const struct {
        const char* where;
        int y;
    } taps[] = {{"below the last child", 80}, {"on the padding above the first", 1}};
    for (const auto& tap : taps) {
        SCOPED_TRACE(tap.where);
        PanelHost host;
        ListPanel panel;
        FillPanel(panel, host, 100, {20, 20});
        panel.select(1, false);
        panel.penDown(50, tap.y);
        EXPECT_EQ(panel.selectedIndex(), 1);
        EXPECT_EQ(host.selectionChanges, 0);
    }
}

TEST(ListPanel, HorizontalPanelMovesWithLeftAndRight) {
    PanelHost host;
    ListPanel panel;
    FillPanel(panel, host, 100, {30, 30, 30}, 1);
    panel.select(0, false);
    panel.keyPressed(KeyCode::Right);
    EXPECT_EQ(panel.selectedIndex(), 1);
    panel.keyPressed(KeyCode::Down);
    EXPECT_EQ(static_cast<Block*>(panel.get(1))->events,
              std::vector<std::string>{"key " + std::to_string(KeyCode::Down)});
    panel.keyPressed(KeyCode::Left);
    EXPECT_EQ(panel.selectedIndex(), 0);
    EXPECT_EQ(panel.thumbLength(), 0);
    EXPECT_EQ(panel.scrollBarWidth(), 0);
    // The pen along x picks the tab.
    panel.penDown(2 + 65, 10);
    EXPECT_EQ(panel.selectedIndex(), 2);
}

TEST(ListPanel, VerticalPanelKeepsUpAndDownFromItsChildren) {
    PanelHost host;
    ListPanel panel;
    FillPanel(panel, host, 100, {30, 30});
    panel.select(0, false);
    for (int key : {KeyCode::Up, KeyCode::Down, KeyCode::Left, KeyCode::Fire}) {
        panel.keyPressed(key);
    }
    EXPECT_EQ(static_cast<Block*>(panel.get(1))->events,
              (std::vector<std::string>{"key " + std::to_string(KeyCode::Left),
                                        "key " + std::to_string(KeyCode::Fire)}));
}

// A part the panel hosts without holding it as a row (a chat's hint under
// an empty list): its height is no content, and the keys stay inside the
// rows however it changes.
TEST(ListPanel, APartThatChangesHeightAddsNoContent) {
    struct Part : Block {
        Part() : Block(0) {}
        void resize(int to) {
            const int before = height;
            height = to;
            contentChanged(before);
        }
    };
    const struct {
        std::vector<int> rows;
        std::vector<int> partHeights;
    } cases[] = {
        {{}, {30}},
        {{}, {30, 0, 12}},
        {{20}, {30}},
        {{20, 20}, {30, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.rows) + " " + testing::PrintToString(c.partHeights));
        PanelHost host;
        ListPanel panel;
        FillPanel(panel, host, 100, c.rows);
        Part part;
        part.attach(&panel);
        int rows = 0;
        for (int height : c.rows) {
            rows += height;
        }
        for (int height : c.partHeights) {
            part.resize(height);
            EXPECT_EQ(panel.contentExtent(), rows);
            for (int key : {Down, Down, Up, Up, Down, Down}) {
                panel.keyPressed(key);
                EXPECT_GE(panel.selectedIndex(), c.rows.empty() ? -1 : 0);
                EXPECT_LT(panel.selectedIndex(), panel.count());
            }
        }
    }
}

// A list scrolled to its end whose view grows (a chat's input shrinking
// back to one line), whose rows shrink or whose last row goes shows rows down
// to its bottom, not blank space past its last row. Four rows of 30 in a view
// of 100: scrolled to 20 at the end.
TEST(ListPanel, AViewThatGrowsOrContentThatShrinksKeepsTheScrollWithinTheEnds) {
    enum class How { View, Layout, Resized, Removed };
    const struct {
        const char* what;
        How how;
        int view;                  // the view after
        std::vector<int> heights;  // the rows after
        int offset;                // the content's bottom at the view's bottom
    } cases[] = {
        {"the view grows by 10", How::View, 110, {30, 30, 30, 30}, 10},
        {"the view grows by 9", How::View, 109, {30, 30, 30, 30}, 11},
        {"the view grows past the content", How::View, 200, {30, 30, 30, 30}, 0},
        {"the last row shrinks by 10, laid out", How::Layout, 100, {30, 30, 30, 20}, 10},
        {"the rows shrink to fit the view", How::Layout, 100, {20, 20, 20, 20}, 0},
        {"the last row shrinks by 10 by itself", How::Resized, 100, {30, 30, 30, 20}, 10},
        {"the last row goes", How::Removed, 100, {30, 30, 30}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PanelHost host;
        ListPanel panel;
        FillPanel(panel, host, 100, {30, 30, 30, 30});
        for (int i = 0; i < 4; ++i) {
            panel.keyPressed(Down);
        }
        ASSERT_EQ(panel.getScrollOffset(), 20);
        switch (c.how) {
            case How::View:
                panel.setSize(200, c.view + 4);
                break;
            case How::Layout:
                for (size_t i = 0; i < c.heights.size(); ++i) {
                    static_cast<Block*>(panel.get(static_cast<int>(i)))->height = c.heights[i];
                }
                panel.layout(200, c.view + 4);
                break;
            case How::Resized: {
                auto* last = static_cast<Block*>(panel.get(3));
                last->height = c.heights[3];
                panel.onChildResized(last, -10);
                break;
            }
            case How::Removed:
                panel.remove(3);
                break;
        }
        EXPECT_EQ(panel.getScrollOffset(), c.offset);
    }
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
