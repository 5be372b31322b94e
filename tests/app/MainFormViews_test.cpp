// support: xmpp/LoggedInClient gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference
// screens/ScreenFixture
#include <gtest/gtest.h>

#include "data/PhoneBook.h"
#include "data/RosterItemInfo.h"
#include "data/Settings.h"
#include "gui/LangTable.h"
#include "gui/TabItem.h"
#include "gui/TabStrip.h"
#include "net/Endpoints.h"
#include "screens/ContactPresentation.h"
#include "screens/RosterListPanel.h"
#include "tests/app/MainFormContacts_support.h"
#include "tests/xmpp/XmppTestPrint.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// Fixture for tests that build the main form and read its tab strips and contact panels. A test
// that needs other settings assigns them before make(), or changes them afterwards and calls
// reload(), which must pick them up.
class Views : public testing::Test, public MainFormSession {
  protected:
    // Gives each test the same starting point: without offline contacts a roster entry is listed
    // only once it has presence, and with both groupings off there are no group or network tabs.
    // Tests override only what they are about.
    Views() {
        settings.show_offline = false;
        settings.showGroups = false;
        settings.showIMGroups = false;
        settings.showTabs = true;
        settings.showMessageTime = false;
    }
    // Returns the captions in strip order, so comparing the result checks the number and order of
    // the tabs as well as their texts. The cast is unchecked: every entry of the strip has to be a
    // TabItem.
    std::vector<std::string> tabCaptions(TabStrip* strip) {
        std::vector<std::string> captions;
        for (int i = 0; i < strip->count(); ++i) {
            captions.push_back(static_cast<TabItem*>(strip->get(i))->getCaption().toUtf8Bytes());
        }
        return captions;
    }
    // Reads whichever strip is the header at the moment, which need not be the group strip. A
    // negative index means that no tab is selected and gives an empty string.
    std::string selectedTab() {
        TabStrip* header = form->getHeader();
        const int index = header->selectedIndex();
        return index < 0 ? std::string()
                         : static_cast<TabItem*>(header->get(index))->getCaption().toUtf8Bytes();
    }
};

TEST(ContactFilter, MatchesAtTheStartOfWordsAndLongTextsInsideAddresses) {
    const struct {
        const char* name;
        const char* key;
        const char* filter;
        bool matches;
    } cases[] = {
        {"Anna", "a1@x.org", "an", true},
        {"Jo Anna", "a2@x.org", "an", true},
        {"x.anna", "a3@x.org", "an", true},
        {"my_anna", "a4@x.org", "an", true},
        {"Joanna", "a5@x.org", "an", false},
        {"Max", "jo@x.org", "jo", true},
        {"Max", "mjo@x.org", "jo", false},
        // Inside an address: never three characters, four after a separator.
        {"Max", "m.job@x.org", "job", false},
        {"Max", "m.jobs@x.org", "jobs", true},
        {"Max", "m_jobs@x.org", "jobs", true},
        {"Max", "mjobs@x.org", "jobs", false},
        {"Max", "max@jobsite.org", "jobs", true},
        // An address the name repeats is not searched again.
        {"m.jobs@x.org", "m.jobs@x.org", "jobs", true},
        {"mjobs@x.org", "mjobs@x.org", "jobs", false},
        {"Anyone", "a@x.org", "", true},
    };
    for (const auto& c : cases) {
        // All rows share one expectation, so the trace is what tells which row failed.
        SCOPED_TRACE(std::string(c.name) + " / " + c.key + " / " + c.filter);
        EXPECT_EQ(MainForm::FilterMatches(c.name, c.key, c.filter), c.matches);
    }
}

// Bob has a roster group, yet with grouping off it gets neither a tab nor rows. groupView() is
// dereferenced directly, so it must return a panel even for a group that is not shown.
TEST_F(Views, NeitherGroupingGivesOneTabAndOneView) {
    make();
    online("bob@localhost", "Bob", "Friends");
    EXPECT_EQ(tabCaptions(form->groupTabs()),
              std::vector<std::string>{GetLangString(141).toUtf8Bytes()});
    EXPECT_GE(all()->indexOf(contact("bob@localhost")), 0);
    EXPECT_EQ(form->groupView("Friends")->count(), 0);
}

