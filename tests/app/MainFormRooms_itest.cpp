// clang-format off
// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference screens/ScreenFixture xmpp/ContactPeer xmpp/LoggedInClient
// clang-format on
// Group-chat rooms of the main form against real servers on loopback, with
// slixmpp clients as the other occupants: a bookmarked room joined at login,
// messages both ways, the subject, occupants arriving, renaming, kicked and
// banned by the user as the room's owner, the outcast list, the
// configuration form, the rooms joined again after a new login and after a
// server restart, a status change reaching the room, and a room closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "data/JoinedRoom.h"
#include "data/RoomBookmark.h"
#include "data/RosterItemInfo.h"
#include "data/ServerCache.h"
#include "data/Settings.h"
#include "gui/ChatPanel.h"
#include "gui/FormManager.h"
#include "gui/InputDialog.h"
#include "gui/Label.h"
#include "gui/LangTable.h"
#include "gui/SelectForm.h"
#include "gui/TabStrip.h"
#include "gui/WaitPopup.h"
#include "platform/net/TlsTrust.h"
#include "screens/ContactPresentation.h"
#include "screens/MemberListForm.h"
#include "screens/RosterListPanel.h"
#include "screens/XDataForm.h"
#include "settings_ui/StatusForm.h"
#include "tests/app/MainFormContacts_support.h"
#include "tests/integration/PeerServer.h"
#include "tests/screens/ScreenFixture_support.h"
#include "tests/xmpp/ContactPeer_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr int kWaitMs = 30000;
constexpr int kReady = 4;
const char* const kRoom = "lounge@conference.localhost";
const char* const kMuc = "<x xmlns='http://jabber.org/protocol/muc'/>";

// The peer's lines from mark on, one a line, for a failure's message.
std::string Joined(const std::vector<std::string>& lines, size_t mark) {
    std::string out;
    for (size_t i = mark; i < lines.size(); ++i) {
        if (lines[i].rfind("stanza\t", 0) != 0) {
            out += lines[i] + "\n";
        }
    }
    return out;
}

struct ServerKind {
    const char* name;
};

class RoomsOverXmpp : public testing::TestWithParam<ServerKind> {
  protected:
    RoomsOverXmpp() : server(GetParam().name), servers(screens.ui.gui.scratch.folder()) {
        settings.showMessageTime = false;
        settings.avatarsEnable = false;
        settings.bookmarkedRooms.clear();
        bookmark("lounge");
    }
    ~RoomsOverXmpp() override {
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
        DeleteWaitPopup();
        form.reset();
        settings.bookmarkedRooms.clear();
        TlsTrust::SetExtraTrustFile("");
    }

