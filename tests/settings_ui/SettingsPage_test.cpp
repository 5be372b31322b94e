// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference screens/ScreenFixture
// links: screens data
#include "settings_ui/SettingsPage.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

#include "data/Settings.h"
#include "data/SettingsFile.h"
#include "gui/CheckItem.h"
#include "gui/ChoiceList.h"
#include "gui/EditField.h"
#include "gui/FormManager.h"
#include "gui/KeyCode.h"
#include "settings_ui/SettingsForm.h"
#include "tests/settings_ui/SettingsFixture_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

String Num(int32_t value) {
    return String(std::to_string(value).c_str());
}

// Leading spaces are skipped, one sign is accepted and reading stops at the first character that
// is not a digit, so "  7 s" gives 7 and "30abc" gives 30. Text without leading digits gives 0,
// even a lone "-". Values outside 32 bits stop at the nearest limit: "2147483648" is one too many
// and gives 2147483647.
TEST(SettingsNumber, LeadingDigitsClampedToTheIntegerRange) {
    constexpr int32_t max = std::numeric_limits<int32_t>::max();
    constexpr int32_t min = std::numeric_limits<int32_t>::min();
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {
        {"", 0},
        {"abc", 0},
        {"42", 42},
        {"  7 s", 7},
        {"30abc", 30},
        {"-5", -5},
        {"+3", 3},
        {"-", 0},
        {"2147483647", max},
        {"2147483648", max},
        {"99999999999999999999999999", max},
        {"-2147483648", min},
        {"-99999999999999999999999999", min},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SettingsNumber(String(c.text)), c.value) << '"' << c.text << '"';
    }
}

// A page of three controls over three settings, as the real pages are made:
// a check box, a drop-down of (value, label) entries and a number field,
// over keys whose ranges hold every value the cases store.
class SamplePage : public SettingsPage {
  public:
    SamplePage(FormManager* formManager, SettingsOwner* owner)
        : SettingsPage(formManager, owner, 44) {
        offline = addCheck(String("Show offline"), settings.show_offline);
        kind = addChoice(String("Priority"));
        for (const char* value : {"0", "1", "2"}) {
            kind->addItem(String(value), String("kind ") + value, nullptr);
        }
        // A stored value outside 0 to 2 matches no entry and leaves the list without a selection.
        kind->select(Num(settings.lastStatusPriority));
        timeout = addEdit(String("Last update"), Num(settings.last_update), 0);
        // Puts the focus on the check box, so the tests can tick it with Fire straight after
        // opening.
        selectContent(0);
    }

    CheckItem* offline;
    ChoiceList* kind;
    EditField* timeout;

  protected:
    void store() override {
        settings.show_offline = offline->isChecked();
        // The present setting is passed as the fallback for a list without a selection: with 7
        // stored and only 0, 1 and 2 offered, 7 is written back instead of being lost.
        settings.lastStatusPriority =
            SettingsNumber(StoredChoice(*kind, Num(settings.lastStatusPriority)));
        settings.last_update = SettingsNumber(timeout->getText());
    }
    void applyNow() override {
        // mainForm() gives null when the owner reports no main form, and the reload is then
        // skipped; storing has no such condition.
        if (SettingsOwner* main = mainForm()) {
            main->reload();
        }
    }
};

class Page : public testing::Test {
  protected:
    // Switches away from the page before the members are destroyed, so the form manager does not
    // still show it when it is deleted.
    ~Page() override {
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
    }
    SamplePage& open() {
        SettingsPageArgs args;
        args.formManager = screens.ui.gui.forms.get();
        args.owner = &owner;
        // Goes through the same factory template as a real page. The factory returns a pointer to
        // the base type, so release() passes ownership to the fixture's typed pointer; the cast
        // holds because the template argument is SamplePage.
        page.reset(static_cast<SamplePage*>(MakeSettingsPage<SamplePage>(args).release()));
        page->show(&screens.ui.previous);
        screens.ui.gui.pump();
        return *page;
    }
    bool shown() { return screens.ui.gui.forms->current() == page.get(); }

    ScreenFixture screens;
    FakeSettingsOwner owner;
    std::unique_ptr<SamplePage> page;
};

TEST_F(Page, OkStoresSavesAppliesAndGoesBack) {
    // Set before open(), because the page copies the settings into its controls when it is
    // constructed.
    settings.last_update = 30;
    SamplePage& p = open();
    EXPECT_EQ(p.timeout->getText(), String("30"));
    screens.ui.key(KeyCode::Fire);  // ticks the check box
    p.kind->select(String("2"));
    // Too large for 32 bits, so 2147483647 is what must be stored.
    p.timeout->setText(String("99999999999"));
    // The left soft key is OK.
    screens.ui.key(KeyCode::SoftLeft);

    EXPECT_FALSE(shown());
    EXPECT_EQ(screens.ui.gui.forms->current(), &screens.ui.previous);
    // Runs the same checks on the settings in memory and on those read back from the file.
    for (const Settings& s : {settings, SavedSettings()}) {
        EXPECT_TRUE(s.show_offline);
        EXPECT_EQ(s.lastStatusPriority, 2);
        EXPECT_EQ(s.last_update, std::numeric_limits<int32_t>::max());
    }
    EXPECT_EQ(owner.take(), std::vector<std::string>{"reload"});
}

TEST_F(Page, MainFormStepsSkippedWithoutAMainForm) {
    owner.mainForm = false;
    open();
    screens.ui.key(KeyCode::SoftLeft);
    EXPECT_FALSE(shown());
    EXPECT_TRUE(owner.take().empty());
}

TEST_F(Page, CancelStoresNothingAfterChanges) {
    settings.lastStatusPriority = 1;
    settings.last_update = 30;
    // Puts 1 and 30 into the file first, so that the file can be compared with the same values
    // after the cancel.
    SaveSettings();
    SamplePage& p = open();
    screens.ui.key(KeyCode::Fire);
    p.kind->select(String("2"));
    p.timeout->setText(String("5"));
    // The right soft key is Cancel.
    screens.ui.key(KeyCode::SoftRight);

    EXPECT_FALSE(shown());
    for (const Settings& s : {settings, SavedSettings()}) {
        EXPECT_FALSE(s.show_offline);
        EXPECT_EQ(s.lastStatusPriority, 1);
        EXPECT_EQ(s.last_update, 30);
    }
    // Cancel must not reach applyNow() either, so no reload is recorded.
    EXPECT_TRUE(owner.take().empty());
    // Made again, the page shows the stored values.
    EXPECT_FALSE(open().offline->isChecked());
    EXPECT_EQ(page->timeout->getText(), String("30"));
}

TEST_F(Page, AValueNotOfferedShowsNoSelectionAndStaysAsStored) {
    // The list offers only 0, 1 and 2, so 7 selects nothing, and OK must store it back through the
    // fallback in store().
    settings.lastStatusPriority = 7;
    SamplePage& p = open();
    EXPECT_EQ(p.kind->getSelectedIndex(), -1);
    EXPECT_EQ(p.kind->text(), String());
    screens.ui.key(KeyCode::SoftLeft);
    EXPECT_EQ(settings.lastStatusPriority, 7);
    EXPECT_EQ(SavedSettings().lastStatusPriority, 7);
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
