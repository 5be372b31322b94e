/*
 * Feeds received stanzas to XmppClient and checks which events its listener hears and which
 * stanzas it writes back. The Dispatcher fixture wraps a logged-in client, and tables of cases are
 * pushed through it to show how namespace, type, sender and id decide the outcome. Where a stanza
 * is an answer, the request is first entered with RecordPending, since the answer is matched to
 * that entry by id and sender. The discovery tests at the end use a client that never logs in and
 * a listener that keeps the parsed lists.
 */
#include <gtest/gtest.h>

#include "foundation/StringUtil.h"
#include "net/Endpoints.h"
#include "tests/xmpp/LoggedInClient_support.h"
#include "tests/xmpp/XmppTestPrint.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

using Texts = std::vector<String>;

// The stored presence as it stands after login: no show element, an empty status and priority 100,
// addressed to bob. It is expected both as the answer to a probe and after a successful transport
// registration, so the two must stay the same text.
const char* const kPresenceOf100 =
    "<presence to= 'bob@localhost/x'><c node='http://www.google.com/xmpp/client/caps' "
    "ver='1.0.0.84' ext='voice-v1 ' xmlns='http://jabber.org/protocol/caps'/><status></status>"
    "<priority>100</priority><x xmlns='vcard-temp:x:update'></x></presence>";

// One received stanza: what the listener hears and what the client answers.
struct Case {
    const char* what;
    String stanza;
    // Each entry is a callback name followed by its arguments, parted by blanks. An empty argument
    // leaves two blanks together, or one at the end, so the blanks in the expected texts count. An
    // empty list means that the listener must hear nothing.
    Texts events;
    Texts sent;
};

// GoogleTest builds a new fixture for each test, so the login, the id counter and the pending
// entries start afresh there, while the cases inside one test share a single client.
class Dispatcher : public ::testing::Test {
  protected:
    // A fatal failure in SetUp keeps the test body from running, so the cases are not tried on a
    // client that failed to log in.
    void SetUp() override { ASSERT_TRUE(c.ready); }

    void Run(const Case& k) {
        SCOPED_TRACE(k.what);
        // Leftovers of the login or of an earlier case are dropped first, so both comparisons
        // cover this stanza alone. The results are read without waiting, which relies on Feed
        // having finished the handling when it returns.
        c.listener.Clear();
        c.TakeSent();
        c.Feed(k.stanza);
        EXPECT_EQ(c.listener.Events(), k.events);
        EXPECT_EQ(c.TakeSent(), k.sent);
    }

    LoggedInClient c;
};

// Unavailable presence goes to the room callback when its x child resolves to the muc#user
// namespace. A prefix makes no difference, as u:x shows. The element o:x is bound to urn:x and
// does not count, although it declares muc#user as its default namespace, so that stanza is
// reported as ordinary presence.
TEST_F(Dispatcher, PresenceBranches) {
    // Kept in a variable because the listener is handed the stanza as it was received, so the same
    // text is both input and expected output.
    const char* roomUnavailable =
        "<presence from='r@muc/n' type='unavailable'><x "
        "xmlns='http://jabber.org/protocol/muc#user'/></presence>";
    // Errors from r@muc/n reach the listener with or without the muc x, while the one from the
    // bare b@l is dropped. Code 409 is reported as conflict; with just type='auth' the condition
    // stays empty, which leaves two blanks before the text. A subscribe that carries the muc x
    // raises nothing, and one without a from is passed on with an empty sender.
    Case cases[] = {
        {"available presence",
         "<presence from='bob@localhost/x'><show>away</show></presence>",
         {"onXmppPresence <presence from='bob@localhost/x'><show>away</show></presence>"},
         {}},
        {"unavailable from a room (namespace prefix test)",
         roomUnavailable,
         {String("onXmppRoomPresence ") + roomUnavailable},
         {}},
        {"presence of another namespace", "<presence from='b@l' xmlns='urn:x'/>", {}, {}},
        {"unavailable from a room, its x prefixed",
         "<presence from='r@muc/n' type='unavailable'><u:x "
         "xmlns:u='http://jabber.org/protocol/muc#user'/></presence>",
         {"onXmppRoomPresence <presence from='r@muc/n' type='unavailable'><u:x "
          "xmlns:u='http://jabber.org/protocol/muc#user'/></presence>"},
         {}},
        {"an x of another namespace beside a room declaration",
         "<presence from='b@l/n' type='unavailable'><o:x xmlns:o='urn:x' "
         "xmlns='http://jabber.org/protocol/muc#user'/></presence>",
         {"onXmppPresence <presence from='b@l/n' type='unavailable'><o:x xmlns:o='urn:x' "
          "xmlns='http://jabber.org/protocol/muc#user'/></presence>"},
         {}},
        {"unavailable, other x",
         "<presence from='b@l' type='unavailable'><x xmlns='vcard'/></presence>",
         {"onXmppPresence <presence from='b@l' type='unavailable'><x xmlns='vcard'/></presence>"},
         {}},
        {"room error",
         "<presence from='r@muc/n' type='error'><x xmlns='http://jabber.org/protocol/muc'/>"
         "<error code='409'><text xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'>nick "
         "taken</text></error></presence>",
         {"onXmppMessageError r@muc/n conflict nick taken"},
         {}},
        {"room error without the room's x",
         "<presence from='r@muc/n' type='error'><error type='auth'><text "
         "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'>no</text></error>"
         "</presence>",
         {"onXmppMessageError r@muc/n  no"},
         {}},
        {"error of a bare address is dropped",
         "<presence from='b@l' type='error'><error code='404'/></presence>",
         {},
         {}},
        {"subscription request",
         "<presence from='carol@localhost' type='subscribe'/>",
         {"onXmppSubscribe carol@localhost"},
         {}},
        {"subscribe with a room x is dropped",
         "<presence from='r@muc' type='subscribe'><x xmlns='http://jabber.org/protocol/muc'/>"
         "</presence>",
         {},
         {}},
        {"probe answered with the full presence",
         "<presence from='bob@localhost/x' type='probe'/>",
         {},
         {kPresenceOf100}},
        {"probe from a room occupant is answered too",
         "<presence from='bob@localhost/x' type='probe'><x "
         "xmlns='http://jabber.org/protocol/muc#user'/></presence>",
         {},
         {kPresenceOf100}},
        {"subscribed, unsubscribe, non-room error dropped",
         "<presence from='b@l' type='subscribed'/>",
         {},
         {}},
        {"unknown type dropped", "<presence from='b@l' type='weird'/>", {}, {}},
        {"no from at all", "<presence type='subscribe'/>", {"onXmppSubscribe "}, {}},
    };
    for (const Case& k : cases) {
        Run(k);
    }
}

TEST_F(Dispatcher, AutoAcceptOnlyTheExactJid) {
    // AddContact remembers the address, so that the contact's own request is approved without
    // asking the user. The comparison is letter by letter: Carol@localhost is approved at once,
    // and carol@localhost is put to the listener like any stranger.
    ASSERT_EQ(c.client.AddContact("Carol@localhost", "", ""), 1);
    c.TakeSent();
    Run({"same text approved at once",
         "<presence from='Carol@localhost' type='subscribe'/>",
         {},
         {"<presence to='Carol@localhost' type='subscribed'/>"}});
    Run({"other letter case asks the user",
         "<presence from='carol@localhost' type='subscribe'/>",
         {"onXmppSubscribe carol@localhost"},
         {}});
}

