#include "xmpp/HttpBindBody.h"

#include <gtest/gtest.h>

#include "tests/xmpp/XmppTestPrint.h"

namespace {
namespace ZEL_TEST_FILE {

TEST(HttpBindBody, Requests) {
    EXPECT_EQ(HttpBindWrap(7, "s1", "<iq/>", ""),
              String("<body rid='7' sid='s1' xmlns='http://jabber.org/protocol/httpbind' >"
                     "<iq xmlns='jabber:client'/></body>"));
    EXPECT_EQ(HttpBindWrap(8, "s1", "", "type='terminate'"),
              String("<body rid='8' sid='s1' xmlns='http://jabber.org/protocol/httpbind' "
                     "type='terminate'></body>"));
    EXPECT_EQ(HttpBindRestart(9, "s1", "localhost"),
              String("<body rid='9' sid='s1' xmlns='http://jabber.org/protocol/httpbind' "
                     "to='localhost' xml:lang='en' xmpp:restart='true' "
                     "xmlns:xmpp='urn:xmpp:xbosh'></body>"));
    EXPECT_EQ(HttpBindSessionRequest("localhost", "127.0.0.1", "5222", 123456),
              String("<body to='localhost' hold='1' wait='15' rid='123456' xml:lang='en' "
                     "route='xmpp:127.0.0.1:5222' ver='1.6' xmpp:version='1.0' "
                     "xmlns:xmpp='urn:xmpp:xbosh' xmlns='http://jabber.org/protocol/httpbind'/>"));
}

// Stanzas in a body would inherit httpbind's namespace: each top-level one
// without its own is qualified by jabber:client, nothing else changes.
TEST(HttpBindBody, StanzasCarryTheClientNamespace) {
    const String head = "<body rid='1' sid='s' xmlns='http://jabber.org/protocol/httpbind' >";
    struct Case {
        const char* what;
        const char* payload;
        const char* inside;
    } cases[] = {
        {"message with a body child",
         "<message to='b@l' type='chat' ><body>hi &amp; bye</body></message>",
         "<message xmlns='jabber:client' to='b@l' type='chat' ><body>hi &amp; bye</body>"
         "</message>"},
        {"two presences in one write, the second self-closed",
         "<presence to='b@l' type='subscribe'/><presence to='b@l' type='subscribed'/>",
         "<presence xmlns='jabber:client' to='b@l' type='subscribe'/><presence "
         "xmlns='jabber:client' to='b@l' type='subscribed'/>"},
        {"no attributes", "<presence><status>s</status></presence>",
         "<presence xmlns='jabber:client'><status>s</status></presence>"},
        {"an element with its own namespace is left as it is",
         "<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>AGEAYg==</auth>",
         "<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>AGEAYg==</auth>"},
        {"a child's namespace is not the stanza's",
         "<iq type='get' id='1'><query xmlns='jabber:iq:roster'/></iq>",
         "<iq xmlns='jabber:client' type='get' id='1'><query xmlns='jabber:iq:roster'/></iq>"},
        {"a prefixed element is in its prefix's namespace",
         "<stream:error><policy-violation xmlns='urn:ietf:params:xml:ns:xmpp-streams'/>"
         "</stream:error>",
         "<stream:error><policy-violation xmlns='urn:ietf:params:xml:ns:xmpp-streams'/>"
         "</stream:error>"},
        {"empty", "", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(HttpBindWrap(1, "s", k.payload, ""), head + k.inside + "</body>");
    }
}

TEST(HttpBindBody, Answers) {
    struct Case {
        const char* what;
        const char* answer;
        bool isBody;
        const char* sid;
        bool terminated;
        const char* payload;
    } cases[] = {
        // ejabberd's session creation (trimmed).
        {"created",
         "<body xmlns='http://jabber.org/protocol/httpbind' sid='ab12' wait='15' "
         "xmlns:stream='http://etherx.jabber.org/streams'><stream:features><mechanisms><mechanism>"
         "PLAIN</mechanism></mechanisms></stream:features></body>",
         true, "ab12", false,
         "<stream:features><mechanisms><mechanism>PLAIN</mechanism></mechanisms>"
         "</stream:features>"},
        {"two stanzas", "<body xmlns='x'><message/><iq type='result'/></body>", true, "", false,
         "<message/><iq type='result'/>"},
        {"empty", "<body xmlns='http://jabber.org/protocol/httpbind'/>", true, "", false, ""},
        // ejabberd after a bind without restart.
        {"terminate",
         "<body type='terminate' condition='remote-stream-error' xmlns='x'><stream:error>"
         "<invalid-xml/></stream:error></body>",
         true, "", true, "<stream:error><invalid-xml/></stream:error>"},
        {"utf-8 kept", "<body><message><body>\xC3\xA9</body></message></body>", true, "", false,
         "<message><body>\xC3\xA9</body></message>"},
        // The stanza reader refuses these: repaired or cut here, they would
        // reach it as other stanzas.
        {"bytes that are not UTF-8 kept", "<body><message><body>\xC0\xBC</body></message></body>",
         true, "", false, "<message><body>\xC0\xBC</body></message>"},
        {"tags that do not nest kept", "<body sid='a>b'><message></iq><x/></body >", true, "a>b",
         false, "<message></iq><x/>"},
        {"not a body", "<html><body/></html>", false, "", false, ""},
        {"start tag cut short", "<body sid='x'", false, "", false, ""},
        {"nothing", "", false, "", false, ""},
    };
    for (const auto& c : cases) {
        HttpBindAnswer a = ParseHttpBindBody(c.answer);
        EXPECT_EQ(a.isBody, c.isBody) << c.what;
        EXPECT_EQ(a.sid, String(c.sid)) << c.what;
        EXPECT_EQ(a.terminated, c.terminated) << c.what;
        EXPECT_EQ(a.payload, String(c.payload)) << c.what;
    }
    EXPECT_EQ(ParseHttpBindBody("<body type='terminate' condition='host-unknown'/>").condition,
              String("host-unknown"));
}

// A body that is not well-formed as a whole still carries what follows its
// start tag, marked broken: the stanzas before the fault are the reader's to
// take.
TEST(HttpBindBody, BodyBrokenAsAWholeKeepsWhatFollowsItsStartTag) {
    struct Case {
        const char* answer;
        const char* payload;
    } cases[] = {
        {"<body sid='x'><message>", "<message>"},
        {"<body sid='x'><iq/><message><body>x</message></body>",
         "<iq/><message><body>x</message></body>"},
        {"<body sid='x'><iq/><x a='</body>", "<iq/><x a='</body>"},
        {"<body sid='x'>", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        HttpBindAnswer a = ParseHttpBindBody(c.answer);
        EXPECT_TRUE(a.isBody);
        EXPECT_TRUE(a.broken);
        EXPECT_EQ(a.sid, String("x"));
        EXPECT_EQ(a.payload, String(c.payload));
    }
    EXPECT_FALSE(ParseHttpBindBody("<body sid='x'><iq/></body>").broken);
}

}  // namespace ZEL_TEST_FILE
}  // namespace
