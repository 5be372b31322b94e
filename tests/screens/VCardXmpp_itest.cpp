// links: xmpp
// clang-format off
// support: gui/GuiFixture gui/WidgetFixture gui/FormDriver gui/Reference xmpp/ContactPeer xmpp/ServerLogin
// clang-format on
//
// Contact cards between our client and a slixmpp contact on each server: the
// contact's card (two phone numbers and a photo) fetched and shown in view
// mode, and our own card edited on the form, published and read back by the
// contact field by field.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/Base64.h"
#include "foundation/WorkerThread.h"
#include "gui/EditField.h"
#include "gui/FormManager.h"
#include "gui/Image.h"
#include "gui/KeyCode.h"
#include "gui/Label.h"
#include "platform/net/TlsTrust.h"
#include "screens/VCardForm.h"
#include "tests/integration/PeerServer.h"
#include "tests/screens/ScreenFixture_support.h"
#include "tests/xmpp/ContactPeer_support.h"
#include "tests/xmpp/ServerLogin_support.h"
#include "xmpp/RecordingListener.h"
#include "xmpp/XmppClient.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr int WaitMs = 15000;

// Keeps the text of every card that arrives, by sender.
class CardListener : public RecordingListener {
  public:
    void onXmppVCard(const String& from, XmlView vCard) override {
        RecordingListener::onXmppVCard(from, vCard);
        std::lock_guard<std::mutex> lock(mutex);
        cards[from] = vCard.ToString();
    }
    String card(const String& from) {
        std::lock_guard<std::mutex> lock(mutex);
        auto found = cards.find(from);
        return found == cards.end() ? String() : found->second;
    }
    std::mutex mutex;
    std::map<String, String> cards;  // guarded by mutex
};

std::string PhotoBase64() {
    std::string png = ReadFile(ZEL_SOURCE_DIR "/assets/images/zelvo.png");
    return Base64EncodeText(String(png.data(), 0, static_cast<int>(png.size()))).toUtf8Bytes();
}

void CardsBetweenPeers(const char* serverName) {
    PeerServer server(serverName);
    ASSERT_TRUE(server.ok()) << server.error();
    ScreenFixture screens;
    TlsTrust::SetExtraTrustFile(server.value("ca_file"));
    CardListener listener;
    XmppClient client(&listener);
    ASSERT_TRUE(LogIn(client, listener, server)) << EventDump(listener);
    ContactPeer bob("bob@localhost", "bobpw", server.port("c2s_port"), server.value("ca_file"));
    ASSERT_FALSE(bob.FullJid().empty());

    // Bob publishes a card with two numbers and a photo.
    std::string answer =
        bob.Ask("pub", "set", "",
                "<vCard xmlns='vcard-temp'><FN>Bob Peer</FN><TEL><HOME/><NUMBER>111</NUMBER></TEL>"
                "<TEL><WORK/><NUMBER>222</NUMBER></TEL><PHOTO><TYPE>image/png</TYPE><BINVAL>" +
                    PhotoBase64() + "</BINVAL></PHOTO></vCard>");
    ASSERT_EQ(answer.rfind("result", 0), 0u) << answer;
    ASSERT_EQ(client.RequestVCard("bob@localhost"), 1);
    auto arrived = [&](const char* from) {
        for (int waited = 0; waited < WaitMs; waited += 50) {
            if (!listener.card(from).isEmpty()) {
                return true;
            }
            screens.ui.gui.advance(50);
            WorkerThread::sleep(50);
        }
        return false;
    };
    ASSERT_TRUE(arrived("bob@localhost"));
    String bobCard = listener.card("bob@localhost");
    XmlView view;
    view.Init(bobCard.units().c_str(), 0, bobCard.length());
    auto shown = std::make_unique<VCardForm>(screens.ui.gui.forms.get(), &screens.owner, 0,
                                             "bob@localhost", view, 51246);
    shown->show(&screens.ui.previous);
    screens.ui.gui.pump();
    ASSERT_EQ(shown->pictureIndex(), 3);  // note, name, first number
    EXPECT_EQ(static_cast<Label*>(shown->getContent(1))->getText(), String("Full name: Bob Peer"));
    EXPECT_EQ(static_cast<Label*>(shown->getContent(2))->getText(), String("Phone: 111"));
    ASSERT_TRUE(shown->hasPhoto());
    EXPECT_EQ(shown->photoImage()->width(), 192);
    screens.ui.gui.forms->setNext(&screens.ui.previous);
    screens.ui.gui.pump();
    shown.reset();

    // Our own card, edited on the form by keys, published and read by Bob.
    String ownCard("<vCard xmlns='vcard-temp'/>");
    XmlView own;
    own.Init(ownCard.units().c_str(), 0, ownCard.length());
    auto edit =
        std::make_unique<VCardForm>(screens.ui.gui.forms.get(), &screens.owner, 51144, "", own, 0);
    edit->show(&screens.ui.previous);
    screens.ui.gui.pump();
    struct Typed {
        int field;
        const char16_t* text;
        const char* expected;
    } typed[] = {{1, u"Alice Edited", "FN>Alice Edited<"},
                 {4, u"Town", "LOCALITY>Town<"},
                 {14, u"+31 20 555", "NUMBER>+31 20 555<"},
                 {17, u"likes <tea> & cake", "DESC>likes &lt;tea&gt; &amp; cake<"}};
    for (const Typed& t : typed) {
        edit->selectContent(edit->rowOf(t.field));
        screens.ui.gui.pump();
        screens.ui.type(t.text);
    }
    ASSERT_EQ(edit->fieldText(1), String("Alice Edited"));
    String built = edit->buildVCard();
    ASSERT_EQ(client.PublishVCard(built), 1);
    std::string back;
    for (int tries = 0; tries < 50; ++tries) {
        // A tag of its own per try: an answer is matched by its tag.
        back = bob.Ask("get" + std::to_string(tries), "get", "alice@localhost",
                       "<vCard xmlns='vcard-temp'/>");
        if (back.find("Alice Edited") != std::string::npos) {
            break;
        }
        WorkerThread::sleep(100);
    }
    EXPECT_FALSE(listener.Has("onXmppVCardUpdateError"));
    for (const Typed& t : typed) {
        EXPECT_NE(back.find(t.expected), std::string::npos) << t.expected << " in " << back;
    }
    screens.ui.gui.forms->setNext(&screens.ui.previous);
    screens.ui.gui.pump();
    edit.reset();
    client.Stop();
    TlsTrust::SetExtraTrustFile("");
}

TEST(VCardOverXmpp, Prosody) {
    CardsBetweenPeers("prosody");
}

TEST(VCardOverXmpp, Ejabberd) {
    CardsBetweenPeers("ejabberd");
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