// The strip must hold exactly the caption for contacts without a group, so the view of all
// contacts has no tab of its own here although it still lists Bob.
TEST_F(Views, GroupsWithoutNetworksListAGrouplessContactUnderItsOwnName) {
    settings.showGroups = true;
    make();
    RosterItemInfo* bob = online("bob@localhost", "Bob");
    const String noGroup = GetLangString(250);
    EXPECT_GE(all()->indexOf(bob), 0);
    EXPECT_GE(form->groupView(noGroup)->indexOf(bob), 0);
    EXPECT_EQ(tabCaptions(form->groupTabs()), std::vector<std::string>{noGroup.toUtf8Bytes()});
}

TEST_F(Views, NetworksListAGatewayContactUnderItsNetworkWithItsIcon) {
    settings.showIMGroups = true;
    make();
    RosterItemInfo* ann = online("123@icq.gw", "Ann");
    // The icon check below is made for kind 3, so a contact of another kind would make it
    // meaningless; the test stops here instead.
    ASSERT_EQ(ann->kind, 3);
    EXPECT_GE(all()->indexOf(ann), 0);
    EXPECT_GE(form->groupView("ICQ")->indexOf(ann), 0);
    // The null second argument looks for a tab that belongs to no contact; chat tabs are looked up
    // with their contact. The result is -1 when there is no such tab, hence the assertion before
    // it is used as an index.
    const int tab = form->groupTabs()->indexOf("ICQ", nullptr);
    ASSERT_GE(tab, 0);
    EXPECT_EQ(static_cast<TabItem*>(form->groupTabs()->get(tab))->getIcon(), ContactKindIcon(3));
    // Without groups shown, no view for its roster group.
    push("123@icq.gw", "Ann", "Work");
    EXPECT_EQ(form->groupTabs()->indexOf("Work", nullptr), -1);
}

TEST_F(Views, GoingOfflineLeavesEveryViewAndTheFilterResult) {
    settings.showGroups = true;
    make();
    RosterItemInfo* bob = online("bob@localhost", "Bob", "Friends");
    online("ann@localhost", "Ann", "Friends");
    // "bo" matches Bob and not Ann, so the result starts with one row. applyFilter() is not called
    // again in this test: presence changes alone must take Bob out of the result and put him back.
    form->filterField().setText("bo");
    form->applyFilter();
    ASSERT_EQ(form->filterResults()->count(), 1);
    presence("bob@localhost/r1", "", "unavailable");
    EXPECT_EQ(all()->indexOf(bob), -1);
    // Read with the filter still open: the group's panel keeps its own rows, here Ann, and is not
    // swapped for the filter result, which is empty by now.
    EXPECT_EQ(form->groupView("Friends")->count(), 1);
    EXPECT_EQ(form->filterResults()->count(), 0);
    // And back: into the views and, matching, into the result.
    presence("bob@localhost/r1");
    EXPECT_EQ(form->filterResults()->count(), 1);
}

TEST_F(Views, ARemovedContactLeavesItsRowsAtOnce) {
    settings.showGroups = true;
    make();
    RosterItemInfo* bob = online("bob@localhost", "Bob", "Friends");
    form->filterField().setText("bo");
    form->applyFilter();
    ASSERT_EQ(form->filterResults()->count(), 1);
    push("bob@localhost", "Bob", "Friends", "remove");
    // The item is read through a pointer taken before the removal, so the object must outlive its
    // rows. The remove push leaves its subscription at 4.
    EXPECT_EQ(bob->subscription, 4);
    EXPECT_EQ(form->filterResults()->count(), 0);
    form->closeFilter();
    EXPECT_EQ(all()->indexOf(bob), -1);
    EXPECT_EQ(form->groupView("Friends")->indexOf(bob), -1);
}

TEST_F(Views, PhoneBookRowsHiddenAndShownThroughTheRebuild) {
    Endpoints::Set("ServiceDomain", "call.example");
    const std::string file = screens.ui.gui.scratch.file("book.vcf");
    ASSERT_TRUE(WriteFile(file,
                          "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Smith;Anna;;;\r\n"
                          "TEL;TYPE=CELL:+44 20 7946 0018\r\nEND:VCARD\r\n"));
    SetPhoneBookFile(String::fromUtf8Bytes(file));
    settings.showPhoneBook = true;
    make();
    RosterItemInfo* anna = contact("442079460018@call.example");
    ASSERT_NE(anna, nullptr);
    EXPECT_EQ(anna->kind, 8);
    EXPECT_EQ(anna->name, String("Anna Smith"));
    EXPECT_GE(all()->indexOf(anna), 0);
    // The rows are on show when the loop starts, so hiding comes first and the second pass proves
    // that a rebuild brings them back. The same pointer is looked up each time, so the rebuild has
    // to keep the contact object.
    for (bool show : {false, true}) {
        SCOPED_TRACE(show);
        settings.showPhoneBook = show;
        form->reload();
        run();
        EXPECT_EQ(all()->indexOf(anna) >= 0, show);
    }
    // The file is set through a free function and not on the form, so it is reset here for tests
    // that run later.
    SetPhoneBookFile(String());
}

