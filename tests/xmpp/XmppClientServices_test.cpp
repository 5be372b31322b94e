// The stanzas of rooms, file transfers, vCards, service requests, the own
// status and the product's gateways and calling service, and the answers
// the dispatcher takes for them, over a scripted server.
#include <gtest/gtest.h>

#include <functional>

#include "foundation/Encoding.h"
#include "net/Endpoints.h"
#include "tests/xmpp/LoggedInClient_support.h"
#include "tests/xmpp/XmppTestPrint.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// One row of a stanza table. The call in send runs against a client that keeps its state from row
// to row, so a row's expected text can depend on the status, avatar hash and ids left by the rows
// above it. Inserting or moving a row that takes a session id means renumbering the ids in the
// rows after it.
struct Built {
    const char* what;
    std::function<int(XmppClient&)> send;
    // One entry stands for one write, not one stanza: a call that puts two stanzas into a single
    // write has one longer string here, while a call that writes three times has three strings.
    std::vector<String> texts;  // what one call writes, in order
    // The default lets a row stop after its texts; the tables here all rely on it, so their calls
    // must return 1.
    int result = 1;
};

// Runs the rows in order on the same client. What was sent is taken after each call, so a row is
// compared with its own writes alone, and text that is missing, extra or out of order fails it.
// The checks don't stop the loop; when one request goes out without its id, the rows after it fail
// too, so the first failing row is the one to look at.
void ExpectTexts(LoggedInClient& c, const Built* begin, const Built* end) {
    for (const Built* b = begin; b != end; ++b) {
        SCOPED_TRACE(b->what);
        EXPECT_EQ(b->send(c.client), b->result);
        EXPECT_EQ(c.TakeSent(), b->texts);
    }
}

// Ids count on from the login's 2, one per request in table order.
TEST(ServiceStanzas, RoomTexts) {
    // Presences and messages take no session id, so the first six rows leave the counter alone and
    // the kick is the first to draw one, id 3. The requests after it use 4 to 8.
    LoggedInClient c;
    ASSERT_TRUE(c.ready);
    const String admin = "<query xmlns='http://jabber.org/protocol/muc#admin'>";
    Built cases[] = {
        {"join with nothing set: the bare pieces",
         [](XmppClient& x) { return x.JoinRoomWithoutPassword("r@conf", "me"); },
         {"<presence to='r@conf/me'><x xmlns='http://jabber.org/protocol/muc'></x><status>"
          "</status><x xmlns='vcard-temp:x:update'></x></presence>"}},
        {"join with password, show, status and hash; nick and hash escaped",
         [](XmppClient& x) {
             // The order of the setters shows in the texts. SetStatus writes the general presence
             // at once, while no hash is set yet, so its update element is empty. SetAvatarHash
             // writes nothing itself; the new hash first appears in the room presence, which also
             // repeats the show and the status but not the priority.
             x.SetStatus(2, "a<b", 1);
             x.SetAvatarHash("ab'12");
             return x.JoinRoomWithPassword("r@conf", "M&M", "p'w");
         },
         {String("<presence>") + kCaps +
              "<show>dnd</show><status>a&lt;b</status><priority>1</priority><x "
              "xmlns='vcard-temp:x:update'></x></presence>",
          "<presence to='r@conf/M&amp;M'><x xmlns='http://jabber.org/protocol/muc'><password>"
          "p&apos;w</password></x><show>dnd</show><status>a&lt;b</status><x "
          "xmlns='vcard-temp:x:update'><photo>ab&apos;12</photo></x></presence>"}},
        {"invisible joins as available, empty hash gives an empty photo",
         [](XmppClient& x) {
             // An empty hash is not the same as no hash. Before any hash was set the update
             // element had no child; from here on it holds an empty photo element. The hash is
             // cleared before the status is set, so the general presence already shows the change.
             x.SetAvatarHash("");
             // Show 6 turns the general presence into type invisible. The presence to the room
             // carries neither a type nor a show, so the room sees the user as plainly available.
             x.SetStatus(6, "", 1);
             return x.JoinRoom("r@conf", "me", "");
         },
         {String("<presence type='invisible'>") + kCaps +
              "<status></status><priority>1</priority><x xmlns='vcard-temp:x:update'><photo>"
              "</photo></x></presence>",
          "<presence to='r@conf/me'><x xmlns='http://jabber.org/protocol/muc'></x><status>"
          "</status><x xmlns='vcard-temp:x:update'><photo></photo></x></presence>"}},
        {"leave",
         [](XmppClient& x) { return x.LeaveRoom("r@conf", "M&M"); },
         {"<presence to='r@conf/M&amp;M' type='unavailable'/>"}},
        {"group message",
         [](XmppClient& x) { return x.SendGroupMessage("r@conf", "1 < 2"); },
         {"<message to='r@conf' type='groupchat' ><body>1 &lt; 2</body></message>"}},
        {"subject",
         [](XmppClient& x) { return x.SetRoomSubject("r@conf", "T&T"); },
         {"<message to='r@conf' type='groupchat' ><subject>T&amp;T</subject></message>"}},
        {"kick: role none to the bare room, empty reason",
         [](XmppClient& x) { return x.SetRole("r@conf/bob", 0, ""); },
         {"<iq id='3' to='r@conf' type='set'>" + admin +
          "<item nick='bob' role='none'><reason></reason></item></query></iq>"}},
        {"ban through an occupant JID",
         [](XmppClient& x) { return x.SetAffiliation("r@conf/me", "o'b@l", 1, "bye"); },
         {"<iq id='4' to='r@conf' type='set'>" + admin +
          "<item jid='o&apos;b@l' affiliation='outcast'><reason>bye</reason></item></query>"
          "</iq>"}},
        {"list of an unknown affiliation asks for none",
         [](XmppClient& x) { return x.RequestAffiliationList("r@conf", 5); },
         {"<iq id='5' to='r@conf' type='get'>" + admin +
          "<item affiliation='none'/></query></iq>"}},
        {"affiliation item without reason",
         [](XmppClient& x) { return x.SetAffiliationItem("r@conf", "b@l", 2); },
         {"<iq id='6' to='r@conf' type='set'>" + admin +
          "<item jid='b@l' affiliation='member'/></query></iq>"}},
        {"configuration request in the user's language",
         [](XmppClient& x) { return x.RequestRoomConfig("r@conf", "en"); },
         {"<iq id='7' to='r@conf' type='get' xml:lang='en'><query "
          "xmlns='http://jabber.org/protocol/muc#owner'/></iq>"}},
        {"configuration form inserted as it is",
         [](XmppClient& x) {
             // The form is not escaped on the way out, unlike names, texts and reasons in the
             // other rows. The caller has to pass finished, well-formed XML, or the whole stream
             // is broken.
             return x.SubmitRoomConfig("r@conf", "<x xmlns='jabber:x:data' type='submit'/>");
         },
         {"<iq id='8' to='r@conf' type='set'><query "
          "xmlns='http://jabber.org/protocol/muc#owner'><x xmlns='jabber:x:data' "
          "type='submit'/></query></iq>"}},
    };
    ExpectTexts(c, std::begin(cases), std::end(cases));
    // The member list and the configuration form are awaited from the room.
    EXPECT_TRUE(c.client.IsPending("5"));
    EXPECT_TRUE(c.client.IsPending("7"));
    // Six requests went out, ids 3 to 8, and two remain. The four of type set (kick, ban,
    // affiliation item, form submit) therefore leave no pending entry.
    EXPECT_EQ(c.client.PendingCount(), 2);
}