// A chat state and a body are reported separately, the state first: the opening case raises a stop
// and then the message. A composing element gives the start event, active and paused give the stop
// event. When there are several states the first one decides, so paused followed by composing is a
// stop.
TEST_F(Dispatcher, MessageBranches) {
    // Error events read as sender, condition, body in brackets if there was one, and text. Code
    // 503 and a service-unavailable child give the same word, and an error text outside the
    // stanzas namespace is ignored. Room events read as sender, body, stamp and subject, so an
    // empty body and no stamp leave three blanks before Topic. A groupchat stanza with neither
    // subject nor body is treated as chat, which is how its composing state is heard.
    Case cases[] = {
        {"chat with a body and active state",
         "<message from='bob@localhost/x' type='chat'><active "
         "xmlns='http://jabber.org/protocol/chatstates'/><body>hi &amp; bye</body></message>",
         {"onXmppComposeMessageStop bob@localhost/x", "onXmppMessage bob@localhost/x hi & bye"},
         {}},
        {"composing only",
         "<message from='bob@localhost/x' type='chat'><composing "
         "xmlns='http://jabber.org/protocol/chatstates'/></message>",
         {"onXmppComposeMessageStart bob@localhost/x"},
         {}},
        {"only the first chat state counts",
         "<message from='b@l'><paused xmlns='http://jabber.org/protocol/chatstates'/><composing "
         "xmlns='http://jabber.org/protocol/chatstates'/></message>",
         {"onXmppComposeMessageStop b@l"},
         {}},
        {"prefixed composing",
         "<message from='b@l'><s:composing xmlns:s='http://jabber.org/protocol/chatstates'/>"
         "</message>",
         {"onXmppComposeMessageStart b@l"},
         {}},
        {"composing of another namespace beside a chat-state declaration",
         "<message from='b@l'><x:composing xmlns:x='urn:x' "
         "xmlns='http://jabber.org/protocol/chatstates'/></message>",
         {},
         {}},
        {"empty body raises nothing", "<message from='b@l'><body></body></message>", {}, {}},
        // Names are read with their namespaces, however written: a stanza or
        // a body of another namespace is never one of ours.
        {"prefixed chat",
         "<c:message from='b@l' xmlns:c='jabber:client'><c:body>hi</c:body></c:message>",
         {"onXmppMessage b@l hi"},
         {}},
        {"message of another namespace",
         "<message from='b@l' xmlns='urn:x'><body>hi</body></message>",
         {},
         {}},
        {"chat state in a message of another namespace",
         "<message from='b@l' xmlns='urn:x'><composing "
         "xmlns='http://jabber.org/protocol/chatstates'/></message>",
         {},
         {}},
        {"message of another namespace, prefixed",
         "<x:message from='b@l' xmlns:x='urn:x'><x:body>hi</x:body></x:message>",
         {},
         {}},
        {"body of another namespace",
         "<message from='b@l'><body xmlns='urn:x'>hi</body></message>",
         {},
         {}},
        {"prefixed body of another namespace before ours",
         "<message from='b@l' xmlns:x='urn:x'><x:body>no</x:body><body>hi</body></message>",
         {"onXmppMessage b@l hi"},
         {}},
        {"error text of another namespace",
         "<message from='b@l' type='error'><error><text>T</text></error></message>",
         {"onXmppErrorMessage b@l  "},
         {}},
        {"error with body and text",
         "<message from='b@l' type='error'><body>B</body><error code='503'><text "
         "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'>T</text></error>"
         "</message>",
         {"onXmppErrorMessage b@l service-unavailable [B] T"},
         {}},
        // What a server of our day sends back for an address it does not serve.
        {"error with a defined condition",
         "<message from='b@l' type='error'><body>B</body><error type='cancel'><service-unavailable "
         "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></message>",
         {"onXmppErrorMessage b@l service-unavailable [B] "},
         {}},
        {"error without body",
         "<message from='b@l' type='error'><error><text "
         "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'>T</text></error></message>",
         {"onXmppErrorMessage b@l  T"},
         {}},
        {"error without text",
         "<message from='b@l' type='error'><body>B</body></message>",
         {"onXmppErrorMessage b@l  [B] "},
         {}},
        {"in-band data in a message",
         "<message from='b@l' id='m1'><data xmlns='http://jabber.org/protocol/ibb' sid='s' "
         "seq='0'>AA==</data></message>",
         {"onXmppIbbData b@l m1 <data xmlns='http://jabber.org/protocol/ibb' sid='s' "
          "seq='0'>AA==</data> false"},
         {}},
        {"prefixed in-band data in a message",
         "<message from='b@l' id='m2'><i:data xmlns:i='http://jabber.org/protocol/ibb' sid='s' "
         "seq='0'>AA==</i:data></message>",
         {"onXmppIbbData b@l m2 <i:data xmlns:i='http://jabber.org/protocol/ibb' sid='s' "
          "seq='0'>AA==</i:data> false"},
         {}},
        {"data of another namespace beside an in-band declaration",
         "<message from='b@l' id='m3'><x:data xmlns:x='urn:x' "
         "xmlns='http://jabber.org/protocol/ibb' sid='s'>AA==</x:data></message>",
         {},
         {}},
        {"room message with subject and empty body",
         "<message from='r@muc' type='groupchat'><subject>Topic</subject><body/></message>",
         {"onXmppRoomMessage r@muc   Topic"},
         {}},
        {"room message with a delay stamp",
         "<message from='r@muc/n' type='groupchat'><body>old</body><x xmlns='jabber:x:delay' "
         "stamp='20100307T09:05:03'/></message>",
         {"onXmppRoomMessage r@muc/n old 20100307T09:05:03 "},
         {}},
        {"room message with a prefixed delay stamp",
         "<message from='r@muc/n' type='groupchat'><body>old</body><d:x xmlns:d='jabber:x:delay' "
         "stamp='20100307T09:05:03'/></message>",
         {"onXmppRoomMessage r@muc/n old 20100307T09:05:03 "},
         {}},
        {"room message with a stamp of another namespace",
         "<message from='r@muc/n' type='groupchat'><body>new</body><x xmlns='urn:x' "
         "stamp='20100307T09:05:03'/></message>",
         {"onXmppRoomMessage r@muc/n new  "},
         {}},
        {"groupchat with neither goes to the chat branch",
         "<message from='r@muc/n' type='groupchat'><composing "
         "xmlns='http://jabber.org/protocol/chatstates'/></message>",
         {"onXmppComposeMessageStart r@muc/n"},
         {}},
        {"no from, no type", "<message><body>x</body></message>", {"onXmppMessage  x"}, {}},
    };
    // No request is recorded in this test, so the ids in the table match nothing and in-band data
    // is judged by its element alone. The last argument of onXmppIbbData is false for data in a
    // message, and true in the iq table for data that arrived in an iq.
    for (const Case& k : cases) {
        Run(k);
    }
}

