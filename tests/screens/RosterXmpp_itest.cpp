// links: xmpp
// clang-format off
// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference xmpp/ContactPeer xmpp/ServerLogin
// clang-format on
//
// The contact list as the user sees it while contacts come and go: the XMPP
// client logged in on prosody, its roster and the presence of two slixmpp
// contacts turned into records the way the main form will, and the list
// panel moving their rows. Then a room on the same server, its occupants
// shown in the member list, which outlives the room.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/AvatarStore.h"
#include "data/ContactValues.h"
#include "data/Settings.h"
#include "foundation/Jid.h"
#include "gui/Form.h"
#include "gui/FormManager.h"
#include "gui/Image.h"
#include "platform/net/TlsTrust.h"
#include "screens/ContactInfoForm.h"
#include "screens/MemberListForm.h"
#include "screens/RosterListPanel.h"
#include "screens/RosterRow.h"
#include "tests/integration/PeerServer.h"
#include "tests/screens/ScreenFixture_support.h"
#include "tests/xmpp/ContactPeer_support.h"
#include "tests/xmpp/ServerLogin_support.h"
#include "xmpp/RecordingListener.h"
#include "xmpp/XmppClient.h"
#include "xmpp/XmppSession.h"
#include "xmpp/XmppVocabulary.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr int WaitMs = 15000;
const char* const Room = "tea@conference.localhost";

// One presence as the connection thread read it.
struct Presence {
    String from;
    String type;
    int show = ShowAvailable;
    String status;
    int affiliation = 0;
    int role = 0;
    String photo;  // the avatar hash the presence announces
};

Presence ReadPresence(XmlView stanza) {
    Presence p;
    p.from = stanza.Attribute("from");
    p.type = stanza.Attribute("type");
    XmlView show = stanza.Child("show");
    p.show = p.type == String("unavailable")
                 ? ShowOffline
                 : (show.IsEmpty() ? ShowAvailable : ParseShow(show.Text()));
    p.status = stanza.Child("status").Text();
    // The room's own x element and the avatar's; a client may add others.
    XmlView child;
    while (stanza.NextChild(child)) {
        if (child.Name() == String("x") &&
            child.Attribute("xmlns") == String("vcard-temp:x:update")) {
            p.photo = child.Child("photo").Text();
        }
        if (child.Name() == String("x") &&
            child.Attribute("xmlns") == String("http://jabber.org/protocol/muc#user")) {
            XmlView item = child.Child("item");
            p.affiliation = ParseAffiliation(item.Attribute("affiliation"));
            p.role = ParseRole(item.Attribute("role"));
        }
    }
    return p;
}

// The wiring the main form will do: roster items and presence read on the
// connection thread, posted to the GUI thread, kept as records there and
// shown by the panel; room presence kept as the room's occupants; a photo a
// vCard carries stored in the avatar store (on the connection thread, as the
// store allows).
class RosterWiring : public RecordingListener {
  public:
    RosterWiring(EventLoop& loop, RosterListPanel*& panel) : loop_(loop), panel_(panel) {}

    void onXmppRoster(XmlView iq) override {
        RecordingListener::onXmppRoster(iq);
        struct Item {
            String jid, name, group;
            int subscription;
        };
        std::vector<Item> items;
        XmlView query = iq.Child("query");
        XmlView item;
        while (query.NextChild(item)) {
            items.push_back({NormalizeJid(item.Attribute("jid")), item.Attribute("name"),
                             item.Child("group").Text(),
                             ParseSubscription(item.Attribute("subscription"))});
        }
        loop_.post([this, items] {
            for (const Item& i : items) {
                auto& record = contacts[i.jid];
                bool fresh = record == nullptr;
                if (fresh) {
                    record = std::make_unique<RosterItemInfo>();
                    record->jid = i.jid;
                    record->activeJid = i.jid;
                }
                record->name = i.name;
                record->group = i.group;
                record->subscription = i.subscription;
                fresh ? panel_->addContact(record.get()) : panel_->updateContact(record.get(), -1);
            }
        });
    }
    void onXmppVCard(const String& from, XmlView vCard) override {
        RecordingListener::onXmppVCard(from, vCard);
        String hash = StoreAvatar(vCard.Child("PHOTO").Child("BINVAL").Text());
        loop_.post([this, from, hash] { storedAvatars[NormalizeJid(from)] = hash; });
    }
    void onXmppPresence(XmlView stanza) override {
        RecordingListener::onXmppPresence(stanza);
        Presence p = ReadPresence(stanza);
        loop_.post([this, p] {
            if (!p.photo.isEmpty()) {
                announcedAvatars[NormalizeJid(p.from)] = p.photo;
            }
            auto found = contacts.find(NormalizeJid(p.from));
            if (found == contacts.end()) {
                return;
            }
            found->second->show = p.show;
            found->second->status = p.status;
            found->second->activeJid = p.from;
            panel_->updateContact(found->second.get(), -1);
        });
    }
    void onXmppRoomPresence(XmlView stanza) override {
        RecordingListener::onXmppRoomPresence(stanza);
        Presence p = ReadPresence(stanza);
        loop_.post([this, p] {
            auto& occupant = occupants[p.from];
            if (occupant == nullptr) {
                occupant = std::make_unique<RosterItemInfo>();
                occupant->jid = p.from;
                occupant->name = JidResource(p.from);
            }
            occupant->show = p.show;
            occupant->affiliation = p.affiliation;
            occupant->role = p.role;
        });
    }

