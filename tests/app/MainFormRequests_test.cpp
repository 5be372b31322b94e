// support: xmpp/LoggedInClient gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference
// screens/ScreenFixture
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calls/NotificationSounds.h"
#include "data/RosterItemInfo.h"
#include "data/Settings.h"
#include "gui/FormManager.h"
#include "gui/InputDialog.h"
#include "gui/KeyCode.h"
#include "gui/LangTable.h"
#include "gui/SelectForm.h"
#include "screens/ContactConfirmForm.h"
#include "tests/app/MainFormContacts_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

class Requests : public testing::Test, public MainFormSession {
  protected:
    Requests() {
        settings.show_offline = false;
        settings.showGroups = false;
        settings.volumePopup = 0;
    }
    ~Requests() override { StopSound(); }

    Screen* current() { return screens.ui.gui.forms->current(); }
    void key(int code) {
        screens.ui.key(code);
        run();
    }
    // The list's rows as the user reads them.
    std::vector<std::string> rows() {
        std::vector<std::string> labels;
        for (const SelectItem& item : form->requestList()->items()) {
            labels.push_back(item.label.toUtf8Bytes());
        }
        return labels;
    }
    std::string chosen() { return form->requestList()->selectedLabel().toUtf8Bytes(); }
};

std::string Stranger(int i) {
    return "s" + std::to_string(i) + "@far.example";
}

// A hundred and twenty strangers of one server ask, a friend among them
// (with no row among the contacts, past the ten of its server): the main
// menu's '*' lists them all, the newest first and chosen, fifty a page. By
// keys only, the user refuses the newest, pages on, finds the friend by a
// part of the address and accepts her; each answer is sent, and the list
// comes back without it.
TEST_F(Requests, EveryWaitingRequestIsFoundAndAnsweredByKeys) {
    make();
    showForm();
    for (int i = 0; i < 120; ++i) {
        deliver("<presence from='" + Stranger(i) + "/x' type='subscribe'/>");
        if (i == 30) {
            deliver("<presence from='Friend@far.example' type='subscribe'/>");
        }
    }
    run();
    ASSERT_EQ(form->strangerRequests().waiting(), 121);
    ASSERT_FALSE(form->strangerRequests().hasRow("friend@far.example"));
    EXPECT_EQ(sent(), "");

    key(KeyCode::SoftLeft);
    ASSERT_TRUE(form->isMenuOpen());
    // A touch device's '*' comes as typed text.
    screens.ui.type(u"*");
    run();
    ASSERT_NE(form->requestList(), nullptr);
    ASSERT_EQ(current(), form->requestList());
    EXPECT_EQ(form->requestList()->getTitle(), GetLangStringWithCount(753, 121));
    std::vector<std::string> shown = rows();
    ASSERT_EQ(shown.size(), 52u);
    EXPECT_EQ(shown[0], "Find...");
    EXPECT_EQ(shown[1], Stranger(119));
    EXPECT_EQ(shown[50], Stranger(70));
    EXPECT_EQ(shown[51], GetLangStringWithCount(657, 71).toUtf8Bytes());
    EXPECT_EQ(chosen(), Stranger(119));

    // Fire, then No: the newest is refused, the next newest chosen.
    key(KeyCode::Fire);
    ASSERT_EQ(current(), form->subscriptionForm());
    key(KeyCode::SoftRight);
    EXPECT_EQ(sent(), "<presence to='" + Stranger(119) + "' type='unsubscribed'/>\n");
    ASSERT_EQ(current(), form->requestList());
    EXPECT_EQ(form->requestList()->getTitle(), GetLangStringWithCount(753, 120));
    EXPECT_EQ(chosen(), Stranger(118));

    // Up wraps to the last row, the next page's: its newest is chosen.
    key(KeyCode::Up);
    key(KeyCode::Up);
    EXPECT_EQ(chosen(), GetLangStringWithCount(657, 70).toUtf8Bytes());
    key(KeyCode::Fire);
    shown = rows();
    EXPECT_EQ(shown[1], GetLangString(754).toUtf8Bytes());
    EXPECT_EQ(shown[2], Stranger(68));
    EXPECT_EQ(chosen(), Stranger(68));

    // The find row, a part of the address, OK: the friend alone, chosen.
    key(KeyCode::Up);
    key(KeyCode::Up);
    EXPECT_EQ(chosen(), "Find...");
    key(KeyCode::Fire);
    ASSERT_NE(form->inputDialog(), nullptr);
    ASSERT_EQ(current(), form->inputDialog());
    // Its field takes the typing once the dialog has shown.
    screens.ui.gui.advance(InputDialog::FocusDelayMs);
    screens.ui.type(u"FRIE");
    key(KeyCode::SoftLeft);
    ASSERT_EQ(current(), form->requestList());
    EXPECT_EQ(rows(), (std::vector<std::string>{"Find: frie", "friend@far.example"}));
    EXPECT_EQ(chosen(), "friend@far.example");
    key(KeyCode::Fire);
    key(KeyCode::SoftLeft);
    EXPECT_EQ(sent(),
              "<presence to='friend@far.example' type='subscribe'/><presence "
              "to='friend@far.example' type='subscribed'/>\n");
    EXPECT_EQ(current(), form->requestList());
    EXPECT_EQ(rows(), std::vector<std::string>{"Find: frie"});
    EXPECT_EQ(form->strangerRequests().waiting(), 119);

    // Back leaves the list for the contacts.
    key(KeyCode::SoftRight);
    EXPECT_EQ(current(), form.get());
}

// A stranger whose request waits without a row goes onto the roster (the
// user added her from another session): her request waits on her record
// now, and its question is answered as a contact's.
TEST_F(Requests, ARequestWithoutARowWaitsOnTheRecordOfItsSenderAddedToTheRoster) {
    make();
    for (int i = 0; i < 12; ++i) {
        deliver("<presence from='" + Stranger(i) + "' type='subscribe'/>");
    }
    run();
    ASSERT_FALSE(form->strangerRequests().hasRow(String::fromUtf8Bytes(Stranger(0))));
    push(Stranger(0).c_str(), "Zero", "", "to");
    EXPECT_FALSE(form->strangerRequests().contains(String::fromUtf8Bytes(Stranger(0))));
    RosterItemInfo* zero = contact(Stranger(0).c_str());
    ASSERT_NE(zero, nullptr);
    EXPECT_TRUE(zero->subscriptionRequest);
    sent();
    form->openSubscriptionQuestion(zero);
    form->handleContactCommand(51065);  // yes
    EXPECT_NE(sent().find("to='" + Stranger(0) + "' type='subscribed'"), std::string::npos);
    EXPECT_FALSE(zero->subscriptionRequest);
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
