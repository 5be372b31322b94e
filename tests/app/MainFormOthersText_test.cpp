// support: xmpp/LoggedInClient gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference
// screens/ScreenFixture
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "data/JoinedRoom.h"
#include "data/RoomBookmark.h"
#include "data/RosterItemInfo.h"
#include "data/Settings.h"
#include "gui/Canvas.h"
#include "gui/ChatPanel.h"
#include "gui/FormManager.h"
#include "gui/InputDialog.h"
#include "gui/Label.h"
#include "gui/MainWindow.h"
#include "gui/SelectForm.h"
#include "gui/WaitPopup.h"
#include "tests/app/MainFormContacts_support.h"
#include "tests/screens/OutsideWords_support.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

const std::string kRoom = "lounge@conference.localhost";
const std::string kInfoNs = "http://jabber.org/protocol/disco#info";
const std::string kItemsNs = "http://jabber.org/protocol/disco#items";
const std::string kCommandsNs = "http://jabber.org/protocol/commands";

// The id attribute of the last stanza in text that holds part; empty when
// none does.
std::string IdOf(const std::string& text, const std::string& part) {
    const size_t at = text.rfind(part);
    if (at == std::string::npos) {
        return "";
    }
    const size_t line = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at);
    const size_t id = text.find("id='", line);
    return id == std::string::npos ? "" : text.substr(id + 4, text.find('\'', id + 4) - id - 4);
}

// Words without their line feeds and tabs, as an address may hold them.
std::string AsAddress(std::string words) {
    for (const std::string control : {"&#x9;", "&#xA;"}) {
        for (size_t at = words.find(control); at != std::string::npos; at = words.find(control)) {
            words.erase(at, control.size());
        }
    }
    return words;
}

class OthersText : public testing::Test, public MainFormSession {
  public:
    OthersText() {
        settings.showTabs = true;
        settings.showMessageTime = false;
        settings.historyEnable = false;
        settings.avatarsEnable = false;
        settings.discoServers.clear();
        settings.bookmarkedRooms.clear();
        RoomBookmark& saved = settings.bookmarkedRooms[String(kRoom.c_str())];
        saved.room = "lounge";
        saved.host = "conference.localhost";
        saved.nick = "alice";
        saved.connect = true;
    }
    ~OthersText() override {
        screens.ui.gui.forms->setNext(&screens.ui.previous);
        screens.ui.gui.pump();
        // The wait box outlives the form manager it was shown by.
        DeleteWaitPopup();
        form.reset();
        settings.bookmarkedRooms.clear();
    }

