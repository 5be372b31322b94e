// support: xmpp/LoggedInClient gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference
// screens/ScreenFixture
// The main form after the font sizes changed: every part it shows is
// measured again in the new sizes.
#include <gtest/gtest.h>

#include "data/RosterItemInfo.h"
#include "data/Settings.h"
#include "data/ToolkitSettings.h"
#include "gui/TabStrip.h"
#include "screens/RosterListPanel.h"
#include "tests/app/MainFormContacts_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr int kLarge = 16;

class FontChange : public testing::Test, public MainFormSession {
  protected:
    FontChange() {
        settings.showGroups = false;
        settings.showIMGroups = false;
        settings.showTabs = true;
        // The chat tabs in a strip of their own.
        settings.mixChatTabs = false;
    }
};

TEST_F(FontChange, LargerSizesGiveTallerTabStripsAndRows) {
    MainForm* main = make();
    RosterItemInfo* anna = online("anna@x.org", "Anna");
    run();
    ASSERT_NE(main->chatTabs(), main->groupTabs());
    RosterListPanel* list = all();
    ASSERT_GE(list->indexOf(anna), 0);
    const int row = list->get(list->indexOf(anna))->getHeight();
    const int header = main->groupTabs()->stripHeight();
    const int chats = main->chatTabs()->stripHeight();

    settings.defaultFont = kLarge;
    settings.rosterFont = kLarge;
    ApplyToolkitSettings(settings);
    main->applyFonts();
    EXPECT_GT(list->get(list->indexOf(anna))->getHeight(), row);
    EXPECT_GT(main->groupTabs()->stripHeight(), header);
    EXPECT_GT(main->chatTabs()->stripHeight(), chats);
    EXPECT_EQ(main->chatTabs()->stripHeight(), main->groupTabs()->stripHeight());
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
