// links: xmpp data
// support: xmpp/ContactPeer xmpp/ServerLogin
//
// A conversation as the user has it: the XMPP client logged in on a local
// server, its messages shown in a chat view on the headless window, and a
// slixmpp contact on the other side. What the contact writes (a link, a
// smiley, a long text, right-to-left words) appears in the view; the reply
// typed into the input line goes out with the send button, after a typing
// notice.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "FormDriver_support.h"
#include "WidgetFixture_support.h"
#include "data/SmileySet.h"
#include "gui/ChatPanel.h"
#include "gui/EditField.h"
#include "gui/GuiSettings.h"
#include "gui/RichLabel.h"
#include "platform/net/TlsTrust.h"
#include "tests/integration/PeerServer.h"
#include "tests/xmpp/ContactPeer_support.h"
#include "tests/xmpp/ServerLogin_support.h"
#include "xmpp/RecordingListener.h"
#include "xmpp/XmppClient.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr int Send = 701;
constexpr int Typed = 702;
constexpr int WaitMs = 15000;

const char* const LongText =
    "one\ntwo\nthree\nfour\nfive\nsix and a tail long enough to wrap in the view";
const char* const RightToLeft = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D friends, see you";

// The wiring the main form will do: events of the client's thread are posted
// to the GUI thread and shown there; the input's edits send one typing
// notice, the send button the message.
class ChatWiring : public FakeHost, public RecordingListener {
  public:
    explicit ChatWiring(EventLoop& loop) : loop_(loop) {}

    void onXmppMessage(const String& from, const String& body) override {
        RecordingListener::onXmppMessage(from, body);
        loop_.post([this, from, body] {
            chat.setComposing(false, 0, String());
            show("bob", 0xFF0C08, body, 0x000000);
        });
    }
    void onXmppComposeMessageStart(const String& from) override {
        RecordingListener::onXmppComposeMessageStart(from);
        loop_.post([this, from] { chat.setComposing(true, 0, from); });
    }

    int onCommand(int command) override {
        EditField* input = chat.input();
        if (command == Typed && !typing_ && !input->getText().isEmpty()) {
            typing_ = true;
            client->SendComposing(peer);
        } else if (command == Send && !input->getText().isEmpty()) {
            String text = input->getText();
            client->SendChatMessage(peer, text);
            show("me", 0x080CFF, text, 0x666666);
            typing_ = false;
            input->setText(String());
        }
        return FakeHost::onCommand(command);
    }

    void show(const char* name, uint32_t nameColour, const String& text, uint32_t colour) {
        Font small(0, Font::StylePlain, Font::SizeSmall);
        chat.addMessage(name, ":", nameColour, Font(0, Font::StyleBold, Font::SizeSmall), "",
                        0x999999, small, text, colour, small, true, true);
    }

    ChatPanel chat;
    XmppClient* client = nullptr;
    String peer;

  private:
    EventLoop& loop_;
    bool typing_ = false;
};

// Runs the GUI loop until the view holds count entries; bounded.
bool ShowsEntries(FormDriver& ui, ChatPanel& chat, int count) {
    return ui.gui.pumpUntil([&] { return chat.count() >= count; }, WaitMs);
}

RichLabel* Entry(ChatPanel& chat, int i) {
    return static_cast<RichLabel*>(chat.get(i));
}

bool HasPicture(RichLabel* entry) {
    for (const TextFragment& fragment : entry->layout().fragments()) {
        if (fragment.isImage()) {
            return true;
        }
    }
    return false;
}

// What both sides saw, for a failure's message.
std::string Exchange(ContactPeer& bob, const RecordingListener& alice) {
    std::string out;
    for (const std::string& line : bob.Lines()) {
        out += "bob: " + line + "\n";
    }
    for (const String& e : alice.Events()) {
        out += "alice: " + e.toUtf8Bytes() + "\n";
    }
    return out;
}

