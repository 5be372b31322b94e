// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference
#include "screens/MemberListForm.h"

#include <gtest/gtest.h>

#include <memory>

#include "data/ContactValues.h"
#include "data/Settings.h"
#include "gui/FormManager.h"
#include "gui/ImageTable.h"
#include "gui/KeyCode.h"
#include "gui/LangTable.h"
#include "screens/RosterListPanel.h"
#include "screens/RosterRow.h"
#include "tests/gui/Reference_support.h"
#include "tests/screens/ScreenFixture_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr int MenuCommand = 51044;
constexpr int RowCommand = 51082;
constexpr int InfoCommand = 51261;
const char* const Room = "tea@conference.example.org";

using Occupants = std::map<String, std::unique_ptr<RosterItemInfo>>;

void AddOccupant(Occupants& room, const char* nick, int show, int affiliation, int role) {
    auto occupant = MakeContact(nick, KindJabber, show);
    occupant->jid = String(Room) + "/" + nick;
    occupant->affiliation = affiliation;
    occupant->role = role;
    room[occupant->jid] = std::move(occupant);
}

class MemberList : public testing::Test {
  protected:
    MemberList() {
        settings.sortStatus = true;
        AddOccupant(room, "zoe", ShowAvailable, AffiliationOwner, RoleModerator);
        AddOccupant(room, "Mod", ShowAway, AffiliationMember, RoleModerator);
        AddOccupant(room, "amy", ShowAvailable, AffiliationNone, RoleParticipant);
        AddOccupant(room, "gone", ShowOffline, AffiliationMember, RoleNone);
        AddOccupant(room, "Bea", ShowAvailable, AffiliationNone, RoleParticipant);
    }
    ~MemberList() override {
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
    }
    MemberListForm* open(bool avatars = false) {
        form =
            std::make_unique<MemberListForm>(screens.ui.gui.forms.get(), Room, room, &screens.owner,
                                             avatars, MenuCommand, RowCommand, InfoCommand);
        form->show(&screens.ui.previous);
        screens.ui.gui.pump();
        return form.get();
    }
    RosterRow* row(int i) { return static_cast<RosterRow*>(form->rosterPanel()->get(i)); }

    ScreenFixture screens;
    Occupants room;
    std::unique_ptr<MemberListForm> form;
};

TEST_F(MemberList, PresentOccupantsSortedWithStars) {
    open();
    EXPECT_EQ(form->getTitle(), GetLangString(177) + " - " + Room);
    ASSERT_EQ(form->contentCount(), 4);
    struct Expected {
        const char* name;
        int badge;
    } rows[] = {{"amy", 0}, {"Bea", 0}, {"zoe", 216}, {"Mod", 217}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(row(i)->getName(), String(rows[i].name)) << i;
        EXPECT_EQ(row(i)->getBadge(), rows[i].badge == 0 ? nullptr : GetImage(rows[i].badge)) << i;
    }
}

TEST_F(MemberList, AllOfflineGivesAnEmptyList) {
    room.clear();
    AddOccupant(room, "gone", ShowOffline, AffiliationMember, RoleNone);
    open();
    EXPECT_EQ(form->contentCount(), 0);
    EXPECT_EQ(form->selectedMember(), nullptr);
}

TEST_F(MemberList, CommandsAndBack) {
    open();
    form->rosterPanel()->select(2, false);
    screens.ui.key(KeyCode::Fire);
    row(2)->fireEvent(20);
    screens.ui.key(KeyCode::SoftLeft);
    EXPECT_EQ(screens.owner.take(), (std::vector<int>{RowCommand, InfoCommand, MenuCommand}));
    ASSERT_NE(form->selectedMember(), nullptr);
    EXPECT_EQ(form->selectedMember()->jid, String(Room) + "/zoe");
    screens.ui.key(KeyCode::SoftRight);
    EXPECT_TRUE(screens.owner.take().empty());
    EXPECT_EQ(screens.ui.gui.forms->current(), &screens.ui.previous);
}

TEST_F(MemberList, OutlivesTheRoomItShows) {
    open();
    form->rosterPanel()->select(1, false);
    room.clear();  // the room is left: its records are deleted
    EXPECT_TRUE(screens.ui.shoot("left-room"));
    ASSERT_NE(form->selectedMember(), nullptr);
    EXPECT_EQ(form->selectedMember()->name, String("Bea"));
}

TEST_F(MemberList, Screen) {
    open();
    form->rosterPanel()->select(2, false);
    EXPECT_TRUE(screens.ui.matchesReference("member-list"));
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
