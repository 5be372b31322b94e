#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "GuiFixture_support.h"
#include "Reference_support.h"
#include "data/RosterItemInfo.h"
#include "gui/Button.h"
#include "gui/ColumnHeader.h"
#include "gui/Form.h"
#include "gui/GridModel.h"
#include "gui/GridPanel.h"
#include "gui/GuiSettings.h"
#include "gui/Image.h"
#include "gui/ImageTable.h"
#include "gui/KeyCode.h"
#include "gui/LangTable.h"
#include "gui/RuledList.h"
#include "gui/Slider.h"
#include "gui/TabStrip.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr int MenuCommand = 9001;
constexpr int OpenCommand = 501;
constexpr int StatusCommand = 502;
constexpr int OkCommand = 503;
constexpr int OnlineCommand = 601;
constexpr int AwayCommand = 602;
constexpr int GridFire = 701;
constexpr int GridTap = 702;
constexpr int OkText = 6;

// The keypad: 12 cells of 3 columns showing the hotkey pictures.
class Keypad : public GridModel {
  public:
    int cellCount(int width, int height) override { return 12; }
    int columnCount() override { return 3; }
    int cellWidth() override { return 40; }
    int cellHeight() override { return 22; }
    Image* cellImage(int index, int count) override { return GetImage(6 + index); }
};

// The owner of the form: writes down the commands it gets and opens the
// menu and the submenu when asked.
class Owner : public CommandListener {
  public:
    void onCommand(int id) override {
        commands.push_back(id);
        if (id == MenuCommand) {
            form->showMenu(true, 0, 0);
        } else if (id == StatusCommand) {
            MenuPanel* submenu = form->getSubmenu();
            submenu->clear();
            AddButton(submenu, OnlineCommand, "Online", false, '1', false, nullptr);
            AddButton(submenu, AwayCommand, "Away", false, '2', false, nullptr);
            form->showSubmenu(true);
        }
    }
    std::vector<int> take() { return std::exchange(commands, {}); }

    Form* form = nullptr;
    std::vector<int> commands;
};

bool near(uint32_t pixel, uint32_t colour, int tolerance) {
    for (int shift : {0, 8, 16}) {
        int a = static_cast<int>((pixel >> shift) & 0xFF);
        int b = static_cast<int>((colour >> shift) & 0xFF);
        if (std::abs(a - b) > tolerance) {
            return false;
        }
    }
    return true;
}

class FormScreenshot : public ::testing::Test {
  protected:
    void SetUp() override {
        LoadLanguage("en");
        alice.jid = String("alice@example.org");
        TheGuiSettings().contactIcon = [this](const RosterItemInfo* contact, int) {
            return contact == &alice ? aliceIcon.get() : nullptr;
        };
        TheGuiSettings().contactJid = [](const RosterItemInfo* contact) { return contact->jid; };
        form = std::make_unique<Form>(gui.forms.get());
        owner.form = form.get();
        form->setCommandListener(&owner);
        form->setTitle("Panels", nullptr);
        form->setSoftKey(MenuCommand, "Menu", SoftKeyKind::Command);
        form->setSoftKey(ToolkitCommand::GoBack, "Back", SoftKeyKind::Cancel);

        MenuPanel* menu = form->getMenu();
        AddButton(menu, OpenCommand, "Open", false, '1', false, nullptr);
        AddButton(menu, StatusCommand, "Status", true, '2', false, nullptr);
        AddButtonByIdKeySep(menu, OkCommand, OkText, '3', true);

        TabStrip* header = form->getHeader();
        header->addTab("Friends", GetImage(1), nullptr, 2, false);
        header->addTab("Work", GetImage(1), nullptr, 2, false);
        header->addTab("alice@example.org", nullptr, &alice, 3, false);
        form->setHeaderVisible(true);

        columnHeader.init(form->getContentPanel(), {"Name", "Size"}, {60, 40});
        table.init(form->getContentPanel(), ScreenWidth(), 70, {60, 40}, &columnHeader);
        for (const char* name : {"notes.txt", "photo.png", "song.mp3"}) {
            auto* row = new ColumnHeader();
            row->init(&table, {name, "12 KB"}, {60, 40});
            table.add(row);
        }
        table.setOwnsChildren(true);
        form->addContent(&table);

        grid.init(form->getContentPanel(), ScreenWidth(), 100, &keypad);
        grid.setSize(ScreenWidth(), 100);
        grid.setCommand(WidgetEvent::Fire, GridFire);
        grid.setCommand(WidgetEvent::Click, GridTap);
        form->addContent(&grid);

        slider.init(form->getContentPanel(), "Volume", 50);
        form->addContent(&slider);

        previous.calls.clear();
        gui.forms->setNext(&previous);
        form->show(&previous);
        gui.pump();
    }
    void TearDown() override {
        form->clearContent();
        TheGuiSettings() = GuiSettings();
        UnloadLanguage();
    }