// Each get or set here is handed to the listener, answered by the client, or both; one the client
// does not serve is refused with service-unavailable. Results and errors get no reply, and an
// unasked one changes nothing even if its payload is known. The one iq without a type is dropped
// although it holds a ping.
TEST_F(Dispatcher, IqRequestsAndPushes) {
    // The calling service and a gateway host as the application configures them.
    c.client.SetServiceAccount("svc@l");
    // A sender is matched to this host without regard to letter case or resource, so GW/r passes
    // for gw. The address x@gw is a user at that host and not the host itself, so what it says is
    // refused.
    Endpoints::Set("MsnGatewayHost", "gw");
    // Fixes the clock, because the client answers a jabber:iq:time request on its own and the
    // reply holds the current time in two forms.
    c.client.SetTimeSource([] { return DateTime::FromParts(2010, 3, 7, 11, 5, 3); });
    // The utc field is expected in whatever form this formatter gives for the fixed instant, while
    // the display field is compared with the literal 2010-03-07 11:05:03.
    String stamp = DateTime::FromParts(2010, 3, 7, 11, 5, 3).FormatLegacyStamp();
    // A push without a sender counts as coming from the own account. Its acknowledgement has no to
    // attribute either, so the answer goes back the way the push came.
    const char* roster =
        "<iq type='set' id='p1'><query xmlns='jabber:iq:roster'><item jid='b@l'/></query></iq>";
    // The own bare address is the other sender whose roster push is accepted, and here the result
    // is addressed to it. The own full address, another resource of the account, the plain domain
    // and a contact are all refused further down.
    const char* ownRoster =
        "<iq type='set' id='p2' from='alice@localhost'><query xmlns='jabber:iq:roster'/></iq>";
    // Begins with the quote that closes the id attribute, so it has to be appended to a text that
    // ends in the bare id. A case supplies the opening up to id='p7 and this completes the
    // refusal.
    const char* unavailable =
        "' type='error'><error type='cancel'><service-unavailable "
        "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>";
    // A morvellink body is accepted from the service account or the gateway host; as a set it is
    // acknowledged as well, as a result it is only heard. A gateway subscribe without a jid is
    // answered with bad-request and not passed on. Version, disco#info, last activity, file,
    // in-band and streamhost requests go to the listener together with sender and id, and the
    // client writes nothing, because the reply is the listener's to give.
    Case cases[] = {
        {"roster push without sender, answered unaddressed",
         roster,
         {String("onXmppRoster ") + roster},
         {"<iq type='result' id='p1'/>"}},
        {"roster push from the own bare JID (other case)",
         ownRoster,
         {String("onXmppRoster ") + ownRoster},
         {"<iq type='result' to='alice@localhost' id='p2'/>"}},
        {"roster result is no push and not answered",
         "<iq type='result' id='p6'><query xmlns='jabber:iq:roster'/></iq>",
         {"onXmppRoster <iq type='result' id='p6'><query xmlns='jabber:iq:roster'/></iq>"},
         {}},
        // Ignored, but answered like any set we do not serve.
        {"roster push from a peer",
         "<iq type='set' id='p3' from='mallory@localhost/x'><query xmlns='jabber:iq:roster'>"
         "<item jid='mallory@localhost' subscription='both'/></query></iq>",
         {},
         {String("<iq to='mallory@localhost/x' id='p3") + unavailable}},
        {"roster push from the server's domain",
         "<iq type='set' id='p7' from='localhost'><query xmlns='jabber:iq:roster'>"
         "<item jid='mallory@localhost' subscription='both'/></query></iq>",
         {},
         {String("<iq to='localhost' id='p7") + unavailable}},
        {"roster push from the own full JID",
         "<iq type='set' id='p8' from='alice@localhost/r'><query xmlns='jabber:iq:roster'/></iq>",
         {},
         {String("<iq to='alice@localhost/r' id='p8") + unavailable}},
        {"roster push from another own resource",
         "<iq type='set' id='p4' from='alice@localhost/other'><query "
         "xmlns='jabber:iq:roster'/></iq>",
         {},
         {String("<iq to='alice@localhost/other' id='p4") + unavailable}},
        {"roster push prefixed on the iq",
         "<iq type='set' id='p9' xmlns:r='jabber:iq:roster'><r:query><r:item jid='b@l'/>"
         "</r:query></iq>",
         {"onXmppRoster <iq type='set' id='p9' xmlns:r='jabber:iq:roster'><r:query><r:item "
          "jid='b@l'/></r:query></iq>"},
         {"<iq type='result' id='p9'/>"}},
        {"roster push of another namespace declared beside its prefix",
         "<iq type='set' id='p10'><o:query xmlns:o='urn:x' xmlns='jabber:iq:roster'/></iq>",
         {},
         {String("<iq id='p10") + unavailable}},
        {"roster get is not a push: a request we do not serve",
         "<iq type='get' id='p5'><query xmlns='jabber:iq:roster'/></iq>",
         {},
         {String("<iq id='p5") + unavailable}},
        {"a session of another namespace is not the call engine's",
         "<iq type='set' from='b@l' id='j'><session xmlns='x'/></iq>",
         {},
         {String("<iq to='b@l' id='j") + unavailable}},
        {"nor is a session result",
         "<iq type='result' from='b@l' id='j'><session xmlns='http://www.google.com/session'/>"
         "</iq>",
         {},
         {}},
        {"a prefixed session in its namespace is",
         "<iq type='set' from='b@l' id='j'><ses:session xmlns:ses='http://www.google.com/session'/>"
         "</iq>",
         {"onXmppJingleSession <iq type='set' from='b@l' id='j'><ses:session "
          "xmlns:ses='http://www.google.com/session'/></iq>"},
         {}},
        {"version request",
         "<iq type='get' from='b@l/r' id='v1'><query xmlns='jabber:iq:version'/></iq>",
         {"onXmppVersionRequest b@l/r v1"},
         {}},
        {"version result not asked for is dropped",
         "<iq type='result' from='b@l/r' id='v9'><query xmlns='jabber:iq:version'/></iq>",
         {},
         {}},
        {"calling service reply",
         "<iq type='set' from='svc@l' id='c'><morvellink><body>OK 1</body></morvellink></iq>",
         {"onXmppMorvellinkMessage OK 1 svc@l"},
         {"<iq type='result' to='svc@l' id='c'/>"}},
        {"calling service reply as a result",
         "<iq type='result' from='svc@l' id='c'><morvellink><body>OK 2</body></morvellink></iq>",
         {"onXmppMorvellinkMessage OK 2 svc@l"},
         {}},
        {"gateway notice from the gateway itself",
         "<iq type='set' from='GW/r' id='n'><morvellink><body>AlreadyConnected</body>"
         "</morvellink></iq>",
         {"onXmppMorvellinkMessage AlreadyConnected GW/r"},
         {"<iq type='result' to='GW/r' id='n'/>"}},
        {"a user behind the gateway speaks for neither",
         "<iq type='set' from='x@gw' id='n'><morvellink><body>AlreadyConnected</body>"
         "</morvellink></iq>",
         {},
         {String("<iq to='x@gw' id='n") + unavailable}},
        {"nor does any other account",
         "<iq type='set' from='svc@other' id='c'><morvellink><body>OK 1</body></morvellink></iq>",
         {},
         {String("<iq to='svc@other' id='c") + unavailable}},
        {"gateway subscribe",
         "<iq type='set' from='gw' id='g'><query xmlns='jabber:iq:subscribe:morvellink-transport'>"
         "<item jid='x@gw'/></query></iq>",
         {"onXmppSubscribe x@gw"},
         {"<iq type='result' to='gw' id='g'/>"}},
        {"gateway subscribe without jid is malformed",
         "<iq type='set' from='gw' id='g'><query xmlns='jabber:iq:subscribe:morvellink-transport'>"
         "<item/></query></iq>",
         {},
         {"<iq to='gw' id='g' type='error'><error type='cancel'><bad-request "
          "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>"}},
        {"room configuration form not asked for changes nothing",
         "<iq type='result' from='r@muc' id='o'><query "
         "xmlns='http://jabber.org/protocol/muc#owner'>"
         "<x xmlns='jabber:x:data' type='form'/></query></iq>",
         {},
         {}},
        {"room list not asked for changes nothing",
         "<iq type='result' from='r@muc' id='a'><query "
         "xmlns='http://jabber.org/protocol/muc#admin'/></iq>",
         {},
         {}},
        {"disco#info request",
         "<iq type='get' from='b@l/r' id='d'><query "
         "xmlns='http://jabber.org/protocol/disco#info'/></iq>",
         {"onXmppDiscoInfoQuery b@l/r d "},
         {}},
        {"disco#info request for a caps node hands the node on",
         "<iq type='get' from='b@l/r' id='d2'><query "
         "xmlns='http://jabber.org/protocol/disco#info' node='http://c/caps#voice-v1'/></iq>",
         {"onXmppDiscoInfoQuery b@l/r d2 http://c/caps#voice-v1"},
         {}},
        {"file offer",
         "<iq type='set' from='b@l/r' id='f'><si xmlns='http://jabber.org/protocol/si' "
         "profile='http://jabber.org/protocol/si/profile/file-transfer'/></iq>",
         {"onXmppFileTransferOffer b@l/r f <si xmlns='http://jabber.org/protocol/si' "
          "profile='http://jabber.org/protocol/si/profile/file-transfer'/>"},
         {}},
        {"in-band open",
         "<iq type='set' from='b@l/r' id='o1'><open xmlns='http://jabber.org/protocol/ibb'/></iq>",
         {"onXmppIbbOpen b@l/r o1 <open xmlns='http://jabber.org/protocol/ibb'/>"},
         {}},
        {"in-band data",
         "<iq type='set' from='b@l/r' id='d1'><data xmlns='http://jabber.org/protocol/ibb'/></iq>",
         {"onXmppIbbData b@l/r d1 <data xmlns='http://jabber.org/protocol/ibb'/> true"},
         {}},
        {"in-band close",
         "<iq type='set' from='b@l/r' id='c1'><close xmlns='http://jabber.org/protocol/ibb'/></iq>",
         {"onXmppIbbClose b@l/r c1 <close xmlns='http://jabber.org/protocol/ibb'/>"},
         {}},
        {"streamhost offer",
         "<iq type='set' from='b@l/r' id='s1'><query "
         "xmlns='http://jabber.org/protocol/bytestreams'/></iq>",
         {"onXmppStreamHostOffer b@l/r s1 <query xmlns='http://jabber.org/protocol/bytestreams'/>"},
         {}},
        {"ping answered by the client, id escaped",
         "<iq type='get' from='b@l/r' id='a&apos;b'><ping xmlns='urn:xmpp:ping'/></iq>",
         {},
         {"<iq id='a&apos;b' to='b@l/r' type='result'/>"}},
        {"last activity request",
         "<iq type='get' from='b@l/r' id='l'><query xmlns='jabber:iq:last'/></iq>",
         {"onXmppLastRequest b@l/r l"},
         {}},
        {"time answered by the client",
         "<iq type='get' from='b@l/r' id='t'><query xmlns='jabber:iq:time'/></iq>",
         {},
         {"<iq id='t' to='b@l/r' type='result'><query xmlns='jabber:iq:time'><utc>" + stamp +
          "</utc><display>2010-03-07 11:05:03</display></query></iq>"}},
        {"unsupported get gets service-unavailable",
         "<iq type='get' from='b@l/r' id='u'><query "
         "xmlns='http://jabber.org/protocol/disco#items'/></iq>",
         {},
         {String("<iq to='b@l/r' id='u") + unavailable}},
        {"unsupported set gets service-unavailable, values escaped",
         "<iq type='set' from='b&apos;@l/r' id='u&lt;'><query xmlns='urn:x:unknown'/></iq>",
         {},
         {String("<iq to='b&apos;@l/r' id='u&lt;") + unavailable}},
        {"an unknown error is never answered",
         "<iq type='error' from='b@l/r' id='e'><error type='cancel'/></iq>",
         {},
         {}},
        {"an unknown result is never answered",
         "<iq type='result' from='b@l/r' id='r'><query xmlns='urn:x:unknown'/></iq>",
         {},
         {}},
        {"iq without from, id or type", "<iq><ping xmlns='urn:xmpp:ping'/></iq>", {}, {}},
        {"unknown element", "<stream:error><conflict/></stream:error>", {}, {}},
    };
    // Values are unescaped when read and escaped again when written back: an id holding an
    // apostrophe or a less-than sign arrives as an entity and has to return as one, or the reply
    // would be broken XML.
    for (const Case& k : cases) {
        Run(k);
    }
    // Endpoints was changed through a static call, which a new fixture does not undo, so it is
    // reloaded before another test can see the host gw.
    Endpoints::Reload();
}