    // A fresh form, shown, with Bob online and the room joined.
    void fresh() {
        make();
        showForm();
        bob = online("bob@localhost", "Bob");
        occupant("alice", "");
        sent();
    }
    void occupant(const std::string& nick, const std::string& inner, const std::string& type = "",
                  const std::string& item = "") {
        feed("<presence from='" + kRoom + "/" + nick + "'" +
             (type.empty() ? "" : " type='" + type + "'") + ">" + inner +
             "<x xmlns='http://jabber.org/protocol/muc#user'>" +
             (item.empty() ? "<item affiliation='none' role='participant'/>" : item) +
             "</x></presence>");
    }
    static Label* lastLine(ChatPanel* view) {
        return view == nullptr || view->count() == 0
                   ? nullptr
                   : static_cast<Label*>(view->get(view->count() - 1));
    }
    RosterItemInfo* roomRecord() {
        JoinedRoom* room = form->joinedRoom(String(kRoom.c_str()));
        return room == nullptr ? nullptr : room->roomItem.get();
    }
    // The room's chat on screen; its last line.
    Label* roomLine() {
        showChat(roomRecord());
        return lastLine(form->chatViewOf(roomRecord()));
    }
    // Bob's chat on screen; its last line.
    Label* bobLine() {
        showChat(bob);
        return lastLine(form->chatViewOf(bob));
    }
    void showChat(RosterItemInfo* record) {
        if (record != nullptr) {
            form->activateTab(String(), record);
        }
        screens.ui.gui.forms->setNext(form.get());
        screens.ui.gui.pump();
    }
    std::string result(const std::string& from, const std::string& id, const std::string& inner) {
        return "<iq type='result' from='" + from + "' to='alice@localhost/r' id='" + id + "'>" +
               inner + "</iq>";
    }
    // Browses localhost (node) and answers with the info and the items given.
    void browseAnswered(const std::string& node, const std::string& info,
                        const std::string& items) {
        form->browse("localhost", String::fromUtf8Bytes(node));
        const std::string out = sent();
        feed(result("localhost", IdOf(out, kInfoNs),
                    "<query xmlns='" + kInfoNs + "'>" + info + "</query>"));
        feed(result("localhost", IdOf(out, kItemsNs),
                    "<query xmlns='" + kItemsNs + "'>" + items + "</query>"));
    }
    // Chooses the row of the top browser whose value is an action, and
    // answers the request it sends (to namespace) with inner.
    void chooseAnswered(const char* action, const std::string& ns, const std::string& inner) {
        MainForm::StackEntry top = form->topStackEntry();
        ASSERT_EQ(top.second, MainForm::kServiceBrowser);
        auto* browser = static_cast<SelectForm*>(top.first);
        for (int row = 0; row < browser->contentCount(); ++row) {
            browser->selectContent(row);
            if (browser->selectedValue() == String(action)) {
                break;
            }
        }
        ASSERT_EQ(browser->selectedValue(), String(action));
        form->handleDiscoveryCommand(51164);
        feed(result("localhost", IdOf(sent(), ns), inner));
    }
    // The browser of localhost offering registration, search and commands.
    void servicesBrowser() {
        browseAnswered("",
                       "<feature var='jabber:iq:register'/><feature var='jabber:iq:search'/>"
                       "<feature var='" +
                           kCommandsNs + "'/><identity category='automation' type='command-node'/>",
                       "<item jid='a.localhost' name='A'/>");
    }
    void versionAnswered(const std::string& name, const std::string& version,
                         const std::string& os) {
        form->requestClientVersion("bob@localhost/r1");
        feed(result("bob@localhost/r1", IdOf(sent(), "jabber:iq:version"),
                    "<query xmlns='jabber:iq:version'><name>" + name + "</name><version>" +
                        version + "</version><os>" + os + "</os></query>"));
    }
    void fileOffered(const std::string& name, const std::string& description) {
        const std::string file = "http://jabber.org/protocol/si/profile/file-transfer";
        feed(
            "<iq type='set' id='off1' from='bob@localhost/r1'><si "
            "xmlns='http://jabber.org/protocol/si' id='s1' profile='" +
            file + "'><file xmlns='" + file + "' name='" + name + "' size='5'><desc>" +
            description +
            "</desc></file><feature xmlns='http://jabber.org/protocol/feature-neg'><x "
            "xmlns='jabber:x:data' type='form'><field var='stream-method'><option><value>"
            "http://jabber.org/protocol/ibb</value></option></field></x></feature></si></iq>");
    }

    // Every text the current screen draws, and the text of the edit shown
    // over it.
    std::vector<String> shownTexts() {
        screens.ui.gui.pump();
        std::vector<String> drawn;
        SetDrawnTextRecorder(&drawn);
        screens.ui.gui.window->paintNow();
        SetDrawnTextRecorder(nullptr);
        if (form->inputDialog() != nullptr &&
            screens.ui.gui.forms->current() == form->inputDialog()) {
            drawn.push_back(form->inputDialog()->text());
        }
        return drawn;
    }

    RosterItemInfo* bob = nullptr;
};

