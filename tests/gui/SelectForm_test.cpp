/*
 * Runs a list form through keys, taps and typed text and checks what its owner hears. The fixture
 * shows a form with five rows, and the owner logs each command until take() empties the log. A
 * plain row is reported when chosen, a check row toggles in place, and the rows valued "..." and
 * ">..." open a dialog for a value of one's own. Two tests build their own form, one without rows
 * and one without a listener.
 */
#include <gtest/gtest.h>

#include "FormDriver_support.h"
#include "WidgetFixture_support.h"
#include "gui/CheckItem.h"
#include "gui/InputDialog.h"
#include "gui/KeyCode.h"
#include "gui/LangTable.h"
#include "gui/NativeEdit.h"
#include "gui/SelectForm.h"
#include "gui/ToolkitShared.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// Two different numbers, so the log tells a chosen row from a toggled box.
constexpr int Chosen = 300;
constexpr int Toggled = 301;

std::vector<std::string> Labels(const std::vector<SelectItem>& items) {
    std::vector<std::string> out;
    for (const SelectItem& item : items) {
        // The "+" needs both flags, so a plain row never gets one whatever its checked flag says.
        out.push_back(item.label.toUtf8Bytes() + (item.checkable && item.checked ? "+" : ""));
    }
    return out;
}

class SelectFormTest : public testing::Test {
  protected:
    // The form is built from ui and owner, so it must stay declared after them; it is then also
    // destroyed before them. The test begins on row 0 with the form shown and the log empty.
    SelectFormTest() : form(ui.gui.forms.get(), &owner, Chosen) {
        form.setCommandListener(&owner);
        form.setTitle("Status", nullptr);
        form.addItem(SelectItem("online", "Online"));
        form.addItem(SelectItem("away", "Away"));
        // The only check row, and it starts checked: the first toggle below turns "Sound+" into
        // "Sound".
        form.addItem(SelectItem("sound", "Sound", true));
        form.addItem(SelectItem("...", "Other ..."));
        form.addItem(SelectItem(">...", "Tag ..."));
        form.show(&ui.previous);
        form.selectContent(0);
        ui.gui.pump();
    }
    // Selects first and then presses Fire, because the key acts on the selected row.
    void choose(int index) {
        form.selectContent(index);
        ui.key(KeyCode::Fire);
    }

    FormDriver ui;
    CommandLog owner;
    SelectForm form;
};

TEST_F(SelectFormTest, FireAndTheLeftKeyReportTheChosenEntry) {
    EXPECT_EQ(ui.gui.forms->current(), &form);
    EXPECT_EQ(ui.label(KeyCode::SoftLeft), u"Select");
    EXPECT_EQ(ui.label(KeyCode::SoftRight), u"Back");
    ui.key(KeyCode::Down);
    ui.key(KeyCode::Fire);
    // take() hands over the log and clears it, so each check sees only what happened since the
    // last one.
    EXPECT_EQ(owner.take(), std::vector<int>{Chosen});
    EXPECT_EQ(form.selectedValue(), String("away"));
    EXPECT_EQ(form.selectedLabel(), String("Away"));
    ui.key(KeyCode::Up);
    ui.key(KeyCode::SoftLeft);
    // The left key does the same as Fire, here on row 0 after Up.
    EXPECT_EQ(owner.take(), std::vector<int>{Chosen});
    EXPECT_EQ(form.selectedValue(), String("online"));
    EXPECT_EQ(form.indexOfLabel("Tag ..."), 4);
    EXPECT_EQ(form.indexOfValue("nope"), -1);
    // A tap selects a row; a second tap on the selected row chooses it.
    int y = FormDriver::rowMiddle(form, 1);
    ui.tap(40, y);
    EXPECT_EQ(form.selectedIndex(), 1);
    // Row 0 was selected, so the first tap merely moves the selection to row 1 and reports
    // nothing.
    EXPECT_TRUE(owner.take().empty());
    ui.tap(40, y);
    EXPECT_EQ(owner.take(), std::vector<int>{Chosen});
    ui.key(KeyCode::SoftRight);
    // Back leads to the form that was passed to show().
    EXPECT_EQ(ui.gui.forms->current(), &ui.previous);
}

TEST_F(SelectFormTest, SelectWithNoRowChosenGoesToTheFirst) {
    // A list opened on a value that is not among its rows has no row
    // chosen: the first Select chooses the first row, the second reports it.
    form.selectContent(-1);
    ASSERT_EQ(form.selectedIndex(), -1);
    ui.key(KeyCode::SoftLeft);
    EXPECT_EQ(form.selectedIndex(), 0);
    EXPECT_TRUE(owner.take().empty());
    EXPECT_EQ(ui.gui.forms->current(), &form);
    ui.key(KeyCode::SoftLeft);
    EXPECT_EQ(owner.take(), std::vector<int>{Chosen});
    EXPECT_EQ(form.selectedValue(), String("online"));
}

// A list without rows (a service with nothing in it) still shows Select:
// it says there is nothing to choose, and tells nobody.
TEST(SelectFormAlone, SelectInAListWithoutRowsSaysSo) {
    FormDriver ui;
    CommandLog owner;
    SelectForm form(ui.gui.forms.get(), &owner, Chosen);
    form.setCommandListener(&owner);
    form.show(&ui.previous);
    ui.gui.pump();
    ASSERT_EQ(ui.label(KeyCode::SoftLeft), u"Select");
    ASSERT_EQ(form.getStatus(), String());
    ui.key(KeyCode::SoftLeft);
    EXPECT_EQ(form.getStatus(), GetLangString(toolkit::NothingToChooseText));
    // Without this check a missing text would go unnoticed, as both sides of the comparison above
    // would be empty.
    EXPECT_FALSE(form.getStatus().isEmpty());
    EXPECT_TRUE(owner.take().empty());
    EXPECT_EQ(ui.gui.forms->current(), &form);
}

