// support: xmpp/LoggedInClient gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference
// screens/ScreenFixture
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "calls/NotificationSounds.h"
#include "data/RosterItemInfo.h"
#include "data/Settings.h"
#include "foundation/Device.h"
#include "gui/Button.h"
#include "gui/ChatPanel.h"
#include "gui/InputDialog.h"
#include "gui/LangTable.h"
#include "gui/SelectForm.h"
#include "gui/TabStrip.h"
#include "net/Endpoints.h"
#include "screens/AddContactForm.h"
#include "screens/GroupChoiceForm.h"
#include "screens/RosterListPanel.h"
#include "tests/app/MainScreen_support.h"
#include "tests/xmpp/XmppTestPrint.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

using Owner = MainForm::CommandOwner;

class Commands : public MainScreenSession {
  protected:
    Commands() {
        Endpoints::Set("ServiceDomain", "call.test");
        Endpoints::Set("IcqDefaultDomain", "icq.com");
        Endpoints::Set("GizmoDomain", "chat.gizmo.test");
    }

    static bool has(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }
};

// Ids the program issues for nothing, or that have no action: each must
// reach the toolkit unchanged; every other id of the range has an owner.
TEST(CommandTable, EveryIdOfTheRangeHasItsOwnerOrPassesOn) {
    const std::pair<int, int> passing[] = {{51004, 51004},
                                           {51023, 51024},
                                           {51028, 51028},
                                           {51054, 51055},
                                           {51060, 51061},
                                           {51063, 51064},
                                           {51074, 51076},
                                           {51079, 51080},
                                           {51083, 51084},
                                           {51097, 51098},
                                           {51101, 51101},
                                           {51104, 51104},
                                           {51111, 51113},
                                           {51132, 51133},
                                           {51142, 51142},
                                           {51145, 51145},
                                           {51149, 51154},
                                           {51156, 51157},
                                           {51163, 51163},
                                           {51168, 51172},
                                           {51174, 51178},
                                           {51182, 51183},
                                           {51186, 51186},
                                           {51193, 51193},
                                           {51195, 51195},
                                           {51199, 51199},
                                           {51207, 51211},
                                           {51213, 51213},
                                           {51215, 51215},
                                           {51217, 51219},
                                           {51221, 51221},
                                           {51225, 51226},
                                           {51228, 51229},
                                           {51234, 51234},
                                           {51237, 51237},
                                           {51243, 51243},
                                           {51249, 51252},
                                           {51254, 51260},
                                           {51262, 51272},
                                           {51274, 51274},
                                           {51277, 51277},
                                           {51279, 51283},
                                           {51286, 51286},
                                           {51288, 51307},
                                           {51311, 51311},
                                           {51313, 51313},
                                           {51315, 51315},
                                           // 51001, 51002 and 51241 only through their aliases.
                                           {51001, 51002},
                                           {51241, 51241}};
    std::set<int> none;
    for (const auto& [first, last] : passing) {
        for (int id = first; id <= last; ++id) {
            none.insert(id);
        }
    }
    for (int id = 51001; id <= 51319; ++id) {
        if (none.count(id) != 0) {
            EXPECT_EQ(MainForm::OwnerOfCommand(id), Owner::None) << id;
        } else {
            EXPECT_NE(MainForm::OwnerOfCommand(id), Owner::None) << id;
        }
    }
    const struct {
        int id;
        Owner owner;
    } cases[] = {
        {51000, Owner::None},    {51320, Owner::None},      {-51001, Owner::None},
        {51001, Owner::App},     {51002, Owner::Contact},   {51241, Owner::VCard},
        {51135, Owner::App},     {51134, Owner::Contact},   {51062, Owner::Chat},
        {51069, Owner::Contact}, {51029, Owner::Room},      {51131, Owner::Call},
        {51017, Owner::Service}, {51106, Owner::File},      {51136, Owner::Gateway},
        {51173, Owner::Gateway}, {51093, Owner::Discovery}, {51088, Owner::VCard},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MainForm::OwnerOfCommand(MainForm::CommandAlias(c.id)), c.owner) << c.id;
    }
}