// The one reply to an iq, as the asker sees it: - none, E the listener's
// to give (nothing sent here), R a result after the listener heard it, A a
// result of the client's own, U service-unavailable, B bad-request, ? any
// other or more than one.
char ReplyOf(const Texts& events, const Texts& sent) {
    // With nothing written, the reply is the listener's to give if it heard anything. The number
    // of events makes no difference: one or three both give E.
    if (sent.empty()) {
        return events.empty() ? '-' : 'E';
    }
    // Two stanzas are a mismatch whatever they say, because one request takes one reply. Past this
    // point sent[0] exists and is the only one.
    if (sent.size() > 1) {
        return '?';
    }
    const String& stanza = sent[0];
    // This searches the raw text and relies on the client writing its attributes in single quotes.
    // A roster push that was heard and then acknowledged gives R, while a ping answered without
    // any event gives A.
    if (stanza.indexOf(String("type='result'")) >= 0) {
        return events.empty() ? 'A' : 'R';
    }
    // From here the stanza is no result. A refusal sent after the listener has heard the request
    // would tell the asker it failed while the application acts on it, so that pair is a mismatch.
    if (!events.empty()) {
        return '?';
    }
    // The blank after the element name belongs to the pattern; it matches because the client
    // writes an xmlns attribute there.
    if (stanza.indexOf(String("<service-unavailable ")) >= 0) {
        return 'U';
    }
    return stanza.indexOf(String("<bad-request ")) >= 0 ? 'B' : '?';
}

// Every payload as a get and a set from a contact (here also the calling
// service's account), a stranger and the server (no sender): one reply each;
// as a result, an error or without a type: none.
TEST_F(Dispatcher, EveryIqGetsItsOneReply) {
    // Makes the first sender the calling service too. The account is bare and the sender is
    // bob@localhost/x, so the resource is left out of the comparison. This is why the morvellink
    // row expects R in its first column and U in the others.
    c.client.SetServiceAccount("bob@localhost");
    // The position in this list is the column in the reply strings. UUR therefore means refused
    // for bob and for mallory, and accepted with a result when the stanza has no from.
    const char* const senders[] = {" from='bob@localhost/x'", " from='mallory@elsewhere.example/x'",
                                   ""};
    // Payloads served under one type show U under the other: version, ping, time and disco#info
    // are refused as a set, roster, shared status and call sessions as a get. An iq with no
    // payload at all is malformed, hence B in all six places of the last row. With 15 payloads, 5
    // types and 3 senders the loops feed 225 stanzas.
    struct Row {
        const char* payload;
        const char* get;  // the reply to each sender in turn
        const char* set;
    } rows[] = {
        {"<query xmlns='jabber:iq:roster'><item jid='m@l'/></query>", "UUU", "UUR"},
        {"<query xmlns='google:shared-status'><status>s</status></query>", "UUU", "UUR"},
        {"<session xmlns='http://www.google.com/session' type='initiate' id='s1'/>", "UUU", "EEE"},
        {"<ses:session xmlns:ses='http://www.google.com/session' type='terminate' id='s1'/>", "UUU",
         "EEE"},
        {"<session xmlns='urn:x:other' type='initiate' id='s1'/>", "UUU", "UUU"},
        {"<session type='initiate' id='s1'/>", "UUU", "UUU"},
        {"<description xmlns='http://www.google.com/session/phone'/>", "UUU", "UUU"},
        {"<query xmlns='jabber:iq:version'/>", "EEE", "UUU"},
        {"<ping xmlns='urn:xmpp:ping'/>", "AAA", "UUU"},
        {"<query xmlns='jabber:iq:time'/>", "AAA", "UUU"},
        {"<query xmlns='http://jabber.org/protocol/disco#info'/>", "EEE", "UUU"},
        {"<morvellink xmlns='http://zelvorant.example/protocol/morvellink'><body>OK</body>"
         "</morvellink>",
         "RUU", "RUU"},
        {"<query xmlns='jabber:iq:subscribe:morvellink-transport'><item jid='x@gw'/></query>",
         "UUU", "UUU"},
        {"<query xmlns='urn:x:unknown'/>", "UUU", "UUU"},
        {"", "BBB", "BBB"},
    };
    for (const Row& row : rows) {
        for (const char* type : {"get", "set", "result", "error", ""}) {
            for (int who = 0; who < 3; ++who) {
                // The empty type leaves the attribute out altogether instead of writing it with an
                // empty value.
                String typed = *type != 0 ? String(" type='") + type + "'" : String();
                String stanza =
                    String("<iq id='q'") + typed + senders[who] + ">" + row.payload + "</iq>";
                // The cells of the table have no labels, so the whole stanza serves as the trace
                // and shows type, sender and payload of a failure.
                SCOPED_TRACE(stanza.toUtf8Bytes());
                c.listener.Clear();
                c.TakeSent();
                c.Feed(stanza);
                Texts events = c.listener.Events();
                char reply = ReplyOf(events, c.TakeSent());
                bool request = String(type) == String("get") || String(type) == String("set");
                // For a result, an error or a missing type the expected letter is derived from the
                // events themselves. Since ReplyOf gives - or E only when nothing was written, the
                // check comes down to the client having sent no reply, and whether an event was
                // raised is left open here.
                char wanted = !request                        ? (events.empty() ? '-' : 'E')
                              : String(type) == String("get") ? row.get[who]
                                                              : row.set[who];
                EXPECT_EQ(reply, wanted);
                // Among the events of a stanza that is no request, a call session is ruled out: a
                // session element inside a result or an error must not reach the call handling.
                if (!request) {
                    for (const String& event : events) {
                        EXPECT_FALSE(event.startsWith(String("onXmppJingleSession")));
                    }
                }
            }
        }
    }
}

