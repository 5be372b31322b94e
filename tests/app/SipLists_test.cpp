// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference screens/ScreenFixture
#include "app/SipLists.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "data/Settings.h"
#include "foundation/Base64.h"
#include "gui/ChoiceList.h"
#include "gui/FormManager.h"
#include "gui/KeyCode.h"
#include "gui/LangTable.h"
#include "gui/SelectForm.h"
#include "gui/WaitPopup.h"
#include "net/Endpoints.h"
#include "screens/InfoForm.h"
#include "settings_ui/DialPlanForm.h"
#include "settings_ui/DialPlanListForm.h"
#include "settings_ui/SipAccountForm.h"
#include "settings_ui/SipProviderListForm.h"
#include "tests/screens/ScreenFixture_support.h"
#include "tests/xmpp/XmppTestPrint.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// The wait a request with the wait popup promises: 30 s, written out so that
// a longer wait in the code fails here.
constexpr int kAnswerWaitMs = 30000;

// Answer to the account list request: one account per line, id first, then user, server, port and
// password, with the id coming back last when an account is sent. Ann and cy have ten pieces and
// are kept. Cy's empty pieces count too, so an empty password does not shift the fields after it.
const char* const SipReply =
    "get_sip_providers_processed\n"
    "1;ann;sip.a.example;5060;pw;1;+;1;OK;registered\n"
    "2;bob;sip.b.example;5061;;0;;0;Failed;\n"  // nine pieces: skipped
    "3;cy;sip.c.example;5062;;0;;0;;x\n";

// Answer to the plan list request. Here the id is the seventh field, not the first:
// "3;+44*;Example;1;0;x;12;1" is plan number 3 with id 12, and "x" is its extra text. The last
// line has a ninth field, which is dropped, so that plan is still kept with id 14.
const char* const PlanReply =
    "getdialplans_processed\n"
    "3;+44*;Example;1;0;x;12;1\n"
    "4;+1*;Other;1;0;x;13\n"  // seven fields: skipped
    "5;00*;Third;0;2;;14;0;ignored\n";

// Runs SipLists on a GUI that the test pumps by hand. What the lists would send to the service
// lands in a vector, and the test plays the service by passing reply texts to reply(). A typical
// step is command(), a look at take(), then reply() and a look at the current screen and rows.
class SipListsTest : public testing::Test {
  protected:
    SipListsTest() {
        // The Gizmo Project test compares against this host name, so it is pinned here and the
        // configured endpoints are loaded again in the destructor.
        Endpoints::Set("GizmoSipProxyHost", "proxy.gizmo.test");
        forms()->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
    }
    ~SipListsTest() override {
        // The forms are closed and the manager is moved back to the plain previous screen first,
        // so that the wait popup is no longer the current screen when it is deleted.
        lists.closeForms();
        forms()->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
        DeleteWaitPopup();
        Endpoints::Reload();
    }
    FormManager* forms() { return screens.ui.gui.forms.get(); }
    Screen* current() { return forms()->current(); }
    // Pumps the GUI after the command, so that a screen change it asks for has been carried out
    // before the test looks at current().
    void command(int id) {
        lists.onCommand(id);
        screens.ui.gui.pump();
    }
    // Returns whether the lists took the text. False means that no pending request matches it,
    // which is how late, repeated and unrelated replies show up in these tests.
    bool reply(const char* text) {
        bool taken = lists.onReply(text);
        screens.ui.gui.pump();
        return taken;
    }
    // Hands over the texts sent so far and leaves the vector empty, so each check covers just what
    // was sent since the last take(). A test that skips a take() finds the older texts in front of
    // the newer ones.
    std::vector<String> take() { return std::exchange(sent, {}); }
    // A null form gives an empty table, so a list that was never opened fails the comparison
    // instead of crashing the test.
    static std::vector<std::vector<String>> Rows(RecordListForm* f) {
        std::vector<std::vector<String>> rows;
        for (int i = 0; f != nullptr && i < f->rowCount(); ++i) {
            rows.push_back(f->rowTexts(i));
        }
        return rows;
    }
    void selectRow(RecordListForm* f, int row) {
        f->selectContent(row);
        screens.ui.gui.pump();
    }

