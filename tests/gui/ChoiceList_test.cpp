#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "FormDriver_support.h"
#include "WidgetFixture_support.h"
#include "gui/CheckItem.h"
#include "gui/ChoiceList.h"
#include "gui/InputDialog.h"
#include "gui/KeyCode.h"
#include "gui/MultiChoiceList.h"
#include "gui/SelectForm.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr int Changed = 400;
constexpr int OwnScreen = 401;
constexpr int Line = FixedWidthMetrics::Height;

// An account page with a single and a multiple choice.
class ChoiceListTest : public testing::Test {
  protected:
    ChoiceListTest() : page(ui.gui.forms.get()) {
        page.setCommandListener(&owner);
        page.setTitle("Account", nullptr);
        single = new ChoiceList();
        single->init(&page, "Connection");
        single->addItem("tcp", "Plain TCP", nullptr);
        single->addItem("ssl", "Old SSL", nullptr);
        single->addItem("...");
        single->select("ssl");
        single->setCommand(WidgetEvent::ValueChanged, Changed);
        multi = new MultiChoiceList();
        multi->init(&page, "Features");
        multi->insertOption(0, "a", "Archive", false);
        multi->insertOption(1, "b", "Bookmarks", true);
        multi->insertOption(2, "c", "Carbons", false);
        multi->updateSummary();
        multi->setCommand(WidgetEvent::ValueChanged, Changed);
        page.getContentPanel()->setOwnsChildren(true);
        page.addContent(single);
        page.addContent(multi);
        page.show(&ui.previous);
        page.selectContent(0);
        ui.gui.pump();
    }

    FormDriver ui;
    CommandLog owner;
    Form page;
    ChoiceList* single;      // owned by the page
    MultiChoiceList* multi;  // owned by the page
};

TEST_F(ChoiceListTest, ChoosingByKeysAndByStylusGiveTheSameResult) {
    EXPECT_EQ(single->text(), String("Old SSL"));
    EXPECT_EQ(single->selectedValue(), String("ssl"));
    EXPECT_TRUE(ui.matchesReference("account-choices"));
    ui.key(KeyCode::Fire);
    SelectForm* popup = OpenChoicePopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(ui.gui.forms->current(), popup);
    EXPECT_EQ(popup->getTitle(), String("Connection"));
    EXPECT_EQ(popup->selectedIndex(), 1) << "the shown entry is selected";
    EXPECT_TRUE(ui.matchesReference("account-choice-popup"));
    ui.key(KeyCode::Up);
    ui.key(KeyCode::SoftLeft);
    EXPECT_EQ(ui.gui.forms->current(), &page);
    EXPECT_EQ(single->text(), String("Plain TCP"));
    EXPECT_EQ(owner.take(), std::vector<int>{Changed});

    // The stylus: a tap opens the pop-up, two taps on a row choose it.
    ui.tap(20, FormDriver::rowMiddle(page, 0));
    popup = OpenChoicePopup();
    ASSERT_EQ(ui.gui.forms->current(), popup);
    int y = FormDriver::rowMiddle(*popup, 1);
    ui.tap(20, y);
    ui.tap(20, y);
    EXPECT_EQ(ui.gui.forms->current(), &page);
    EXPECT_EQ(single->text(), String("Old SSL"));
    EXPECT_EQ(single->selectedValue(), String("ssl"));
    EXPECT_EQ(owner.take(), std::vector<int>{Changed});
}

TEST_F(ChoiceListTest, ATypedEntryJoinsTheList) {
    ui.key(KeyCode::Fire);
    SelectForm* popup = OpenChoicePopup();
    ui.key(KeyCode::Down);
    ui.key(KeyCode::Fire);
    InputDialog* dialog = popup->getInputDialog();
    ASSERT_NE(dialog, nullptr);
    ui.gui.advance(InputDialog::FocusDelayMs);
    ui.type(u"HTTP binding");
    ui.key(KeyCode::SoftLeft);
    EXPECT_EQ(ui.gui.forms->current(), &page);
    EXPECT_EQ(single->text(), String("HTTP binding"));
    EXPECT_EQ(single->indexOfValue("HTTP binding"), 2);
    EXPECT_EQ(single->getItems().size(), 4u);
}

