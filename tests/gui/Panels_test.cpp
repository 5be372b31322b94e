#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "GuiFixture_support.h"
#include "PanelFixture_support.h"
#include "gui/Button.h"
#include "gui/Form.h"
#include "gui/GridModel.h"
#include "gui/GridPanel.h"
#include "gui/GuiSettings.h"
#include "gui/GuiValues.h"
#include "gui/ImageTable.h"
#include "gui/KeyCode.h"
#include "gui/LangTable.h"
#include "gui/MenuPanel.h"
#include "gui/PictureRow.h"
#include "gui/TabItem.h"
#include "gui/TabStrip.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr int Chosen = ToolkitCommand::MenuItemChosen;

TEST(MenuPanel, HotkeysChooseTheFirstMatchingItemOnce) {
    GuiFixture gui(PlatformPocketPC);
    PanelHost host;
    host.touch = true;
    MenuPanel menu;
    menu.init(&host, 120, 200, Chosen);
    AddButton(&menu, 11, "One", false, '1', false, nullptr);
    AddButton(&menu, 12, "Two", false, '2', false, nullptr);
    AddButton(&menu, 13, "Three", false, '3', false, nullptr);
    AddButton(&menu, 14, "Again", false, '2', false, nullptr);

    menu.keyPressed('2');
    EXPECT_EQ(menu.selectedIndex(), 1);
    EXPECT_EQ(host.commands, std::vector<int>{Chosen});
    menu.keyPressed('9');
    EXPECT_EQ(host.commands.size(), 1u);
    EXPECT_EQ(static_cast<Button*>(menu.get(1))->getLeftIcon(), nullptr)
        << "no hotkey picture on a touch device";

    menu.select(0, false);
    menu.keyPressed(KeyCode::Up);
    EXPECT_EQ(menu.selectedIndex(), 3) << "Up on the first item wraps to the last";
    menu.keyPressed(KeyCode::Fire);
    EXPECT_EQ(host.commands.size(), 2u);

    int widest = 0;
    for (int i = 0; i < menu.count(); ++i) {
        widest = std::max(widest, static_cast<Button*>(menu.get(i))->getNaturalWidth());
    }
    EXPECT_EQ(menu.preferredWidth(), widest + 4);
}

TEST(MenuPanel, KeypadDeviceShowsHotkeyPicturesAndArrows) {
    GuiFixture gui(PlatformSmartPhone);
    LoadLanguage("en");
    PanelHost host;
    MenuPanel menu;
    menu.init(&host, 120, 200, Chosen);
    Button* five = AddButtonByIdKey(&menu, 15, 6, '5');
    EXPECT_EQ(five->getLeftIcon(), GetImage(11));
    EXPECT_NE(GetImage(11), nullptr);
    EXPECT_EQ(five->getText(), String("OK"));

    auto icon = Image::blankDib(8, 8);
    Button* more = AddButton(&menu, Chosen, "More", true, 0, false, icon.get());
    EXPECT_EQ(more->getRightIcon(), GetImage(27)) << "the arrow replaces the icon";
    menu.select(1, false);
    menu.keyPressed(KeyCode::Right);
    EXPECT_EQ(host.commands, std::vector<int>{Chosen});
    UnloadLanguage();
}

TEST(TabStrip, OrdersTabsAndKeepsTheSelection) {
    GuiFixture gui;
    PanelHost host;
    host.width = 240;
    host.touch = true;
    TabStrip strip;
    strip.attach(&host);
    EXPECT_EQ(strip.addTab("B", nullptr, nullptr, 2, false), 0);
    EXPECT_EQ(strip.selectedIndex(), 0) << "the first tab becomes selected";
    EXPECT_EQ(strip.addTab("A", nullptr, nullptr, 2, false), 0);
    EXPECT_EQ(strip.selectedIndex(), 1) << "B stays selected";

    struct Contact {
        String jid;
    } bob{"bob@example.org"};
    TheGuiSettings().contactJid = [](const RosterItemInfo* c) {
        return reinterpret_cast<const Contact*>(c)->jid;
    };
    auto* contact = reinterpret_cast<const RosterItemInfo*>(&bob);
    EXPECT_EQ(strip.addTab("A chat with a long name", nullptr, contact, TabItem::ChatOrder, false),
              2);
    std::vector<String> ids;
    for (int i = 0; i < strip.count(); ++i) {
        ids.push_back(static_cast<TabItem*>(strip.get(i))->getId());
    }
    EXPECT_EQ(ids, (std::vector<String>{"group:A", "group:B", "bob@example.org"}));
    EXPECT_EQ(static_cast<TabItem*>(strip.get(2))->getShortCaption(), String("A chat w"));
    EXPECT_EQ(strip.indexOf("A", nullptr), 0);
    EXPECT_EQ(strip.indexOf("x", contact), 2);
    EXPECT_EQ(strip.indexOf("C", nullptr), -1);
    TheGuiSettings() = GuiSettings();

    strip.keyPressed(KeyCode::Right);
    EXPECT_EQ(strip.selectedIndex(), 2);
    strip.keyPressed(KeyCode::Right);
    EXPECT_EQ(strip.selectedIndex(), 0) << "wraps";
    strip.keyPressed(KeyCode::Left);
    EXPECT_EQ(strip.selectedIndex(), 2);
    // The arrows at both ends move the selection.
    strip.penDown(1, 1);
    EXPECT_EQ(strip.selectedIndex(), 1);
    strip.penDown(239, 1);
    EXPECT_EQ(strip.selectedIndex(), 2);
    // A tap in a tab selects it from its start.
    int secondTab = strip.getArrowWidth() + strip.topOf(1) + 3;
    strip.penDown(secondTab, 5);
    EXPECT_EQ(strip.selectedIndex(), 1);
    EXPECT_EQ(strip.selectionPos(), strip.topOf(1));

    // A new caption moves its tab to its place; the tab chosen stays chosen,
    // whether it is the one renamed or another.
    EXPECT_EQ(strip.setCaption(0, "C"), 1);
    EXPECT_EQ(static_cast<TabItem*>(strip.get(1))->getCaption(), String("C"));
    EXPECT_EQ(static_cast<TabItem*>(strip.get(strip.selectedIndex()))->getCaption(), String("B"));
    EXPECT_EQ(strip.setCaption(0, "D"), 1);
    EXPECT_EQ(static_cast<TabItem*>(strip.get(strip.selectedIndex()))->getCaption(), String("D"));
    EXPECT_EQ(strip.indexOf("D", nullptr), 1);
    EXPECT_EQ(strip.indexOf("B", nullptr), -1);
}