TEST_F(Views, FilterResultTakesTheViewsPlaceUntilClosed) {
    make();
    online("anna@localhost", "Anna");
    online("joanna@localhost", "Joanna");
    online("max@localhost", "Max");
    // Kept from before the filter so that the checks after closeFilter() can tell that the very
    // same panel returns, not a new one with equal rows.
    RosterListPanel* everyone = all();
    ASSERT_EQ(form->getContentPanel(), everyone);
    form->filterField().setText("an");
    form->applyFilter();
    EXPECT_EQ(form->filteredView(), everyone);
    EXPECT_EQ(form->getContentPanel(), form->filterResults());
    // Of the three contacts only Anna has a word beginning with "an"; in Joanna the letters stand
    // mid-word.
    ASSERT_EQ(form->filterResults()->count(), 1);
    // The group view asked for while filtered is the result.
    EXPECT_EQ(form->groupView(String()), form->filterResults());
    // A rebuild meanwhile refills it without doubling its rows.
    form->reload();
    // Each reload() in these tests is followed by run() before any rows or tabs are checked; keep
    // the two together.
    run();
    EXPECT_EQ(form->filterResults()->count(), 1);
    form->closeFilter();
    EXPECT_EQ(form->filteredView(), nullptr);
    EXPECT_EQ(form->getContentPanel(), everyone);
    EXPECT_EQ(all(), everyone);
    // Closing also empties the result, so no rows of the old filter are left in it.
    EXPECT_EQ(form->filterResults()->count(), 0);
}

TEST_F(Views, ReloadOfManyContactsKeepsTheChosenTab) {
    settings.showGroups = true;
    // The contacts below come from the roster alone and never send presence, so they would not be
    // listed without this.
    settings.show_offline = true;
    make();
    std::string items;
    for (int i = 0; i < 200; ++i) {
        // Even numbers go to one group and odd ones to the other, so 200 contacts make the two
        // views of 100 expected below.
        items += "<item jid='u" + std::to_string(i) + "@localhost' subscription='both'><group>" +
                 (i % 2 == 0 ? "Even" : "Odd") + "</group></item>";
    }
    feed("<iq type='result' id='r'><query xmlns='jabber:iq:roster'>" + items + "</query></iq>");
    TabStrip* header = form->getHeader();
    // Selecting the tab must by itself move the form to the group. "Odd" is first neither by
    // arrival nor by name, so a rebuild that fell back to the first tab would be noticed.
    header->select(header->indexOf("Odd", nullptr), true);
    ASSERT_EQ(form->currentGroup(), String("Odd"));

    form->reload();
    run();
    EXPECT_EQ(all()->count(), 200);
    EXPECT_EQ(form->groupView("Odd")->count(), 100);
    EXPECT_EQ(form->groupView("Even")->count(), 100);
    EXPECT_EQ(selectedTab(), "Odd");
    EXPECT_EQ(form->currentGroup(), String("Odd"));
}

TEST_F(Views, ReloadFollowsTheChangedSettings) {
    make();
    online("bob@localhost", "Bob", "Friends");
    // Changed after the form was built without groups, so the new tabs can only come from the
    // reload. With mixed tabs the chat and group strips must be one and the same object.
    settings.showGroups = true;
    settings.mixChatTabs = true;
    form->reload();
    run();
    EXPECT_EQ(tabCaptions(form->groupTabs()), std::vector<std::string>{"Friends"});
    EXPECT_GE(form->groupView("Friends")->indexOf(contact("bob@localhost")), 0);
    EXPECT_EQ(form->chatTabs(), form->groupTabs());
    // A chat tab follows the group tabs in the one strip.
    form->activateTab(String(), contact("bob@localhost"));
    EXPECT_EQ(tabCaptions(form->groupTabs()), (std::vector<std::string>{"Friends", "Bob"}));
}