    std::map<String, std::unique_ptr<RosterItemInfo>> contacts;   // GUI thread
    std::map<String, std::unique_ptr<RosterItemInfo>> occupants;  // GUI thread
    std::map<String, String> announcedAvatars;                    // GUI thread
    std::map<String, String> storedAvatars;                       // GUI thread

  private:
    EventLoop& loop_;
    RosterListPanel*& panel_;
};

class RosterOverXmpp : public testing::Test {
  protected:
    RosterOverXmpp() : server("prosody") {}
    ~RosterOverXmpp() override {
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
        client.Stop();
        screens.ui.gui.pump();
        TlsTrust::SetExtraTrustFile("");
    }

    // alice logged in over TCP and available.
    void logIn() {
        ASSERT_TRUE(server.ok()) << server.error();
        ASSERT_TRUE(LogIn(client, wiring, server)) << EventDump(wiring);
        client.SendInitialPresence(1, "", 5);
    }
    // Runs the GUI loop until done() holds; bounded.
    bool until(const std::function<bool()>& done) { return screens.ui.gui.pumpUntil(done, WaitMs); }
    std::vector<std::string> names() {
        std::vector<std::string> shown;
        for (int i = 0; i < panel->count(); ++i) {
            shown.push_back(static_cast<RosterRow*>(panel->get(i))->getName().toUtf8Bytes());
        }
        return shown;
    }
    bool showOf(const char* jid, int show) {
        auto found = wiring.contacts.find(jid);
        return found != wiring.contacts.end() && found->second->show == show;
    }

    PeerServer server;
    ScreenFixture screens;
    RosterListPanel* panel = nullptr;
    RosterWiring wiring{screens.ui.gui.loop, panel};
    XmppClient client{&wiring};
    std::unique_ptr<Form> form;
};