// An answer to each kind of request: recorded to bob, answered by bob.
struct Answer {
    // Held as a plain number, so a row can also use a value written out as a number, as the last
    // one does.
    int32_t kind;
    const char* type;
    const char* payload;
    Texts events;
    // What the client writes by itself on receiving the answer. The TransportRegister result is
    // the one row that expects something, namely the stored presence sent to the address that
    // answered.
    Texts sent;
};

// The recorded kind selects the callback, because the stanza alone cannot tell. The same empty
// result means an opened stream for IbbOpen, an activated one for Activate, a finished form for
// RegisterSubmit, and for IbbData nothing worth an event.
TEST_F(Dispatcher, PendingAnswersByKind) {
    // The listener gets the error element as raw text, so this string appears in the payload as
    // well as in the expected events. ServerItems, PeerInfo and RoomConfig take the same error in
    // silence.
    const char* error = "<error type='cancel'><forbidden/></error>";
    // A result whose payload is of the wrong namespace still ends the request. For FileOffer,
    // RegisterForm, Command, SearchSubmit, VCard and PeerInfo the listener is then called with an
    // empty text, so whoever waits for the answer is told. RoomConfig, MucList and ServerItemInfo
    // raise nothing in that case, and StreamhostOffer reports an empty jid, seen as two blanks
    // before q.
    Answer answers[] = {
        {PendingKind::IbbOpen, "result", "", {"onXmppIbbOpened bob@localhost/x q"}, {}},
        {PendingKind::IbbOpen,
         "error",
         error,
         {String("onXmppFileTransferError bob@localhost/x q ") + error},
         {}},
        {PendingKind::IbbData, "result", "", {}, {}},
        {PendingKind::IbbClose, "result", "", {}, {}},
        {PendingKind::IbbClose,
         "error",
         error,
         {String("onXmppFileTransferError bob@localhost/x q ") + error},
         {}},
        {PendingKind::FileOffer,
         "result",
         "<si xmlns='http://jabber.org/protocol/si'/>",
         {"onXmppFileTransferAccepted bob@localhost/x q <si "
          "xmlns='http://jabber.org/protocol/si'/>"},
         {}},
        {PendingKind::FileOffer,
         "result",
         "<s:si xmlns:s='http://jabber.org/protocol/si'/>",
         {"onXmppFileTransferAccepted bob@localhost/x q <s:si "
          "xmlns:s='http://jabber.org/protocol/si'/>"},
         {}},
        {PendingKind::FileOffer,
         "result",
         "<si xmlns='urn:x'/>",
         {"onXmppFileTransferAccepted bob@localhost/x q "},
         {}},
        {PendingKind::BrowseItems,
         "result",
         "<query xmlns='http://jabber.org/protocol/disco#items'><item jid='a'/></query>",
         {"onXmppDiscoItems bob@localhost/x"},
         {}},
        {PendingKind::BrowseItems,
         "error",
         error,
         {String("onXmppDiscoItemsError bob@localhost/x ") + error},
         {}},
        {PendingKind::BrowseInfo,
         "result",
         "<query xmlns='http://jabber.org/protocol/disco#info'/>",
         {"onXmppDiscoInfo bob@localhost/x"},
         {}},
        {PendingKind::RegisterForm,
         "result",
         "<query xmlns='jabber:iq:register'/>",
         {"onXmppRegisterForm bob@localhost/x <query xmlns='jabber:iq:register'/>"},
         {}},
        {PendingKind::RegisterForm,
         "result",
         "<r:query xmlns:r='jabber:iq:register'/>",
         {"onXmppRegisterForm bob@localhost/x <r:query xmlns:r='jabber:iq:register'/>"},
         {}},
        {PendingKind::RegisterForm,
         "result",
         "<query xmlns='urn:x'/>",
         {"onXmppRegisterForm bob@localhost/x "},
         {}},
        {PendingKind::RegisterSubmit, "result", "", {"onXmppRegisterSubmitOk bob@localhost/x"}, {}},
        {PendingKind::RegisterSubmit,
         "error",
         error,
         {String("onXmppRegisterSubmitError bob@localhost/x ") + error},
         {}},
        {PendingKind::Command,
         "result",
         "<command xmlns='http://jabber.org/protocol/commands'/>",
         {"onXmppExecuteCommandResult bob@localhost/x <command "
          "xmlns='http://jabber.org/protocol/commands'/>"},
         {}},
        {PendingKind::Command,
         "result",
         "<c:command xmlns:c='http://jabber.org/protocol/commands'/>",
         {"onXmppExecuteCommandResult bob@localhost/x <c:command "
          "xmlns:c='http://jabber.org/protocol/commands'/>"},
         {}},
        {PendingKind::Command,
         "result",
         "<command xmlns='urn:x'/>",
         {"onXmppExecuteCommandResult bob@localhost/x "},
         {}},
        {PendingKind::SearchForm,
         "result",
         "<query xmlns='jabber:iq:search'/>",
         {"onXmppSearchForm bob@localhost/x <query xmlns='jabber:iq:search'/>"},
         {}},
        {PendingKind::SearchForm,
         "result",
         "<s:query xmlns:s='jabber:iq:search'/>",
         {"onXmppSearchForm bob@localhost/x <s:query xmlns:s='jabber:iq:search'/>"},
         {}},
        {PendingKind::SearchSubmit,
         "result",
         "<query xmlns='jabber:iq:search'/>",
         {"onXmppSearchResult bob@localhost/x <query xmlns='jabber:iq:search'/>"},
         {}},
        {PendingKind::SearchSubmit,
         "result",
         "<query xmlns='urn:x'><item jid='e'/></query>",
         {"onXmppSearchResult bob@localhost/x "},
         {}},
        {PendingKind::VCard,
         "result",
         "<vCard xmlns='vcard-temp'/>",
         {"onXmppVCard bob@localhost/x <vCard xmlns='vcard-temp'/>"},
         {}},
        {PendingKind::VCard,
         "result",
         "<v:vCard xmlns:v='vcard-temp'><v:FN>A</v:FN></v:vCard>",
         {"onXmppVCard bob@localhost/x <v:vCard xmlns:v='vcard-temp'><v:FN>A</v:FN></v:vCard>"},
         {}},
        {PendingKind::VCard,
         "result",
         "<vCard xmlns='urn:other'><FN>A</FN></vCard>",
         {"onXmppVCard bob@localhost/x "},
         {}},
        {PendingKind::VCard,
         "error",
         error,
         {String("onXmppVCardError bob@localhost/x ") + error},
         {}},
        {PendingKind::VCardPublish, "result", "", {}, {}},
        {PendingKind::VCardPublish,
         "error",
         error,
         {String("onXmppVCardUpdateError bob@localhost/x ") + error},
         {}},
        {PendingKind::TransportRegister, "result", "", {}, {kPresenceOf100}},
        {PendingKind::TransportRegister,
         "error",
         error,
         {String("onXmppTransportError bob@localhost/x ") + error},
         {}},
        {PendingKind::StreamhostQuery,
         "result",
         "<query xmlns='http://jabber.org/protocol/bytestreams'><streamhost jid='p'/></query>",
         {"onXmppStreamHost bob@localhost/x q <streamhost jid='p'/>"},
         {}},
        {PendingKind::StreamhostQuery,
         "result",
         "<b:query xmlns:b='http://jabber.org/protocol/bytestreams'><b:streamhost "
         "jid='p'/></b:query>",
         {"onXmppStreamHost bob@localhost/x q <b:streamhost jid='p'/>"},
         {}},
        {PendingKind::StreamhostQuery,
         "result",
         "<query xmlns='http://jabber.org/protocol/bytestreams'><streamhost xmlns='urn:x' "
         "jid='e'/><streamhost jid='p'/></query>",
         {"onXmppStreamHost bob@localhost/x q <streamhost jid='p'/>"},
         {}},
        {PendingKind::StreamhostOffer,
         "result",
         "<query xmlns='http://jabber.org/protocol/bytestreams'><streamhost-used jid='p'/></query>",
         {"onXmppStreamHostUsed p q"},
         {}},
        {PendingKind::StreamhostOffer,
         "result",
         "<b:query xmlns:b='http://jabber.org/protocol/bytestreams'><b:streamhost-used "
         "jid='p'/></b:query>",
         {"onXmppStreamHostUsed p q"},
         {}},
        {PendingKind::StreamhostOffer,
         "result",
         "<query xmlns='urn:x'><streamhost-used jid='e'/></query>",
         {"onXmppStreamHostUsed  q"},
         {}},
        {PendingKind::ServerItems, "error", error, {}, {}},
        {PendingKind::ServerItemInfo,
         "result",
         "<query xmlns='http://jabber.org/protocol/disco#info'><identity category='proxy' "
         "type='other'/><identity category='proxy' type='bytestreams'/><identity "
         "category='proxy' type='bytestreams'/></query>",
         {"onXmppBytestreamProxy bob@localhost/x"},
         {}},
        {PendingKind::ServerItemInfo,
         "result",
         "<i:query xmlns:i='http://jabber.org/protocol/disco#info'><i:identity category='proxy' "
         "type='bytestreams'/></i:query>",
         {"onXmppBytestreamProxy bob@localhost/x"},
         {}},
        {PendingKind::ServerItemInfo,
         "result",
         "<query xmlns='urn:other'><identity category='proxy' type='bytestreams'/></query>",
         {},
         {}},
        {PendingKind::ServerItemInfo,
         "result",
         "<query xmlns='http://jabber.org/protocol/disco#info'><identity xmlns='urn:other' "
         "category='proxy' type='bytestreams'/></query>",
         {},
         {}},
        {PendingKind::Activate, "result", "", {"onXmppStreamActivated bob@localhost/x q"}, {}},
        {PendingKind::PeerInfo,
         "result",
         "<query xmlns='http://jabber.org/protocol/disco#info'/>",
         {"onXmppFileTransferPeerInfo bob@localhost/x q <query "
          "xmlns='http://jabber.org/protocol/disco#info'/>"},
         {}},
        {PendingKind::PeerInfo,
         "result",
         "<i:query xmlns:i='http://jabber.org/protocol/disco#info'/>",
         {"onXmppFileTransferPeerInfo bob@localhost/x q <i:query "
          "xmlns:i='http://jabber.org/protocol/disco#info'/>"},
         {}},
        {PendingKind::PeerInfo,
         "result",
         "<query xmlns='urn:x'><feature var='http://jabber.org/protocol/si'/></query>",
         {"onXmppFileTransferPeerInfo bob@localhost/x q "},
         {}},
        {PendingKind::PeerInfo, "error", error, {}, {}},
        {PendingKind::Version,
         "result",
         "<query xmlns='jabber:iq:version'><name>N</name><version>1</version></query>",
         {"onXmppClientVersion bob@localhost/x N 1 "},
         {}},
        {PendingKind::Version,
         "result",
         "<v:query xmlns:v='jabber:iq:version'><v:name>N</v:name><v:os>L</v:os></v:query>",
         {"onXmppClientVersion bob@localhost/x N  L"},
         {}},
        {PendingKind::Version,
         "result",
         "<query xmlns='urn:x'><name>E</name></query><query xmlns='jabber:iq:version'><name "
         "xmlns='urn:x'>E</name><version>2</version></query>",
         {"onXmppClientVersion bob@localhost/x  2 "},
         {}},
        {PendingKind::Version,
         "error",
         error,
         {String("onXmppClientVersionError bob@localhost/x ") + error},
         {}},
        {PendingKind::RoomConfig,
         "result",
         "<query xmlns='http://jabber.org/protocol/muc#owner'><x xmlns='jabber:x:data' "
         "type='form'/></query>",
         {"onXmppRoomConfiguration bob@localhost/x <x xmlns='jabber:x:data' type='form'/>"},
         {}},
        {PendingKind::RoomConfig,
         "result",
         "<o:query xmlns:o='http://jabber.org/protocol/muc#owner'><f:x xmlns:f='jabber:x:data' "
         "type='form'/></o:query>",
         {"onXmppRoomConfiguration bob@localhost/x <f:x xmlns:f='jabber:x:data' type='form'/>"},
         {}},
        {PendingKind::RoomConfig,
         "result",
         "<query xmlns='http://jabber.org/protocol/muc#owner'><x xmlns='urn:other' "
         "type='form'/></query>",
         {},
         {}},
        {PendingKind::RoomConfig, "error", error, {}, {}},
        {PendingKind::MucList,
         "result",
         "<query xmlns='http://jabber.org/protocol/muc#admin'><item jid='m@l'/></query>",
         {"onXmppMucList bob@localhost/x <query xmlns='http://jabber.org/protocol/muc#admin'>"
          "<item jid='m@l'/></query>"},
         {}},
        {PendingKind::MucList, "result", "<query xmlns='jabber:iq:roster'/>", {}, {}},
        {PendingKind::MucList,
         "result",
         "<a:query xmlns:a='http://jabber.org/protocol/muc#admin'><a:item jid='m@l'/></a:query>",
         {"onXmppMucList bob@localhost/x <a:query xmlns:a='http://jabber.org/protocol/muc#admin'>"
          "<a:item jid='m@l'/></a:query>"},
         {}},
        {13, "result", "", {}, {}},
    };
    // The ServerItemInfo rows look for an identity of category proxy and type bytestreams within
    // the disco#info namespace. In the row with three identities the first does not fit and the
    // other two do, yet the address is reported once. The final row, with the bare number 13,
    // expects no event and no write, but its entry must go as well.
    for (const Answer& a : answers) {
        SCOPED_TRACE(testing::Message() << "kind " << a.kind << " " << a.type);
        // Recorded afresh for each row, because the answer of the row before has removed the
        // entry. The id and the address must both agree with the stanza built below, or it would
        // count as a result nobody asked for.
        c.client.RecordPending("q", a.kind, "bob@localhost/x");
        String stanza = String("<iq type='") + a.type + "' from='bob@localhost/x' id='q'>" +
                        a.payload + "</iq>";
        c.listener.Clear();
        c.TakeSent();
        c.Feed(stanza);
        EXPECT_EQ(c.listener.Events(), a.events);
        EXPECT_EQ(c.TakeSent(), a.sent);
        // The entry has to go with a result, an error, a payload of the wrong namespace and a kind
        // without an event alike. If it stayed, a second answer under the same id would be taken
        // for a reply to this request.
        EXPECT_FALSE(c.client.IsPending("q"));
    }
}