TEST_F(Commands, OpenTheSelectedRowByEitherId) {
    make();
    RosterItemInfo* bob = online("bob@localhost", "Bob");
    for (int id : {51134, 51002}) {
        form->activateTab(String(), nullptr);
        selectRow(bob);
        form->onCommand(id);
        EXPECT_EQ(form->currentChatContact(), bob) << id;
    }
    // Nothing selected: nothing opens.
    form->activateTab(String(), nullptr);
    all()->select(-1, false);
    form->onCommand(51134);
    EXPECT_EQ(form->currentChatContact(), nullptr);
}

TEST_F(Commands, SendTypedMessage) {
    make();
    RosterItemInfo* bob = online("bob@localhost", "Bob");
    form->activateTab(String(), bob);
    sent();
    form->currentChatView()->input()->setText("hello <b>");
    form->onCommand(51062);
    const std::string written = sent();
    EXPECT_TRUE(has(written, "to='bob@localhost'")) << written;
    EXPECT_TRUE(has(written, "hello &lt;b&gt;")) << written;
    EXPECT_EQ(form->currentChatView()->input()->getText(), String());
    EXPECT_GT(form->currentChatView()->count(), 0);
    // An empty input sends nothing.
    form->onCommand(51062);
    EXPECT_EQ(sent(), "");
    // Without a session the line stays in the input.
    form->client().Stop();
    form->currentChatView()->input()->setText("kept");
    form->onCommand(51062);
    EXPECT_EQ(form->currentChatView()->input()->getText(), String("kept"));
}

TEST_F(Commands, ContactInformationCommands) {
    make();
    RosterItemInfo* bob = online("bob@localhost", "Bob");
    bob->status = "busy";
    selectRow(bob);
    form->onCommand(51005);
    String copied;
    WindowShellHooks hooks;
    hooks.copyToClipboard = [&copied](const String& text) { copied = text; };
    SetWindowShellHooks(hooks);
    form->onCommand(51239);
    EXPECT_EQ(copied, String("busy"));
    form->onCommand(51240);
    SetWindowShellHooks({});
    EXPECT_EQ(copied, String("bob@localhost"));
    sent();
    form->onCommand(51242);
    const std::string asked = sent();
    EXPECT_TRUE(has(asked, "to='bob@localhost/r1'")) << asked;
    EXPECT_TRUE(has(asked, "jabber:iq:version")) << asked;
    form->onCommand(51244);
    // Gone meanwhile: the commands of its page do nothing.
    form->removeContactRecord("bob@localhost");
    form->onCommand(51242);
    EXPECT_EQ(sent(), "");
}

TEST_F(Commands, RenameAsksAndApplies) {
    make();
    RosterItemInfo* bob = online("bob@localhost", "Bob", "Friends");
    selectRow(bob);
    form->onCommand(51006);
    ASSERT_NE(form->inputDialog(), nullptr);
    EXPECT_EQ(form->inputDialog()->text(), String("Bob"));
    EXPECT_EQ(form->inputDialog()->getTitle(), GetLangString(188));
    EXPECT_EQ(form->inputDialog()->getField().caption(), GetLangString(504));
    EXPECT_EQ(form->inputDialog()->getField().lines(), 1);
    sent();
    form->inputDialog()->setText("  ");
    form->onCommand(51067);
    EXPECT_EQ(sent(), "");
    form->inputDialog()->setText("Robert");
    form->onCommand(51067);
    EXPECT_EQ(bob->name, String("Robert"));
    EXPECT_TRUE(has(sent(), "name='Robert'"));
}