    // The order of these members matters: lists is built from the form manager and the previous
    // screen inside screens, and its callback writes to sent. Declared last, it is built after
    // both and destroyed before them.
    ScreenFixture screens;
    std::vector<String> sent;
    SipLists lists{forms(), &screens.ui.previous,
                   [this](const String& text) { sent.push_back(text); }};
};

using Table = std::vector<std::vector<String>>;

TEST_F(SipListsTest, SipAccountsListedEditedAddedAndRemoved) {
    command(SipLists::ListSipAccounts);
    EXPECT_EQ(take(), std::vector<String>{"get_sip_providers"});
    ASSERT_NE(TheWaitPopup(), nullptr);
    EXPECT_EQ(current(), TheWaitPopup());
    // The popup carries the cancel command of the request it stands for, so its cancel key ends
    // this request and not one for the dial plans.
    EXPECT_EQ(TheWaitPopup()->getCommand(), SipLists::CancelSipList);
    // The refused text must not use up the pending request either: the right reply is still taken
    // right after it.
    EXPECT_FALSE(reply("getdialplans_processed\n3;+44*;Example;1;0;x;12;1")) << "not asked for";

    ASSERT_TRUE(reply(SipReply));
    SipProviderListForm* list = lists.sipListForm();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(current(), list);
    EXPECT_EQ(list->getBackTarget(), &screens.ui.previous);
    EXPECT_EQ(Rows(list), (Table{{"ann", "sip.a.example"}, {"cy", "sip.c.example"}}));
    EXPECT_FALSE(lists.anyPending());
    EXPECT_FALSE(lists.onReply(SipReply)) << "a second reply finds nothing pending";

    // The menu: a new account always, edit and remove with a row selected.
    screens.ui.key(KeyCode::SoftLeft);
    ASSERT_TRUE(list->isMenuOpen());
    EXPECT_EQ(list->getMenu()->count(), 3);
    screens.ui.key(KeyCode::SoftRight);

    // Edit the second account (a tap or Fire on its row).
    selectRow(list, 1);
    screens.ui.key(KeyCode::Fire);
    SipAccountForm* editor = lists.sipAccountForm();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(current(), editor);
    EXPECT_EQ(editor->getBackTarget(), list);
    // Rows count the accounts that were kept, not the lines of the reply: bob's line was skipped,
    // so row 1 is cy, with id 3.
    EXPECT_EQ(editor->userNameField().getText(), String("cy"));
    editor->serverField().setText("sip.d.example");
    editor->passwordField().setText("se;cret");
    editor->onCommand(SipAccountForm::OkCommand);
    EXPECT_TRUE(take().empty()) << "a \";\" in the password is refused on the screen";
    editor->passwordField().setText("secret");
    editor->onCommand(SipAccountForm::OkCommand);
    screens.ui.gui.pump();
    // The reply line was "3;cy;sip.c.example;5062;;0;;0;;x". On the way back the id moves from the
    // front to the end, the last two pieces are left out, and the edited server and password take
    // their places.
    EXPECT_EQ(take(),
              std::vector<String>{"set_sip_provider " +
                                  Base64EncodeText("cy;sip.d.example;5062;secret;0;;0;3;")});
    EXPECT_EQ(lists.sipAccounts()[1].server, String("sip.d.example"))
        << "replaced before the reply";
    EXPECT_EQ(current(), TheWaitPopup());
    ASSERT_TRUE(reply("set_sip_provider_processed"));
    EXPECT_EQ(current(), list);
    EXPECT_EQ(Rows(list), (Table{{"ann", "sip.a.example"}, {"cy", "sip.d.example"}}));

    // A new account gets the id the service gave it.
    command(SipLists::NewSipAccount);
    editor = lists.sipAccountForm();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(OpenChoicePopup(), nullptr) << "a new account opens the presets";
    // Leaves the presets without choosing one, so the fields below hold only what the test types
    // and the editor's own defaults.
    screens.ui.key(KeyCode::SoftRight);
    editor->userNameField().setText("u");
    editor->serverField().setText("s");
    editor->optionBox().setChecked(false);
    editor->onCommand(SipAccountForm::OkCommand);
    screens.ui.gui.pump();
    // Port 5060 and the 1 in the fifth field are defaults of a new account, as the test sets
    // neither. The unchecked box gives the 0 in the seventh field, and the final 0 is the id of an
    // account the service does not know yet.
    EXPECT_EQ(take(),
              std::vector<String>{"set_sip_provider " + Base64EncodeText("u;s;5060;;1;;0;0;")});
    // The id is read from "id=" up to the ";", so the text after it does not matter.
    ASSERT_TRUE(reply("set_sip_provider_processed id=42; ok"));
    EXPECT_EQ(Rows(list), (Table{{"ann", "sip.a.example"}, {"cy", "sip.d.example"}, {"u", "s"}}));
    EXPECT_EQ(lists.sipAccounts()[2].id, 42);

    // Remove the first; the selection moves before the reply comes.
    selectRow(list, 0);
    command(SipLists::RemoveSipAccount);
    EXPECT_EQ(take(), std::vector<String>{"remove_sip_provider 1"});
    // The removal must stick to the account it was sent for. If the reply acted on the row
    // selected now, "u" with id 42 would vanish and ann would stay.
    selectRow(list, 2);
    ASSERT_TRUE(reply("remove_sip_provider_processed"));
    EXPECT_EQ(Rows(list), (Table{{"cy", "sip.d.example"}, {"u", "s"}}));
    ASSERT_EQ(lists.sipAccounts().size(), 2u);
    EXPECT_EQ(lists.sipAccounts()[0].id, 3);
    EXPECT_EQ(lists.sipAccounts()[1].id, 42);
    EXPECT_EQ(current(), list);
}

