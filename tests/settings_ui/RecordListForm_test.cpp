// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference screens/ScreenFixture
// screens/FormXml
#include "settings_ui/RecordListForm.h"

#include <gtest/gtest.h>

#include "gui/FormManager.h"
#include "gui/KeyCode.h"
#include "gui/LangTable.h"
#include "gui/RuledList.h"
#include "settings_ui/DialPlanListForm.h"
#include "settings_ui/SipProviderListForm.h"
#include "tests/screens/FormXml_support.h"
#include "tests/screens/ScreenFixture_support.h"
#include "tests/xmpp/XmppTestPrint.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr int MenuToOwner = 51115;
constexpr int RowToOwner = 51117;

class RecordLists : public testing::Test {
  protected:
    ~RecordLists() override {
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
    }
    SipProviderListForm* openSip(const std::vector<SipAccount>& accounts, int menu = MenuToOwner) {
        return ShowOver(screens, form,
                        std::make_unique<SipProviderListForm>(screens.ui.gui.forms.get(), accounts,
                                                              &screens.owner, menu, RowToOwner));
    }
    static std::vector<std::vector<String>> Rows(RecordListForm& f) {
        std::vector<std::vector<String>> rows;
        for (int i = 0; i < f.rowCount(); ++i) {
            rows.push_back(f.rowTexts(i));
        }
        return rows;
    }

    ScreenFixture screens;
    std::unique_ptr<Form> form;
};

SipAccount Account(int id, const char* user, const char* server) {
    SipAccount a;
    a.id = id;
    a.userName = user;
    a.server = server;
    return a;
}

TEST_F(RecordLists, SipAccountsOneRowEach) {
    auto* f = openSip({Account(1, "ann", "sip.a.example"), Account(2, "bob", "voip.b.example")});
    EXPECT_EQ(f->getTitle(), GetLangString(390));
    EXPECT_EQ(Rows(*f), (std::vector<std::vector<String>>{{"ann", "sip.a.example"},
                                                          {"bob", "voip.b.example"}}));
    EXPECT_EQ(f->selectedRow(), 0);
    EXPECT_EQ(screens.ui.label(KeyCode::SoftLeft), GetLangString(43).units());
    EXPECT_EQ(screens.ui.label(KeyCode::SoftRight), GetLangString(1).units());
    EXPECT_TRUE(screens.ui.matchesReference("sip-accounts"));

    // Fire on a row, a tap on a row and the menu key reach the listener.
    screens.ui.key(KeyCode::Down);
    EXPECT_EQ(f->selectedRow(), 1);
    screens.ui.key(KeyCode::Fire);
    EXPECT_EQ(screens.owner.take(), std::vector<int>{RowToOwner});
    screens.ui.key(KeyCode::SoftLeft);
    EXPECT_EQ(screens.owner.take(), std::vector<int>{MenuToOwner});

    f->setRowTexts(0, {"cy", "h"});
    f->addRow({"dee", "x"});
    f->removeRow(1);
    f->removeRow(5);
    f->setRowTexts(7, {"no", "row"});
    EXPECT_EQ(Rows(*f), (std::vector<std::vector<String>>{{"cy", "h"}, {"dee", "x"}}));
    screens.ui.key(KeyCode::SoftRight);
    EXPECT_EQ(screens.ui.gui.forms->current(), &screens.ui.previous);
}

TEST_F(RecordLists, EmptyListsShowTheHeaderOnly) {
    auto* f = openSip({}, 0);
    EXPECT_EQ(f->rowCount(), 0);
    EXPECT_EQ(f->selectedRow(), -1);
    EXPECT_NE(screens.ui.label(KeyCode::SoftLeft), GetLangString(43).units()) << "no menu key";

    DialPlan p;
    p.pattern = "+44*";
    p.provider = "Example";
    auto* plans = ShowOver(screens, form,
                           std::make_unique<DialPlanListForm>(screens.ui.gui.forms.get(),
                                                              std::vector<DialPlan>{p, DialPlan()},
                                                              &screens.owner, 51122, 51124));
    EXPECT_EQ(plans->getTitle(), GetLangString(406));
    EXPECT_EQ(Rows(*plans), (std::vector<std::vector<String>>{{"+44*", "Example"}, {"", ""}}));
    EXPECT_TRUE(screens.ui.matchesReference("dial-plans"));
    auto* none = ShowOver(
        screens, form,
        std::make_unique<DialPlanListForm>(screens.ui.gui.forms.get(), std::vector<DialPlan>{},
                                           &screens.owner, 51122, 51124));
    EXPECT_EQ(none->rowCount(), 0);
    EXPECT_TRUE(screens.ui.matchesReference("dial-plans-empty"));
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