// Each place where a server's or a peer's words reach a screen, with words
// that hold every kind of character the gate keeps off the screen: what the
// screen draws holds none of them, keeps the words on one row in their
// order, and a long text is cut to fit.
TEST_F(OthersText, EveryScreenShowsThemThroughTheGate) {
    const struct {
        const char* place;
        // Sends words (escaped for XML) to the place and puts the screen
        // that shows them on top; the label showing them, where there is one.
        std::function<Label*(OthersText&, const std::string&)> show;
    } places[] = {
        {"a message error's words",
         [](OthersText& t, const std::string& words) {
             t.feed(
                 "<message from='bob@localhost/r1' type='error'><error type='cancel'>"
                 "<undefined-condition xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/><text "
                 "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'>" +
                 words + "</text></error></message>");
             return t.bobLine();
         }},
        {"a headline message",
         [](OthersText& t, const std::string& words) {
             t.feed("<message from='bob@localhost/r1' type='headline'><body>" + words +
                    "</body></message>");
             return t.bobLine();
         }},
        {"a contact's status in the chat's caption",
         [](OthersText& t, const std::string& words) -> Label* {
             t.feed("<presence from='bob@localhost/r1'><status>" + words + "</status></presence>");
             t.showChat(t.bob);
             return &t.form->getTitleBar();
         }},
        {"a room's subject",
         [](OthersText& t, const std::string& words) {
             t.feed("<message from='" + kRoom + "/carl' type='groupchat'><subject>" + words +
                    "</subject></message>");
             return t.roomLine();
         }},
        {"a nick in the room",
         [](OthersText& t, const std::string& words) {
             t.feed("<message from='" + kRoom + "/" + words +
                    "' type='groupchat'><body>hi</body></message>");
             return t.roomLine();
         }},
        {"the reason an occupant was kicked",
         [](OthersText& t, const std::string& words) {
             t.occupant("carl", "", "unavailable",
                        "<item affiliation='none' role='none'><reason>" + words +
                            "</reason></item><status code='307'/>");
             return t.roomLine();
         }},
        {"an occupant's new nick",
         [](OthersText& t, const std::string& words) {
             t.occupant("carl", "");
             t.occupant("carl", "", "unavailable",
                        "<item affiliation='none' role='participant' nick='" + words +
                            "'/><status code='303'/>");
             return t.roomLine();
         }},
        {"the room the server names in place of a destroyed one",
         [](OthersText& t, const std::string& words) {
             t.occupant("alice", "", "unavailable",
                        "<item affiliation='none' role='none'/><destroy jid='" + words +
                            "@conference.localhost'/>");
             return t.roomLine();
         }},
        {"the room's subject in the change-subject dialog",
         [](OthersText& t, const std::string& words) -> Label* {
             t.feed("<message from='" + kRoom + "/carl' type='groupchat'><subject>" + words +
                    "</subject></message>");
             t.showChat(t.roomRecord());
             EXPECT_TRUE(t.form->handleRoomCommand(51032));
             EXPECT_NE(t.form->inputDialog(), nullptr);
             return nullptr;
         }},
        {"an occupant's status in the member list",
         [](OthersText& t, const std::string& words) -> Label* {
             t.occupant("carl", "<status>" + words + "</status>");
             t.showChat(t.roomRecord());
             EXPECT_TRUE(t.form->handleRoomCommand(51031));
             return nullptr;
         }},
        {"a stranger's address in the list of waiting requests",
         [](OthersText& t, const std::string& words) -> Label* {
             t.feed("<presence from='" + words + "@evil.example' type='subscribe'/>");
             t.form->showRequestList();
             return nullptr;
         }},
        // The offer's line is our lines with the sender's words in them.
        {"an offered file's name",
         [](OthersText& t, const std::string& words) -> Label* {
             t.fileOffered(words, "about");
             t.bobLine();
             return nullptr;
         }},
        {"an offered file's description",
         [](OthersText& t, const std::string& words) -> Label* {
             t.fileOffered("a.txt", words);
             t.bobLine();
             return nullptr;
         }},
        {"an item's name in the service browser",
         [](OthersText& t, const std::string& words) -> Label* {
             t.browseAnswered("", "", "<item jid='gw.localhost' name='" + words + "'/>");
             return nullptr;
         }},
        {"an identity's name as the service browser's title",
         [](OthersText& t, const std::string& words) -> Label* {
             t.browseAnswered("", "<identity category='gateway' type='x' name='" + words + "'/>",
                              "<item jid='gw.localhost' name='Gateway'/>");
             return nullptr;
         }},
        {"a data form's title",
         [](OthersText& t, const std::string& words) -> Label* {
             t.servicesBrowser();
             t.chooseAnswered("register", "jabber:iq:register",
                              "<query xmlns='jabber:iq:register'><x xmlns='jabber:x:data' "
                              "type='form'><title>" +
                                  words +
                                  "</title><field var='a' type='text-single'/></x></query>");
             return nullptr;
         }},
        {"a data form's instructions",
         [](OthersText& t, const std::string& words) -> Label* {
             t.servicesBrowser();
             t.chooseAnswered("register", "jabber:iq:register",
                              "<query xmlns='jabber:iq:register'><x xmlns='jabber:x:data' "
                              "type='form'><instructions>" +
                                  words +
                                  "</instructions><field var='a' type='text-single'/></x></query>");
             return nullptr;
         }},
        {"the legacy registration's instructions",
         [](OthersText& t, const std::string& words) -> Label* {
             t.servicesBrowser();
             t.chooseAnswered("register", "jabber:iq:register",
                              "<query xmlns='jabber:iq:register'><instructions>" + words +
                                  "</instructions><username/></query>");
             return nullptr;
         }},
        {"the legacy search's instructions",
         [](OthersText& t, const std::string& words) -> Label* {
             t.servicesBrowser();
             t.chooseAnswered("search", "jabber:iq:search",
                              "<query xmlns='jabber:iq:search'><instructions>" + words +
                                  "</instructions><first/></query>");
             return nullptr;
         }},
        {"a command's note",
         [](OthersText& t, const std::string& words) -> Label* {
             t.servicesBrowser();
             t.chooseAnswered("execute", kCommandsNs,
                              "<command xmlns='" + kCommandsNs +
                                  "' status='completed'><note type='info'>" + words +
                                  "</note></command>");
             return nullptr;
         }},
        // A service's address is the server's word too (with no line
        // feed or tab, which an address cannot hold and a request to it
        // does not carry).
        {"the address of a service that answered with an error",
         [](OthersText& t, const std::string& words) -> Label* {
             const std::string jid = AsAddress(words);
             t.form->browse(Decoded(HostileWords{"", jid}), String());
             t.feed("<iq type='error' from='" + jid + "' to='alice@localhost/r' id='" +
                    IdOf(t.sent(), kItemsNs) +
                    "'><error type='cancel'><item-not-found "
                    "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>");
             EXPECT_NE(t.form->errorScreen(), nullptr);
             return nullptr;
         }},
        {"the address of a command that left a note",
         [](OthersText& t, const std::string& words) -> Label* {
             const std::string jid = AsAddress(words);
             t.form->executeCommand(Decoded(HostileWords{"", jid}), "n", "execute", String(),
                                    String());
             t.feed(t.result(jid, IdOf(t.sent(), kCommandsNs),
                             "<command xmlns='" + kCommandsNs +
                                 "' status='completed'><note>Done</note></command>"));
             EXPECT_NE(t.form->commandNoteScreen(), nullptr);
             return nullptr;
         }},
        {"a contact's client name",
         [](OthersText& t, const std::string& words) -> Label* {
             t.versionAnswered(words, "1.0", "Plan");
             return nullptr;
         }},
        {"a contact's client version",
         [](OthersText& t, const std::string& words) -> Label* {
             t.versionAnswered("Peer", words, "Plan");
             return nullptr;
         }},
        {"a contact's client system",
         [](OthersText& t, const std::string& words) -> Label* {
             t.versionAnswered("Peer", "1.0", words);
             return nullptr;
         }},
    };
    for (const HostileWords& words : AllHostileWords()) {
        for (const auto& place : places) {
            SCOPED_TRACE(std::string(place.place) + ", " + words.what);
            fresh();
            Label* label = place.show(*this, words.xml);
            if (label != nullptr) {
                ExpectInsideItsBox(label);
            }
            ExpectDrawnSafely(shownTexts(), words);
        }
    }
}

// A gateway whose name holds a direction override and a line separator is
// one row of the service browser, its words in their order.
TEST_F(OthersText, AGatewaysNameIsOneRowOfTheServiceBrowser) {
    fresh();
    browseAnswered("", "", "<item jid='gw.localhost' name='Gate&#x202E;way&#x2028;Second line'/>");
    MainForm::StackEntry top = form->topStackEntry();
    ASSERT_EQ(top.second, MainForm::kServiceBrowser);
    const std::vector<String> drawn = shownTexts();
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), String("Gateway Second line")), drawn.end());
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