TEST_F(SelectFormTest, CheckItemsToggleByKeyAndTapAndReportTheirState) {
    auto* check = static_cast<CheckItem*>(form.getContent(2));
    // The cast above is unchecked, so the test stops here if row 2 is of another kind.
    ASSERT_TRUE(check->isKindOf(WidgetType::CheckItem));
    check->setCommand(WidgetEvent::ValueChanged, Toggled);
    form.selectContent(2);
    // The box goes off with Fire, on with the tap and off with the direct key press; setChecked
    // then turns it on for the picture. That makes three toggles and three commands, with none
    // from setChecked.
    ui.key(KeyCode::Fire);
    EXPECT_EQ(Labels(form.items())[2], "Sound");
    ui.gui.pump();
    // One tap is enough here, because row 2 is already selected.
    ui.tap(10, FormDriver::rowMiddle(form, 2));
    EXPECT_EQ(Labels(form.items())[2], "Sound+");
    check->keyPressed(-13);
    check->setChecked(true);
    EXPECT_EQ(owner.take(), (std::vector<int>{Toggled, Toggled, Toggled}))
        << "each toggle, and setChecked fires nothing";
    EXPECT_TRUE(ui.matchesReference("select-form"));
}

TEST_F(SelectFormTest, TypedValuesJoinTheList) {
    form.setTypedPrompt("Your own status");
    choose(3);
    InputDialog* dialog = form.getInputDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(ui.gui.forms->current(), dialog);
    // The dialog takes its title from the row's label, without the dots.
    EXPECT_EQ(dialog->getTitle(), String("Other"));
    EXPECT_EQ(dialog->getField().caption(), String("Your own status"));
    EXPECT_EQ(dialog->getField().lines(), 1) << "a value of the list is one line";
    EXPECT_EQ(ui.label(KeyCode::SoftLeft), u"OK");
    // The clock is moved past the dialog's focus delay before typing, so the field is ready for
    // the text.
    ui.gui.advance(InputDialog::FocusDelayMs);
    ui.type(u"Busy");
    EXPECT_TRUE(ui.matchesReference("select-form-dialog"));
    ui.key(KeyCode::SoftLeft);
    EXPECT_EQ(owner.take(), std::vector<int>{Chosen});
    // The new value goes in just before the row that asked for it, so "Other ..." moves from index
    // 3 to 4.
    EXPECT_EQ(Labels(form.items()), (std::vector<std::string>{"Online", "Away", "Sound+", "Busy",
                                                              "Other ...", "Tag ..."}));
    EXPECT_EQ(form.selectedValue(), String("Busy"));
    EXPECT_EQ(ui.gui.forms->current(), dialog) << "the listener decides what comes next";
    // The test plays the listener's part here; without this line the dialog would stay on screen.
    ui.gui.forms->setNext(&form);

    // ">..." adds a checked box once per value and always comes back.
    for (const char16_t* typed : {u"work", u"work"}) {
        // Looked up by value, since each added row shifts the ones after it.
        choose(form.indexOfValue(">..."));
        ASSERT_NE(form.getInputDialog(), nullptr);
        ui.gui.advance(InputDialog::FocusDelayMs);
        ui.type(typed);
        ui.key(KeyCode::SoftLeft);
        EXPECT_EQ(ui.gui.forms->current(), &form);
    }
    // "work" was typed twice but appears once, already checked, in front of its own row. That
    // makes seven rows, the number expected again after the cancel.
    EXPECT_EQ(Labels(form.items()), (std::vector<std::string>{"Online", "Away", "Sound+", "Busy",
                                                              "Other ...", "work+", "Tag ..."}));
    // Cancel brings the form back with nothing added.
    choose(form.indexOfValue("..."));
    ui.key(KeyCode::SoftRight);
    EXPECT_EQ(ui.gui.forms->current(), &form);
    EXPECT_EQ(form.items().size(), 7u);
    // The log was last emptied after "Busy", so this also shows that the two "work" entries
    // reported nothing to the owner.
    EXPECT_TRUE(owner.take().empty());
    form.removeContent(0);
    // Removing the row's widget must drop its item as well, or the lookup would still find it.
    EXPECT_EQ(form.indexOfValue("online"), -1);
    form.clearContent();
    EXPECT_TRUE(form.items().empty());
    EXPECT_EQ(form.selectedValue(), String(""));
}

TEST(SelectFormAlone, WithoutListenerOnlyTypedValuesReact) {
    FormDriver ui;
    SelectForm form(ui.gui.forms.get());
    form.setTitle("A title far too wide for the narrow screen of the handheld", nullptr);
    form.addItem(SelectItem("plain"));
    form.show(&ui.previous);
    ui.gui.pump();
    // A title that does not fit is aligned left, so its beginning stays readable.
    EXPECT_EQ(form.getTitleBar().getAlign(), Label::AlignLeft);
    ui.key(KeyCode::SoftLeft);  // nothing selected yet
    form.selectContent(0);
    ui.key(KeyCode::SoftLeft);
    // Neither press has anybody to report to, so the form simply stays, both with no row selected
    // and with a plain one.
    EXPECT_EQ(ui.gui.forms->current(), &form);
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