TEST_F(SipListsTest, EmptyListsOpenTheEditorsAtOnce) {
    command(SipLists::ListSipAccounts);
    // This line has nine pieces, one short of an account, so the reply counts as an empty list
    // even though it holds text.
    ASSERT_TRUE(reply("get_sip_providers_processed\n1;only;nine;fields;;1;;1;x"));
    ASSERT_NE(lists.sipListForm(), nullptr);
    EXPECT_EQ(lists.sipListForm()->rowCount(), 0);
    ASSERT_NE(lists.sipAccountForm(), nullptr);
    // Id 0 marks the account as new, so the editor was opened to add one and not to edit the
    // skipped line.
    EXPECT_EQ(lists.sipAccountForm()->account().id, 0);
    EXPECT_EQ(lists.sipAccountForm()->getBackTarget(), lists.sipListForm());

    command(SipLists::ListDialPlans);
    // Nothing was taken after the first request, so both are here, in the order they were sent.
    EXPECT_EQ(take(), (std::vector<String>{"get_sip_providers", "get_dial_plans"}));
    ASSERT_TRUE(reply("getdialplans_processed"));
    ASSERT_NE(lists.dialPlanForm(), nullptr);
    EXPECT_EQ(current(), lists.dialPlanForm());
    EXPECT_EQ(lists.dialPlanForm()->getBackTarget(), lists.dialPlanListForm());

    // Edit and remove with nothing selected do nothing.
    command(SipLists::EditDialPlan);
    command(SipLists::RemoveDialPlan);
    command(SipLists::RemoveSipAccount);
    EXPECT_TRUE(take().empty());
    // Without a row there is no id to send, and a request left pending here would keep a wait
    // running for an answer that cannot come.
    EXPECT_FALSE(lists.anyPending());
}