// Most calls here take their id from the caller, because a transfer has to recognise its own
// answers. Of all the rows, the proxy query alone draws from the session counter, which is why it
// gets 3 although it comes late in the table.
TEST(ServiceStanzas, FileTransferTexts) {
    LoggedInClient c;
    ASSERT_TRUE(c.ready);
    const String ibb = "http://jabber.org/protocol/ibb";
    const String bs = "http://jabber.org/protocol/bytestreams";
    // Beginning shared by the two offer rows, up to the blank before the file's name. The first id
    // is the request's, the second one the transfer's session, and the two must not be swapped.
    const String offerHead =
        "<iq id='f1' to='b@l/r' type='set'><si xmlns='http://jabber.org/protocol/si' id='s1' "
        "profile='http://jabber.org/protocol/si/profile/file-transfer'><file "
        "xmlns='http://jabber.org/protocol/si/profile/file-transfer' ";
    // Stops inside the open field element. The rows append one option per method and then the
    // closing tags, so an offer without methods still has the field, just with nothing in it.
    const String feature =
        "<feature xmlns='http://jabber.org/protocol/feature-neg'><x xmlns='jabber:x:data' "
        "type='submit'><field var='stream-method' type='list-single'>";
    Built cases[] = {
        {"offer with both methods and an escaped description",
         [&](XmppClient& x) {
             // The methods appear as options in the order of the list, bytestreams before ibb
             // here. Name and description are both escaped, and the size is written as a plain
             // number. With an empty description, as in the next row, the desc element is left out
             // altogether.
             return x.OfferFile("b@l/r", "f1", "s1", "it's.txt", 12, "a<b&c", {bs, ibb});
         },
         {offerHead + "name='it&apos;s.txt' size='12'><desc>a&lt;b&amp;c</desc></file>" + feature +
          "<option><value>" + bs + "</value></option><option><value>" + ibb +
          "</value></option></field></x></feature></si></iq>"}},
        {"empty file, no description, no methods",
         [&](XmppClient& x) { return x.OfferFile("b@l/r", "f1", "s1", "e", 0, "", {}); },
         {offerHead + "name='e' size='0'></file>" + feature + "</field></x></feature></si></iq>"}},
        {"accept",
         [&](XmppClient& x) { return x.AcceptFileOffer("b@l/r", "o'1", ibb); },
         {"<iq id='o&apos;1' to='b@l/r' type='result'><si "
          "xmlns='http://jabber.org/protocol/si'><feature "
          "xmlns='http://jabber.org/protocol/feature-neg'><x xmlns='jabber:x:data' "
          "type='submit'><field var='stream-method'><value>" +
          ibb + "</value></field></x></feature></si></iq>"}},
        {"decline",
         [](XmppClient& x) { return x.DeclineFileOffer("b@l/r", "o1"); },
         {"<iq to='b@l/r' id='o1' type='error'><error code='403'>Declined</error></iq>"}},
        {"ibb open",
         [](XmppClient& x) { return x.IbbOpen("b@l/r", "i1", "s1", 2048); },
         {"<iq id='i1' to='b@l/r' type='set'><open xmlns='" + ibb +
          "' sid='s1' block-size='2048'/></iq>"}},
        {"ibb data inserted as it is",
         [](XmppClient& x) { return x.IbbSendData("b@l/r", "i2", "s1", 7, "QUJD"); },
         {"<message id='i2' to='b@l/r'><data xmlns='" + ibb +
          "' sid='s1' seq='7'>QUJD</data>"
          "</message>"}},
        {"ibb empty data",
         [](XmppClient& x) { return x.IbbSendData("b@l/r", "i3", "s1", 0, ""); },
         {"<message id='i3' to='b@l/r'><data xmlns='" + ibb +
          "' sid='s1' seq='0'></data>"
          "</message>"}},
        {"ibb close",
         [](XmppClient& x) { return x.IbbClose("b@l/r", "i4", "s1"); },
         {"<iq id='i4' to='b@l/r' type='set'><close xmlns='" + ibb + "' sid='s1'/></iq>"}},
        {"proxy query takes a session id",
         [](XmppClient& x) { return x.QueryStreamhost("proxy.l"); },
         {"<iq id='3' to='proxy.l' type='get'><query xmlns='" + bs + "'/></iq>"}},
        {"streamhost with port only",
         [](XmppClient& x) {
             // Port and zeroconf are optional, but the blanks around them are fixed: one after the
             // host, one between the two and one before the closing slash. A missing value leaves
             // its blanks behind, so port alone ends in two blanks, zeroconf alone has two in
             // front of it, and with neither there are three in a row. The texts are compared
             // exactly, so these blanks count.
             return x.OfferStreamhost("b@l/r", "h1", "s1", "proxy.l", "127.0.0.1", "7777", "");
         },
         {"<iq id='h1' to='b@l/r' type='set'><query xmlns='" + bs +
          "' sid='s1' mode='tcp'><streamhost jid='proxy.l' host='127.0.0.1' port='7777'  "
          "/></query></iq>"}},
        {"streamhost with zeroconf only",
         [](XmppClient& x) {
             return x.OfferStreamhost("b@l/r", "h2", "s1", "proxy.l", "h", "", "_s");
         },
         {"<iq id='h2' to='b@l/r' type='set'><query xmlns='" + bs +
          "' sid='s1' mode='tcp'><streamhost jid='proxy.l' host='h'  zeroconf='_s' "
          "/></query></iq>"}},
        {"streamhost with neither",
         [](XmppClient& x) {
             return x.OfferStreamhost("b@l/r", "h3", "s1", "proxy.l", "h", "", "");
         },
         {"<iq id='h3' to='b@l/r' type='set'><query xmlns='" + bs +
          "' sid='s1' mode='tcp'><streamhost jid='proxy.l' host='h'   /></query></iq>"}},
        {"streamhost used",
         [](XmppClient& x) { return x.SendStreamhostUsed("b@l/r", "h9", "proxy.l"); },
         {"<iq id='h9' to='b@l/r' type='result'><query xmlns='" + bs +
          "'><streamhost-used jid='proxy.l'/></query></iq>"}},
        {"activate",
         [](XmppClient& x) { return x.ActivateBytestream("proxy.l", "a1", "s1", "b@l/r"); },
         {"<iq id='a1' to='proxy.l' type='set'><query xmlns='" + bs +
          "' sid='s1'><activate>b@l/r</activate></query></iq>"}},
    };
    ExpectTexts(c, std::begin(cases), std::end(cases));
    // Offer, open, data, close, streamhost offers and activation wait, as
    // does the proxy query; the transfer's end forgets its own.
    for (const char* id : {"f1", "i1", "i2", "i3", "i4", "h1", "h2", "h3", "a1", "3"}) {
        // The data packets i2 and i3 are messages and not iq requests, yet they are tracked like
        // the rest. The id f1 was used by two offers, so it is looked up here once for both.
        EXPECT_TRUE(c.client.IsPending(id)) << id;
    }
    // A decline is itself the answer to the peer's offer, so there is nothing to wait for under
    // its id.
    EXPECT_FALSE(c.client.IsPending("o1"));
    // Entries are tied to the session name given with the call, s1 for the nine transfer ids
    // above. The proxy query was sent without a session name, so it survives as the one entry
    // left. The count also shows that accepting an offer and reporting the used streamhost add no
    // entry of their own.
    c.client.ForgetPendingOwner("s1");
    EXPECT_EQ(c.client.PendingCount(), 1);
}

