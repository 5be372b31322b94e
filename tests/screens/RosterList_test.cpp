// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "data/AvatarStore.h"
#include "data/ContactValues.h"
#include "data/Settings.h"
#include "gui/Form.h"
#include "gui/FormManager.h"
#include "gui/GuiSettings.h"
#include "gui/Image.h"
#include "gui/ImageTable.h"
#include "gui/KeyCode.h"
#include "gui/LangTable.h"
#include "gui/TitledText.h"
#include "screens/RosterListPanel.h"
#include "screens/RosterRow.h"
#include "tests/gui/Reference_support.h"
#include "tests/screens/ScreenFixture_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr int RowCommand = 51134;

// A form whose content is a roster panel, as the main form shows a group.
class RosterList : public testing::Test {
  protected:
    explicit RosterList(WindowSize size = WindowSize()) : screens(size) {
        form = std::make_unique<ListForm>(screens.ui.gui.forms.get());
        form->setCommandListener(&selections);
        form->setTitle("Friends", nullptr);
        auto made = std::make_unique<RosterListPanel>();
        made->init(form.get(), ScreenWidth(), form->contentHeight(), RowCommand);
        panel = made.get();
        form->replaceContentPanel(std::move(made));
    }
    ~RosterList() override {
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
    }

    RosterItemInfo* add(const char* name, int kind = KindJabber, int show = ShowAvailable,
                        const char* status = "") {
        contacts.push_back(MakeContact(name, kind, show, status));
        panel->addContact(contacts.back().get());
        return contacts.back().get();
    }
    std::vector<String> names() {
        std::vector<String> shown;
        for (int i = 0; i < panel->count(); ++i) {
            shown.push_back(static_cast<RosterRow*>(panel->get(i))->getName());
        }
        return shown;
    }
    void show() {
        form->show(&screens.ui.previous);
        screens.ui.gui.pump();
    }

    // Hears the selection changes the panel reports through the form.
    class SelectionLog : public CommandListener {
      public:
        void onCommand(int id) override { ids.push_back(id); }
        std::vector<int> ids;
    };

    ScreenFixture screens;
    SelectionLog selections;
    std::vector<std::unique_ptr<RosterItemInfo>> contacts;  // outlive the rows
    // Counts the selection changes the panel reports to its host.
    class ListForm : public Form {
      public:
        using Form::Form;
        void onSelectionChanged(WidgetHost* panel) override { ++changes; }
        int changes = 0;
    };

    std::unique_ptr<ListForm> form;
    RosterListPanel* panel = nullptr;
};

std::vector<String> Names(std::initializer_list<const char*> list) {
    std::vector<String> names;
    for (const char* name : list) {
        names.emplace_back(name);
    }
    return names;
}

TEST_F(RosterList, SortWeightAndOrder) {
    struct Case {
        bool sortStatus;
        int kind;
        int show;
        bool request;
        int unread;
        int weight;
    } cases[] = {
        {false, KindGTalk, ShowChat, true, 4, 0},
        {true, KindJabber, ShowAvailable, false, 0, 880},
        {true, KindIcq, ShowAvailable, false, 0, 870},
        {true, KindGTalk, ShowAvailable, false, 0, 885},
        {true, KindMobile, ShowChat, false, 0, 990},
        {true, KindPhone, ShowOffline, false, 0, 140},
        {true, KindSip, ShowXa, false, 0, 545},
        {true, 42, ShowDnd, false, 0, 700},
        {true, KindAim, 9, false, 0, 55},
        {true, KindJabber, ShowAway, false, 2, 5680},
        {true, KindJabber, ShowAway, true, 0, 10680},
        {true, KindJabber, ShowAway, true, 1, 15680},
    };
    for (const Case& c : cases) {
        settings.sortStatus = c.sortStatus;
        auto contact = MakeContact("Ann", c.kind, c.show);
        contact->subscriptionRequest = c.request;
        contact->unreadRoomMessages = c.unread;
        EXPECT_EQ(RosterListPanel::sortWeight(contact.get()), c.weight) << c.weight;
    }
}

