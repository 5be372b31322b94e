// support: xmpp/LoggedInClient gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference
// screens/ScreenFixture
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>

#include <string>
#include <vector>

#include "calls/NotificationSounds.h"
#include "data/ContactValues.h"
#include "data/JoinedRoom.h"
#include "data/RoomBookmark.h"
#include "data/RosterItemInfo.h"
#include "data/Settings.h"
#include "foundation/DateTime.h"
#include "foundation/Files.h"
#include "foundation/Folders.h"
#include "gui/Button.h"
#include "gui/ChatPanel.h"
#include "gui/FormManager.h"
#include "gui/InputDialog.h"
#include "gui/KeyCode.h"
#include "gui/Label.h"
#include "gui/LangTable.h"
#include "gui/MenuPanel.h"
#include "gui/SelectForm.h"
#include "gui/TabStrip.h"
#include "gui/TextFragment.h"
#include "gui/WaitPopup.h"
#include "net/Endpoints.h"
#include "screens/ContactPresentation.h"
#include "screens/JoinRoomForm.h"
#include "screens/MemberListForm.h"
#include "screens/RosterListPanel.h"
#include "screens/XDataForm.h"
#include "tests/app/MainFormContacts_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

const char* const kRoom = "lounge@conference.localhost";

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

std::string AllSent(ScriptedTransport& server) {
    std::string all;
    for (const String& stanza : server.Sent()) {
        all += stanza.toUtf8Bytes() + "\n";
    }
    return all;
}

// The id attribute of the last stanza in text that holds part.
std::string IdOf(const std::string& text, const std::string& part) {
    const size_t at = text.rfind(part);
    const size_t line = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at);
    const size_t id = text.find("id='", line);
    return text.substr(id + 4, text.find('\'', id + 4) - id - 4);
}

class Rooms : public testing::Test, public MainFormSession {
  protected:
    Rooms() {
        settings.showTabs = true;
        settings.showMessageTime = false;
        settings.enablePopup = true;
        settings.volumePopup = 50;
        settings.volumeChat = 51;
        settings.avatarsEnable = false;
        settings.username = "alice@localhost";
        settings.bookmarkedRooms.clear();
        bookmark("lounge", true);
    }
    ~Rooms() override {
        StopSound();
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
        // The wait box outlives the form manager it was shown by.
        DeleteWaitPopup();
        form.reset();
        settings.bookmarkedRooms.clear();
    }

    RoomBookmark& bookmark(const char* room, bool connect) {
        RoomBookmark& saved = settings.bookmarkedRooms[String(room) + "@conference.localhost"];
        saved.room = room;
        saved.host = "conference.localhost";
        saved.nick = "alice";
        saved.connect = connect;
        return saved;
    }
    JoinedRoom* room() { return form->joinedRoom(kRoom); }
    RosterItemInfo* record() { return room() == nullptr ? nullptr : room()->roomItem.get(); }
    ChatPanel* view() { return form->chatViewOf(record()); }
    int lines() { return view() == nullptr ? 0 : view()->count(); }
    String line(int i) { return static_cast<Label*>(view()->get(i))->getText(); }
    String lastLine() { return lines() == 0 ? String() : line(lines() - 1); }
    // The colour of the last line's body.
    std::uint32_t lastColour() {
        const auto& fragments =
            static_cast<Label*>(view()->get(view()->count() - 1))->layout().fragments();
        return fragments.empty() ? 0xFFFFFFFF : fragments.back().colour;
    }
    void occupant(const std::string& nick, const std::string& inner = "",
                  const std::string& type = "", const std::string& item = "",
                  const std::string& status = "") {
        std::string stanza = "<presence from='" + std::string(kRoom) + "/" + nick + "'";
        if (!type.empty()) {
            stanza += " type='" + type + "'";
        }
        stanza += ">" + inner + "<x xmlns='http://jabber.org/protocol/muc#user'>" +
                  (item.empty() ? "<item affiliation='none' role='participant'/>" : item) + status +
                  "</x></presence>";
        feed(stanza);
    }
    void said(const std::string& nick, const std::string& body, const std::string& extra = "") {
        feed("<message from='" + std::string(kRoom) + (nick.empty() ? "" : "/" + nick) +
             "' type='groupchat'><body>" + body + "</body>" + extra + "</message>");
    }
    static std::string requestedSound() {
        const PendingSound& sound = CurrentPendingSound();
        if (sound.file.isEmpty()) {
            return "";
        }
        return sound.volume == 51 ? "chat" : "popup";
    }
    // A joined room with the user as owner and moderator.
    void joinAsOwner() {
        make();
        occupant("alice", "", "", "<item affiliation='owner' role='moderator'/>");
        sent();
    }
    RosterItemInfo* live(const char* nick) {
        auto it = room()->occupants.find(String(kRoom) + "/" + nick);
        return it == room()->occupants.end() ? nullptr : it->second.get();
    }
    // The occupant list open with nick selected (none for an empty nick).
    void listWith(const char* nick) {
        form->activateTab(String(), record());
        ASSERT_TRUE(form->handleRoomCommand(51031));
        MemberListForm* list = form->memberListForm();
        ASSERT_NE(list, nullptr);
        RosterListPanel* panel = list->rosterPanel();
        panel->select(-1, false);
        for (int i = 0; i < panel->count(); ++i) {
            panel->select(i, false);
            const RosterItemInfo* member = list->selectedMember();
            if (member != nullptr && member->name == String(nick)) {
                return;
            }
        }
        panel->select(-1, false);
    }
    std::vector<int> menuCommands() {
        std::vector<int> commands;
        MenuPanel* menu = form->memberListForm()->getMenu();
        for (int i = 0; i < menu->count(); ++i) {
            commands.push_back(static_cast<Button*>(menu->get(i))->getCommand());
        }
        return commands;
    }
};