    // A room of the server's conference service joined at login as alice.
    static RoomBookmark& bookmark(const char* name) {
        RoomBookmark& saved = settings.bookmarkedRooms[String(name) + "@conference.localhost"];
        saved.room = name;
        saved.host = "conference.localhost";
        saved.nick = "alice";
        saved.connect = true;
        return saved;
    }
    int port() { return server.port("c2s_port"); }
    std::unique_ptr<ContactPeer> peer(const char* user) {
        auto contact = std::make_unique<ContactPeer>(std::string(user) + "@localhost",
                                                     std::string(user) + "pw", port(),
                                                     server.value("ca_file"));
        EXPECT_FALSE(contact->FullJid().empty()) << user;
        return contact;
    }
    MainForm* login() {
        EXPECT_TRUE(server.ok()) << server.error();
        form = LogInAlice(screens, servers, port(), server.value("ca_file"), kWaitMs);
        EXPECT_EQ(form->connectionState(), kReady);
        return form.get();
    }
    bool until(const std::function<bool()>& done) {
        return RunTicksUntil(screens.ui.gui, done, kWaitMs);
    }
    JoinedRoom* room(const char* jid = kRoom) { return form->joinedRoom(jid); }
    ChatPanel* view(const char* jid = kRoom) {
        return room(jid) == nullptr ? nullptr : form->chatViewOf(room(jid)->roomItem.get());
    }
    // How many lines of the room's chat hold text.
    int linesWith(const std::string& text, const char* jid = kRoom) {
        ChatPanel* chat = view(jid);
        int found = 0;
        for (int i = 0; chat != nullptr && i < chat->count(); ++i) {
            auto* label = dynamic_cast<Label*>(chat->get(i));
            if (label != nullptr &&
                label->getText().toUtf8Bytes().find(text) != std::string::npos) {
                ++found;
            }
        }
        return found;
    }
    bool hasLine(const std::string& text, const char* jid = kRoom) {
        return linesWith(text, jid) > 0;
    }
    RosterItemInfo* occupant(const char* nick, const char* jid = kRoom) {
        if (room(jid) == nullptr) {
            return nullptr;
        }
        auto it = room(jid)->occupants.find(String(jid) + "/" + nick);
        return it == room(jid)->occupants.end() ? nullptr : it->second.get();
    }
    bool present(const char* nick, const char* jid = kRoom) {
        RosterItemInfo* record = occupant(nick, jid);
        return record != nullptr && record->show != 0;
    }
    // The occupant list open with nick selected.
    void select(const char* nick) {
        form->activateTab(String(), room()->roomItem.get());
        ASSERT_TRUE(form->handleRoomCommand(51031));
        RosterListPanel* panel = form->memberListForm()->rosterPanel();
        for (int i = 0; i < panel->count(); ++i) {
            panel->select(i, false);
            const RosterItemInfo* member = form->memberListForm()->selectedMember();
            if (member != nullptr && member->name == String(nick)) {
                return;
            }
        }
        FAIL() << nick << " not in the list";
    }
    // Whether peer has seen the user leave the room.
    static bool left(ContactPeer& peer) {
        return peer.Has("presence", {std::string(kRoom) + "/alice\tunavailable"});
    }
    // A room made by peer as "bob", configured with fields.
    static void ownRoom(ContactPeer& peer, const char* jid, const std::string& fields) {
        peer.Send(std::string("<presence to='") + jid + "/bob'>" + kMuc + "</presence>");
        ASSERT_FALSE(peer.WaitFor("presence", {std::string(jid) + "/bob"}).empty());
        const std::string answer =
            peer.Ask("make", "set", jid,
                     "<query xmlns='http://jabber.org/protocol/muc#owner'><x "
                     "xmlns='jabber:x:data' type='submit'>" +
                         fields + "</x></query>");
        ASSERT_EQ(answer.rfind("result", 0), 0u) << answer;
    }
    void join(ContactPeer& peer, const char* nick) {
        peer.Send(std::string("<presence to='") + kRoom + "/" + nick + "'>" + kMuc + "</presence>");
    }

    PeerServer server;
    ScreenFixture screens;
    ServerCache servers;
    std::unique_ptr<MainForm> form;
};