TEST_F(RosterList, CompareContacts) {
    struct Case {
        bool sortStatus;
        const char* a;
        int aShow;
        int aUnread;
        const char* b;
        int bShow;
        int bUnread;
        int result;
    } cases[] = {
        // Off: names only, whatever the presence.
        {false, "bob", ShowOffline, 0, "Carol", ShowChat, 3, 1},
        {false, "Dave", ShowChat, 0, "carol", ShowOffline, 0, -1},
        // Equal names in another case: the one compared first goes first.
        {false, "ann", ShowAvailable, 0, "ANN", ShowAvailable, 0, 1},
        {true, "ANN", ShowAway, 0, "ann", ShowAway, 0, 1},
        // On: unread messages above any presence; presence above the name.
        {true, "zed", ShowOffline, 1, "amy", ShowChat, 0, 1},
        {true, "zed", ShowChat, 0, "amy", ShowAvailable, 0, 1},
        {true, "amy", ShowXa, 0, "zed", ShowAway, 0, -1},
    };
    for (const Case& c : cases) {
        settings.sortStatus = c.sortStatus;
        auto a = MakeContact(c.a, KindJabber, c.aShow);
        a->unreadMessages = c.aUnread;
        auto b = MakeContact(c.b, KindJabber, c.bShow);
        b->unreadMessages = c.bUnread;
        EXPECT_EQ(RosterListPanel::compareContacts(a.get(), b.get()), c.result)
            << c.a << " " << c.b;
    }
}

TEST_F(RosterList, InsertsInSortedPlaces) {
    settings.sortStatus = true;
    add("dora", KindJabber, ShowAway);
    add("Carl", KindIcq, ShowAvailable);
    add("bea", KindGTalk, ShowAvailable);
    add("Abe", KindJabber, ShowAvailable);
    add("eve", KindJabber, ShowOffline)->subscriptionRequest = true;
    RosterItemInfo* fay = add("fay", KindJabber, ShowOffline);
    EXPECT_EQ(names(), Names({"bea", "Abe", "Carl", "dora", "eve", "fay"}));
    // Requests and unread messages count only when the owner updates the row.
    fay->unreadMessages = 1;
    panel->updateContact(fay, -1);
    EXPECT_EQ(names(), Names({"fay", "bea", "Abe", "Carl", "dora", "eve"}));
    contacts[4]->name = "eve";
    panel->updateContact(contacts[4].get(), -1);
    EXPECT_EQ(names(), Names({"eve", "fay", "bea", "Abe", "Carl", "dora"}));

    settings.sortStatus = false;
    for (auto& contact : contacts) {
        panel->updateContact(contact.get(), -1);
    }
    EXPECT_EQ(names(), Names({"Abe", "bea", "Carl", "dora", "eve", "fay"}));
}

// Five rows a to e, row `selected` selected, then one change.
struct SelectionCase {
    const char* what;
    int selected;
    int removeAt;  // -1: none
    int expectedIndex;
    const char* expectedName;
    bool notified;
};

TEST_F(RosterList, RemovingKeepsTheSelection) {
    const SelectionCase cases[] = {
        {"selected row 3 removed", 3, 3, 2, "c", true},
        {"row 1 above the selection removed", 3, 1, 2, "d", false},
        {"row 0 removed while selected", 0, 0, 0, "b", false},
        {"row below the selection removed", 1, 3, 1, "b", false},
        {"last row removed while selected", 4, 4, 3, "d", true},
    };
    settings.sortStatus = false;
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(c.what);
        panel->clear();
        contacts.clear();
        for (const char* name : {"a", "b", "c", "d", "e"}) {
            add(name);
        }
        show();
        panel->select(c.selected, false);
        form->changes = 0;
        panel->removeContact(contacts[c.removeAt].get(), c.removeAt % 2 == 0 ? -1 : c.removeAt);
        EXPECT_EQ(panel->selectedIndex(), c.expectedIndex);
        ASSERT_NE(panel->selectedContact(), nullptr);
        EXPECT_EQ(panel->selectedContact()->name, String(c.expectedName));
        EXPECT_EQ(form->changes, c.notified ? 1 : 0);
    }
}