// A running counter goes on 65534, 65535, 0, 1: peers take only 16 bits.
TEST(ServiceStanzas, IbbSequenceWrapsAtSixteenBits) {
    LoggedInClient c;
    ASSERT_TRUE(c.ready);
    // The written number is the low 16 bits of the counter. For 200000 that is 200000 - 3 * 65536
    // = 3392, and -1 becomes 65535, so even a negative counter gives a value in the range 0 to
    // 65535.
    struct {
        int counter;
        const char* written;
    } cases[] = {{65535, "65535"}, {65536, "0"}, {65537, "1"}, {200000, "3392"}, {-1, "65535"}};
    for (auto s : cases) {
        c.client.IbbSendData("b@l/r", "d", "s", s.counter, "");
        std::vector<String> sent = c.TakeSent();
        // Has to stop the test here, since the next line reads the first element.
        ASSERT_EQ(sent.size(), 1u);
        // Both quotes are part of the searched text, so an expected 1 can't be satisfied by a
        // longer number that merely starts with 1, such as an unwrapped 131072.
        EXPECT_GE(sent[0].indexOf(String("seq='") + s.written + "'"), 0) << s.counter;
    }
}

TEST(ServiceStanzas, VCardAndDiscoveryTexts) {
    LoggedInClient c;
    ASSERT_TRUE(c.ready);
    const String items = "http://jabber.org/protocol/disco#items";
    const String info = "http://jabber.org/protocol/disco#info";
    // The features the client declares for itself, in the order in which they are written. The
    // answer is compared as one string, so adding, removing or reordering a feature in the client
    // means changing this text as well.
    const String ownFeatures =
        "<feature var='http://jabber.org/protocol/chatstates'/>"
        "<feature var='http://jabber.org/protocol/ibb'/>"
        "<feature var='http://jabber.org/protocol/bytestreams'/>"
        "<feature var='http://jabber.org/protocol/si/profile/file-transfer'/>"
        "<feature var='http://jabber.org/protocol/si'/>"
        "<feature var='jabber:iq:last'/>"
        "<feature var='jabber:iq:time'/>"
        "<feature var='jabber:iq:version'/>"
        "<feature var='http://www.google.com/xmpp/protocol/voice/v1'/>";
    // Rows with an id of their own (the peer info and the three discovery results) don't advance
    // the counter: the peer info stands between 8 and 9, and the version request ends at 15. The
    // attribute order differs between the vCard requests and the others and is part of what is
    // checked.
    Built cases[] = {
        {"contact's vCard: to before type and id",
         [](XmppClient& x) { return x.RequestVCard("b'b@l"); },
         {"<iq to='b&apos;b@l' type='get' id='3'><vCard xmlns='vcard-temp'/></iq>"}},
        {"own vCard has no to",
         [](XmppClient& x) { return x.RequestOwnVCard(); },
         {"<iq type='get' id='4'><vCard xmlns='vcard-temp'/></iq>"}},
        {"publish inserts the vCard as it is",
         [](XmppClient& x) {
             // The ampersand arrives already escaped and must leave the same way; escaping it once
             // more would change the name that others read.
             return x.PublishVCard("<vCard xmlns='vcard-temp'><FN>A&amp;B</FN></vCard>");
         },
         {"<iq type='set' id='5'><vCard xmlns='vcard-temp'><FN>A&amp;B</FN></vCard></iq>"}},
        {"server items",
         [](XmppClient& x) { return x.DiscoverServerItems("l"); },
         {"<iq id='6' to='l' type='get'><query xmlns='" + items + "' /></iq>"}},
        {"browse items without node: a blank before />",
         [](XmppClient& x) { return x.BrowseItems("conf.l", ""); },
         {"<iq id='7' to='conf.l' type='get'><query xmlns='" + items + "' /></iq>"}},
        {"browse info with an escaped node",
         [](XmppClient& x) { return x.BrowseInfo("l", "n'1"); },
         {"<iq id='8' to='l' type='get'><query xmlns='" + info + "' node='n&apos;1'/></iq>"}},
        {"peer info under the transfer's id",
         [](XmppClient& x) { return x.RequestDiscoInfo("b@l/r", "ftask-x"); },
         {"<iq id='ftask-x' to='b@l/r' type='get'><query xmlns='" + info + "' /></iq>"}},
        {"register form",
         [](XmppClient& x) { return x.RequestRegisterForm("gw.l"); },
         {"<iq id='9' to='gw.l' type='get'><query xmlns='jabber:iq:register'/></iq>"}},
        {"register submit",
         [](XmppClient& x) { return x.SubmitRegisterForm("gw.l", "<username>u</username>"); },
         {"<iq id='10' to='gw.l' type='set'><query "
          "xmlns='jabber:iq:register'><username>u</username></query></iq>"}},
        {"command with only a node",
         [](XmppClient& x) { return x.ExecuteCommand("l", "ping", "", "", ""); },
         {"<iq id='11' to='l' type='set'><command xmlns='http://jabber.org/protocol/commands' "
          "node='ping'></command></iq>"}},
        {"command: session before action",
         [](XmppClient& x) { return x.ExecuteCommand("l", "n", "complete", "s&1", "<x/>"); },
         {"<iq id='12' to='l' type='set'><command xmlns='http://jabber.org/protocol/commands' "
          "node='n' sessionid='s&amp;1' action='complete'><x/></command></iq>"}},
        {"search form",
         [](XmppClient& x) { return x.RequestSearchForm("vjud.l"); },
         {"<iq id='13' to='vjud.l' type='get'><query xmlns='jabber:iq:search'/></iq>"}},
        {"search submit",
         [](XmppClient& x) { return x.SubmitSearch("vjud.l", "<nick>a</nick>"); },
         {"<iq id='14' to='vjud.l' type='set'><query "
          "xmlns='jabber:iq:search'><nick>a</nick></query></iq>"}},
        {"version",
         [](XmppClient& x) { return x.RequestVersion("b@l/r"); },
         {"<iq id='15' to='b@l/r' type='get'><query xmlns='jabber:iq:version'/></iq>"}},
        {"own features, last first",
         [](XmppClient& x) {
             // The list is written from its end to its start: version, a'b, z goes out as z, a'b,
             // version. Feature names are escaped on the way.
             return x.SendDiscoInfoResult("b@l/r", "q", {"jabber:iq:version", "a'b", "z"});
         },
         {"<iq id='q' to='b@l/r' type='result'><query xmlns='" + info +
          "'><feature var='z'/><feature var='a&apos;b'/><feature "
          "var='jabber:iq:version'/></query></iq>"}},
        {"own answer names the voice feature and echoes the node, escaped",
         [](XmppClient& x) { return x.SendOwnDiscoInfo("b@l/r", "q2", "http://c/'caps#voice-v1"); },
         {"<iq id='q2' to='b@l/r' type='result'><query xmlns='" + info +
          "' node='http://c/&apos;caps#voice-v1'>" + ownFeatures + "</query></iq>"}},
        {"own answer to a query without a node names none",
         [](XmppClient& x) { return x.SendOwnDiscoInfo("b@l/r", "q3", ""); },
         {"<iq id='q3' to='b@l/r' type='result'><query xmlns='" + info + "'>" + ownFeatures +
          "</query></iq>"}},
    };
    ExpectTexts(c, std::begin(cases), std::end(cases));
    // Thirteen requests with the session ids 3 to 15 plus the one under ftask-x. The three
    // discovery results answer somebody else's query and add nothing.
    EXPECT_EQ(c.client.PendingCount(), 14);
}