TEST_P(RoomsOverXmpp, OwnerTalksRenamesKicksBansAndConfigures) {
    MainForm* main = login();
    // The bookmark's room is made and joined at login: the user owns it.
    ASSERT_TRUE(until([&] { return room() != nullptr && room()->ownAffiliation == 4; }));
    EXPECT_EQ(room()->ownRole, 3);
    EXPECT_EQ(room()->roomItem->show, 1);

    auto bob = peer("bob");
    join(*bob, "bob");
    ASSERT_TRUE(until([&] { return present("bob") && hasLine("bob has joined"); }));
    EXPECT_EQ(occupant("bob")->realJid.toUtf8Bytes().rfind("bob@localhost/", 0), 0u);

    // Messages both ways.
    bob->Send(std::string("<message to='") + kRoom +
              "' type='groupchat'><body>hello room</body></message>");
    ASSERT_TRUE(until([&] { return hasLine("<bob> hello room"); }));
    EXPECT_EQ(room()->roomItem->unreadRoomMessages, 1);
    main->client().SendGroupMessage(kRoom, "hi bob");
    EXPECT_FALSE(bob->WaitFor("message", {"/alice", "groupchat", "hi bob"}).empty());
    ASSERT_TRUE(until([&] { return hasLine("<alice> hi bob"); }));

    // The subject, set through its dialog.
    main->activateTab(String(), room()->roomItem.get());
    ASSERT_TRUE(main->handleRoomCommand(51032));
    main->inputDialog()->setText("Tea at five");
    ASSERT_TRUE(main->handleRoomCommand(51085));
    ASSERT_TRUE(until([&] { return room()->subject == String("Tea at five"); }));
    EXPECT_TRUE(hasLine("alice has set the subject: Tea at five"));

    // A nick change, then a kick with the new nick.
    bob->Send(std::string("<presence to='") + kRoom + "/bobby'/>");
    ASSERT_TRUE(until([&] { return hasLine("bob is now known as bobby") && present("bobby"); }));
    select("bobby");
    ASSERT_TRUE(main->handleRoomCommand(51034));
    ASSERT_TRUE(until([&] { return hasLine("bobby has been kicked"); }));
    EXPECT_FALSE(present("bobby"));

    // A ban by the real JID, then the outcast list shows it.
    auto carol = peer("carol");
    join(*carol, "carol");
    ASSERT_TRUE(until([&] { return present("carol"); }));
    select("carol");
    ASSERT_TRUE(main->handleRoomCommand(51035));
    ASSERT_TRUE(until([&] { return hasLine("carol has been banned"); }));
    ASSERT_TRUE(main->handleRoomCommand(51048));
    ASSERT_TRUE(until([&] { return main->affiliationListForm() != nullptr; }));
    EXPECT_GE(main->affiliationListForm()->indexOfValue("carol@localhost"), 0);
    // Taken off the list, carol may come back.
    main->affiliationListForm()->getContentPanel()->select(
        main->affiliationListForm()->indexOfValue("carol@localhost"), false);
    ASSERT_TRUE(main->handleRoomCommand(51052));
    EXPECT_LT(main->affiliationListForm()->indexOfValue("carol@localhost"), 0);
    ASSERT_TRUE(until([&] {
        join(*carol, "carol");
        return RunTicksUntil(
            screens.ui.gui, [&] { return present("carol"); }, 1000);
    }));

    // The configuration form, fetched and sent back.
    ASSERT_TRUE(main->handleRoomCommand(51053));
    ASSERT_TRUE(until([&] { return main->roomConfigForm() != nullptr; }));
    EXPECT_NE(main->roomConfigForm()->submitXml().indexOf("type='submit'"), -1);
    ASSERT_TRUE(main->handleRoomCommand(51091));
    // The room still answers the owner afterwards.
    bob->Send(std::string("<presence to='") + kRoom + "/bob'>" + kMuc + "</presence>");
    ASSERT_TRUE(until([&] { return present("bob"); }));
}

// A status chosen in the status form reaches the joined room too: the other
// occupant sees the user's room presence change.
TEST_P(RoomsOverXmpp, StatusChangeReachesTheRoom) {
    MainForm* main = login();
    ASSERT_TRUE(until([&] { return present("alice"); }));
    auto bob = peer("bob");
    join(*bob, "bob");
    ASSERT_TRUE(until([&] { return present("bob"); }));
    ASSERT_FALSE(bob->WaitFor("presence\t" + std::string(kRoom) + "/alice").empty());

    ASSERT_TRUE(main->handleAppCommand(51135));
    StatusForm* status = main->statusForm();
    ASSERT_NE(status, nullptr);
    status->showList().select("2");
    status->textField().setText("In a meeting");
    ASSERT_TRUE(main->handleAppCommand(51162));
    EXPECT_FALSE(
        bob->WaitFor("presence\t" + std::string(kRoom) + "/alice", {"\tdnd\tIn a meeting\t"})
            .empty());
}

TEST_P(RoomsOverXmpp, AnotherLoginJoinsTheRoomAgain) {
    MainForm* main = login();
    ASSERT_TRUE(until([&] { return room() != nullptr && room()->ownAffiliation == 4; }));
    auto bob = peer("bob");
    join(*bob, "bob");
    ASSERT_TRUE(until([&] { return present("bob"); }));

    // The session ends under the form and a new one logs in.
    main->disconnect();
    ASSERT_TRUE(until([&] { return main->connectionState() != kReady; }));
    main->connect();
    ASSERT_TRUE(until([&] { return main->connectionState() == kReady; }));
    ASSERT_TRUE(until([&] { return present("alice") && present("bob"); }));
    bob->Send(std::string("<message to='") + kRoom +
              "' type='groupchat'><body>welcome back</body></message>");
    ASSERT_TRUE(until([&] { return hasLine("<bob> welcome back"); }));
}