TEST_F(Commands, RemoveSendsRemovalsForTheContactAskedAbout) {
    make();
    RosterItemInfo* ann = online("123%icq.com@icq.gw", "Ann");
    RosterItemInfo* bob = online("bob@localhost", "Bob");
    selectRow(ann);
    form->onCommand(51007);
    EXPECT_EQ(form->removalCandidate(), String("123%icq.com@icq.gw"));
    // Another row selected meanwhile: the answer still concerns Ann.
    selectRow(bob);
    sent();
    form->onCommand(51069);
    const std::string written = sent();
    EXPECT_TRUE(has(written, "icq.gw")) << written;
    EXPECT_TRUE(has(written, "<item jid='123%icq.com@icq.gw' subscription='remove'")) << written;
    EXPECT_EQ(ann->subscription, 4);
    EXPECT_LT(all()->indexOf(ann), 0);
    EXPECT_GE(all()->indexOf(bob), 0);

    // A contact gone before the answer: nothing is sent.
    selectRow(bob);
    form->onCommand(51007);
    form->removeContactRecord("bob@localhost");
    sent();
    form->onCommand(51069);
    EXPECT_EQ(sent(), "");
}

TEST_F(Commands, GroupMoveActsOnTheCandidate) {
    make();
    RosterItemInfo* bob = online("bob@localhost", "Bob", "Friends");
    online("ann@localhost", "Ann", "Work");
    selectRow(bob);
    form->onCommand(51033);
    ASSERT_NE(form->groupChoiceForm(), nullptr);
    const int work = form->groupChoiceForm()->indexOfValue("Work");
    ASSERT_GE(work, 0);
    form->groupChoiceForm()->selectContent(work);
    sent();
    form->onCommand(51141);
    EXPECT_EQ(bob->group, String("Work"));
    EXPECT_TRUE(has(sent(), "<group>Work</group>"));
}

TEST_F(Commands, SubscriptionAnswers) {
    make();
    feed("<presence from='carol@localhost' type='subscribe'/>");
    RosterItemInfo* carol = contact("carol@localhost");
    selectRow(carol);
    form->onCommand(51134);
    ASSERT_NE(form->subscriptionForm(), nullptr);
    sent();
    form->onCommand(51065);
    const std::string yes = sent();
    EXPECT_TRUE(has(yes, "to='carol@localhost' type='subscribed'")) << yes;
    EXPECT_TRUE(has(yes, "to='carol@localhost' type='subscribe'")) << yes;
    EXPECT_FALSE(carol->subscriptionRequest);
    EXPECT_EQ(carol->subscription, 3);

    // Refusing a gateway contact sends nothing but takes its row away.
    feed("<presence from='55%icq.com@icq.gw' type='subscribe'/>");
    RosterItemInfo* icq = contact("55%icq.com@icq.gw");
    form->openSubscriptionQuestion(icq);
    sent();
    form->onCommand(51066);
    EXPECT_EQ(sent(), "");
    EXPECT_LT(all()->indexOf(icq), 0);
    EXPECT_EQ(icq->subscription, 4);

    feed("<presence from='dave@localhost' type='subscribe'/>");
    form->openSubscriptionQuestion(contact("dave@localhost"));
    sent();
    form->onCommand(51066);
    EXPECT_TRUE(has(sent(), "to='dave@localhost' type='unsubscribed'"));
}