TEST_F(Rooms, BookmarksAtStartAreJoinedOnceWhateverTheAvatars) {
    const String today = DateTime::Now().FormatDate();
    const struct {
        bool connect;
        bool avatars;
        int joins;
        int show;
    } cases[] = {
        {true, false, 1, 1}, {true, true, 1, 1}, {false, false, 0, 3}, {false, true, 0, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.connect) + " " + std::to_string(c.avatars));
        settings.bookmarkedRooms.clear();
        bookmark("lounge", c.connect).password = "sesame";
        settings.avatarsEnable = c.avatars;
        // The own avatar is announced at once: the presence path that also
        // reaches the rooms.
        settings.avatarHashDate = today;
        settings.avatarHash = "abc";
        make();
        const std::string all = AllSent(*server);
        EXPECT_EQ(Count(all, "<presence to='lounge@conference.localhost/alice'>"), c.joins) << all;
        if (c.joins > 0) {
            EXPECT_NE(all.find("<password>sesame</password>"), std::string::npos);
        }
        ASSERT_NE(record(), nullptr);
        EXPECT_EQ(record()->show, c.show);
        EXPECT_EQ(record()->kind, 1);
        EXPECT_EQ(form->contacts().at(kRoom), record());
    }
}

TEST_F(Rooms, EveryLoginJoinsTheRoomsAgainWithFreshOccupants) {
    make();
    occupant("bob");
    occupant("carl");
    form->activateTab(String(), live("carl"));  // a private chat keeps carl
    sent();
    form->stubs().onXmppReady();
    run();
    const std::string again = sent();
    EXPECT_EQ(Count(again, "<presence to='lounge@conference.localhost/alice'>"), 1) << again;
    EXPECT_EQ(live("bob"), nullptr);
    ASSERT_NE(live("carl"), nullptr);
    EXPECT_EQ(live("carl")->show, 0);
    // A status change reaches the rooms too.
    form->sendPresence(3, "out", 0);
    EXPECT_EQ(Count(sent(), "<presence to='lounge@conference.localhost/alice'>"), 1);
}