// A chat tab per sender: thousands of them must not make a lookup or a new
// tab walk the strip. Strangers often share a caption (their address's local
// part), so captions repeat here.
TEST(TabStrip, LookupsAndNewTabsLookAtFewTabsWhateverTheirCount) {
    GuiFixture gui;
    struct Contact {
        String jid;
    };
    TheGuiSettings().contactJid = [](const RosterItemInfo* c) {
        return reinterpret_cast<const Contact*>(c)->jid;
    };
    auto record = [](const Contact& c) { return reinterpret_cast<const RosterItemInfo*>(&c); };
    for (int tabs : {64, 4096}) {
        SCOPED_TRACE(tabs);
        PanelHost host;
        host.width = 240;
        TabStrip strip;
        strip.attach(&host);
        std::vector<Contact> contacts(static_cast<size_t>(tabs) + 1);
        for (int i = 0; i < tabs; ++i) {
            contacts[static_cast<size_t>(i)].jid = String("user") + i + "@example.org";
            strip.addTab(String("user") + i % 7, nullptr, record(contacts[static_cast<size_t>(i)]),
                         TabItem::ChatOrder, false);
        }
        strip.addTab("Friends", nullptr, nullptr, 2, false);
        // A binary search looks at about log2(count) tabs for each step.
        const int64_t bound = 2 * (std::bit_width(static_cast<unsigned>(tabs)) + 2);

        const Contact& middle = contacts[static_cast<size_t>(tabs / 2)];
        int64_t before = strip.tabsCompared();
        const int found = strip.indexOf("any caption", record(middle));
        EXPECT_LE(strip.tabsCompared() - before, bound) << "finding a tab";
        ASSERT_GE(found, 0);
        EXPECT_EQ(static_cast<TabItem*>(strip.get(found))->getId(), middle.jid);

        Contact& newcomer = contacts.back();
        newcomer.jid = "newcomer@example.org";
        before = strip.tabsCompared();
        EXPECT_EQ(strip.indexOf("user3", record(newcomer)), -1);
        const int added =
            strip.addTab("user3", nullptr, record(newcomer), TabItem::ChatOrder, false);
        EXPECT_LE(strip.tabsCompared() - before, bound) << "a new sender's tab";
        EXPECT_EQ(strip.indexOf("user3", record(newcomer)), added);
        // After every "user3" that came before it, before "user4".
        EXPECT_EQ(static_cast<TabItem*>(strip.get(added - 1))->getCaption(), String("user3"));
        EXPECT_EQ(static_cast<TabItem*>(strip.get(added + 1))->getCaption(), String("user4"));

        // The index follows tabs that go.
        strip.remove(added);
        EXPECT_EQ(strip.indexOf("user3", record(newcomer)), -1);
        EXPECT_EQ(strip.indexOf("Friends", nullptr), 0);
        strip.remove(0);
        EXPECT_EQ(strip.indexOf("Friends", nullptr), -1);
        EXPECT_EQ(static_cast<TabItem*>(strip.get(strip.indexOf("x", record(middle))))->getId(),
                  middle.jid);
        strip.clear();
        EXPECT_EQ(strip.indexOf("x", record(middle)), -1);
    }
    TheGuiSettings() = GuiSettings();
}