TEST_F(Dispatcher, ServerItemsAreProbedOneByOne) {
    // This kind of request raises no event when answered. The client reacts by asking the listed
    // items for their disco#info, and the probes are all written while the one answer is being
    // handled.
    c.client.RecordPending("s", PendingKind::ServerItems, "localhost");
    // Of the five children two qualify. The item without a jid, the element named other and the
    // item bound to urn:other are passed over, so neither x nor y is asked.
    c.Feed(
        "<iq type='result' from='localhost' id='s'><query "
        "xmlns='http://jabber.org/protocol/disco#items'><item jid='proxy.localhost'/><item/>"
        "<other jid='x'/><item xmlns='urn:other' jid='y'/><item jid='a&apos;b'/></query></iq>");
    Texts sent = c.TakeSent();
    // A wrong count ends the test here, before the two entries are read by index.
    ASSERT_EQ(sent.size(), 2u);
    // Skipped entries use up no id: the probes get 3 and 4, the next two after the login's 2.
    EXPECT_EQ(sent[0], String("<iq id='3' to='proxy.localhost' type='get'><query "
                              "xmlns='http://jabber.org/protocol/disco#info' /></iq>"));
    // The jid is unescaped when the list is read and has to be escaped again in the to attribute,
    // since a raw apostrophe would end the quoted value.
    EXPECT_EQ(sent[1], String("<iq id='4' to='a&apos;b' type='get'><query "
                              "xmlns='http://jabber.org/protocol/disco#info' /></iq>"));
    // Each probe is recorded as a request in its own right, so that its answer can be matched by
    // id and sender when it comes.
    EXPECT_TRUE(c.client.IsPending("3"));
    EXPECT_TRUE(c.client.IsPending("4"));
}