// Answers go back to their request only from the address asked.
TEST(ServiceStanzas, AnswersReachTheirRequests) {
    // The four requests take the ids 3 to 6 in the order of the calls, and the answers below refer
    // to them by these numbers.
    LoggedInClient c;
    ASSERT_TRUE(c.ready);
    c.client.RequestVCard("bob@localhost");                // 3
    c.client.RequestOwnVCard();                            // 4
    c.client.PublishVCard("<vCard xmlns='vcard-temp'/>");  // 5
    c.client.RequestVersion("bob@localhost/r");            // 6
    // The right id from the wrong address. The answer must be ignored without using up the entry
    // for id 3, or Bob's real answer after it would no longer find its request.
    c.Feed("<iq type='result' id='3' from='mallory@localhost'><vCard xmlns='vcard-temp'/></iq>");
    EXPECT_FALSE(c.listener.Has("onXmppVCard"));
    c.Feed(
        "<iq type='result' id='3' from='bob@localhost'><vCard "
        "xmlns='vcard-temp'><FN>Bob</FN></vCard></iq>");
    // This answer and the error after it have no sender at all. That is accepted because the own
    // vCard was asked for without an address, so the user's own server is the one to reply.
    c.Feed("<iq type='result' id='4'><vCard xmlns='vcard-temp'/></iq>");
    c.Feed("<iq type='error' id='5'><error code='500'/></iq>");
    c.Feed(
        "<iq type='result' id='6' from='bob@localhost/r'><query "
        "xmlns='jabber:iq:version'><name>n</name><version>1</version></query></iq>");
    // The complete list of events in order of arrival. The failed publish reports its own error
    // event rather than a vCard, and the answer from the wrong address adds nothing.
    EXPECT_EQ(c.listener.Names(),
              (std::vector<String>{"onXmppVCard", "onXmppVCard", "onXmppVCardUpdateError",
                                   "onXmppClientVersion"}));
    // Each answer removed its entry, the error as well as the results.
    EXPECT_EQ(c.client.PendingCount(), 0);
}