// The server restarts under a form in two bookmarked rooms. The rooms are
// persistent, so the server still has them afterwards; bob, in both, logs in
// again by himself and joins them again. The form reconnects by its back-off,
// joins each room once (bob sees one presence of alice's in each), and bob
// and his lines are back in both chats.
TEST_P(RoomsOverXmpp, ServerRestartJoinsEveryRoomAgain) {
    const char* const rooms[] = {kRoom, "den@conference.localhost"};
    auto bob = peer("bob");
    for (const char* jid : rooms) {
        bob->Send(std::string("<presence to='") + jid + "/bob'>" + kMuc + "</presence>");
        ASSERT_FALSE(bob->WaitFor("presence", {std::string(jid) + "/bob"}).empty());
        const std::string answer = bob->Ask(
            "keep", "set", jid,
            "<query xmlns='http://jabber.org/protocol/muc#owner'><x xmlns='jabber:x:data' "
            "type='submit'><field var='FORM_TYPE'><value>http://jabber.org/protocol/"
            "muc#roomconfig</value></field><field var='muc#roomconfig_persistentroom'><value>1"
            "</value></field></x></query>");
        ASSERT_EQ(answer.rfind("result", 0), 0u) << answer;
    }
    bookmark("den");
    MainForm* main = login();
    for (const char* jid : rooms) {
        ASSERT_TRUE(until([&] { return present("alice", jid) && hasLine("bob has joined", jid); }))
            << jid;
    }
    bob->Command({"stay"});
    const int attempts = main->connector().attempts();
    size_t mark = bob->LineCount();

    std::string why;
    ASSERT_TRUE(server.Restart(&why)) << why;
    // The joins are counted in bob's new session: what his old one still
    // brought (the form announces its picture to the rooms once it has read
    // its own card, whenever that answer comes) is not the restart's.
    ASSERT_FALSE(bob->WaitAfter(mark, "ready\t", {}, kWaitMs).empty()) << Joined(bob->Lines(), 0);
    // Bob is back in both rooms before the form's loop runs again: he sees
    // every join presence it sends.
    for (const char* jid : rooms) {
        size_t after = mark;
        ASSERT_FALSE(
            bob->WaitAfter(after, "presence\t" + std::string(jid) + "/bob\t\t", {}, kWaitMs)
                .empty())
            << jid << "\n"
            << Joined(bob->Lines(), mark);
    }
    ASSERT_TRUE(until([&] {
        return main->connector().attempts() > attempts && main->connectionState() == kReady;
    }));
    for (const char* jid : rooms) {
        ASSERT_TRUE(until([&] {
            return present("alice", jid) && linesWith("bob has joined", jid) == 2;
        })) << jid;
        bob->Send(std::string("<message to='") + jid +
                  "' type='groupchat'><body>welcome back</body></message>");
        ASSERT_TRUE(until([&] { return hasLine("<bob> welcome back", jid); })) << jid;
    }
    // A while more for a late second join to show.
    RunTicksUntil(
        screens.ui.gui, [] { return false; }, 2000);
    const std::vector<std::string> lines = bob->Lines();
    for (const char* jid : rooms) {
        const std::string joined = "presence\t" + std::string(jid) + "/alice\t\t";
        EXPECT_EQ(
            std::count_if(lines.begin() + static_cast<std::ptrdiff_t>(mark), lines.end(),
                          [&](const std::string& line) { return line.rfind(joined, 0) == 0; }),
            1)
            << jid << "\n"
            << Joined(lines, mark);
        EXPECT_EQ(linesWith("alice has joined", jid), 2) << jid;
        EXPECT_TRUE(present("bob", jid)) << jid;
    }
}