TEST_F(RosterList, RemovingAnAbsentContactLeavesTheSelection) {
    for (const char* name : {"a", "b", "c"}) {
        add(name);
    }
    panel->select(2, false);
    auto stranger = MakeContact("zz");
    panel->removeContact(stranger.get(), -1);
    EXPECT_EQ(panel->count(), 3);
    EXPECT_EQ(panel->selectedIndex(), 2);
}

TEST_F(RosterList, InsertAndUpdateKeepTheSelectedContact) {
    settings.sortStatus = true;
    RosterItemInfo* carl = add("carl", KindJabber, ShowAway);
    RosterItemInfo* dora = add("dora", KindJabber, ShowAway);
    add("emil", KindJabber, ShowAway);
    panel->select(panel->indexOf(dora), false);

    add("abe", KindJabber, ShowAway);  // above the selection
    EXPECT_EQ(panel->selectedContact(), dora);
    add("zoe", KindJabber, ShowAway);  // below it
    EXPECT_EQ(panel->selectedContact(), dora);

    // Both rows move: carl to the top, dora to the bottom.
    carl->show = ShowChat;
    panel->updateContact(carl, -1);
    dora->show = ShowOffline;
    panel->updateContact(dora, panel->indexOf(dora));
    EXPECT_EQ(names(), Names({"carl", "abe", "emil", "zoe", "dora"}));
    EXPECT_EQ(panel->selectedContact(), dora);
    EXPECT_EQ(panel->selectedIndex(), 4);

    panel->select(1, false);
    carl->show = ShowOffline;
    panel->updateContact(carl, -1);
    EXPECT_EQ(panel->selectedContact()->name, String("abe"));
}

TEST_F(RosterList, SelectedContactAndData) {
    EXPECT_EQ(panel->selectedContact(), nullptr);
    EXPECT_EQ(panel->selectedData(), nullptr);
    RosterItemInfo* ann = add("ann");
    panel->select(0, false);
    EXPECT_EQ(panel->selectedContact(), ann);
    EXPECT_EQ(panel->selectedData(), ann);
    auto noticed = MakeContact("bob");
    panel->addNotice("wants to chat", 77, noticed.get(), 1, false);
    EXPECT_EQ(panel->selectedContact(), ann) << "the chosen row stays chosen";
    panel->select(0, false);
    ASSERT_TRUE(panel->get(panel->selectedIndex())->isKindOf(WidgetType::TitledText));
    EXPECT_EQ(panel->selectedContact(), nullptr);
    EXPECT_EQ(panel->selectedData(), noticed.get());
    panel->removeNoticesOf(noticed.get());
}

TEST_F(RosterList, KeysWrapAndSendTheRowCommand) {
    for (const char* name : {"a", "b", "c"}) {
        add(name);
    }
    show();
    panel->select(2, false);
    screens.ui.key(KeyCode::Down);
    EXPECT_EQ(panel->selectedIndex(), 0);
    screens.ui.key(KeyCode::Up);
    EXPECT_EQ(panel->selectedIndex(), 2);
    selections.ids.clear();
    screens.ui.key(KeyCode::Fire);
    EXPECT_EQ(selections.ids, std::vector<int>{RowCommand});
}

TEST_F(RosterList, FirstTapSelectsSecondTapChooses) {
    for (const char* name : {"a", "b", "c"}) {
        add(name);
    }
    show();
    panel->select(0, false);
    screens.ui.gui.pump();
    int y = FormDriver::rowMiddle(*form, 1);
    selections.ids.clear();
    screens.ui.tap(40, y);
    EXPECT_EQ(panel->selectedIndex(), 1);
    EXPECT_TRUE(selections.ids.empty());
    screens.ui.shoot("tapped");  // paints the row selected
    screens.ui.tap(40, y);
    EXPECT_EQ(selections.ids, std::vector<int>{RowCommand});
}