TEST_F(ChoiceListTest, MultipleChoiceShowsTheCheckedLabels) {
    EXPECT_EQ(multi->text(), String("Bookmarks"));
    page.selectContent(1);
    ui.key(KeyCode::Fire);
    SelectForm* popup = OpenChoicePopup();
    ASSERT_EQ(ui.gui.forms->current(), popup);
    EXPECT_EQ(ui.label(KeyCode::SoftLeft), u"Done");
    popup->selectContent(0);
    ui.key(KeyCode::Fire);  // checks Archive
    ui.gui.pump();
    int y = FormDriver::rowMiddle(*popup, 1);
    ui.tap(10, y);  // selects Bookmarks
    ui.tap(10, y);  // unchecks it
    ui.key(KeyCode::Down);
    ui.key(KeyCode::Fire);  // checks Carbons
    EXPECT_TRUE(ui.matchesReference("account-multi-popup"));
    EXPECT_EQ(owner.take(), std::vector<int>{}) << "nothing applies before Done";
    ui.key(KeyCode::SoftLeft);
    EXPECT_EQ(ui.gui.forms->current(), &page);
    EXPECT_EQ(multi->text(), String("Archive, Carbons"));
    EXPECT_EQ(owner.take(), std::vector<int>{Changed});
    std::map<String, bool> expected{{"a", true}, {"b", false}, {"c", true}};
    EXPECT_EQ(multi->checkedMap(), expected);
    EXPECT_TRUE(ui.matchesReference("account-multi"));
}

TEST_F(ChoiceListTest, AnOwnerMappingClickOpensItsOwnScreen) {
    single->setCommand(WidgetEvent::Click, OwnScreen);
    ui.key(KeyCode::Fire);
    EXPECT_EQ(OpenChoicePopup(), nullptr);
    EXPECT_EQ(owner.take(), std::vector<int>{OwnScreen});
}

// The pop-up belongs to the list that opened it: another list going away
// leaves it alone, and its own list going away while it is on screen leaves
// it shown but deaf until something replaces it.
TEST_F(ChoiceListTest, ThePopupOutlivesOtherListsAndIsNeverFreedOnScreen) {
    ui.key(KeyCode::Fire);
    SelectForm* popup = OpenChoicePopup();
    ASSERT_EQ(ui.gui.forms->current(), popup);
    auto other = std::make_unique<ChoiceList>();
    other->init(&page, "Other");
    other.reset();
    EXPECT_EQ(OpenChoicePopup(), popup);

    page.removeContent(0);  // deletes the list whose pop-up is shown
    EXPECT_EQ(OpenChoicePopup(), nullptr);
    EXPECT_EQ(ui.gui.forms->current(), popup);
    ui.key(KeyCode::Down);
    ui.key(KeyCode::SoftLeft);
    ui.key(KeyCode::Fire);
    EXPECT_TRUE(owner.take().empty());

    // The next pop-up replaces it; the first one is gone by then.
    ui.gui.forms->setNext(&page);
    ui.gui.pump();
    page.selectContent(0);
    ui.key(KeyCode::Fire);
    EXPECT_NE(OpenChoicePopup(), nullptr);
    ui.key(KeyCode::SoftRight);
    EXPECT_EQ(ui.gui.forms->current(), &page);
}

// A pop-up left on screen by its list goes with the window it was shown on:
// a list in a later window opens and closes its own pop-up, window after
// window, without asking the manager that went whether the old one is shown.
TEST(ChoiceListWindows, APopupLeftOnScreenGoesWithItsWindow) {
    for (int window = 0; window < 3; ++window) {
        SCOPED_TRACE("window " + std::to_string(window));
        FormDriver ui;
        CommandLog owner;
        Form page(ui.gui.forms.get());
        page.setCommandListener(&owner);
        auto* list = new ChoiceList();
        list->init(&page, "Connection");
        list->addItem("tcp", "Plain TCP", nullptr);
        list->addItem("ssl", "Old SSL", nullptr);
        page.getContentPanel()->setOwnsChildren(true);
        page.addContent(list);
        page.show(&ui.previous);
        page.selectContent(0);
        ui.gui.pump();
        ui.key(KeyCode::Fire);
        ASSERT_NE(OpenChoicePopup(), nullptr);
        ASSERT_EQ(ui.gui.forms->current(), OpenChoicePopup());
        // The list goes while its pop-up is shown, and then the window.
        page.removeContent(0);
        EXPECT_EQ(OpenChoicePopup(), nullptr);
    }
}

TEST(ChoiceListGeometry, TallArrowsWidenTheBoxNotTheNoteOffset) {
    FixedWidthMetrics metrics;
    FakeHost host;
    host.width = 120;
    ChoiceList list;
    list.init(&host, "Cap");
    list.setNote("note");
    EXPECT_EQ(list.getHeight(), Line + Line + 6 + Line + Line / 4);
    list.setText("no entry");
    EXPECT_EQ(list.text(), String("no entry"));
    EXPECT_EQ(list.getSelectedIndex(), -1);
    EXPECT_EQ(list.selectedValue(), String(""));
    MultiChoiceList none;
    none.init(&host, "");
    none.insertOption(0, "x", "X", false);
    none.updateSummary();
    EXPECT_EQ(none.text(), String(""));
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