// Closing the room tells the others the user left; removing it afterwards
// does not join it again.
TEST_P(RoomsOverXmpp, ClosingTheRoomLeavesItOnce) {
    MainForm* main = login();
    ASSERT_TRUE(until([&] { return present("alice"); }));
    auto bob = peer("bob");
    join(*bob, "bob");
    ASSERT_TRUE(until([&] { return present("bob"); }));

    main->activateTab(String(), room()->roomItem.get());
    main->onCommand(51008);
    ASSERT_TRUE(until([&] { return left(*bob); }));
    EXPECT_EQ(room()->roomItem->show, 3);

    size_t mark = bob->LineCount();
    main->activateTab(String(), nullptr);
    RosterListPanel* list = main->groupView(main->currentGroup());
    list->select(list->indexOf(room()->roomItem.get()), false);
    main->onCommand(51007);
    main->onCommand(51069);
    EXPECT_EQ(room(), nullptr);
    RunTicksUntil(
        screens.ui.gui, [] { return false; }, 2000);
    EXPECT_TRUE(bob->WaitAfter(mark, "presence", {std::string(kRoom) + "/alice"}, 500).empty());
}

// Bob writes to the user privately and leaves; the user then closes the
// room: his chat stays, its tab and its unread mark with it, until she
// opens it and reads his line.
TEST_P(RoomsOverXmpp, APrivateMessageStaysUntilSeenWhenItsSenderLeaves) {
    MainForm* main = login();
    ASSERT_TRUE(until([&] { return present("alice"); }));
    auto bob = peer("bob");
    join(*bob, "bob");
    ASSERT_TRUE(until([&] { return present("bob"); }));
    bob->Send(std::string("<message type='chat' to='") + kRoom +
              "/alice'><body>ring me later</body><x "
              "xmlns='http://jabber.org/protocol/muc#user'/></message>");
    ASSERT_TRUE(
        until([&] { return occupant("bob") != nullptr && occupant("bob")->unreadMessages == 1; }));
    bob->Send(std::string("<presence type='unavailable' to='") + kRoom + "/bob'/>");
    ASSERT_TRUE(until([&] { return !present("bob"); }));
    main->activateTab(String(), room()->roomItem.get());
    main->onCommand(51008);
    EXPECT_EQ(room()->joinTime, 0);

    RosterItemInfo* record = occupant("bob");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->unreadMessages, 1);
    ASSERT_GE(main->chatTabs()->indexOf(record->name, record), 0);
    main->activateTab(String(), record);
    ChatPanel* chat = main->chatViewOf(record);
    ASSERT_NE(chat, nullptr);
    auto* line = dynamic_cast<Label*>(chat->get(chat->count() - 1));
    ASSERT_NE(line, nullptr);
    EXPECT_NE(line->getText().indexOf("ring me later"), -1) << line->getText().toUtf8Bytes();
    EXPECT_EQ(record->unreadMessages, 0);
}

// A room whose name the server refuses (it holds a space): the join's
// refusal is told in words in the room's chat, and the room reads offline in
// its caption.
TEST_P(RoomsOverXmpp, ARefusedJoinLeavesTheRoomOffline) {
    const char* spaced = "tea room@conference.localhost";
    RoomBookmark& saved = settings.bookmarkedRooms[spaced];
    saved.room = "tea room";
    saved.host = "conference.localhost";
    saved.nick = "alice";
    saved.connect = true;
    MainForm* main = login();
    const std::string error = ("[" + GetLangString(339)).toUtf8Bytes();
    ASSERT_TRUE(until([&] { return hasLine(error, spaced); }));
    RosterItemInfo* record = room(spaced)->roomItem.get();
    EXPECT_EQ(record->show, 0);
    main->activateTab(String(), record);
    EXPECT_EQ(main->getTitle().indexOf(ShowLabel(1)), -1) << main->getTitle().toUtf8Bytes();
    EXPECT_EQ(main->getTitle(), record->name + " - " + ShowLabel(0));
}