TEST(NewContacts, AddressByKind) {
    Endpoints::Set("ServiceDomain", "call.test");
    Endpoints::Set("IcqGatewayHost", "icq.gw");
    Endpoints::Set("MsnGatewayHost", "msn.gw");
    Endpoints::Set("IcqDefaultDomain", "icq.com");
    Endpoints::Set("GizmoDomain", "chat.gizmo.test");
    const struct {
        const char* kind;
        const char* address;
        const char* digits;
        const char* nickname;
        const char* jid;
        const char* sentNickname;
    } cases[] = {
        {"Phone number", "+1 (555) 12-34", "15551234", "", "15551234@call.test", "15551234"},
        {"Phone number", "+1 555", "1555", "Mum", "1555@call.test", "Mum"},
        {"SIP phone", "bob@sip.example", "", "", "bob%sip.example@call.test", "bob@sip.example"},
        {"Jabber", "bob@jabber.example", "", "", "bob@jabber.example", ""},
        {"ICQ", "12345", "", "", "12345%icq.com@icq.gw", ""},
        {"MSN/Live Messenger", "ann@live.example", "", "", "ann%live.example@msn.gw", ""},
        {"Gizmo Project", "carl@whatever", "", "", "carl@chat.gizmo.test", ""},
        {"Carrier pigeon", "bob@jabber.example", "", "", "", ""},
        {"Jabber", "", "", "", "", ""},
    };
    for (const auto& c : cases) {
        const MainForm::NewContact made =
            MainForm::NewContactAddress(c.kind, c.address, c.digits, c.nickname);
        EXPECT_EQ(made.jid, String(c.jid)) << c.kind << " " << c.address;
        if (*c.jid != '\0') {
            EXPECT_EQ(made.nickname, String(c.sentNickname)) << c.kind;
        }
    }
    Endpoints::Reload();
}

TEST(ChatText, QuotesAndSmileys) {
    EXPECT_EQ(MainForm::QuoteOfLine("[12:01] peer: see you", false), String("\"see you\" - "));
    EXPECT_EQ(MainForm::QuoteOfLine("[12:01] peer: see you", true), String("\"peer: see you\" - "));
    EXPECT_EQ(MainForm::QuoteOfLine("plain text ", false), String("\"plain text\" - "));
    const struct {
        const char* text;
        int pos;
        const char* result;
        int cursor;
    } cases[] = {
        {"ab cd", 2, "ab :) cd", 5},
        {"ab", 2, "ab :) ", 6},
        {"", 0, ":) ", 3},
        {"ab ", 3, "ab :) ", 6},
    };
    for (const auto& c : cases) {
        int cursor = -1;
        EXPECT_EQ(MainForm::WithSmiley(c.text, c.pos, ":)", cursor), String(c.result)) << c.text;
        EXPECT_EQ(cursor, c.cursor) << c.text;
    }
}

TEST_F(Commands, ClosingTheOnlyChatShowsTheList) {
    make();
    RosterItemInfo* bob = online("bob@localhost", "Bob");
    form->activateTab(String(), bob);
    bob->unreadMessages = 2;
    form->onCommand(51008);
    EXPECT_EQ(form->currentChatContact(), nullptr);
    EXPECT_EQ(form->chatViewOf(bob), nullptr);
    EXPECT_EQ(form->getContentPanel(), all());
    EXPECT_EQ(bob->unreadMessages, 0);
}

TEST_F(Commands, CopyAndChosenResource) {
    make();
    RosterItemInfo* bob = online("bob@localhost", "Bob");
    presence("bob@localhost/r2");
    form->activateTab(String(), bob);
    feed("<message from='bob@localhost/r1' type='chat'><body>copy me</body></message>");
    ChatPanel* view = form->currentChatView();
    view->select(view->count() - 1, false);
    String copied;
    WindowShellHooks hooks;
    hooks.copyToClipboard = [&copied](const String& text) { copied = text; };
    SetWindowShellHooks(hooks);
    form->onCommand(51212);
    SetWindowShellHooks({});
    EXPECT_TRUE(copied.toUtf8Bytes().find("copy me") != std::string::npos) << copied.toUtf8Bytes();

    // Row 1 of the resources pop-up: writes go to that resource alone.
    MenuPanel* menu = form->getSubmenu();
    menu->clear();
    AddButton(menu, 51231, "auto", false, 0, false, nullptr);
    AddButton(menu, 51231, "r2", false, 0, false, nullptr);
    menu->select(1, false);
    form->onCommand(51231);
    EXPECT_EQ(view->getChosenResource(), String("bob@localhost/r2"));
    sent();
    view->input()->setText("only r2");
    form->onCommand(51062);
    EXPECT_TRUE(has(sent(), "to='bob@localhost/r2'"));
    menu->select(0, false);
    form->onCommand(51231);
    EXPECT_EQ(view->getChosenResource(), String());
}