TEST_F(Dispatcher, AnswerCountsOnlyFromTheAddressAsked) {
    // The entry is made for bob's full address, and the three stanzas below all carry its id. They
    // differ in sender and type, so the test shows which of the two keeps a stanza from counting
    // as the answer.
    c.client.RecordPending("v", PendingKind::Version, "bob@localhost/x");
    const char* spoofed =
        "<iq type='result' from='mallory@localhost/x' id='v'><query "
        "xmlns='jabber:iq:version'><name>evil</name></query></iq>";
    // The id fits but the address does not, so the result is dropped: no event, no reply, and the
    // entry goes on waiting for bob.
    Run({"another sender's result is no answer", spoofed, {}, {}});
    EXPECT_TRUE(c.client.IsPending("v"));
    // Each side picks its ids on its own, so a peer's request can happen to carry one of ours. As
    // a get it goes to the version request callback and must not use up the entry.
    Run({"a get with our id is a request",
         "<iq type='get' from='bob@localhost/x' id='v'><query "
         "xmlns='jabber:iq:version'/></iq>",
         {"onXmppVersionRequest bob@localhost/x v"},
         {}});
    EXPECT_TRUE(c.client.IsPending("v"));
    // The domain is compared without regard to letter case, while the listener is given the sender
    // as it was written, hence LOCALHOST in the event.
    Run({"the real answer, domain in other case",
         "<iq type='result' from='bob@LOCALHOST/x' id='v'><query "
         "xmlns='jabber:iq:version'><name>N</name></query></iq>",
         {"onXmppClientVersion bob@LOCALHOST/x N  "},
         {}});
    EXPECT_FALSE(c.client.IsPending("v"));

    // A request to the own account is answered without a sender or by the
    // server, never by a peer.
    c.client.RecordPending("own", PendingKind::VCard, "");
    // The entry was recorded with an empty address, which stands for the own account. Bob's result
    // is dropped and leaves the entry in place, and the next step needs it there to have its
    // answer accepted.
    Run({"peer answering for the own vCard",
         "<iq type='result' from='bob@localhost' id='own'><vCard xmlns='vcard-temp'/></iq>",
         {},
         {}});
    Run({"server answers without from",
         "<iq type='result' id='own'><vCard xmlns='vcard-temp'/></iq>",
         {"onXmppVCard  <vCard xmlns='vcard-temp'/>"},
         {}});
    // The answer without a sender has removed the entry, so the id can be used again. This time
    // the own address is recorded in full, and an answer that names it as its sender is accepted.
    c.client.RecordPending("own", PendingKind::VCard, "alice@localhost");
    Run({"own bare JID answers",
         "<iq type='result' from='alice@localhost' id='own'><vCard xmlns='vcard-temp'/></iq>",
         {"onXmppVCard alice@localhost <vCard xmlns='vcard-temp'/>"},
         {}});
}

// In-band data can travel in messages, so its refusal may come back as an error message and not as
// an iq. The client therefore compares id and sender of an error message with the pending entries
// before it reports an ordinary message error.
TEST_F(Dispatcher, ErrorMessagesOfInBandData) {
    // The last argument names the owner of the entry. Both blocks carry the same owner, so they
    // can be dropped together later, while the vCard request is recorded without one.
    c.client.RecordPending("d1", PendingKind::IbbData, "bob@localhost/x", "ftask-1");
    c.client.RecordPending("d2", PendingKind::IbbData, "bob@localhost/x", "ftask-1");
    c.client.RecordPending("v", PendingKind::VCard, "bob@localhost/x");
    Run({"refused data block",
         "<message type='error' from='bob@localhost/x' id='d1'><error "
         "type='cancel'/></message>",
         {"onXmppFileTransferError bob@localhost/x d1 <error type='cancel'/>"},
         {}});
    // Id and sender match, so the entry is used up, but for a vCard request an error message
    // raises neither the vCard error event nor the ordinary message error.
    Run({"error message of a pending vCard is swallowed",
         "<message type='error' from='bob@localhost/x' id='v'><error/></message>",
         {},
         {}});
    EXPECT_FALSE(c.client.IsPending("v"));
    // The id d2 is pending, but with bob, so the error from m@l is reported as one about a message
    // and the entry stays. Code 1 gives no condition and there is no text, which leaves two blanks
    // at the end of the event.
    Run({"from someone else it is an ordinary error message",
         "<message type='error' from='m@l' id='d2'><error code='1'/></message>",
         {"onXmppErrorMessage m@l  "},
         {}});
    EXPECT_TRUE(c.client.IsPending("d2"));
    // Forgetting by owner clears what is left of the transfer: d1 went with its refusal, and d2
    // goes here without any answer having come.
    c.client.ForgetPendingOwner("ftask-1");
    EXPECT_FALSE(c.client.IsPending("d2"));
}

TEST_F(Dispatcher, StanzasThroughTheReadLoop) {
    // These stanzas come from the scripted server and are picked up by the client's own reading,
    // not by Feed. The test therefore has to wait, where the table tests can look at the results
    // at once.
    c.server->PushAnswer("<message from='bob@localhost/x'><body>one</body></message>");
    c.server->PushAnswer(
        "<iq type='get' from='bob@localhost/x' id='p'><ping xmlns='urn:xmpp:ping'/></iq>");
    // The event shows that the first stanza was handled, but the ping behind it may still be
    // unread. The second wait gives the client time to read and answer it before the writes are
    // taken.
    ASSERT_TRUE(c.listener.WaitFor("onXmppMessage", 5000));
    ASSERT_TRUE(c.server->WaitUntilBlocked(5000));
    EXPECT_EQ(c.TakeSent(), Texts{"<iq id='p' to='bob@localhost/x' type='result'/>"});
}

}  // namespace