TEST_F(Rooms, PresencesWriteStatusLinesAndKeepOccupants) {
    make();
    const std::string muc = "<item affiliation='member' role='participant' jid='bob@localhost/r'/>";
    const struct {
        const char* what;
        std::string nick, inner, type, item, status;
        const char* line;  // nullptr: no new line
        std::uint32_t colour;
    } steps[] = {
        {"joins", "bob", "", "", muc, "", "bob has joined (bob@localhost/r) ", 0x5AA05A},
        {"goes away", "bob", "<show>away</show>", "", muc, "", nullptr, 0},
        {"changes nick", "bob", "", "unavailable",
         "<item affiliation='member' role='participant' nick='bobby'/>", "<status code='303'/>",
         "bob is now known as bobby", 0x5AA05A},
        {"under the new nick", "bobby", "", "", "", "", "bobby has joined", 0x5AA05A},
        {"kicked", "bobby", "", "unavailable",
         "<item affiliation='none' role='none'><reason>spam</reason></item>",
         "<status code='307'/>", "bobby has been kicked (spam) ", 0xA0A05A},
        {"banned", "carl", "", "unavailable",
         "<item affiliation='outcast' role='none'><reason>rude</reason></item>",
         "<status code='301'/>", "carl has been banned (rude) ", 0xA0A05A},
        // An occupant's words cannot turn our line around.
        {"kicked for reversed words", "dan", "", "unavailable",
         "<item affiliation='none' role='none'><reason>\xe2\x80\xaemaps</reason></item>",
         "<status code='307'/>", "dan has been kicked (maps) ", 0xA0A05A},
        {"a nick that would reverse the line", "\xe2\x80\xaeivy", "", "", "", "", "ivy has joined",
         0x5AA05A},
        {"another joins", "eve", "", "", "", "", "eve has joined", 0x5AA05A},
        {"leaves", "eve", "", "unavailable", "", "", "eve has left", 0xA0A05A},
        {"leaves again", "eve", "", "unavailable", "", "", nullptr, 0},
        {"gone by its nick change", "bob", "", "unavailable", "", "", nullptr, 0},
        {"another room's", "", "", "", "", "", nullptr, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const int before = lines();
        if (std::string(step.what) == "another room's") {
            feed(
                "<presence from='other@conference.localhost/x'><x "
                "xmlns='http://jabber.org/protocol/muc#user'/></presence>");
        } else {
            occupant(step.nick, step.inner, step.type, step.item, step.status);
        }
        if (step.line == nullptr) {
            EXPECT_EQ(lines(), before);
            continue;
        }
        ASSERT_EQ(lines(), before + 1);
        EXPECT_EQ(lastLine(), String(step.line));
        EXPECT_EQ(lastColour(), step.colour);
    }
    // Nobody is forgotten by presence: the private chats stay possible.
    ASSERT_NE(live("bob"), nullptr);
    EXPECT_EQ(live("bob")->show, 0);
    EXPECT_EQ(live("bob")->affiliation, 0);  // from the last presence
    ASSERT_NE(live("bobby"), nullptr);
    EXPECT_EQ(form->joinedRoom("other@conference.localhost"), nullptr);
}

// An occupant's standing, its avatar and why it left come from the room's
// extension however it is prefixed, and never from a same-named element of
// another namespace, wherever that stands.
TEST_F(Rooms, OccupantExtensionsAreReadByTheirNamespace) {
    const std::string muc = "http://jabber.org/protocol/muc#user";
    const struct {
        const char* what;
        std::string type, children;
        int affiliation, role;
        const char* avatar;
        const char* line;
    } cases[] = {
        {"prefixed", "",
         "<u:x xmlns:u='" + muc +
             "'><u:item affiliation='admin' role='moderator'/></u:x>"
             "<v:x xmlns:v='vcard-temp:x:update'><v:photo>AB12</v:photo></v:x>",
         AffiliationAdmin, RoleModerator, "ab12", "bob has joined"},
        {"prefixed kick", "unavailable",
         "<u:x xmlns:u='" + muc +
             "'><u:item affiliation='none' role='none'>"
             "<u:reason>spam</u:reason></u:item><u:status code='307'/></u:x>",
         AffiliationNone, RoleNone, "", "bob has been kicked (spam) "},
        {"foreign standing", "",
         "<x xmlns='urn:evil'><item affiliation='owner' role='moderator'/></x>"
         "<x xmlns='urn:evil:photo'><photo>ff</photo></x><x xmlns='" +
             muc + "'/>",
         AffiliationNone, RoleNone, "", "bob has joined"},
        {"foreign x before ours", "unavailable",
         "<x xmlns='urn:evil'><status code='307'/><item><reason>lies</reason></item></x>"
         "<x xmlns='" +
             muc + "'><item affiliation='member' role='none'/></x>",
         AffiliationMember, RoleNone, "", "bob has left"},
        {"foreign children of ours", "",
         "<x xmlns='" + muc + "'><item xmlns='urn:evil' affiliation='owner' role='moderator'/></x>",
         AffiliationNone, RoleNone, "", "bob has joined"},
        {"foreign destroy", "unavailable",
         "<x xmlns='" + muc +
             "'><item affiliation='none' role='none'/>"
             "<destroy xmlns='urn:evil' jid='x@conference.localhost'/></x>",
         AffiliationNone, RoleNone, "", "bob has left"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        make();
        if (c.type == "unavailable") {
            occupant("bob");
        }
        feed("<presence from='" + std::string(kRoom) + "/bob'" +
             (c.type.empty() ? "" : " type='" + c.type + "'") + ">" + c.children + "</presence>");
        ASSERT_NE(live("bob"), nullptr);
        EXPECT_EQ(live("bob")->affiliation, c.affiliation);
        EXPECT_EQ(live("bob")->role, c.role);
        EXPECT_EQ(live("bob")->avatarHash, String(c.avatar));
        EXPECT_EQ(lastLine(), String(c.line));
    }
}

// The owner destroys the room: its chat says why and names the room the
// server gives instead, once, and the room reads offline, in its title too.
TEST_F(Rooms, ADestroyedRoomSaysWhyAndReadsOffline) {
    make();
    occupant("alice");
    occupant("bob");
    form->activateTab(String(), record());
    ASSERT_NE(form->getTitle().indexOf(GetLangString(251)), -1) << form->getTitle().toUtf8Bytes();
    const std::string destroyed =
        "<item affiliation='none' role='none'/><destroy jid='new@conference.localhost'>"
        "<reason>moved</reason></destroy>";
    occupant("bob", "", "unavailable", destroyed);
    occupant("alice", "", "unavailable", destroyed);
    EXPECT_EQ(lastLine(),
              "The room was destroyed (moved) The server names another room: "
              "new@conference.localhost");
    const int count = lines();
    EXPECT_EQ(line(count - 2).indexOf("destroyed"), -1) << "said once";
    EXPECT_EQ(record()->show, 0);
    EXPECT_EQ(room()->joinTime, 0);
    EXPECT_EQ(form->getTitle().indexOf(GetLangString(251)), -1) << form->getTitle().toUtf8Bytes();
}

// Out of a room (the owner destroyed it, telling only the user; the session
// ended), nobody reads as in it: each occupant reads offline, a private
// chat with one stays open, and the room's title no longer says Available.
TEST_F(Rooms, NobodyReadsAsInARoomTheUserIsNoLongerIn) {
    const char* const cases[] = {"destroyed", "the session failed", "the session closed"};
    for (const std::string what : cases) {
        SCOPED_TRACE(what);
        make();
        occupant("alice");
        occupant("bob");
        occupant("carl");
        feed("<message from='" + std::string(kRoom) +
             "/carl' type='chat'><body>psst</body></message>");
        ASSERT_NE(form->chatViewOf(live("carl")), nullptr);
        form->activateTab(String(), record());
        ASSERT_NE(form->getTitle().indexOf(GetLangString(251)), -1);
        if (what == "destroyed") {
            occupant("alice", "", "unavailable",
                     "<item affiliation='none' role='none'/><destroy/>");
        } else if (what == "the session failed") {
            form->stubs().onXmppError();
        } else {
            form->stubs().onXmppClose();
        }
        run();
        for (const char* nick : {"alice", "bob"}) {
            EXPECT_TRUE(live(nick) == nullptr || live(nick)->show == 0) << nick;
        }
        ASSERT_NE(live("carl"), nullptr);
        EXPECT_EQ(live("carl")->show, 0);
        EXPECT_NE(form->chatViewOf(live("carl")), nullptr);
        EXPECT_EQ(record()->show, 0);
        EXPECT_EQ(form->getTitle().indexOf(GetLangString(251)), -1)
            << form->getTitle().toUtf8Bytes();
    }
    // The next session joins the room again, and its presences bring the
    // occupants back.
    form->stubs().onXmppReady();
    run();
    EXPECT_GT(room()->joinTime, 0);
    EXPECT_NE(record()->show, 0);
    occupant("bob");
    ASSERT_NE(live("bob"), nullptr);
    EXPECT_NE(live("bob")->show, 0);
}

// A room's menu acts on the room chosen when it opened, though a notice
// came above its row or a contact above it went offline meanwhile.
TEST_F(Rooms, TheRoomMenuActsOnTheRoomChosenWhenItOpened) {
    const struct Case {
        const char* what;
        const char* stanza;
    } cases[] = {
        {"a notice arrives above",
         "<message from='ada@localhost/r1' type='chat'><body>hi</body></message>"},
        {"a contact above goes offline", "<presence from='ada@localhost/r1' type='unavailable'/>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make();
        online("ada@localhost", "Ada");
        RosterListPanel* list = all();
        const int row = list->indexOf(record());
        ASSERT_GT(row, list->indexOf(contact("ada@localhost")));
        list->select(row, true);
        form->onCommand(51216);
        ASSERT_TRUE(form->isMenuOpen());
        feed(c.stanza);
        MenuPanel* menu = form->getMenu();
        for (int i = 0; i < menu->count(); ++i) {
            if (static_cast<Button*>(menu->get(i))->getCommand() == 51007) {
                menu->select(i, false);
            }
        }
        form->onCommand(ToolkitCommand::MenuItemChosen);
        EXPECT_EQ(form->removalCandidate(), String(kRoom));
    }
}

// Members who come and go leave the records of the last 200 who left, the
// present ones and those with a private chat the user wrote in.
TEST_F(Rooms, RecordsOfThoseWhoLeftAreBounded) {
    make();
    occupant("dan");
    occupant("carl");
    form->showOutgoingMessage(live("carl"), "hi");
    occupant("carl", "", "unavailable");
    occupant("eve");
    occupant("eve", "", "unavailable");
    const auto nick = [](int i) { return "m" + std::to_string(i); };
    for (int i = 0; i < 300; ++i) {
        occupant(nick(i));
        occupant(nick(i), "", "unavailable");
        if (i == 100) {
            occupant("eve");  // back, and gone again among the last 200
            occupant("eve", "", "unavailable");
        }
    }
    EXPECT_EQ(room()->occupants.size(), 200u + 2u);
    for (const char* kept : {"dan", "carl", "eve"}) {
        EXPECT_NE(live(kept), nullptr) << kept;
    }
    EXPECT_EQ(live("m100"), nullptr);
    EXPECT_NE(live("m101"), nullptr);
    EXPECT_NE(live("m299"), nullptr);
    // One dropped gives a line again when it leaves again; a kept one not.
    const int before = lines();
    occupant("m0", "", "unavailable");
    occupant("m299", "", "unavailable");
    EXPECT_EQ(lines(), before + 1);
}

TEST_F(Rooms, OwnPresenceGivesTheOwnStandingAndTheSettingHidesLines) {
    settings.bookmarkedRooms[kRoom].showJoinedAndLeft = false;
    make();
    occupant("alice", "", "", "<item affiliation='admin' role='moderator'/>");
    occupant("bob", "<show>dnd</show><status>busy</status>");
    EXPECT_EQ(lines(), 0);
    EXPECT_EQ(room()->ownAffiliation, 3);
    EXPECT_EQ(room()->ownRole, 3);
    ASSERT_NE(live("bob"), nullptr);
    EXPECT_EQ(live("bob")->status, String("busy"));
    EXPECT_EQ(live("bob")->subscription, 4);
}

TEST_F(Rooms, MessagesAndTheirColoursSoundsAndCounts) {
    make();
    RosterItemInfo* ann = online("ann@localhost", "Ann");
    form->activateTab(String(), ann);  // another chat on screen
    StopSound();
    const struct {
        const char* what;
        std::string nick, body, extra;
        const char* line;
        std::uint32_t colour;
        const char* sound;
        int unread, traffic;
    } steps[] = {
        {"plain", "bob", "hi all", "", "<bob> hi all", 0x000000, "", 0, 1},
        {"names me", "bob", "alice, look", "", "<bob> alice, look", 0x4646A0, "popup", 1, 1},
        {"action", "bob", "/me waves", "", "*bob waves", 0x4646A0, "", 1, 2},
        {"own echo", "alice", "hello", "", "<alice> hello", 0x666666, "", 1, 2},
        {"subject", "bob", "", "<subject>Rust</subject>", "bob has set the subject: Rust", 0x4646A0,
         "", 1, 3},
        {"history", "carl", "old news", "<x xmlns='jabber:x:delay' stamp='20090304T07:05:09'/>",
         "<carl> old news", 0x666666, "", 1, 4},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        said(step.nick, step.body, step.extra);
        EXPECT_EQ(lastLine(), String(step.line));
        EXPECT_EQ(lastColour(), step.colour);
        EXPECT_EQ(requestedSound(), step.sound);
        EXPECT_EQ(record()->unreadMessages, step.unread);
        EXPECT_EQ(record()->unreadRoomMessages, step.traffic);
        StopSound();
    }
    EXPECT_EQ(room()->subject, String("Rust"));
    EXPECT_GE(form->chatTabs()->indexOf(record()->name, record()), 0);

    // With the time shown: a line from another day shows its day and month.
    settings.showMessageTime = true;
    said("carl", "older", "<x xmlns='jabber:x:delay' stamp='20090304T07:05:09'/>");
    EXPECT_EQ(lastLine(), String("[4/3 7:05] <carl> older"));

    // The room on screen: the chat sound, no count.
    form->activateTab(String(), record());
    StopSound();
    settings.showMessageTime = false;
    said("bob", "again");
    EXPECT_EQ(requestedSound(), "chat");
    EXPECT_EQ(record()->unreadRoomMessages, 0);
}

TEST_F(Rooms, RoomsNotJoinedTakeNoLines) {
    bookmark("lounge", false);
    make();
    said("bob", "hi");
    EXPECT_EQ(lines(), 0);
    EXPECT_EQ(record()->unreadRoomMessages, 0);
    // Its tab is still there to open it.
    EXPECT_GE(form->chatTabs()->indexOf(record()->name, record()), 0);
}

TEST_F(Rooms, OccupantMenuByStanding) {
    const struct {
        const char* what;
        const char* own;
        const char* other;
        std::vector<int> commands;
    } cases[] = {
        {"moderator member, visitor",
         "<item affiliation='member' role='moderator'/>",
         "<item affiliation='none' role='visitor'/>",
         {51082, 51261, 51034, 51036}},
        {"owner, admin moderator",
         "<item affiliation='owner' role='moderator'/>",
         "<item affiliation='admin' role='moderator' jid='bob@localhost/r'/>",
         {51082, 51261, 51034, 51035, 51040, 51041, 51043, 51220}},
        {"participant, participant",
         "<item affiliation='none' role='participant'/>",
         "<item affiliation='none' role='participant'/>",
         {51082, 51261}},
        {"admin, participant member",
         "<item affiliation='admin' role='moderator'/>",
         "<item affiliation='member' role='participant'/>",
         {51082, 51261, 51034, 51035, 51037, 51038, 51040, 51220}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        make();
        occupant("alice", "", "", c.own);
        occupant("bob", "", "", c.other);
        listWith("bob");
        ASSERT_TRUE(form->handleRoomCommand(51044));
        EXPECT_EQ(menuCommands(), c.commands);
    }
    // Without a selected occupant an owner still gets the lists.
    listWith("");
    form->handleRoomCommand(51044);
    EXPECT_EQ(menuCommands(), std::vector<int>({51220}));
    EXPECT_TRUE(form->memberListForm()->isMenuOpen());

    // A participant with nobody chosen has nothing to choose from: no empty
    // menu takes the keys, the list says why.
    make();
    occupant("alice", "", "", "<item affiliation='none' role='participant'/>");
    occupant("bob", "", "", "<item affiliation='none' role='participant'/>");
    listWith("");
    ASSERT_TRUE(form->handleRoomCommand(51044));
    EXPECT_FALSE(form->memberListForm()->isMenuOpen());
    EXPECT_EQ(form->memberListForm()->getStatus(), GetLangString(667));
}

TEST_F(Rooms, OccupantActionsSendTheirRequests) {
    joinAsOwner();
    occupant("bob", "", "",
             "<item affiliation='member' role='participant' jid='bob@localhost/r'/>");
    const struct {
        int command;
        const char* request;
    } cases[] = {
        {51034, "<item nick='bob' role='none'>"},
        {51035, "<item jid='bob@localhost' affiliation='outcast'>"},
        {51036, "<item nick='bob' role='participant'>"},
        {51037, "<item nick='bob' role='visitor'>"},
        {51038, "<item nick='bob' role='moderator'>"},
        {51040, "<item jid='bob@localhost' affiliation='none'>"},
        {51042, "<item jid='bob@localhost' affiliation='admin'>"},
        {51043, "<item jid='bob@localhost' affiliation='owner'>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        listWith("bob");
        sent();
        ASSERT_TRUE(form->handleRoomCommand(c.command));
        const std::string out = sent();
        EXPECT_NE(out.find(c.request), std::string::npos) << out;
        EXPECT_NE(out.find("to='lounge@conference.localhost'"), std::string::npos) << out;
    }
}

TEST_F(Rooms, AffiliationListsAskedAddedAndTrimmed) {
    joinAsOwner();
    form->activateTab(String(), record());
    ASSERT_TRUE(form->handleRoomCommand(51046));  // admins
    std::string out = sent();
    ASSERT_NE(out.find("<item affiliation='admin'/>"), std::string::npos) << out;
    const std::string id = IdOf(out, "affiliation='admin'");

    // Someone else's list, even with the right id, opens nothing.
    feed("<iq type='result' id='" + id +
         "' from='evil@localhost'><query xmlns='http://jabber.org/protocol/muc#admin'><item "
         "jid='x@evil' affiliation='admin'/></query></iq>");
    form->stubs().onXmppMucList("evil@localhost", XmlView());
    run();
    EXPECT_EQ(form->affiliationListForm(), nullptr);

    feed("<iq type='result' id='" + id +
         "' from='lounge@conference.localhost'><query "
         "xmlns='http://jabber.org/protocol/muc#admin'><item jid='zed@localhost' "
         "affiliation='admin'/><item jid='amy@localhost' affiliation='admin'/><item "
         "jid='zed@localhost' affiliation='admin'/><item xmlns='urn:evil' jid='eve@localhost'/>"
         "</query></iq>");
    SelectForm* list = form->affiliationListForm();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->items().size(), 2u);
    EXPECT_EQ(list->items()[0].value, String("amy@localhost"));
    EXPECT_EQ(list->items()[1].value, String("zed@localhost"));
    EXPECT_EQ(list->getTitle(), GetLangString(291));

    // Adding one already there asks again but adds no row.
    for (const char* jid : {"new@localhost", "new@localhost"}) {
        ASSERT_TRUE(form->handleRoomCommand(51050));
        form->inputDialog()->setText(jid);
        ASSERT_TRUE(form->handleRoomCommand(51089));
        EXPECT_EQ(Count(sent(), "<item jid='new@localhost' affiliation='admin'/>"), 1);
    }
    EXPECT_EQ(list->items().size(), 3u);

    // An admin removed becomes a member.
    list->getContentPanel()->select(list->indexOfValue("amy@localhost"), false);
    ASSERT_TRUE(form->handleRoomCommand(51052));
    EXPECT_NE(sent().find("<item jid='amy@localhost' affiliation='member'/>"), std::string::npos);
    EXPECT_EQ(list->indexOfValue("amy@localhost"), -1);

    // From the outcasts: none. An answer after the cancel opens nothing.
    ASSERT_TRUE(form->handleRoomCommand(51048));
    out = sent();
    const std::string outcasts = IdOf(out, "affiliation='outcast'");
    ASSERT_TRUE(form->handleRoomCommand(51090));
    feed("<iq type='result' id='" + outcasts +
         "' from='lounge@conference.localhost'><query "
         "xmlns='http://jabber.org/protocol/muc#admin'><item jid='bad@localhost' "
         "affiliation='outcast'/></query></iq>");
    EXPECT_EQ(form->affiliationListForm(), list);
    EXPECT_EQ(list->indexOfValue("bad@localhost"), -1);

    ASSERT_TRUE(form->handleRoomCommand(51048));
    feed("<iq type='result' id='" + IdOf(sent(), "affiliation='outcast'") +
         "' from='lounge@conference.localhost'><query "
         "xmlns='http://jabber.org/protocol/muc#admin'><item jid='bad@localhost' "
         "affiliation='outcast'/></query></iq>");
    list = form->affiliationListForm();
    ASSERT_NE(list, nullptr);
    list->getContentPanel()->select(0, false);
    ASSERT_TRUE(form->handleRoomCommand(51052));
    EXPECT_NE(sent().find("<item jid='bad@localhost' affiliation='none'/>"), std::string::npos);
}

TEST_F(Rooms, ConfigurationFetchedFilledAndSubmitted) {
    joinAsOwner();
    form->activateTab(String(), record());
    ASSERT_TRUE(form->handleRoomCommand(51053));
    std::string out = sent();
    ASSERT_NE(out.find("muc#owner"), std::string::npos) << out;
    const std::string id = IdOf(out, "muc#owner");
    const std::string answer =
        "<query xmlns='http://jabber.org/protocol/muc#owner'><x xmlns='jabber:x:data' "
        "type='form'><field var='muc#roomconfig_roomname' type='text-single'><value>Lounge</value>"
        "</field></x></query></iq>";
    // Not the room asked: nothing opens, the wait goes on.
    form->stubs().onXmppRoomConfiguration("evil@localhost", XmlView());
    run();
    EXPECT_EQ(form->roomConfigForm(), nullptr);

    feed("<iq type='result' id='" + id + "' from='lounge@conference.localhost'>" + answer);
    XDataForm* config = form->roomConfigForm();
    ASSERT_NE(config, nullptr);
    ASSERT_TRUE(form->handleRoomCommand(51091));
    out = sent();
    EXPECT_NE(out.find("type='set'"), std::string::npos) << out;
    EXPECT_NE(out.find("<x xmlns='jabber:x:data' type='submit'>"), std::string::npos) << out;
    EXPECT_NE(out.find("Lounge"), std::string::npos) << out;

    // Cancelled: the late answer opens nothing new.
    ASSERT_TRUE(form->handleRoomCommand(51053));
    const std::string again = IdOf(sent(), "muc#owner");
    ASSERT_TRUE(form->handleRoomCommand(51092));
    feed("<iq type='result' id='" + again + "' from='lounge@conference.localhost'>" + answer);
    EXPECT_EQ(form->roomConfigForm(), config);
}

// The affiliation list's and the configuration's waits, left by Back or for
// another screen (an incoming call): the room's answer then opens nothing
// over the screen the user went to.
TEST_F(Rooms, AnswersAfterTheWaitWasLeftOpenNothing) {
    joinAsOwner();
    const struct {
        const char* what;
        int ask;
        const char* marker;  // in the request
        std::string answer;
    } cases[] = {
        {"the admins", 51046, "affiliation='admin'",
         "<query xmlns='http://jabber.org/protocol/muc#admin'><item jid='zed@localhost' "
         "affiliation='admin'/></query>"},
        {"the configuration", 51053, "muc#owner",
         "<query xmlns='http://jabber.org/protocol/muc#owner'><x xmlns='jabber:x:data' "
         "type='form'/></query>"},
    };
    FormManager* forms = screens.ui.gui.forms.get();
    for (const auto& c : cases) {
        for (bool back : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (back ? ", Back" : ", another screen"));
            form->activateTab(String(), record());
            showForm();
            ASSERT_TRUE(form->handleRoomCommand(c.ask));
            const std::string id = IdOf(sent(), c.marker);
            ASSERT_EQ(forms->current(), TheWaitPopup());
            if (back) {
                screens.ui.key(GuiKey::Back);
            } else {
                forms->setNext(&screens.ui.previous);
                screens.ui.gui.pump();
            }
            Screen* left = forms->current();
            ASSERT_NE(left, TheWaitPopup());
            feed("<iq type='result' id='" + id + "' from='" + kRoom + "'>" + c.answer + "</iq>");
            EXPECT_EQ(forms->current(), left);
            EXPECT_EQ(form->affiliationListForm(), nullptr);
            EXPECT_EQ(form->roomConfigForm(), nullptr);
        }
    }
}

TEST_F(Rooms, SubjectAndOwnNick) {
    joinAsOwner();
    form->activateTab(String(), record());
    said("bob", "", "<subject>Old</subject>");
    ASSERT_TRUE(form->handleRoomCommand(51032));
    ASSERT_NE(form->inputDialog(), nullptr);
    EXPECT_EQ(form->inputDialog()->text(), String("Old"));
    // Send with no subject typed keeps the dialog and says why, each time.
    form->inputDialog()->setText(String());
    for (int press = 1; press <= 2; ++press) {
        const std::uint64_t shown = form->inputDialog()->messagesShown();
        ASSERT_TRUE(form->handleRoomCommand(51085));
        EXPECT_EQ(form->inputDialog()->messagesShown(), shown + 1) << press;
    }
    EXPECT_EQ(sent().find("<subject"), std::string::npos);
    form->inputDialog()->setText("New");
    ASSERT_TRUE(form->handleRoomCommand(51085));
    EXPECT_NE(sent().find("<subject>New</subject>"), std::string::npos);

    settings.bookmarkedRooms[kRoom].password = "sesame";
    ASSERT_TRUE(form->handleRoomCommand(51203));
    EXPECT_EQ(form->inputDialog()->text(), String("alice"));
    form->inputDialog()->setText("ally");
    ASSERT_TRUE(form->handleRoomCommand(51204));
    const std::string out = sent();
    EXPECT_NE(out.find("<presence to='lounge@conference.localhost/ally'>"), std::string::npos);
    EXPECT_EQ(out.find("sesame"), std::string::npos);
    EXPECT_EQ(room()->ownNick, String("ally"));
    EXPECT_EQ(settings.bookmarkedRooms[kRoom].nick, String("ally"));
}

TEST_F(Rooms, JoinFormMakesBookmarkAndJoins) {
    bookmark("lounge", false);
    make();
    form->openJoinRoomForm("Den@conference.localhost", false);
    ASSERT_NE(form->joinRoomForm(), nullptr);
    ASSERT_TRUE(form->handleRoomCommand(51081));
    const String key("den@conference.localhost");
    ASSERT_EQ(settings.bookmarkedRooms.count(key), 1u);
    EXPECT_EQ(settings.bookmarkedRooms[key].nick, String("alice"));
    EXPECT_NE(sent().find("<presence to='den@conference.localhost/alice'>"), std::string::npos);
    ASSERT_NE(form->joinedRoom(key), nullptr);
    EXPECT_EQ(form->currentChatContact(), form->joinedRoom(key)->roomItem.get());
    settings.bookmarkedRooms.erase(key);

    // A new room: the default name on the maker's conference service.
    Endpoints::Set("ConferenceServiceHost", "conference.localhost");
    ASSERT_TRUE(form->handleRoomCommand(51029));
    const RoomBookmark fresh = form->joinRoomForm()->bookmark();
    EXPECT_EQ(fresh.room, String("zelvorant"));
    EXPECT_EQ(fresh.host, String("conference.localhost"));
    EXPECT_EQ(fresh.nick, String("alice"));
    EXPECT_TRUE(form->joinRoomForm()->isJoin());
}

TEST_F(Rooms, RemovingTheRoomTakesItsOccupantsAndChats) {
    make();
    occupant("bob");
    form->activateTab(String(), live("bob"));
    form->removeContactRecord(kRoom);
    EXPECT_EQ(form->joinedRoom(kRoom), nullptr);
    EXPECT_EQ(form->currentChatContact(), nullptr);
    EXPECT_EQ(form->contacts().count(kRoom), 0u);
    // Presence of the room no longer lands anywhere.
    occupant("carl");
}

// Closing the room's chat frees its occupants: a call screen still open on
// one of them redials nobody, and no chat, row or tab points at them.
TEST_F(Rooms, ClosingTheRoomLeavesNoPointerToItsOccupants) {
    make();
    occupant("bob");
    RosterItemInfo* bob = live("bob");
    ASSERT_NE(bob, nullptr);
    bob->voice = true;
    form->openChat(bob);
    form->placeVoiceCall(bob);
    ASSERT_EQ(form->callContact(), bob);
    form->activateTab(String(), record());
    form->onCommand(51008);
    EXPECT_TRUE(room()->occupants.empty());
    EXPECT_EQ(form->callContact(), nullptr);
    EXPECT_EQ(form->chatViewOf(bob), nullptr);
    sent();
    EXPECT_TRUE(form->handleCallCommand(MainForm::kRedialVoiceCall));
    EXPECT_EQ(sent().find("lounge@conference.localhost/bob"), std::string::npos);
}

// However the room goes (closed, removed, or closed and then removed), the
// server is told once that the user left.
TEST_F(Rooms, ClosingARoomSendsOneUnavailablePresence) {
    const struct {
        const char* name;
        bool close;
        bool remove;
    } cases[] = {
        {"closed", true, false}, {"removed", false, true}, {"closed then removed", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make();
        occupant("alice", "", "", "<item affiliation='owner' role='moderator'/>");
        occupant("bob");
        // Some servers announce the room from its bare address too.
        feed(
            "<presence from='lounge@conference.localhost'><c "
            "xmlns='http://jabber.org/protocol/caps' hash='sha-1' node='n' ver='v'/></presence>");
        sent();
        if (c.close) {
            form->activateTab(String(), record());
            form->onCommand(51008);
            // Nothing is on screen to close any more.
            form->onCommand(51008);
        }
        if (c.remove) {
            form->activateTab(String(), nullptr);
            RosterListPanel* list = form->groupView(form->currentGroup());
            list->select(list->indexOf(record()), false);
            form->onCommand(51007);
            form->onCommand(51069);
            EXPECT_EQ(form->joinedRoom(kRoom), nullptr);
            EXPECT_EQ(form->contacts().count(kRoom), 0u);
        }
        const std::string out = sent();
        EXPECT_EQ(
            Count(out, "<presence to='lounge@conference.localhost/alice' type='unavailable'/>"), 1)
            << out;
        bookmark("lounge", true);
    }
}

}  // namespace

namespace {

TEST_F(Rooms, RoomChatOnScreen) {
    make();
    occupant("bob", "", "",
             "<item affiliation='member' role='participant' jid='bob@localhost/r'/>");
    said("carl", "from yesterday", "<x xmlns='jabber:x:delay' stamp='20090304T07:05:09'/>");
    said("bob", "", "<subject>Tea at five</subject>");
    said("bob", "hi all");
    said("bob", "/me waves");
    said("bob", "alice, are you in?");
    said("alice", "yes");
    occupant("bob", "", "unavailable",
             "<item affiliation='none' role='none'><reason>spam</reason></item>",
             "<status code='307'/>");
    form->activateTab(String(), record());
    showForm();
    EXPECT_TRUE(screens.ui.matchesReference("main-room-chat"));
}

}  // namespace

namespace {

TEST_F(Rooms, OccupantsAreFoundByTheirRoomAddress) {
    make();
    occupant("bob");
    const struct {
        const char* jid;
        RosterItemInfo* expected;
    } cases[] = {
        {"lounge@conference.localhost/bob", live("bob")},
        {"lounge@conference.localhost", record()},
        {"lounge@conference.localhost/nobody", record()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.jid);
        EXPECT_EQ(form->findContact(c.jid), c.expected);
    }
    // A private message of an occupant opens its own chat.
    feed("<message from='lounge@conference.localhost/bob' type='chat'><body>psst</body></message>");
    ChatPanel* chat = form->chatViewOf(live("bob"));
    ASSERT_NE(chat, nullptr);
    EXPECT_NE(static_cast<Label*>(chat->get(chat->count() - 1))->getText().indexOf("psst"), -1);
}

}  // namespace

namespace {

// A private chat lasts as long as its occupant is in the room, unless the
// user wrote in it, reads it or has not seen all it holds: it then stays
// (its tab and its unread mark too) whether the occupant leaves, the bound
// of the 200 who left is reached, or the room closes. The bound takes only
// chats the user has seen, once she has left them.
TEST_F(Rooms, PrivateChatsStayUntilTheUserHasSeenThem) {
    make();
    showForm();
    const auto privately = [&](const std::string& from) {
        feed("<message from='" + std::string(kRoom) + "/" + from +
             "' type='chat'><body>psst</body></message>");
    };
    const auto seen = [&](const char* nick) {
        form->activateTab(String(), live(nick));
        form->activateTab(String(), nullptr);
    };
    const auto open = [&](const char* nick) {
        RosterItemInfo* occupant = live(nick);
        return occupant != nullptr && form->chatViewOf(occupant) != nullptr &&
               form->chatTabs()->indexOf(occupant->name, occupant) >= 0;
    };
    const struct Case {
        const char* nick;
        std::function<void()> before;
        bool stays;
    } cases[] = {
        {"unseen", [] {}, true},
        {"seen", [&] { seen("seen"); }, false},
        {"written",
         [&] {
             seen("written");
             form->showOutgoingMessage(live("written"), "hello");
         },
         true},
        {"reading", [&] { form->activateTab(String(), live("reading")); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nick);
        occupant(c.nick);
        privately(c.nick);
        c.before();
        occupant(c.nick, "", "unavailable");
        ASSERT_NE(live(c.nick), nullptr);
        EXPECT_EQ(open(c.nick), c.stays);
        form->activateTab(String(), nullptr);
    }
    EXPECT_EQ(live("unseen")->unreadMessages, 1);

    // Three hundred leave unseen, and two hundred nicks the room never
    // announced write: none of their chats closes before it is seen.
    const auto nick = [](const char* prefix, int i) { return prefix + std::to_string(i); };
    for (int i = 0; i < 300; ++i) {
        occupant(nick("m", i));
        privately(nick("m", i));
        occupant(nick("m", i), "", "unavailable");
        privately(nick("hidden", i));
    }
    EXPECT_EQ(lastLine().indexOf("psst"), -1) << "the room's own chat takes none";
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(open(nick("m", i).c_str())) << i;
        ASSERT_TRUE(open(nick("hidden", i).c_str())) << i;
    }
    ASSERT_TRUE(open("unseen"));
    // Seen and left one after the other: the bound keeps the last 200.
    for (int i = 0; i < 300; ++i) {
        seen(nick("m", i).c_str());
    }
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(live(nick("m", i).c_str()) != nullptr, i >= 100) << i;
    }
    EXPECT_TRUE(open("m100"));
    EXPECT_TRUE(open("hidden0")) << "still unseen";
    EXPECT_TRUE(open("unseen"));

    // The room closes: the chats unseen stay, their occupants offline.
    form->activateTab(String(), record());
    form->onCommand(51008);
    ASSERT_EQ(form->joinedRoom(kRoom), room());
    EXPECT_TRUE(open("unseen"));
    EXPECT_TRUE(open("hidden299"));
    EXPECT_EQ(live("hidden299")->show, 0);
    EXPECT_EQ(live("m299"), nullptr) << "seen";
    EXPECT_EQ(live("written"), nullptr);
    // Seen now, they go with the bound as new ones leave after them.
    seen("unseen");
    EXPECT_NE(live("unseen"), nullptr);
}

// Rounds of nicks that each write privately and leave, their chats then
// seen by the user: each round ends where the first ended, in records,
// chats and history files, the files of a chat that went deleted with it.
TEST_F(Rooms, RoundsOfNicksLeaveNothingBehindOnceTheirChatsGo) {
    settings.historyEnable = true;
    std::filesystem::remove_all(HistoryFolder().toUtf8Bytes());
    make();
    showForm();
    const auto historyFiles = [] {
        std::vector<String> names;
        return ListDirectory(HistoryFolder(), names) == 0 ? names.size() : 0;
    };
    struct End {
        size_t records;
        size_t chats;
        size_t files;
    };
    std::vector<End> ends;
    for (int round = 0; round < 4; ++round) {
        std::vector<std::string> nicks;
        for (int i = 0; i < 300; ++i) {
            nicks.push_back("r" + std::to_string(round) + "n" + std::to_string(i));
            const std::string& nick = nicks.back();
            if (i % 4 != 0) {
                occupant(nick);
            }
            feed("<message from='" + std::string(kRoom) + "/" + nick +
                 "' type='chat'><body>psst</body></message>");
            if (i % 4 != 0) {
                occupant(nick, "", "unavailable");
            }
        }
        for (const std::string& nick : nicks) {
            form->activateTab(String(), live(nick.c_str()));
        }
        form->activateTab(String(), nullptr);
        size_t chats = 0;
        for (const auto& entry : room()->occupants) {
            chats += form->chatViewOf(entry.second.get()) != nullptr ? 1 : 0;
        }
        ends.push_back({room()->occupants.size(), chats, historyFiles()});
        SCOPED_TRACE(round);
        EXPECT_EQ(ends.back().records, ends.front().records);
        EXPECT_EQ(ends.back().chats, ends.front().chats);
        EXPECT_EQ(ends.back().files, ends.front().files);
    }
    EXPECT_LE(ends.front().records, 200u);
    EXPECT_LE(ends.front().files, 200u);
    form.reset();
    std::filesystem::remove_all(HistoryFolder().toUtf8Bytes());
    settings.historyEnable = false;
}

// An occupant who writes privately, is read and leaves, past the 200 who
// left: its chat closes and the oldest record goes. Each looks for notices in the few
// lists that may hold them, as few at 4,000 open chats as at 100.
TEST_F(Rooms, AnOccupantWhoGoesLooksAtAFewChatsWhateverTheChatsOpen) {
    make();
    showForm();
    std::vector<ChatPanel*> chats;
    const auto chatFrom = [&](int i) {
        const std::string key = "c" + std::to_string(i) + "@localhost";
        RosterItemInfo* contact = online(key.c_str(), key.c_str());
        feed("<message from='" + key + "/r1' type='chat'><body>hi</body></message>");
        chats.push_back(form->chatViewOf(contact));
    };
    int visits = 0;
    const auto visit = [&] {
        const std::string nick = "m" + std::to_string(visits++);
        occupant(nick);
        feed("<message from='" + std::string(kRoom) + "/" + nick +
             "' type='chat'><body>psst</body></message>");
        // Seen, so that its chat closes as it leaves.
        live(nick.c_str())->unreadMessages = 0;
        occupant(nick, "", "unavailable");
    };
    while (visits < 201) {
        visit();
    }
    const auto looks = [&] {
        int64_t sum = 0;
        for (ChatPanel* chat : chats) {
            sum += chat->noticeLooks();
        }
        return sum;
    };
    for (const int open : {100, 4000}) {
        while (static_cast<int>(chats.size()) < open) {
            chatFrom(static_cast<int>(chats.size()));
        }
        screens.ui.gui.pump();
        const int64_t before = looks();
        visit();
        screens.ui.gui.pump();
        EXPECT_LE(looks() - before, 8) << open << " chats open";
        const std::string last = "m" + std::to_string(visits - 1);
        ASSERT_NE(live(last.c_str()), nullptr);
        EXPECT_EQ(form->chatViewOf(live(last.c_str())), nullptr);
        EXPECT_EQ(live(("m" + std::to_string(visits - 201)).c_str()), nullptr);
    }
    EXPECT_LE(room()->occupants.size(), 201u);
}

// A refused join is a line in the room, and the room reads offline, in its
// caption too, until it is joined again; a refusal once the user is in (of a
// new nick) leaves her in.
TEST_F(Rooms, RefusedJoinIsAnErrorLineAndTheRoomReadsOffline) {
    const std::string refusal =
        "<presence from='lounge@conference.localhost/alice' type='error'><x "
        "xmlns='http://jabber.org/protocol/muc'/><error code='401' type='auth'><not-authorized "
        "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></presence>";
    make();
    form->activateTab(String(), record());
    ASSERT_EQ(record()->show, 1);
    feed(refusal);
    ASSERT_GT(lines(), 0);
    EXPECT_NE(lastLine().indexOf("[" + GetLangString(339) + "] " + GetLangString(229)), -1)
        << lastLine().toUtf8Bytes();
    EXPECT_TRUE(room()->occupants.empty());
    EXPECT_EQ(record()->show, 0);
    EXPECT_EQ(room()->joinTime, 0);
    EXPECT_EQ(form->getTitle(), record()->name + " - " + ShowLabel(0));

    sent();
    form->joinSavedRoom(kRoom);
    EXPECT_NE(sent().find("to='lounge@conference.localhost/alice'"), std::string::npos);
    EXPECT_EQ(record()->show, 1);
    occupant("alice");
    feed(refusal);
    EXPECT_EQ(record()->show, 1) << "in the room already";
    EXPECT_GT(room()->joinTime, 0);
}

}  // namespace

namespace {

TEST_F(Rooms, OccupantMenuOnScreen) {
    joinAsOwner();
    occupant("bob", "", "",
             "<item affiliation='member' role='participant' jid='bob@localhost/r'/>");
    occupant("carl", "<show>away</show>", "", "<item affiliation='none' role='visitor'/>");
    listWith("bob");
    ASSERT_TRUE(form->handleRoomCommand(51044));
    screens.ui.gui.pump();
    EXPECT_TRUE(screens.ui.matchesReference("main-room-occupant-menu"));
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