void Converse(const char* serverKind) {
    PeerServer server(serverKind);
    ASSERT_TRUE(server.ok()) << server.error();
    TlsTrust::SetExtraTrustFile(server.value("ca_file"));
    int port = server.port("c2s_port");

    FormDriver ui;
    GuiSettings& settings = TheGuiSettings();
    SmileySet smileys;
    smileys.load(SourceAssets() + "smiles/");
    settings.smileys = &smileys;
    settings.useSmiles = true;
    settings.showSendButton = true;
    settings.collapseMessageSize = 2;
    settings.autoCollapseSize = 4;

    ChatWiring wiring(ui.gui.loop);
    XmppClient client(&wiring);
    wiring.client = &client;
    ASSERT_TRUE(LogIn(client, wiring, server)) << EventDump(wiring);
    client.SendInitialPresence(1, "", 5);
    std::string alice = client.FullJid().toUtf8Bytes();
    ContactPeer bob("bob@localhost", "bobpw", port, server.value("ca_file"));
    ASSERT_FALSE(bob.FullJid().empty());
    wiring.peer = String::fromUtf8Bytes(bob.FullJid());

    wiring.width = ScreenWidth();
    wiring.height = ScreenHeight();
    wiring.touch = true;
    ChatPanel& chat = wiring.chat;
    chat.init(&wiring, ScreenWidth(), ScreenHeight(), true, 0, 0, 0);
    chat.sendButton().setCommand(WidgetEvent::Click, Send);
    chat.showInput(true);
    chat.input()->setCommand(WidgetEvent::ValueChanged, Typed);
    ChatScreen screen;
    screen.chat = &chat;
    ui.gui.forms->setNext(&screen);
    ui.gui.pump();

    auto say = [&](const std::string& body, const char* state) {
        bob.Send("<message to='" + alice + "' type='chat'><body>" + body + "</body><" + state +
                 " xmlns='http://jabber.org/protocol/chatstates'/></message>");
    };
    bob.Send("<message to='" + alice +
             "' type='chat'><composing xmlns='http://jabber.org/protocol/chatstates'/></message>");
    say("Notes at www.example.org/notes. :)", "active");
    say(LongText, "active");
    say(RightToLeft, "active");
    ASSERT_TRUE(ShowsEntries(ui, chat, 3)) << Exchange(bob, wiring);
    EXPECT_TRUE(wiring.Has("onXmppComposeMessageStart"));
    EXPECT_EQ(Entry(chat, 0)->getLinks(),
              std::vector<String>{String("http://www.example.org/notes")});
    EXPECT_TRUE(HasPicture(Entry(chat, 0))) << "the smiley code became its picture";
    EXPECT_TRUE(Entry(chat, 1)->isCollapsed());
    EXPECT_EQ(Entry(chat, 2)->getText(), String("bob: ") + String::fromUtf8Bytes(RightToLeft));
    bool composing = true;
    int show = 0;
    String resource;
    chat.getComposing(composing, show, resource);
    EXPECT_FALSE(composing) << "a message ends the typing notice";

    int stripY = chat.listHeight() + chat.getInputHeight() / 2;
    ui.tap(20, stripY);
    ASSERT_TRUE(chat.isInputFocused());
    ui.type(u"On my way");
    EXPECT_FALSE(bob.WaitFor("message\t" + alice + "\tchat\t\tcomposing").empty());
    ASSERT_TRUE(ui.shoot("chat-xmpp-typing"));
    ui.tap(ScreenWidth() - 6, stripY);
    EXPECT_FALSE(bob.WaitFor("message\t" + alice + "\tchat\tOn my way\tactive").empty());
    ASSERT_EQ(chat.count(), 4);
    EXPECT_EQ(Entry(chat, 3)->getText(), String("me: On my way"));
    EXPECT_TRUE(chat.input()->getText().isEmpty());
    EXPECT_TRUE(chat.isAtEnd());
    ASSERT_TRUE(ui.shoot("chat-xmpp"));

    if (::testing::Test::HasFailure()) {
        std::printf("%s", Exchange(bob, wiring).c_str());
    }
    chat.setInputFocused(false);
    ui.gui.forms->setNext(&ui.previous);
    ui.gui.pump();
    client.Stop();
    ui.gui.pump();  // calls still posted run while the view is there
    TlsTrust::SetExtraTrustFile("");
    TheGuiSettings() = GuiSettings();
}

TEST(ChatOverXmpp, AgainstProsody) {
    Converse("prosody");
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