namespace {

// Shared status follows the sender rule of the roster push: the own bare address is obeyed and
// acknowledged, a contact and the server's domain are refused with service-unavailable. The
// refused pushes come first, so that the login state can be checked before anything has been
// applied.
TEST_F(Dispatcher, SharedStatusOnlyFromTheOwnAccount) {
    const char* push =
        "<iq type='set' id='s' from='%s'><query xmlns='google:shared-status'><status>In a "
        "call</status><show>dnd</show><status-list show='default'><status>a</status><status/>"
        "</status-list><status-list show='away'><status>x</status></status-list><status-list "
        "show='dnd'><status>d</status></status-list><invisible value='true'/></query></iq>";
    // The sender is put in by plain text replacement and not by a printf call, so the three pushes
    // differ in their from attribute and in nothing else.
    auto from = [&](const char* sender) { return ReplaceAll(push, "%s", sender); };
    const char* unavailable =
        "' type='error'><error type='cancel'><service-unavailable "
        "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>";
    Run({"a contact's push is ignored, not served",
         from("mallory@localhost/x"),
         {},
         {String("<iq to='mallory@localhost/x' id='s") + unavailable}});
    Run({"the server domain's push is ignored, not served",
         from("localhost"),
         {},
         {String("<iq to='localhost' id='s") + unavailable}});
    // Both refused pushes carried dnd and invisible, so a show that is still 1 proves that neither
    // was applied.
    EXPECT_EQ(c.client.GetShow(), 1);
    Run({"the own bare JID's push applies and is answered",
         from("alice@localhost"),
         {"onXmppSharedStatus"},
         {"<iq type='result' to='alice@localhost' id='s'/>"}});
    EXPECT_EQ(c.client.GetShow(), 6);  // invisible wins over the dnd show
    EXPECT_EQ(c.client.GetStatusText(), String("In a call"));
    // An empty status element counts as an entry, so the default list holds a and an empty text,
    // in the order received. The x of the away list must turn up in neither of the two lists.
    EXPECT_EQ(c.client.RecentDefaultStatuses(), (Texts{"a", ""}));
    EXPECT_EQ(c.client.RecentDndStatuses(), Texts{"d"});

    // What a caller holds is its own: the next push rewrites the client's
    // lists on the connection thread, never the caller's.
    const Texts& held = c.client.RecentDefaultStatuses();
    // A query without any lists empties the stored ones instead of leaving them as they were. The
    // reference held is bound to the returned object and, if that is a copy, keeps it alive to the
    // end of the test. A reference into the client would now be empty too, and the last comparison
    // would fail.
    c.Feed(
        "<iq type='set' id='s2' from='alice@localhost'><query "
        "xmlns='google:shared-status'/></iq>");
    EXPECT_TRUE(c.client.RecentDefaultStatuses().empty());
    EXPECT_EQ(held, (Texts{"a", ""}));
}

}  // namespace

namespace {

// Keeps what the discovery answers hand over.
class DiscoListener : public RecordingListener {
  public:
    // The recorded text for these two callbacks shows just the sender, so the parsed lists need a
    // listener of their own. The recording version is not called, and assigning the list means
    // that a later answer replaces an earlier one.
    void onXmppDiscoItems(const String& from, const std::vector<DiscoItem>& list) override {
        items = list;
    }
    void onXmppDiscoInfo(const String& from, const std::vector<DiscoItem>& ids,
                         const std::map<String, String>& vars) override {
        // For an identity the DiscoItem fields are used differently from an item: category, type
        // and an empty third field in place of jid, name and node.
        identities = ids;
        features = vars;
    }
    std::vector<DiscoItem> items;
    std::vector<DiscoItem> identities;
    std::map<String, String> features;
};

// The listener is declared before the client because members are built in that order and the
// client is given its address. They are destroyed in reverse, so the listener outlives the client.
struct DiscoFixture {
    DiscoListener listener;
    XmppClient client{&listener};
    // Parses the text and calls OnElement directly, with no server or login behind it. The view is
    // set up on the character buffer of text, which stays valid because view and text are both
    // used within this one call.
    void Feed(const String& text) {
        XmlView view;
        view.Init(text.c_str(), 0, text.length());
        client.OnElement(view);
    }
};

TEST(DiscoveryAnswers, ItemsAndInfo) {
    DiscoFixture f;
    // This client has not logged in and has no address of its own, so the request is recorded with
    // an empty one and the answer below comes without a from.
    f.client.RecordPending("5", PendingKind::BrowseItems, "");
    f.Feed(
        "<iq type='result' id='5'><query xmlns='http://jabber.org/protocol/disco#items'><item "
        "jid='a' name='A' node='n'/><item name='no jid'/><feature jid='b'/><item "
        "jid='c'/></query></iq>");
    // Two of the four children remain. The item without a jid and the feature element are left
    // out, and an attribute that is missing, as for c, becomes an empty text.
    EXPECT_EQ(f.listener.items, (std::vector<DiscoItem>{{"a", "A", "n"}, {"c", "", ""}}));
    f.client.RecordPending("6", PendingKind::BrowseInfo, "");
    f.Feed(
        "<iq type='result' id='6'><query xmlns='http://jabber.org/protocol/disco#info'><identity "
        "category='server' type='im'/><feature var='x'/><feature var='x'/><feature "
        "var=''/><feature var='y'/></query></iq>");
    // The identity server/im gives a single entry, and the feature elements beside it do not end
    // up in this list.
    EXPECT_EQ(f.listener.identities, (std::vector<DiscoItem>{{"server", "im", ""}}));
    // Four feature elements give two keys: the second x falls together with the first, and the one
    // with an empty var is left out. The values are empty here, since a plain feature has a name
    // only.
    EXPECT_EQ(f.listener.features, (std::map<String, String>{{"x", ""}, {"y", ""}}));
}

// A query and its entries are read by namespace: however prefixed, and
// never from another namespace's element of the same name.
TEST(DiscoveryAnswers, ReadByNamespace) {
    // A row fills in what its own kind delivers and leaves the rest empty, so a BrowseItems row
    // also checks that identities and features stay untouched. The row with info in the items
    // namespace has well-formed identity and feature elements, but their query is not the one
    // BrowseInfo expects, and so nothing may come through.
    const struct {
        const char* name;
        int32_t kind;
        const char* query;
        std::vector<DiscoItem> items;
        std::vector<DiscoItem> identities;
        std::map<String, String> features;
    } cases[] = {
        {"prefixed items",
         PendingKind::BrowseItems,
         "<d:query xmlns:d='http://jabber.org/protocol/disco#items'><d:item jid='a'/></d:query>",
         {{"a", "", ""}},
         {},
         {}},
        {"items of another namespace",
         PendingKind::BrowseItems,
         "<query xmlns='urn:other'><item jid='a'/></query>",
         {},
         {},
         {}},
        {"an item of another namespace",
         PendingKind::BrowseItems,
         "<query xmlns='http://jabber.org/protocol/disco#items'><o:item xmlns:o='urn:other' "
         "jid='a'/><item jid='c'/></query>",
         {{"c", "", ""}},
         {},
         {}},
        {"prefixed info",
         PendingKind::BrowseInfo,
         "<d:query xmlns:d='http://jabber.org/protocol/disco#info'><d:identity category='server' "
         "type='im'/><d:feature var='x'/></d:query>",
         {},
         {{"server", "im", ""}},
         {{"x", ""}}},
        {"info in the items namespace",
         PendingKind::BrowseInfo,
         "<query xmlns='http://jabber.org/protocol/disco#items'><identity category='server' "
         "type='im'/><feature var='x'/></query>",
         {},
         {},
         {}},
        {"an identity and a feature of another namespace",
         PendingKind::BrowseInfo,
         "<query xmlns='http://jabber.org/protocol/disco#info'><identity xmlns='urn:other' "
         "category='server' type='im'/><feature xmlns='urn:other' var='x'/></query>",
         {},
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new client and listener for each row keep the lists of an earlier row from satisfying
        // this one, and let the id 7 be used again. Here c is the table row; the client under test
        // is f.client.
        DiscoFixture f;
        f.client.RecordPending("7", c.kind, "");
        // The query goes in as the direct child of the iq, with the recorded id and no from, to
        // match the entry made with an empty address.
        f.Feed(String("<iq type='result' id='7'>") + c.query + "</iq>");
        EXPECT_EQ(f.listener.items, c.items);
        EXPECT_EQ(f.listener.identities, c.identities);
        EXPECT_EQ(f.listener.features, c.features);
    }
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