    // Repaints the form and compares the window with its reference picture.
    void shoot(const std::string& name) {
        RepaintIfCurrent(form.get());
        gui.pump();
        EXPECT_TRUE(MatchesReference(*gui.headless, "panels-" + name));
    }
    uint32_t pixel(int x, int y) { return gui.headless->buffer().pixel(x, y); }
    std::u16string label(int key) { return gui.headless->softKeyLabel(key); }
    void key(int code) {
        gui.headless->injectKey(code);
        gui.pump();
    }
    void tap(int x, int y) {
        gui.headless->injectTap(x, y);
        gui.pump();
    }
    // The screen y of content row i's top.
    int contentTop(int i) {
        return form->getTitleBar().getHeight() + form->getHeader()->stripHeight() + 2 +
               form->getContentPanel()->topOf(i) - form->getContentPanel()->getScrollOffset();
    }

    GuiFixture gui;
    std::unique_ptr<Image> aliceIcon = Image::blankDib(12, 12);
    RosterItemInfo alice;
    Owner owner;
    RecordingScreen previous;
    Keypad keypad;
    ColumnHeader columnHeader;
    RuledList table;
    GridPanel grid;
    Slider slider;
    std::unique_ptr<Form> form;
};

TEST_F(FormScreenshot, MenusTabsTableGridAndSliderByKeysAndStylus) {
    ASSERT_EQ(gui.forms->current(), form.get());
    ASSERT_NE(GetImage(6), nullptr) << "the keypad pictures are delivered";
    EXPECT_EQ(label(KeyCode::SoftLeft), u"Menu");
    EXPECT_EQ(label(KeyCode::SoftRight), u"Back");
    TabStrip* header = form->getHeader();
    EXPECT_EQ(header->selectedIndex(), 0) << "the first tab added stays selected";
    EXPECT_EQ(header->indexOf("Work", nullptr), 1);
    shoot("form");

    // Keys: the content's rows, the tabs with Left and Right, the grid and the slider.
    key(KeyCode::Down);
    EXPECT_EQ(form->selectedIndex(), 0);
    key(KeyCode::Down);
    EXPECT_EQ(form->selectedIndex(), 1);
    key(KeyCode::Right);
    EXPECT_EQ(header->selectedIndex(), 1);
    EXPECT_EQ(grid.getSelectedCell(), 1);
    key(KeyCode::Fire);
    EXPECT_EQ(owner.take(), std::vector<int>{GridFire});
    key(KeyCode::Down);
    EXPECT_EQ(form->selectedIndex(), 2);
    key(KeyCode::Right);
    EXPECT_EQ(slider.getValue(), 60);
    EXPECT_EQ(header->selectedIndex(), 2);
    shoot("keys");

    // Stylus: a tab, a grid cell (selected on the first tap, clicked on the
    // second) and the slider's track.
    int tabY = form->getTitleBar().getHeight() + header->stripHeight() / 2;
    tap(header->getArrowWidth() + 10, tabY);
    EXPECT_EQ(header->selectedIndex(), 0);
    int gridTop = contentTop(1);
    int cellX = grid.paddingLeft() + 2 * grid.getCellWidth() + 5 + 3;
    int cellY = gridTop + grid.paddingTop() + 3 * grid.getCellHeight() + 5;
    tap(cellX, cellY);
    EXPECT_EQ(grid.getSelectedCell(), 11);
    EXPECT_TRUE(owner.take().empty());
    tap(cellX, cellY);
    EXPECT_EQ(owner.take(), std::vector<int>{GridTap});
    shoot("stylus");

    // The menu by the left soft key, the submenu by a hotkey, a submenu item
    // by the left soft key.
    key(KeyCode::SoftLeft);
    EXPECT_EQ(owner.take(), std::vector<int>{MenuCommand});
    ASSERT_TRUE(form->isMenuOpen());
    EXPECT_EQ(label(KeyCode::SoftLeft), u"Select");
    EXPECT_EQ(label(KeyCode::SoftRight), u"Cancel");
    shoot("menu");
    EXPECT_TRUE(near(pixel(form->menuX() + 4, form->menuY() + 3 * form->getMenu()->getHeight() / 4),
                     MenuPanel::Background, 12))
        << "the menu over the content";
    gui.headless->injectText(u"2");  // a touch device types its hotkeys
    gui.pump();
    EXPECT_EQ(owner.take(), std::vector<int>{StatusCommand});
    ASSERT_TRUE(form->isSubmenuOpen());
    EXPECT_TRUE(form->isMenuOpen()) << "an item with an arrow leaves the menu open";
    shoot("submenu");
    EXPECT_GE(form->submenuX(), form->getMenu()->preferredWidth() - 1)
        << "the submenu opens beside the menu";
    key(KeyCode::Down);
    key(KeyCode::SoftLeft);
    EXPECT_EQ(owner.take(), std::vector<int>{AwayCommand});
    EXPECT_FALSE(form->isMenuOpen());
    EXPECT_EQ(label(KeyCode::SoftLeft), u"Menu");
    EXPECT_EQ(label(KeyCode::SoftRight), u"Back");

    // Left closes only the submenu; the right soft key closes the menu.
    key(KeyCode::SoftLeft);
    key(KeyCode::Right);  // the arrow item fires Fire only when selected: select it first
    key(KeyCode::Down);
    key(KeyCode::Right);
    ASSERT_TRUE(form->isSubmenuOpen());
    key(KeyCode::Left);
    EXPECT_FALSE(form->isSubmenuOpen());
    EXPECT_TRUE(form->isMenuOpen());
    key(KeyCode::SoftRight);
    EXPECT_FALSE(form->isMenuOpen());
    EXPECT_EQ(owner.take(), (std::vector<int>{MenuCommand, StatusCommand}));

    // By the stylus: the soft-key bar opens the menu, a tap on an item chooses it.
    gui.headless->injectSoftKeyTap(KeyCode::SoftLeft);
    gui.pump();
    ASSERT_TRUE(form->isMenuOpen());
    Widget* open = form->getMenu()->get(0);
    int openY = form->menuY() + 2 + open->getHeight() / 2;
    tap(form->menuX() + 10, openY);
    EXPECT_EQ(owner.take(), (std::vector<int>{MenuCommand, OpenCommand}));
    EXPECT_FALSE(form->isMenuOpen());
    // A tap outside an open menu closes it and chooses nothing.
    key(KeyCode::SoftLeft);
    tap(230, 40);
    EXPECT_FALSE(form->isMenuOpen());
    EXPECT_EQ(owner.take(), std::vector<int>{MenuCommand});

    // The status line takes room from the content; an empty text gives it back.
    int full = form->getContentPanel()->getHeight() > 0 ? form->contentHeight() : 0;
    form->selectContent(0);
    form->setStatus("Connecting");
    EXPECT_EQ(form->contentHeight(), full - form->getStatusBar().getHeight());
    shoot("status");
    // A text too long for one line is shown whole, on as many lines as it
    // takes, each taken from the content.
    const int oneLine = form->getStatusBar().getHeight();
    form->setStatus("File offered: waiting for the contact to accept");
    EXPECT_GT(form->getStatusBar().getHeight(), oneLine);
    EXPECT_EQ(form->contentHeight(), full - form->getStatusBar().getHeight());
    shoot("status-wrapped");
    form->setStatus("");
    EXPECT_EQ(form->contentHeight(), full);

    // A larger font on the live form.
    int titleHeight = form->getTitleBar().getHeight();
    int tabsHeight = header->stripHeight();
    TheGuiSettings().defaultFont = Font::SizeLarge;
    form->applyFonts();
    EXPECT_GT(form->getTitleBar().getHeight(), titleHeight);
    EXPECT_GT(header->stripHeight(), tabsHeight);
    EXPECT_EQ(form->getContentPanel()->getFont().size(), Font::SizeLarge);
    EXPECT_EQ(form->contentHeight(),
              ScreenHeight() - form->getTitleBar().getHeight() - header->stripHeight());
    shoot("large-font");

    // Back returns to the form it was opened from.
    key(KeyCode::SoftRight);
    EXPECT_EQ(gui.forms->current(), &previous);
    EXPECT_TRUE(owner.take().empty()) << "the toolkit's own commands stay in the form";
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