TEST_F(RosterList, RowTexts) {
    struct Case {
        const char* status;
        bool request;
        bool twoLine;
        String expected;
    } cases[] = {
        {"line one\nline two", false, false, String("line one line two")},
        {"", false, false, String()},
        {"", false, true, GetLangString(251)},
        {"busy", true, true, GetLangString(99)},
    };
    for (const Case& c : cases) {
        auto contact = MakeContact("Ann", KindJabber, ShowAvailable, c.status);
        contact->subscriptionRequest = c.request;
        RosterRow row;
        row.init(panel, contact.get(), c.twoLine);
        EXPECT_EQ(row.getStatusText(), c.expected);
        EXPECT_EQ(row.getIcon(), ContactIcon(contact.get(), c.twoLine ? 0 : 1));
        EXPECT_GE(row.getHeight(), row.getIcon()->height() + 3);
    }
}

TEST_F(RosterList, Badges) {
    struct Case {
        int affiliation;
        int role;
        bool video;
        int oneLine;
        int twoLine;
    } cases[] = {
        {AffiliationOwner, RoleModerator, true, 216, 214},
        {AffiliationAdmin, RoleModerator, false, 217, 215},
        {AffiliationMember, RoleParticipant, false, 0, 0},
        // No video calls on this device: no video picture.
        {AffiliationNone, RoleNone, true, 0, 0},
    };
    for (const Case& c : cases) {
        auto contact = MakeContact("Ann");
        contact->affiliation = c.affiliation;
        contact->role = c.role;
        contact->video = c.video;
        RosterRow one;
        one.init(panel, contact.get(), false);
        RosterRow two;
        two.init(panel, contact.get(), true);
        EXPECT_EQ(one.getBadge(), c.oneLine == 0 ? nullptr : GetImage(c.oneLine));
        EXPECT_EQ(two.getBadge(), c.twoLine == 0 ? nullptr : GetImage(c.twoLine));
    }
}

// The group list as people see it, one-line rows and two-line rows with
// avatars, at both screen sizes.
class RosterScreens : public RosterList, public testing::WithParamInterface<WindowSize> {
  protected:
    RosterScreens() : RosterList(GetParam()) {}

    void fill() {
        settings.sortStatus = true;
        add("Alice", KindJabber, ShowChat, "Free to talk");
        add("Bob", KindGTalk, ShowAway, "Back at\nthree");
        add("Carol", KindIcq, ShowDnd);
        add("Dmitri Alexandrovich Karamazov", KindJabber, ShowAvailable, "on the train");
        add("Erin", KindMobile, ShowXa);
        add("Frank", KindJabber, ShowOffline)->subscriptionRequest = true;
        add("Gina", KindAim, ShowAvailable)->unreadMessages = 2;
        RosterItemInfo* hugo = add("Hugo", KindConference, ShowAvailable);
        hugo->affiliation = AffiliationOwner;
        RosterItemInfo* ivy = add("Ivy", KindJabber, ShowAvailable);
        ivy->role = RoleModerator;
        for (auto& contact : contacts) {
            panel->updateContact(contact.get(), -1);
        }
        show();
        panel->select(panel->indexOf(contacts[1].get()), false);
    }
};

std::string SizeName(const testing::TestParamInfo<WindowSize>& info) {
    return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

TEST_P(RosterScreens, OneLineRows) {
    fill();
    EXPECT_TRUE(screens.ui.matchesReference("roster-one-line"));
}

TEST_P(RosterScreens, TwoLineRowsWithAvatars) {
    StoreAvatarFile(ZEL_SOURCE_DIR "/assets/images/zelvo.png", "alice@example.org");
    StoreAvatarFile(ZEL_SOURCE_DIR "/assets/images/rockets.png", "bob@example.org");
    panel->setShowAvatars(true);
    fill();
    EXPECT_TRUE(screens.ui.matchesReference("roster-two-line"));
}

INSTANTIATE_TEST_SUITE_P(Sizes, RosterScreens,
                         testing::Values(WindowSize{240, 320}, WindowSize{480, 640}), SizeName);

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