TEST_F(SipListsTest, CancelledRequestsDropTheirLateReplies) {
    struct Case {
        int request;
        const char* text;
        int cancel;
        const char* reply;
    } cases[] = {
        {SipLists::ListSipAccounts, "get_sip_providers", SipLists::CancelSipList, SipReply},
        {SipLists::ListDialPlans, "get_dial_plans", SipLists::CancelDialPlanList, PlanReply},
    };
    // Both rounds start and end on the previous screen, so the second one does not depend on what
    // the first left open.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        command(c.request);
        EXPECT_EQ(take(), std::vector<String>{c.text});
        screens.ui.key(KeyCode::SoftRight);  // the wait popup's cancel key
        EXPECT_EQ(current(), &screens.ui.previous);
        EXPECT_FALSE(lists.anyPending());
        EXPECT_FALSE(reply(c.reply));
        EXPECT_EQ(current(), &screens.ui.previous);
    }
    // The late replies must not even build the list forms in the background; checking the current
    // screen alone would not show that.
    EXPECT_EQ(lists.sipListForm(), nullptr);
    EXPECT_EQ(lists.dialPlanListForm(), nullptr);
}

// The service never answers: the wait ends after its bound with a screen
// that says so, over the form the wait was opened from, and a reply that
// comes after that is dropped. A reply in time, or a cancel, stops the bound.
TEST_F(SipListsTest, AnUnansweredRequestEndsAndSaysSo) {
    struct Case {
        int request;
        const char* reply;
    } cases[] = {
        {SipLists::ListSipAccounts, SipReply},
        {SipLists::ListDialPlans, PlanReply},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        command(c.request);
        // Stops at 29999 ms, and the single millisecond below reaches 30000, so a bound that is
        // shorter or longer by even 1 ms fails.
        screens.ui.gui.advance(kAnswerWaitMs - 1);
        EXPECT_EQ(current(), TheWaitPopup()) << "still waiting just before the bound";
        screens.ui.gui.advance(1);
        ASSERT_NE(lists.noAnswerForm(), nullptr);
        EXPECT_EQ(current(), lists.noAnswerForm());
        EXPECT_EQ(lists.noAnswerForm()->text(), GetLangString(598));
        EXPECT_EQ(lists.noAnswerForm()->getBackTarget(), &screens.ui.previous);
        EXPECT_FALSE(lists.anyPending());
        EXPECT_FALSE(reply(c.reply)) << "a late reply finds nothing pending";
        // Goes back from the notice, so the next case again opens its wait from the previous
        // screen, as the back target check expects.
        screens.ui.key(KeyCode::SoftRight);
        EXPECT_EQ(current(), &screens.ui.previous);
    }
    EXPECT_EQ(lists.sipListForm(), nullptr);
    EXPECT_EQ(lists.dialPlanListForm(), nullptr);

    // Answered in time, then nothing more happens at the bound.
    command(SipLists::ListSipAccounts);
    ASSERT_TRUE(reply(SipReply));
    // If the reply had left the timer running, the notice would now cover the list.
    screens.ui.gui.advance(kAnswerWaitMs);
    EXPECT_EQ(current(), lists.sipListForm());

    // A change left unanswered returns to the editor it was sent from.
    selectRow(lists.sipListForm(), 0);
    screens.ui.key(KeyCode::Fire);
    ASSERT_NE(lists.sipAccountForm(), nullptr);
    // OK sends the account although nothing was edited, since ann's record is complete. That is
    // enough to start a wait from the editor.
    lists.sipAccountForm()->onCommand(SipAccountForm::OkCommand);
    screens.ui.gui.pump();
    ASSERT_EQ(current(), TheWaitPopup());
    screens.ui.gui.advance(kAnswerWaitMs);
    EXPECT_EQ(current(), lists.noAnswerForm());
    EXPECT_EQ(lists.noAnswerForm()->getBackTarget(), lists.sipAccountForm());
}