TEST_P(RoomsOverXmpp, PasswordRoomRefusesAWrongPasswordAndTakesTheRightOne) {
    const char* vault = "vault@conference.localhost";
    auto bob = peer("bob");
    ownRoom(*bob, vault,
            "<field var='FORM_TYPE'><value>http://jabber.org/protocol/"
            "muc#roomconfig</value></field><field "
            "var='muc#roomconfig_passwordprotectedroom'><value>1</value></field><field "
            "var='muc#roomconfig_roomsecret'><value>sesame</value></field>");

    bookmark("vault").password = "wrong";
    MainForm* main = login();
    const String marker = "[" + GetLangString(339);
    const std::string error = marker.toUtf8Bytes();
    ASSERT_TRUE(until([&] { return hasLine(error, vault); }));
    EXPECT_FALSE(present("alice", vault));

    settings.bookmarkedRooms[vault].password = "sesame";
    main->joinSavedRoom(vault);
    ASSERT_TRUE(until([&] { return present("alice", vault) && present("bob", vault); }));
}

// Another owner destroys a room: the server tells only the user, whose
// view of the room then shows nobody in it, with the owner's reason.
TEST_P(RoomsOverXmpp, ADestroyedRoomShowsNobodyInIt) {
    const char* den = "den@conference.localhost";
    auto bob = peer("bob");
    ownRoom(*bob, den, "");

    bookmark("den");
    login();
    ASSERT_TRUE(until([&] { return present("alice", den) && present("bob", den); }));
    const std::string gone =
        bob->Ask("gone", "set", den,
                 "<query xmlns='http://jabber.org/protocol/muc#owner'><destroy>"
                 "<reason>moved out</reason></destroy></query>");
    ASSERT_EQ(gone.rfind("result", 0), 0u) << gone;
    ASSERT_TRUE(until([&] { return hasLine("moved out", den); }));
    EXPECT_FALSE(present("bob", den));
    EXPECT_FALSE(present("alice", den));
    EXPECT_EQ(room(den)->roomItem->show, 0);
}

TEST_P(RoomsOverXmpp, ModeratorSilencesAndKicks) {
    const char* den = "den@conference.localhost";
    auto bob = peer("bob");
    bob->Send(std::string("<presence to='") + den + "/bob'>" + kMuc + "</presence>");
    ASSERT_FALSE(bob->WaitFor("presence", {std::string(den) + "/bob"}).empty());
    // An instant room, bob its owner.
    ASSERT_EQ(bob->Ask("open", "set", den,
                       "<query xmlns='http://jabber.org/protocol/muc#owner'><x "
                       "xmlns='jabber:x:data' type='submit'/></query>")
                  .rfind("result", 0),
              0u);
    auto carol = peer("carol");
    carol->Send(std::string("<presence to='") + den + "/carol'>" + kMuc + "</presence>");

    settings.bookmarkedRooms.clear();
    bookmark("den");
    MainForm* main = login();
    ASSERT_TRUE(until([&] { return present("alice", den) && present("carol", den); }));
    ASSERT_EQ(bob->Ask("mod", "set", den,
                       "<query xmlns='http://jabber.org/protocol/muc#admin'><item nick='alice' "
                       "role='moderator'/></query>")
                  .rfind("result", 0),
              0u);
    // (prosody's server admin, alice, owns every room there as well.)
    ASSERT_TRUE(until([&] { return room(den)->ownRole == 3; }));

    main->activateTab(String(), room(den)->roomItem.get());
    ASSERT_TRUE(main->handleRoomCommand(51031));
    RosterListPanel* panel = main->memberListForm()->rosterPanel();
    for (int i = 0; i < panel->count(); ++i) {
        panel->select(i, false);
        if (main->memberListForm()->selectedMember()->name == String("carol")) {
            break;
        }
    }
    ASSERT_EQ(main->memberListForm()->selectedMember()->name, String("carol"));
    ASSERT_TRUE(main->handleRoomCommand(51037));  // revoke voice
    ASSERT_TRUE(until([&] { return occupant("carol", den)->role == 1; }));
    ASSERT_TRUE(main->handleRoomCommand(51034));  // kick
    ASSERT_TRUE(until([&] { return hasLine("carol has been kicked", den); }));
}

INSTANTIATE_TEST_SUITE_P(Servers, RoomsOverXmpp,
                         testing::Values(ServerKind{"prosody"}, ServerKind{"ejabberd"}),
                         [](const testing::TestParamInfo<ServerKind>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