// Gives the client its stored status lists as if the server had sent them, replacing what an
// earlier case left; an empty argument empties that list. Both arguments go in as raw XML, so
// texts in them must already be escaped. The id 9 lies outside the ids 3 to 7 that the publishing
// test expects for its own requests.
void SetGoogleLists(LoggedInClient& c, const char* defaults, const char* dnd) {
    c.Feed(String("<iq type='result' id='9'><query xmlns='google:shared-status' "
                  "version='2'><status-list show='default'>") +
           defaults + "</status-list><status-list show='dnd'>" + dnd +
           "</status-list></query></iq>");
    // Drops the events caused by this preparation, so that a caller sees only what follows.
    c.listener.Clear();
}

// On this account a status change writes two stanzas: the presence for the contacts and a
// shared-status request that holds both lists in full. The shared status knows fewer shows than
// the client: 4 and 1 are published as default, 5 as away and 2 as dnd. Invisible is published as
// default with a separate flag.
TEST(ServiceStanzas, SharedStatusPublishing) {
    LoggedInClient c("Google Talk");
    ASSERT_TRUE(c.ready);
    const String head = "<query xmlns='google:shared-status' version='2'>";
    struct Case {
        const char* what;
        int show;
        const char* text;
        const char* defaults;  // the lists before
        const char* dnd;
        String presence;  // what follows the caps
        String query;     // what follows the query's head
        // What the client reports afterwards, which is the show that was asked for and not the
        // published one: 5 stays 5 although away went out.
        int storedShow;
    } cases[] = {
        {"chat publishes default and fronts the text", 4, "hi", "<status>a</status>", "", "",
         "<status>hi</status><show>default</show><status-list "
         "show='default'><status>hi</status><status>a</status></status-list><status-list "
         "show='dnd'></status-list><invisible value='false'/>",
         4},
        {"xa publishes away and keeps the lists", 5, "gone", "", "<status>b</status>",
         "<show>away</show>",
         "<status>gone</status><show>away</show><status-list show='default'></status-list>"
         "<status-list show='dnd'><status>b</status></status-list><invisible value='false'/>",
         5},
        {"invisible: empty text, available presence, lists kept", 6, "x", "<status>a</status>", "",
         "",
         "<status></status><show>default</show><status-list "
         "show='default'><status>a</status></status-list><status-list "
         "show='dnd'></status-list><invisible value='true'/>",
         6},
        {"dnd text already listed moves to the front, escaped", 2, "a&b", "",
         "<s>1</s><s>a&amp;b</s><s>3</s><s>4</s><s>5</s>", "<show>dnd</show>",
         "<status>a&amp;b</status><show>dnd</show><status-list show='default'></status-list>"
         "<status-list show='dnd'><status>a&amp;b</status><status>1</status><status>3</status>"
         "<status>4</status></status-list><invisible value='false'/>",
         2},
        {"a new text drops the oldest of five", 1, "new",
         "<s>1</s><s>2</s><s>3</s><s>4</s><s>5</s>", "", "",
         "<status>new</status><show>default</show><status-list "
         "show='default'><status>new</status><status>1</status><status>2</status><status>3</"
         "status><status>4</status></status-list><status-list show='dnd'></status-list><invisible "
         "value='false'/>",
         1},
    };
    // The presence has no id, so each case uses up one, for the shared-status request, and the
    // five cases run from 3 to 7.
    int id = 3;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Must come before SetStatus, which builds the new list from the stored one. In the dnd
        // case 1, a&b, 3, 4, 5 becomes a&b, 1, 3, 4: the text moves to the front, its earlier copy
        // goes and so does the last entry. The list entries are fed as elements named s but
        // written as status, so their text matters and not their name.
        SetGoogleLists(c, k.defaults, k.dnd);
        EXPECT_EQ(c.client.SetStatus(k.show, k.text, 9), 1);
        // When invisible, the text is held back from the contacts and from the published status.
        // The client still remembers it, as the check of GetStatusText below shows.
        String status = k.show == 6 ? String() : XmlEscape(k.text);
        // The presence comes first, then the request. The empty String turns the expression into
        // string building; adding the number straight to the literal would move a pointer instead.
        EXPECT_EQ(c.TakeSent(),
                  (std::vector<String>{
                      String("<presence>") + kCaps + k.presence + "<status>" + status +
                          "</status><priority>9</priority><x xmlns='vcard-temp:x:update'></x>"
                          "</presence>",
                      "<iq type='set' id='" + String() + id++ + "'>" + head + k.query +
                          "</query></iq>"}));
        EXPECT_EQ(c.client.GetShow(), k.storedShow);
        EXPECT_EQ(c.client.GetStatusText(), String(k.text));
    }
}