TEST_F(Views, TabSelectionShowsItsGroupOrItsChat) {
    settings.showGroups = true;
    settings.mixChatTabs = true;
    make();
    RosterItemInfo* bob = online("bob@localhost", "Bob", "Friends");
    form->openChat(bob);
    form->activateTab(String(), bob);
    EXPECT_EQ(form->currentChatContact(), bob);
    TabStrip* header = form->getHeader();
    // From here only the strip's selection is driven, without activateTab(): a group tab must
    // clear the current chat and show the group's panel, and a chat tab must bring the chat back.
    header->select(header->indexOf("Friends", nullptr), true);
    EXPECT_EQ(form->currentChatContact(), nullptr);
    EXPECT_EQ(form->currentGroup(), String("Friends"));
    EXPECT_EQ(form->getContentPanel(), form->groupView("Friends"));
    // A chat tab is found by caption and contact together, unlike the group tab above.
    header->select(header->indexOf("Bob", bob), true);
    EXPECT_EQ(form->currentChatContact(), bob);
}

// Chat tabs apart from the groups: while a chat is shown its strip is the
// header, the contact list brings the group strip back, and a reload keeps
// the chat's strip in place.
TEST_F(Views, ChatStripIsTheHeaderWhileAChatIsShown) {
    settings.showGroups = true;
    settings.mixChatTabs = false;
    make();
    RosterItemInfo* bob = online("bob@localhost", "Bob", "Friends");
    RosterItemInfo* ann = online("ann@localhost", "Ann", "Friends");
    EXPECT_EQ(form->getHeader(), form->groupTabs());
    // An activation with a contact shows that contact's chat. Ann is activated last, yet her tab
    // stands first, so index 0 is the selected one and index 1 is Bob.
    form->activateTab(String(), bob);
    form->activateTab(String(), ann);
    ASSERT_EQ(form->getHeader(), form->chatTabs());
    EXPECT_EQ(tabCaptions(form->getHeader()), (std::vector<std::string>{"Ann", "Bob"}));
    EXPECT_EQ(form->getHeader()->selectedIndex(), 0);
    // A tab chosen in the chat strip shows its chat.
    form->getHeader()->select(1, true);
    EXPECT_EQ(form->currentChatContact(), bob);
    form->reload();
    run();
    EXPECT_EQ(form->getHeader(), form->chatTabs());
    EXPECT_EQ(tabCaptions(form->groupTabs()), std::vector<std::string>{"Friends"});

    // A group name with a null contact is the opposite request: it leaves the chat and returns to
    // the contact list.
    form->activateTab(String("Friends"), nullptr);
    EXPECT_EQ(form->getHeader(), form->groupTabs());
    EXPECT_EQ(form->currentChatContact(), nullptr);
    EXPECT_EQ(form->currentGroup(), String("Friends"));
    form->showIncomingMessage(bob, "Hello");
    showForm();
    form->activateTab(String(), bob);
    EXPECT_TRUE(screens.ui.matchesReference("main-chat-tabs-apart"));
}

// Each row builds a new form after its settings are assigned, and its name is both the trace and
// the reference picture to compare with.
TEST_F(Views, Screens) {
    const struct {
        const char* name;
        bool showGroups;
        bool showIMGroups;
        bool showOffline;
        bool mixChatTabs;
    } cases[] = {
        {"main-contacts", false, false, false, false},
        {"main-contacts-offline", false, false, true, false},
        {"main-groups", true, false, true, false},
        {"main-networks", false, true, false, false},
        {"main-groups-networks-chats", true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.showGroups = c.showGroups;
        settings.showIMGroups = c.showIMGroups;
        settings.show_offline = c.showOffline;
        settings.mixChatTabs = c.mixChatTabs;
        make();
        online("anna@localhost", "Anna", "Friends");
        online("123@icq.gw", "Ben", "Work");
        // Carl's presence is sent before his roster push and again after it, so it arrives both
        // ahead of the entry and on top of it.
        presence("carl@localhost/r1", "<show>away</show>");
        push("carl@localhost", "Carl", "Friends");
        // Dora never sends presence, so she can appear only in the rows that show offline
        // contacts.
        push("dora@localhost", "Dora", "");
        presence("carl@localhost/r1", "<show>away</show>");
        form->showIncomingMessage(contact("anna@localhost"), "Hello");
        showForm();
        EXPECT_TRUE(screens.ui.matchesReference(c.name));
    }
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