// On a device with keys only the arrows at the ends still show whole.
TEST(TabStrip, ArrowsFitTheirEndsWithKeysOnly) {
    for (int platform : {PlatformPocketPC, PlatformSmartPhone}) {
        GuiFixture gui(platform);
        PanelHost host;
        host.width = 240;
        host.touch = platform == PlatformPocketPC;
        TabStrip strip;
        strip.attach(&host);
        EXPECT_GE(strip.getArrowWidth(), GetImage(28)->width() + 2) << platform;
        EXPECT_GE(strip.getArrowWidth(), GetImage(27)->width() + 2) << platform;
        EXPECT_EQ(strip.getWidth() + 2 * strip.getArrowWidth(), 240) << platform;
    }
}

// Cells of a fixed size; a count and a column count of the test's choosing.
class Cells : public GridModel {
  public:
    Cells(int count, int columns, int width, int height)
        : count_(count), columns_(columns), width_(width), height_(height) {}
    int cellCount(int, int) override { return count_; }
    int columnCount() override { return columns_; }
    int cellWidth() override { return width_; }
    int cellHeight() override { return height_; }
    Image* cellImage(int index, int count) override { return picture.get(); }

    std::unique_ptr<Image> picture = Image::blankDib(4, 4);

  private:
    int count_, columns_, width_, height_;
};

TEST(GridPanel, ShapesTheGridFromTheModel) {
    struct Case {
        const char* name;
        int count, columns, cellW, cellH, width, height;
        int wantColumns, wantRows, wantCellW, wantCellH, wantPadLeft;
    } cases[] = {
        {"keypad of three columns", 12, 3, 40, 20, 200, 100, 3, 4, 40, 20, 40},
        {"a thirteenth cell is not shown", 13, 3, 40, 20, 200, 100, 3, 4, 40, 20, 40},
        {"automatic columns go squarer within the height", 20, 0, 20, 20, 200, 100, 4, 5, 20, 20,
         60},
        {"automatic cells stretch keeping their shape", 4, 0, 20, 10, 200, 100, 1, 4, 50, 25, 75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelHost host;
        Cells model(c.count, c.columns, c.cellW, c.cellH);
        GridPanel grid;
        grid.init(&host, c.width, c.height, &model);
        grid.setSize(c.width, c.height);
        EXPECT_EQ(grid.getColumns(), c.wantColumns);
        EXPECT_EQ(grid.getRows(), c.wantRows);
        EXPECT_EQ(grid.getCellWidth(), c.wantCellW);
        EXPECT_EQ(grid.getCellHeight(), c.wantCellH);
        EXPECT_EQ(grid.paddingLeft(), c.wantPadLeft);
        EXPECT_EQ(grid.count(), c.wantRows);
        int shown = 0;
        for (int i = 0; i < grid.count(); ++i) {
            shown += static_cast<int>(static_cast<PictureRow*>(grid.get(i))->getImages().size());
        }
        EXPECT_EQ(shown, std::min(c.count, c.wantColumns * c.wantRows));
    }
}

TEST(GridPanel, ArrowsWrapWithinRowsAndColumns) {
    PanelHost host;
    Cells model(12, 3, 40, 20);
    GridPanel grid;
    grid.init(&host, 200, 100, &model);
    grid.setSize(200, 100);
    grid.setCommand(WidgetEvent::Fire, 41);
    grid.setCommand(WidgetEvent::AltSelect, 42);
    struct Step {
        int key;
        int cell;
    } steps[] = {{KeyCode::Right, 1}, {KeyCode::Right, 2}, {KeyCode::Right, 0}, {KeyCode::Left, 2},
                 {KeyCode::Up, 11},   {KeyCode::Down, 2},  {KeyCode::Down, 5},  {KeyCode::Down, 8},
                 {KeyCode::Down, 11}, {KeyCode::Down, 2}};
    for (const Step& step : steps) {
        grid.keyPressed(step.key);
        EXPECT_EQ(grid.getSelectedCell(), step.cell) << "key " << step.key;
    }
    EXPECT_EQ(grid.selectedIndex(), 0) << "the row of the cell is selected";
    grid.keyPressed(KeyCode::Fire);
    grid.keyPressed(-13);
    EXPECT_EQ(host.commands, (std::vector<int>{41, 42}));
}

TEST(GridPanel, FirstTapSelectsSecondTapClicks) {
    PanelHost host;
    Cells model(12, 3, 40, 20);
    GridPanel grid;
    grid.init(&host, 200, 100, &model);
    grid.setSize(200, 100);
    grid.setCommand(WidgetEvent::Click, 43);
    // Cell 4 (row 1, column 1): the grid starts 40 pixels in and 10 down.
    grid.penDown(40 + 45, 10 + 25);
    EXPECT_EQ(grid.getSelectedCell(), 4);
    EXPECT_TRUE(host.commands.empty());
    grid.penDown(40 + 45, 10 + 25);
    EXPECT_EQ(host.commands, std::vector<int>{43});
    grid.penDown(5, 5);  // outside the cells
    EXPECT_EQ(grid.getSelectedCell(), 4);

    grid.setSelectOnFirstTap(false);
    grid.penDown(40 + 5, 10 + 5);
    EXPECT_EQ(grid.getSelectedCell(), 0);
    EXPECT_EQ(host.commands, (std::vector<int>{43, 43}));
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