// The same show 6 that needs a flag and an ordinary presence on a Google account is sent here as a
// presence of type invisible, with its text kept, and no request follows it.
TEST(ServiceStanzas, OtherAccountsSetStatusByPresenceOnly) {
    LoggedInClient c;
    ASSERT_TRUE(c.ready);
    EXPECT_EQ(c.client.SetStatus(6, "s", 2), 1);
    EXPECT_EQ(c.TakeSent(), std::vector<String>{String("<presence type='invisible'>") + kCaps +
                                                "<status>s</status><priority>2</priority><x "
                                                "xmlns='vcard-temp:x:update'></x></presence>"});
}

TEST(ServiceStanzas, SharedStatusPushesOnlyFromTheOwnAccount) {
    LoggedInClient c("Google Talk");
    ASSERT_TRUE(c.ready);
    // The rest of an iq whose opening tag is put in front by the two feeds, so both pushes are
    // identical apart from id and sender.
    const char* push =
        "<query xmlns='google:shared-status' version='2'><status>s</status><show>dnd</show>"
        "<status-list show='away'><status>x</status></status-list><invisible value='true'/>"
        "</query></iq>";
    c.Feed(String("<iq type='set' id='p1' from='mallory@localhost'>") + push);
    // Checked before the second push, since afterwards the event would be there anyway.
    EXPECT_FALSE(c.listener.Has("onXmppSharedStatus"));
    c.Feed(String("<iq type='set' id='p2' from='alice@localhost'>") + push);
    EXPECT_TRUE(c.listener.Has("onXmppSharedStatus"));
    // The push says both dnd and invisible. The invisible flag wins, so the show is 6 and not 2.
    EXPECT_EQ(c.client.GetShow(), 6);
    EXPECT_EQ(c.client.GetStatusText(), String("s"));
    // The pushed list belongs to the show away, and its text must not end up among the default
    // ones.
    EXPECT_TRUE(c.client.RecentDefaultStatuses().empty());
    // Both pushes are answered, because an iq of type set always calls for a reply: the foreign
    // one gets an error, the own one an empty result, each under the id it came with.
    EXPECT_EQ(c.TakeSent(),
              (std::vector<String>{"<iq to='mallory@localhost' id='p1' type='error'><error "
                                   "type='cancel'><service-unavailable "
                                   "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>",
                                   "<iq type='result' to='alice@localhost' id='p2'/>"}));
}

