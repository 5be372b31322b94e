/*
 * Pins the literal XML that XmppClient writes when a caller sends presence, roster, message and iq
 * stanzas. A table of calls runs in order against one logged-in client, and after each call the
 * captured output must be a single write equal to the expected text. Because the client numbers
 * its own requests, the rows share one id counter and their order matters. The remaining tests
 * cover the presence state the client keeps, the shorter initial presence for Google Talk, and a
 * client with no connection, whose sends return 0.
 */
#include <gtest/gtest.h>

#include <functional>

#include "tests/xmpp/LoggedInClient_support.h"
#include "tests/xmpp/XmppTestPrint.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// One row of the table: a label for failures, the call to make, and the whole text it must write.
// Wrapping the call in a std::function lets methods with different parameters share one int
// result.
struct Built {
    const char* what;
    std::function<int(XmppClient&)> send;
    String text;
};

// The exact text of every builder; ids count on from the login's 2.
TEST(ClientStanzas, ExactTexts) {
    LoggedInClient c;
    ASSERT_TRUE(c.ready);
    // The roster and contact rows take their id from the client, here 3, 4, 5, 6 and 7 in table
    // order. A new row of that sort shifts the expected ids of those after it. The error and
    // result rows repeat an id given by the caller instead.
    Built cases[] = {
        {"probe", [](XmppClient& x) { return x.SendProbe("bob@l"); },
         "<presence to='bob@l' type='probe'/>"},
        {"unsubscribed", [](XmppClient& x) { return x.SendUnsubscribed("b'o<b"); },
         "<presence to='b&apos;o&lt;b' type='unsubscribed'/>"},
        {"approve and subscribe in one write",
         [](XmppClient& x) { return x.ApproveAndSubscribe("bob@l"); },
         "<presence to='bob@l' type='subscribe'/><presence to='bob@l' type='subscribed'/>"},
        {"roster set writes an empty name and leaves an empty group out",
         [](XmppClient& x) { return x.RosterSet("bob@l", "", ""); },
         "<iq type='set' id='3'><query xmlns='jabber:iq:roster'><item jid='bob@l' name='' "
         "></item></query></iq>"},
        {"roster set escapes", [](XmppClient& x) { return x.RosterSet("bob@l", "B & B", "<g>"); },
         "<iq type='set' id='4'><query xmlns='jabber:iq:roster'><item jid='bob@l' name='B &amp; "
         "B' ><group>&lt;g&gt;</group></item></query></iq>"},
        {"roster remove", [](XmppClient& x) { return x.RosterRemove("bob@l"); },
         "<iq type='set' id='5' ><query xmlns='jabber:iq:roster'><item jid='bob@l' "
         "subscription='remove'></item></query></iq>"},
        {"add contact without name", [](XmppClient& x) { return x.AddContactNoGroup("bob@l", ""); },
         "<presence to='bob@l' type='subscribe'/><iq type='set' id='6'><query "
         "xmlns='jabber:iq:roster'><item jid='bob@l'></item></query></iq>"},
        {"add contact with name and group",
         [](XmppClient& x) { return x.AddContact("bob@l", "Bob", "Friends"); },
         "<presence to='bob@l' type='subscribe'/><iq type='set' id='7'><query "
         "xmlns='jabber:iq:roster'><item jid='bob@l' name='Bob'><group>Friends</group></item>"
         "</query></iq>"},
        {"available presence, nothing else",
         [](XmppClient& x) { return x.SendPresence(1, "", 100, "NOAVATAR", ""); },
         String("<presence>") + kCaps +
             "<status></status><priority>100</priority><x xmlns='vcard-temp:x:update'></x>"
             "</presence>"},
        {"invisible, directed",
         [](XmppClient& x) { return x.SendPresence(6, "s", 5, "NOAVATAR", "b@l"); },
         String("<presence to= 'b@l' type='invisible'>") + kCaps +
             "<status>s</status><priority>5</priority><x xmlns='vcard-temp:x:update'></x>"
             "</presence>"},
        {"dnd with escaped status, negative priority and a hash",
         [](XmppClient& x) { return x.SendPresence(2, "it's & so", -3, "ab'cd", ""); },
         String("<presence>") + kCaps +
             "<show>dnd</show><status>it&apos;s &amp; so</status><priority>-3</priority><x "
             "xmlns='vcard-temp:x:update'><photo>ab&apos;cd</photo></x></presence>"},
        {"empty hash gives an empty photo",
         [](XmppClient& x) { return x.SendPresence(3, "", 0, "", ""); },
         String("<presence>") + kCaps +
             "<show>away</show><status></status><priority>0</priority><x "
             "xmlns='vcard-temp:x:update'><photo></photo></x></presence>"},
        {"chat message", [](XmppClient& x) { return x.SendChatMessage("b@l/r", "a\nb & <c>"); },
         "<message to='b@l/r' type='chat' ><body>a\nb &amp; &lt;c&gt;</body><active "
         "xmlns='http://jabber.org/protocol/chatstates'/></message>"},
        {"composing",
         [](XmppClient& x) {
             // The outcome of the call is not looked at; the fixed 1 only satisfies the check in
             // the loop, so this row is tested by its written text alone.
             x.SendComposing("b@l");
             return 1;
         },
         "<message to='b@l' type='chat'><composing "
         "xmlns='http://jabber.org/protocol/chatstates'/></message>"},
        {"active",
         [](XmppClient& x) {
             x.SendActive("b@l");
             return 1;
         },
         "<message to='b@l' type='chat'><active "
         "xmlns='http://jabber.org/protocol/chatstates'/></message>"},
        {"iq error escapes to and id",
         [](XmppClient& x) { return x.SendIqError("b@l/it's", "a<b", 9); },
         "<iq to='b@l/it&apos;s' id='a&lt;b' type='error'><error type='cancel'><item-not-found "
         "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>"},
        {"message error", [](XmppClient& x) { return x.SendMessageError("b@l", "m", 2); },
         "<message to='b@l' id='m' type='error'><error type='cancel'><not-allowed "
         "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></message>"},
        {"bad request", [](XmppClient& x) { return x.SendBadRequest("b@l", "f"); },
         "<iq to='b@l' id='f' type='error'><error type='cancel'><bad-request "
         "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>"},
        {"empty result", [](XmppClient& x) { return x.SendIqResult("b@l", ""); },
         "<iq type='result' to='b@l' id=''/>"},
        {"version with empty texts",
         [](XmppClient& x) { return x.SendVersionResult("b@l/r", "v", "Zelvorant", "", ""); },
         "<iq type='result' to='b@l/r' id='v'><query xmlns='jabber:iq:version'><name>Zelvorant"
         "</name><version></version><os></os></query></iq>"},
        {"last activity", [](XmppClient& x) { return x.SendLastResult("b@l", "l", 0); },
         "<iq id='l' to='b@l' type='result'><query xmlns='jabber:iq:last' seconds='0'/></iq>"},
    };
    for (const Built& b : cases) {
        SCOPED_TRACE(b.what);
        EXPECT_EQ(b.send(c.client), 1);
        // Taking the output after each call empties it, so the next row sees nothing but its own
        // write.
        std::vector<String> sent = c.TakeSent();
        // A presence and a roster iq sent together must leave in one write, so the count is one
        // even where the text holds two stanzas. The assertion also ends the test before sent[0]
        // could be read from an empty list.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0], b.text);
    }
}