// OK on a record editor that refuses what it holds answers at each press,
// the second too, though the note that says why is already there; nothing
// is sent.
TEST_F(SipListsTest, EachRefusedOkAnswers) {
    auto pressOkTwice = [&](Form& editor, int ok) {
        for (int press = 1; press <= 2; ++press) {
            // Counts the messages instead of looking for one: at the second press the note from
            // the first is still there, so its presence would prove nothing.
            const std::uint64_t shown = editor.messagesShown();
            editor.onCommand(ok);
            screens.ui.gui.pump();
            EXPECT_EQ(editor.messagesShown(), shown + 1) << "press " << press;
        }
        EXPECT_TRUE(take().empty());
    };
    command(SipLists::ListDialPlans);
    ASSERT_TRUE(reply(PlanReply));
    command(SipLists::NewDialPlan);
    DialPlanForm* plan = lists.dialPlanForm();
    ASSERT_NE(plan, nullptr);
    // Each entry breaks one rule for a plan. The last is refused because ";" separates the fields
    // of the text that is sent, so "+4;9*" would arrive as two fields and shift those after it.
    const struct {
        const char* what;
        const char* number;
        const char* provider;
        const char* pattern;
    } plans[] = {
        {"no number", "", "", "+49*"},
        {"no provider", "7", "", "+49*"},
        {"a record break", "7", "Two", "+4;9*"},
    };
    // Drops the list request sent above; otherwise the check that a refused OK sends nothing would
    // find it.
    take();
    for (const auto& c : plans) {
        SCOPED_TRACE(c.what);
        // The same editor serves each round, so the three fields are set anew and nothing carries
        // over from the entry before.
        plan->numberField().setText(c.number);
        plan->patternField().setText(c.pattern);
        plan->providerChoice().setText(c.provider);
        pressOkTwice(*plan, DialPlanForm::OkCommand);
    }

    command(SipLists::ListSipAccounts);
    ASSERT_TRUE(reply(SipReply));
    selectRow(lists.sipListForm(), 1);
    command(SipLists::EditSipAccount);
    SipAccountForm* account = lists.sipAccountForm();
    ASSERT_NE(account, nullptr);
    account->serverField().setText("");
    take();
    pressOkTwice(*account, SipAccountForm::OkCommand);
}

TEST_F(SipListsTest, DialPlansWithTheProviderPicker) {
    command(SipLists::ListDialPlans);
    ASSERT_TRUE(reply(PlanReply));
    DialPlanListForm* list = lists.dialPlanListForm();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Rows(list), (Table{{"+44*", "Example"}, {"00*", "Third"}}));
    take();

    command(SipLists::NewDialPlan);
    DialPlanForm* editor = lists.dialPlanForm();
    ASSERT_NE(editor, nullptr);
    editor->patternField().setText("+49*");
    // Row 2 is the provider field. Fire on it asks the service for providers that fit the pattern,
    // so the pattern has to be filled in first.
    editor->selectContent(2);
    screens.ui.gui.pump();
    screens.ui.key(KeyCode::Fire);
    EXPECT_EQ(take(), std::vector<String>{"get_voip_providers +49*"});
    EXPECT_EQ(current(), TheWaitPopup());
    ASSERT_TRUE(reply("get_voip_providers_processed\nOne;x\nlonely\nTwo;y;z\n"));
    SelectForm* picker = editor->picker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(current(), picker);
    std::vector<String> names;
    for (const SelectItem& item : picker->items()) {
        names.push_back(item.label);
    }
    // Only the part before the first ";" becomes a name, and "lonely", which has no ";", is left
    // out. That makes "Two" row 1 of the picker, the row chosen next.
    EXPECT_EQ(names, (std::vector<String>{"One", "Two"}));
    picker->selectContent(1);
    picker->onCommand(SelectForm::ChooseCommand);
    screens.ui.gui.pump();
    EXPECT_EQ(current(), editor);
    editor->numberField().setText("7");
    editor->onCommand(DialPlanForm::OkCommand);
    screens.ui.gui.pump();
    // The fields keep the order of the list reply: number 7, the pattern, the picked provider, 1,
    // 0, an empty extra text, then id 0 because the plan is new.
    EXPECT_EQ(take(),
              std::vector<String>{"set_dial_plan " + Base64EncodeText("7;+49*;Two;1;0;;0;0;")});
    ASSERT_TRUE(reply("set_dial_plan_processed id=15;"));
    EXPECT_EQ(current(), list);
    EXPECT_EQ(Rows(list), (Table{{"+44*", "Example"}, {"00*", "Third"}, {"+49*", "Two"}}));
    EXPECT_EQ(lists.dialPlans()[2].id, 15);

    // Edit the first: only its row changes.
    selectRow(list, 0);
    command(SipLists::EditDialPlan);
    editor = lists.dialPlanForm();
    ASSERT_NE(editor, nullptr);
    // The id comes from the seventh field of "3;+44*;Example;1;0;x;12;1"; the leading 3 is the
    // plan's number.
    EXPECT_EQ(editor->plan().id, 12);
    editor->extraTextField().setText("y");
    editor->onCommand(DialPlanForm::OkCommand);
    // No pump is needed before this check, as the text is sent within the OK command itself. The
    // id 12 goes along, which tells the service which plan to change.
    EXPECT_EQ(take(), std::vector<String>{"set_dial_plan " +
                                          Base64EncodeText("3;+44*;Example;1;0;y;12;1;")});
    ASSERT_TRUE(reply("set_dial_plan_processed id=99;"));
    EXPECT_EQ(lists.dialPlans().size(), 3u);
    EXPECT_EQ(lists.dialPlans()[0].extraText, String("y"));
    EXPECT_EQ(lists.dialPlans()[0].id, 12) << "a known id keeps its own";

    // Remove the last; the user moves to the first row meanwhile.
    selectRow(list, 2);
    command(SipLists::RemoveDialPlan);
    // The removal names the id that the service gave in its reply, 15, and not the 0 the plan was
    // sent with.
    EXPECT_EQ(take(), std::vector<String>{"remove_dial_plan 15"});
    selectRow(list, 0);
    ASSERT_TRUE(reply("remove_dial_plan_processed"));
    EXPECT_EQ(Rows(list), (Table{{"+44*", "Example"}, {"00*", "Third"}}));
}