TEST(ServiceStanzas, GatewayAndServiceTexts) {
    LoggedInClient c;
    ASSERT_TRUE(c.ready);
    // Taken from the client itself, so this row checks where the namespace is placed and not its
    // value. The gateway namespaces in the rows below are written out and do pin their values.
    const String ns = XmppClient::ServiceNamespace;
    Built cases[] = {
        {"calling-service command escaped",
         [](XmppClient& x) { return x.SendMorvellinkSession("svc@call.l", "dial <1>&2"); },
         {"<iq id='3' type='set' to='svc@call.l'><morvellink xmlns='" + ns +
          "'><body>dial &lt;1&gt;&amp;2</body></morvellink></iq>"}},
        {"leaving a gateway: three stanzas, two ids",
         [](XmppClient& x) { return x.UnregisterTransport("msn.l"); },
         {"<presence to='msn.l' type='unsubscribe'/>",
          "<iq type='set' to='msn.l' id='4'><query xmlns='jabber:iq:register'><remove/></query>"
          "</iq>",
          "<iq type='set' id='5' ><query xmlns='jabber:iq:roster'><item jid='msn.l' "
          "subscription='remove'></item></query></iq>"}},
        {"gateway roster set with empty name and group",
         [](XmppClient& x) { return x.TransportRosterSet("msn.l", "a%b.c@msn.l", "", ""); },
         {"<iq type='set' id='6' to='msn.l'><query "
          "xmlns='jabber:iq:roster:morvellink-transport'><item jid='a%b.c@msn.l' name='' "
          "><group></group></item></query></iq>"}},
        {"gateway roster remove",
         [](XmppClient& x) { return x.TransportRosterRemove("msn.l", "a@msn.l"); },
         {"<iq type='set' id='7' to='msn.l'><query "
          "xmlns='jabber:iq:roster:morvellink-transport'><item jid='a@msn.l' "
          "subscription='remove'></item></query></iq>"}},
        {"gateway subscribe escapes the gateway too",
         [](XmppClient& x) { return x.TransportSubscribe("g'w", "a<b"); },
         {"<iq type='set' id='8' to='g&apos;w' ><query "
          "xmlns='jabber:iq:subscribe:morvellink-transport'><item jid='a&lt;b'></item></query>"
          "</iq>"}},
        {"subscribe both: one write, the subscribe with the smaller id",
         [](XmppClient& x) { return x.TransportSubscribeBoth("msn.l", "a@msn.l"); },
         {"<iq type='set' id='9' to='msn.l' ><query "
          "xmlns='jabber:iq:subscribe:morvellink-transport'><item jid='a@msn.l'></item></query>"
          "</iq><iq type='set' id='10' to='msn.l' ><query "
          "xmlns='jabber:iq:subscribed:morvellink-transport'><item jid='a@msn.l'></item>"
          "</query></iq>"}},
        {"registration adds the gateway, then registers with escaped secrets",
         [](XmppClient& x) { return x.RegisterTransport("icq.l", "u", "p&<"); },
         {"<presence to='icq.l' type='subscribe'/><iq type='set' id='11'><query "
          "xmlns='jabber:iq:roster'><item jid='icq.l'></item></query></iq>",
          "<iq type='set' to='icq.l' id='12'><query "
          "xmlns='jabber:iq:register'><username>u</username><password>p&amp;&lt;</password>"
          "</query></iq>"}},
    };
    // The ids run from 3 to 12. Leaving a gateway takes 4 and 5 for its two requests and none for
    // the presence. Registering writes presence and roster entry together under 11, and the
    // registration itself follows as 12.
    ExpectTexts(c, std::begin(cases), std::end(cases));
    // The gateway's answer brings the full presence to it; its own
    // subscription request is approved without asking.
    c.Feed("<iq type='result' id='12' from='icq.l'/>");
    // This depends on the registration in the last row: icq.l is a gateway the client has just
    // registered with, which is why its request needs no question to the user.
    c.Feed("<presence type='subscribe' from='icq.l'/>");
    // The presence goes to the gateway alone, with an empty status and priority 100, as no status
    // was set in this test. The approval comes second, in the order of the two feeds.
    EXPECT_EQ(c.TakeSent(), (std::vector<String>{String("<presence to= 'icq.l'>") + kCaps +
                                                     "<status></status><priority>100</priority><x "
                                                     "xmlns='vcard-temp:x:update'></x></presence>",
                                                 "<presence to='icq.l' type='subscribed'/>"}));
    // Neither the registration's answer nor the gateway's request reaches the listener, so the
    // user is not bothered with either.
    EXPECT_TRUE(c.listener.Events().empty());
}