TEST_F(RosterOverXmpp, PresenceMovesRowsAndRoomMembersOutliveTheRoom) {
    ASSERT_NO_FATAL_FAILURE(logIn());
    int port = server.port("c2s_port");
    settings.sortStatus = true;

    form = std::make_unique<Form>(screens.ui.gui.forms.get());
    form->setTitle("Friends", nullptr);
    auto made = std::make_unique<RosterListPanel>();
    made->init(form.get(), ScreenWidth(), form->contentHeight(), 51134);
    panel = made.get();
    form->replaceContentPanel(std::move(made));
    form->show(&screens.ui.previous);

    ContactPeer bob("bob@localhost", "bobpw", port, server.value("ca_file"));
    ContactPeer carol("carol@localhost", "carolpw", port, server.value("ca_file"));
    ASSERT_FALSE(bob.FullJid().empty());
    ASSERT_FALSE(carol.FullJid().empty());

    // The roster comes from the server's pushes; both still offline.
    client.RosterSet("carol@localhost", "Carol", "Friends");
    client.RosterSet("bob@localhost", "Bob", "Friends");
    ASSERT_TRUE(until([&] { return panel->count() == 2; }));
    EXPECT_EQ(names(), (std::vector<std::string>{"Bob", "Carol"}));
    panel->select(panel->indexOf(wiring.contacts["bob@localhost"].get()), false);

    // Each contact lets alice see its presence; the server then sends it.
    client.ApproveAndSubscribe("bob@localhost");
    client.ApproveAndSubscribe("carol@localhost");
    bob.Send("<presence to='alice@localhost' type='subscribed'/>");
    carol.Send("<presence to='alice@localhost' type='subscribed'/>");
    carol.Send("<presence><show>chat</show><status>Free to talk</status></presence>");
    ASSERT_TRUE(until([&] { return showOf("carol@localhost", ShowChat); }))
        << "carol's presence did not arrive";
    EXPECT_EQ(names(), (std::vector<std::string>{"Carol", "Bob"}));
    bob.Send("<presence><show>dnd</show></presence>");
    ASSERT_TRUE(until([&] { return showOf("bob@localhost", ShowDnd); }));
    EXPECT_EQ(names(), (std::vector<std::string>{"Carol", "Bob"}));
    carol.Send("<presence type='unavailable'/>");
    ASSERT_TRUE(until([&] { return showOf("carol@localhost", ShowOffline); }));
    EXPECT_EQ(names(), (std::vector<std::string>{"Bob", "Carol"}));
    // The selection followed bob through every move.
    EXPECT_EQ(panel->selectedContact(), wiring.contacts["bob@localhost"].get());
    EXPECT_TRUE(screens.ui.shoot("roster-xmpp"));

    // A room: alice creates it, bob joins as a participant, carol joins and
    // leaves again.
    client.JoinRoom(Room, "alice", "");
    std::string room = Room;
    // Whoever enters first makes the room and owns it: alice, before the others.
    ASSERT_TRUE(until([&] { return wiring.occupants.count(String(Room) + "/alice") == 1; }));
    bob.Send("<presence to='" + room +
             "/bob'><x xmlns='http://jabber.org/protocol/muc'/></presence>");
    carol.Send("<presence to='" + room +
               "/carol'><x xmlns='http://jabber.org/protocol/muc'/></presence>");
    ASSERT_TRUE(until([&] { return wiring.occupants.size() == 3; }));
    carol.Send("<presence to='" + room + "/carol' type='unavailable'/>");
    ASSERT_TRUE(until([&] {
        auto found = wiring.occupants.find(String(Room) + "/carol");
        return found != wiring.occupants.end() && found->second->show == ShowOffline;
    }));

    MemberListForm members(screens.ui.gui.forms.get(), Room, wiring.occupants, &screens.owner,
                           false, 51044, 51082, 51261);
    members.show(form.get());
    screens.ui.gui.pump();
    ASSERT_EQ(members.contentCount(), 2) << "carol left: no row";
    auto* first = static_cast<RosterRow*>(members.rosterPanel()->get(0));
    auto* second = static_cast<RosterRow*>(members.rosterPanel()->get(1));
    EXPECT_EQ(first->getName(), String("alice"));
    EXPECT_NE(first->getBadge(), nullptr) << "the creator owns the room";
    EXPECT_EQ(second->getName(), String("bob"));
    EXPECT_EQ(second->getBadge(), nullptr);

    // The room is left and its records go while the list is open.
    client.LeaveRoom(Room, "alice");
    wiring.occupants.clear();
    members.rosterPanel()->select(1, false);
    EXPECT_TRUE(screens.ui.shoot("members-xmpp"));
    ASSERT_NE(members.selectedMember(), nullptr);
    EXPECT_EQ(members.selectedMember()->name, String("bob"));
    screens.ui.gui.forms->setNext(&screens.ui.previous);
    screens.ui.gui.pump();
}

TEST_F(RosterOverXmpp, ContactInfoShowsTheAvatarAPeerPublished) {
    ASSERT_NO_FATAL_FAILURE(logIn());
    int port = server.port("c2s_port");
    auto bob = MakeContact("Bob");
    bob->jid = "bob@localhost";

    // bob publishes a photo in his vCard and announces it to alice.
    const std::string photo = ZEL_SOURCE_DIR "/assets/images/zelvo.png";
    std::string output;
    ASSERT_EQ(RunProgram({"/usr/bin/python3", ZEL_SOURCE_DIR "/tests/data/vcard_photo_peer.py",
                          std::to_string(port), server.value("ca_file"), photo,
                          client.FullJid().toUtf8Bytes()},
                         output, 60),
              0)
        << output;
    ASSERT_TRUE(until([&] { return wiring.announcedAvatars.count("bob@localhost") == 1; }));
    String announced = wiring.announcedAvatars["bob@localhost"];
    client.RequestVCard("bob@localhost");
    ASSERT_TRUE(until([&] { return wiring.storedAvatars.count("bob@localhost") == 1; }));
    EXPECT_EQ(wiring.storedAvatars["bob@localhost"], announced);

    bob->avatarHash = announced;
    ContactInfoForm info(screens.ui.gui.forms.get(), bob.get(), &screens.owner, 51238);
    ASSERT_NE(info.avatar(), nullptr) << "the stored photo is shown";
    auto original = Image::load(String::fromUtf8Bytes(photo));
    ASSERT_NE(original, nullptr);
    EXPECT_EQ(info.avatar()->width(), original->width());
    EXPECT_EQ(info.avatar()->height(), original->height());
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