TEST_F(SipListsTest, TheGizmoProjectAccountIsAddedWhenMissing) {
    // A null reply means that no request is expected, so there is nothing to answer. The entry
    // whose account is already at the proxy has just nine pieces: the user's list would skip such
    // a line, but this check still finds the host in it.
    struct Case {
        const char* what;
        const char* account;
        const char* reply;
        std::vector<String> sent;
    } cases[] = {
        {"another account type asks nothing", "Jabber", nullptr, {}},
        {"an account at the proxy exists",
         "Gizmo Project",
         "get_sip_providers_processed\n5;ann;proxy.gizmo.test;5060;pw;1;+;1;OK\n",
         {"get_sip_providers"}},
        {"only other servers",
         "Gizmo Project",
         "get_sip_providers_processed\n5;ann;sip.other.test;5060;pw;1;+;1;OK;x\n",
         {"get_sip_providers",
          "set_sip_provider " + Base64EncodeText("ann;proxy.gizmo.test;5060;pw;1;+;1;0;")}},
        {"an empty list",
         "Gizmo Project",
         "get_sip_providers_processed",
         {"get_sip_providers",
          "set_sip_provider " + Base64EncodeText("ann;proxy.gizmo.test;5060;pw;1;+;1;0;")}},
    };
    settings.username = "ann@chat.gizmo.test";
    settings.password = "pw";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings.account = c.account;
        lists.checkGizmoAccount();
        if (c.reply != nullptr) {
            // The check keeps its own pending state, apart from the user's list request. Its reply
            // is therefore refused by onReply(), taken once by onGizmoReply(), and opens no list.
            EXPECT_FALSE(lists.onReply(c.reply)) << "not the user's list request";
            EXPECT_TRUE(lists.onGizmoReply(c.reply));
            EXPECT_FALSE(lists.onGizmoReply(c.reply)) << "once";
        }
        // The account is added only if no line names the proxy, which includes a reply with no
        // lines. It is sent with id 0, as a new one.
        EXPECT_EQ(take(), c.sent);
        EXPECT_EQ(current(), &screens.ui.previous) << "no screen, no wait popup";
        // The added account is sent without a pending request behind it, so the service's
        // confirmation matches nothing and changes no list.
        EXPECT_FALSE(lists.onReply("set_sip_provider_processed id=5;")) << "its reply is dropped";
    }
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