TEST_F(Commands, LinksOfAMessageListedQuotedAndCopied) {
    make();
    RosterItemInfo* bob = online("bob@localhost", "Bob");
    form->activateTab(String(), bob);
    feed(
        "<message from='bob@localhost/r1' type='chat'><body>see https://a.example/x "
        "now</body></message>");
    ChatPanel* view = form->currentChatView();
    view->select(view->count() - 1, false);
    form->onCommand(51184);
    ASSERT_NE(form->linkPicker(), nullptr);
    const std::vector<SelectItem> items = form->linkPicker()->items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].value, String("https://a.example/x"));

    String copied;
    WindowShellHooks hooks;
    hooks.copyToClipboard = [&copied](const String& text) { copied = text; };
    SetWindowShellHooks(hooks);
    form->linkPicker()->selectContent(0);
    form->onCommand(51318);
    SetWindowShellHooks({});
    EXPECT_EQ(copied, String("https://a.example/x"));

    // The list's Menu key opens the menu of the two commands.
    showForm();
    form->onCommand(51184);
    screens.ui.gui.pump();
    ASSERT_EQ(screens.ui.gui.forms->current(), form->linkPicker());
    screens.ui.key(KeyCode::SoftLeft);
    run();
    EXPECT_TRUE(form->linkPicker()->isMenuOpen());
    EXPECT_EQ(form->linkPicker()->getMenu()->count(), 2);

    // Quoting the line puts it in quotes without the sender.
    form->activate();
    view->select(view->count() - 1, false);
    view->input()->setText(String());
    form->onCommand(51086);
    const std::string quoted = view->input()->getText().toUtf8Bytes();
    EXPECT_EQ(quoted.rfind("\"see https://a.example/x", 0), 0u) << quoted;
    EXPECT_EQ(quoted.find("Bob"), std::string::npos) << quoted;
}

TEST_F(Commands, ClearOneOrEveryChat) {
    make();
    RosterItemInfo* bob = online("bob@localhost", "Bob");
    RosterItemInfo* ann = online("ann@localhost", "Ann");
    feed("<message from='ann@localhost/r1' type='chat'><body>from ann</body></message>");
    form->activateTab(String(), bob);
    feed("<message from='bob@localhost/r1' type='chat'><body>from bob</body></message>");
    ASSERT_GT(form->chatViewOf(ann)->count(), 0);
    form->onCommand(51009);
    EXPECT_EQ(form->chatViewOf(bob)->count(), 0);
    EXPECT_GT(form->chatViewOf(ann)->count(), 0);
    form->onCommand(51010);
    EXPECT_EQ(form->chatViewOf(ann)->count(), 0);
}

TEST_F(Commands, InputPopupRows) {
    make();
    RosterItemInfo* bob = online("bob@localhost", "Bob");
    form->activateTab(String(), bob);
    EditField* input = form->currentChatView()->input();
    const struct {
        const char* typed;
        const char* row;
        const char* result;
    } cases[] = {
        {"", "ann", "ann: "},
        {"hi ", "ann", "hi ann"},
        {"waves", "/me", "/me waves"},
    };
    MenuPanel* popup = form->getSubmenu();
    for (const auto& c : cases) {
        input->setText(c.typed);
        input->setCaret(input->getText().length());
        popup->clear();
        AddButton(popup, 51224, c.row, false, 0, false, nullptr);
        popup->select(0, false);
        form->onCommand(51224);
        EXPECT_EQ(input->getText(), String(c.result)) << c.typed << " + " << c.row;
    }
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