TEST(ClientStanzas, InitialPresenceStoresTheOwnState) {
    LoggedInClient c;
    ASSERT_TRUE(c.ready);
    // These values are in place right after the login, before the test has sent a presence of its
    // own.
    EXPECT_EQ(c.client.GetShow(), 1);
    EXPECT_EQ(c.client.GetPriority(), 100);
    // Requested show against stored show: 0 and 7 fall back to 1, while 5 and 6 are kept. The row
    // with 6 has to stay last, because the directed presence further down is built from whatever
    // the loop stored last.
    struct {
        int show;
        int stored;
    } shows[] = {{0, 1}, {7, 1}, {5, 5}, {6, 6}};
    for (auto s : shows) {
        c.client.SendInitialPresence(s.show, "here", 7);
        EXPECT_EQ(c.client.GetShow(), s.stored);
        EXPECT_EQ(c.client.GetStatusText(), String("here"));
        EXPECT_EQ(c.client.GetPriority(), 7);
    }
    // Drops the presences written by the loop, so that index 0 below is the directed one.
    c.TakeSent();
    // A probe answer and a directed presence carry the stored state.
    c.client.SendDirectedPresence("svc@l");
    EXPECT_EQ(c.TakeSent()[0], String("<presence to= 'svc@l' type='invisible'>") + kCaps +
                                   "<status>here</status><priority>7</priority><x "
                                   "xmlns='vcard-temp:x:update'></x></presence>");
}

TEST(ClientStanzas, GoogleTalkInitialPresenceIsTheBareCaps) {
    LoggedInClient c("Google Talk");
    ASSERT_TRUE(c.ready);
    // For this service the show, status and priority passed in are neither written nor stored:
    // after asking for 2 and busy, the show is still 1 and the status still empty.
    c.client.SendInitialPresence(2, "busy", 3);
    EXPECT_EQ(c.TakeSent(), std::vector<String>{String("<presence>") + kCaps + "</presence>"});
    EXPECT_EQ(c.client.GetShow(), 1);
    EXPECT_EQ(c.client.GetStatusText(), String());
}

TEST(ClientStanzas, NotConnectedWritesNothing) {
    // The client is built without a login. A refused send is told to the caller by the return
    // value 0 alone, and the listener hears nothing of it.
    RecordingListener listener;
    XmppClient client(&listener);
    EXPECT_EQ(client.SendChatMessage("b@l", "x"), 0);
    // The auto-accept entry stays although the write failed.
    EXPECT_EQ(client.AddContact("b@l", "", ""), 0);
    EXPECT_TRUE(listener.Events().empty());
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