TEST(ServiceStanzas, NotConnectedSendsNothing) {
    RecordingListener listener;
    // Connect is not called, so there is no stream to write to.
    XmppClient client(&listener);
    // The result is 1 even without a connection, unlike the calls below, so it can't be read as
    // proof that something was written.
    EXPECT_EQ(client.UnregisterTransport("msn.l"), 1);
    EXPECT_EQ(client.TransportSubscribeBoth("msn.l", "a@msn.l"), 0);
    EXPECT_EQ(client.JoinRoom("r@c", "n", ""), 0);
    // The entry stays: a later answer must not find a stale id reused.
    EXPECT_EQ(client.OfferFile("b@l", "f", "s", "n", 1, "", {}), 0);
    // Holds although OfferFile returned 0: a failed write doesn't take the entry back, so the
    // caller has to clear it when it gives the transfer up.
    EXPECT_TRUE(client.IsPending("f"));
}

// Replies of the calling service count only from its account; gateway
// subscription requests only from a configured gateway host, whole.
TEST(ServiceStanzas, ServiceRepliesAndGatewayRequestsNeedTheirSender) {
    // Changes a setting outside the client, so it has to be undone at the end of the test. It is
    // set before the client is created and gives the one host from which gateway requests are
    // taken here.
    Endpoints::Set("MsnGatewayHost", "msn.zelvorant.example");
    LoggedInClient c;
    ASSERT_TRUE(c.ready);
    auto reply = [](const char* from) {
        return String("<iq type='set' id='m' from='") + from +
               "'><morvellink><body>balance 5</body></morvellink></iq>";
    };
    c.Feed(reply("svc@call.example/x"));  // no account configured yet
    c.client.SetServiceAccount("svc@call.example");
    c.Feed(reply("mallory@call.example"));
    // Upper and lower case and the resource after the slash don't matter for the match. The event
    // still reports the sender as it was written.
    c.Feed(reply("SVC@Call.Example/res"));
    // Exactly one event for three replies: the one before an account was set and the one from
    // another user of the same host were both ignored.
    EXPECT_EQ(c.listener.Events(),
              std::vector<String>{"onXmppMorvellinkMessage balance 5 SVC@Call.Example/res"});
    // Needed so that the checks below see the gateway events alone.
    c.listener.Clear();
    // The requested address is the same in all of these and even names the right gateway, so the
    // sender alone decides.
    auto subscribe = [](const char* from) {
        return String("<iq type='set' id='g' from='") + from +
               "'><query xmlns='jabber:iq:subscribe:morvellink-transport'><item "
               "jid='x%hotmail.com@msn.zelvorant.example'/></query></iq>";
    };
    // Near misses of the configured host: more text in front, more text behind, the parent domain,
    // an ordinary user and an empty sender. A comparison by ending or by beginning would let one
    // of the first two through.
    for (const char* from : {"evilmsn.zelvorant.example", "msn.zelvorant.example.evil",
                             "a@zelvorant.example", "mallory@localhost", ""}) {
        c.Feed(subscribe(from));
    }
    EXPECT_TRUE(c.listener.Events().empty());
    c.Feed(subscribe("MSN.zelvorant.example"));
    // The event names the contact from the item and not the gateway that sent the request. The
    // capital letters in the sender's host made no difference.
    EXPECT_EQ(c.listener.Events(),
              std::vector<String>{"onXmppSubscribe x%hotmail.com@msn.zelvorant.example"});
    // Puts the gateway host back, so that tests run later in the same process don't see the value
    // set above.
    Endpoints::Reload();
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
