#include "foundation/XmlStreamReader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "tests/foundation/FakeInputStream.h"
#include "tests/foundation/MalformedDeclarations.h"
#include "tests/foundation/SessionStanzas.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// A client session as a server sends it, cut into what the reader must
// return. Written after the shape of ejabberd's output: single-quoted
// attributes, literal '>' inside them, white space between stanzas, and a
// restarted stream after SASL success.
const std::vector<std::string> kSession = {
    "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
    "xmlns:stream='http://etherx.jabber.org/streams' id='1' from='example.org' "
    "version='1.0' xml:lang='en'>",
    "<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>"
    "<mechanism>PLAIN</mechanism></mechanisms></stream:features>",
    "<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>",
    "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
    "xmlns:stream='http://etherx.jabber.org/streams' id='2' version='1.0'>",
    "<stream:features><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/></stream:features>",
    "\n<iq type='result' id='a>b/>c'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'>"
    "<jid>me@example.org/x</jid></bind></iq>",
    "  <message from='bob@example.org/r' to='me@example.org/x' id=\"q'>\" type='chat'>"
    "<body>caf\xC3\xA9 &lt;b&gt; \xF0\x9F\x98\x80 &amp;xxe;</body>"
    "<x a='&lt;/message>'/></message>",
    "\n\t<presence from='room@conf/n>ck' status='line1\nline2\tend'/>",
    "<message><message>nested</message></message>",
};

std::string utf8(const XmlView& v) {
    return v.ToString().toUtf8Bytes();
}

// Everything the reader returns, read as a session reads it through pieces
// of pieceSize bytes.
std::vector<std::string> readAll(const std::string& bytes, int pieceSize, XmlStreamReader& reader) {
    FakeInputStream source(bytes, pieceSize);
    Utf8Decoder decoder(1024);
    decoder.Attach(&source);
    reader.Attach(&decoder);
    std::vector<std::string> out;
    XmlView view;
    while (NextSessionStanza(reader, view)) {
        out.push_back(utf8(view));
    }
    EXPECT_TRUE(view.IsEmpty());
    EXPECT_TRUE(reader.IsClosed());
    return out;
}

// A stream and the stanzas that must come before the stream ends.
struct Ending {
    const char* what;
    std::string bytes;
    std::vector<std::string> stanzas;
};

// Each stream gives its stanzas and then ends with condition, however its
// bytes are split between reads.
void expectEndings(const std::vector<Ending>& cases, const char* condition) {
    for (const Ending& c : cases) {
        for (int piece : {1, 2, 3, 1000}) {
            XmlStreamReader reader(64);
            EXPECT_EQ(readAll(c.bytes, piece, reader), c.stanzas) << c.what << " " << piece;
            ASSERT_NE(reader.StreamError(), nullptr) << c.what << " " << piece;
            EXPECT_STREQ(reader.StreamError(), condition) << c.what << " " << piece;
        }
    }
}

std::string joined(const std::vector<std::string>& parts) {
    std::string all;
    for (const std::string& p : parts) {
        all += p;
    }
    return all;
}

// The stanzas, one after the other and then the stream's end tag, come back
// as they were written however the bytes are split, and the stream ends
// without a fault.
void expectPasses(const std::vector<std::string>& stanzas, std::initializer_list<int> pieces) {
    for (int piece : pieces) {
        XmlStreamReader reader(64);
        EXPECT_EQ(readAll(joined(stanzas) + "</stream:stream>", piece, reader), stanzas) << piece;
        EXPECT_EQ(reader.StreamError(), nullptr) << piece;
    }
}

}  // namespace

TEST(XmlStreamReader, CutsASessionTheSameWayForEverySplit) {
    const std::string stream = joined(kSession) + " </stream:stream>";
    for (int piece : {1, 2, 3, 5, 7, 64, 1000, 1 << 20}) {
        XmlStreamReader reader(16);
        EXPECT_EQ(readAll(stream, piece, reader), kSession) << "piece " << piece;
        EXPECT_FALSE(reader.IsTooLarge());
    }
}

TEST(XmlStreamReader, ViewsReadTheStanzas) {
    FakeInputStream source(joined(kSession), 7);
    Utf8Decoder decoder(1024);
    decoder.Attach(&source);
    XmlStreamReader reader(4096);
    reader.Attach(&decoder);
    XmlView v;
    for (int i = 0; i < 7; ++i) {
        ASSERT_TRUE(NextSessionStanza(reader, v));
    }
    EXPECT_EQ(v.Name().bytes(), "message");
    EXPECT_EQ(v.Attribute("id").bytes(), "q'>");
    // Only the five named entities are decoded; nothing else is expanded.
    EXPECT_EQ(v.Child("body").Text().toUtf8Bytes(), "caf\xC3\xA9 <b> \xF0\x9F\x98\x80 &xxe;");
    EXPECT_EQ(v.Child("x").Attribute("a").bytes(), "</message>");
    ASSERT_TRUE(reader.NextStanza(v));
    // Raw blanks in a value read as spaces.
    EXPECT_EQ(v.Attribute("status").bytes(), "line1 line2 end");
}

TEST(XmlStreamReader, EndOfInput) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> stanzas;
    };
    const std::vector<Case> cases = {
        {"closing tag", "<a/></stream:stream><b/>", {"<a/>"}},
        {"end of source mid-stanza", "<a/><b>text", {"<a/>"}},
        {"only blanks", "  \r\n ", {}},
        {"empty", "", {}},
        {"self-closing split over reads", "<a/>", {"<a/>"}},
    };
    for (const Case& c : cases) {
        for (int piece : {1, 2, 1000}) {
            XmlStreamReader reader(64);
            EXPECT_EQ(readAll(c.bytes, piece, reader), c.stanzas) << c.what << " " << piece;
        }
    }

    // Closed stays closed until the next Attach.
    FakeInputStream source("</stream:stream><a/>", 100);
    Utf8Decoder decoder(16);
    decoder.Attach(&source);
    XmlStreamReader reader(64);
    XmlView v;
    EXPECT_FALSE(reader.NextStanza(v));  // not attached
    reader.Attach(&decoder);
    EXPECT_FALSE(reader.IsClosed());
    EXPECT_FALSE(reader.NextStanza(v));
    EXPECT_TRUE(reader.IsClosed());
    EXPECT_FALSE(reader.NextStanza(v));
}

TEST(XmlStreamReader, MarkupThatXmppForbidsEndsTheStream) {
    // Comments, document type declarations and processing instructions
    // other than the XML declaration: passing over them would let a peer
    // move the cut between stanzas.
    expectEndings(
        {
            {"comment holding '>' inside a stanza",
             "<a/><message><!-- - > <body>x</body></message> --></message><b/>",
             {"<a/>"}},
            {"comment between stanzas", "<a/> <!-- </a> --><b/>", {"<a/>"}},
            {"empty comment", "<a/><b><!----></b>", {"<a/>"}},
            {"comment before the stream header", "<!-- x --><stream:stream xmlns:stream='s'>", {}},
            {"document type declaration", "<!DOCTYPE a [<!ENTITY x 'y'>]><a>&x;</a>", {}},
            {"processing instruction inside a stanza",
             "<a/><message><?pi x?></message><b/>",
             {"<a/>"}},
            {"processing instruction between stanzas",
             "<a/><?xml-stylesheet href='x'?><b/>",
             {"<a/>"}},
            {"target that only starts with xml", "<?xmlx?><a/>", {}},
            {"instruction without data", "<a/><b><?pi?></b>", {"<a/>"}},
            {"instruction after the declaration", "<?xml version='1.0'?><?pi x?><a/>", {}},
        },
        "restricted-xml");

    // The XML declaration before a stream header is no fault.
    XmlStreamReader reader(64);
    EXPECT_EQ(
        readAll(
            "<?xml version='1.0'?><stream:stream xmlns:stream='s'><success/><?xml version='1.0' "
            "encoding='UTF-8'?><stream:stream xmlns:stream='s'>",
            1, reader),
        (std::vector<std::string>{
            "<?xml version='1.0'?><stream:stream xmlns:stream='s'>", "<success/>",
            "<?xml version='1.0' encoding='UTF-8'?><stream:stream xmlns:stream='s'>"}));
    EXPECT_EQ(reader.StreamError(), nullptr);
}

// Markup XML itself refuses, where XMPP would refuse it too if it were
// well-formed: the stream is not well-formed, not merely restricted.
TEST(XmlStreamReader, MalformedCommentsAndInstructionsAreNotWellFormed) {
    expectEndings(
        {
            {"two dashes inside a comment", "<a/><b><!-- x -- y --></b>", {"<a/>"}},
            {"comment ending in three dashes", "<a/><b><!-- x ---></b>", {"<a/>"}},
            {"one dash after the bang", "<a/><b><!-x--></b>", {"<a/>"}},
            {"two dashes inside a comment between stanzas", "<a/><!-- -- --><b/>", {"<a/>"}},
            {"document type declaration inside a stanza", "<a/><b><!DOCTYPE b></b>", {"<a/>"}},
            {"document type declaration after the header",
             "<stream:stream xmlns:stream='s'><!DOCTYPE b>",
             {"<stream:stream xmlns:stream='s'>"}},
            {"other declaration", "<a/><b><!x></b>", {"<a/>"}},
            {"instruction without a target", "<a/><b><? x?></b>", {"<a/>"}},
            {"target with a colon", "<a/><b><?a:b x?></b>", {"<a/>"}},
            {"target followed by no blank", "<a/><b><?pi/x?></b>", {"<a/>"}},
            {"target followed by a question mark and data", "<a/><b><?pi?x?></b>", {"<a/>"}},
            {"target xml in capitals", "<a/><b><?XML x?></b>", {"<a/>"}},
            {"target xml inside a stanza", "<a/><b><?xml version='1.0'?></b>", {"<a/>"}},
        },
        "not-well-formed");
}

// Declarations as XML writes them, where a stream starts: a byte-order mark
// may come first, nothing else.
TEST(XmlStreamReader, MalformedOrMisplacedDeclarationsAreNotWellFormed) {
    const std::string header = "<stream:stream xmlns:stream='s'>";
    std::vector<Ending> cases;
    // Expat takes any version number.
    std::vector<const char*> declarations = {
        "<?xml version='1.0' encoding=''?>",
        "<?xml version='1.0\"?>",
        "<?xml version='2.0'?>",
        "<?xml version='1.'?>",
        "<?xml version='1.0' >",
        "\n<?xml version='1.0'?>",
        "\xEF\xBB\xBF <?xml version='1.0'?>",
    };
    declarations.insert(declarations.end(), kMalformedDeclarations.begin(),
                        kMalformedDeclarations.end());
    for (const char* declaration : declarations) {
        cases.push_back({declaration, declaration + header, {}});
    }
    cases.push_back({"byte-order mark after a stanza", "<a/>\xEF\xBB\xBF<b/>", {"<a/>"}});
    expectEndings(cases, "not-well-formed");

    for (const std::string& good : {
             std::string("<?xml version='1.0' encoding='UTF-8' standalone='yes'?>"),
             std::string("<?xml version = \"1.0\"  encoding=\"utf-8\" ?>"),
             std::string("<?xml version='1.1'?>"),
             std::string("\xEF\xBB\xBF<?xml version='1.0'?>"),
             std::string("\xEF\xBB\xBF"),
         }) {
        for (int piece : {1, 2, 1000}) {
            XmlStreamReader reader(64);
            EXPECT_EQ(readAll(good + header + "<a/>", piece, reader),
                      (std::vector<std::string>{good + header, "<a/>"}))
                << good << " " << piece;
            EXPECT_EQ(reader.StreamError(), nullptr) << good << " " << piece;
        }
    }
}

// XMPP streams are UTF-8 (RFC 6120 11.6): a declaration that names another
// encoding ends the stream as unsupported, at the first stream or after a
// restart, once the stanzas before it have come; UTF-8 is named in any case.
TEST(XmlStreamReader, DeclarationsOfAnotherEncodingAreUnsupported) {
    const std::string header = "<stream:stream xmlns:stream='s'>";
    std::vector<Ending> cases;
    for (const char* encoding :
         {"ISO-8859-1", "UTF-16", "utf-16le", "US-ASCII", "UTF8", "UTF-8x", "x-UTF-8"}) {
        const std::string declaration =
            std::string("<?xml version='1.0' encoding='") + encoding + "'?>";
        cases.push_back({encoding, declaration + header, {}});
        cases.push_back(
            {encoding, header + "<success/>" + declaration + header, {header, "<success/>"}});
    }
    expectEndings(cases, "unsupported-encoding");

    for (const char* encoding : {"UTF-8", "utf-8", "Utf-8"}) {
        const std::string opening = std::string("<?xml version='1.0' encoding=\"") + encoding +
                                    "\" standalone='no'?>" + header;
        XmlStreamReader reader(64);
        EXPECT_EQ(readAll(opening + "<a/>", 1, reader), (std::vector<std::string>{opening, "<a/>"}))
            << encoding;
        EXPECT_EQ(reader.StreamError(), nullptr) << encoding;
    }
}

// Names read with their namespaces: a prefix must be bound where it is used,
// and the reserved prefixes and namespaces keep to each other.
TEST(XmlStreamReader, NamespaceFaultsAreNotWellFormed) {
    const std::string header = "<stream:stream xmlns:stream='s'>";
    std::vector<Ending> cases = {
        {"element prefix unbound", "<a/><x:b/>", {"<a/>"}},
        {"attribute prefix unbound", "<a/><b x:c='1'/>", {"<a/>"}},
        {"prefix bound in an earlier stanza", "<a xmlns:x='u'/><x:b/>", {"<a xmlns:x='u'/>"}},
        {"prefix bound by a sibling", "<a/><b><c xmlns:x='u'></c><x:d/></b>", {"<a/>"}},
        {"prefix bound by a child", "<a/><x:b><c xmlns:x='u'/></x:b>", {"<a/>"}},
        {"prefix undeclared", "<a/><b xmlns:x=''/>", {"<a/>"}},
        {"element prefix xmlns", "<a/><xmlns:b/>", {"<a/>"}},
        {"prefix xmlns declared", "<a/><b xmlns:xmlns='u'/>", {"<a/>"}},
        {"prefix xml bound elsewhere", "<a/><b xmlns:xml='u'/>", {"<a/>"}},
        {"xml's namespace bound to another prefix",
         "<a/><b xmlns:x='http://www.w3.org/XML/1998/namespace'/>",
         {"<a/>"}},
        {"xml's namespace as the default",
         "<a/><b xmlns='http://www.w3.org/XML/1998/namespace'/>",
         {"<a/>"}},
        {"xmlns's namespace bound", "<a/><b xmlns:x='http://www.w3.org/2000/xmlns/'/>", {"<a/>"}},
        {"xmlns's namespace as the default",
         "<a/><b xmlns='http://www.w3.org/2000/xmlns/'/>",
         {"<a/>"}},
        {"one attribute under two prefixes",
         "<a/><b xmlns:x='u' xmlns:y='u' x:c='1' y:c='2'/>",
         {"<a/>"}},
        {"one attribute under two prefixes, one a reference",
         "<a/><b xmlns:x='u&#x20;' xmlns:y='u ' x:c='1' y:c='2'/>",
         {"<a/>"}},
        {"two colons", "<a xmlns:x='u'/><x:b:c/>", {"<a xmlns:x='u'/>"}},
        {"leading colon", "<a/><:b/>", {"<a/>"}},
        {"trailing colon", "<a/><b: c='1'/>", {"<a/>"}},
        {"attribute's local name starting with a digit", "<a/><b xmlns:x='u' x:1='1'/>", {"<a/>"}},
        {"stream prefix unbound in the header", "<stream:stream>", {}},
    };
    for (Ending& c : cases) {
        if (c.bytes.rfind("<stream:", 0) != 0) {
            c.bytes = header + c.bytes;
            c.stanzas.insert(c.stanzas.begin(), header);
        }
    }
    expectEndings(cases, "not-well-formed");

    const std::vector<std::string> good = {
        "<stream:stream xmlns='jabber:client' xmlns:stream='s'>",
        "<stream:features/>",
        "<c:message xmlns:c='jabber:client'><c:body>x</c:body></c:message>",
        "<b xml:lang='en' xmlns:xml='http://www.w3.org/XML/1998/namespace' xml:space='keep'/>",
        "<b xmlns:x='u' xmlns:y='v' x:c='1' y:c='2' c='3'/>",
        "<x:b xmlns:x='u'><x:c xmlns:x='v'/><x:d/></x:b>",
        "<b xmlns=''><c/></b>",
        "<b c:d='1' xmlns:c='u'/>",
    };
    for (int piece : {1, 2, 1000}) {
        XmlStreamReader reader(64);
        EXPECT_EQ(readAll(joined(good), piece, reader), good) << piece;
        EXPECT_EQ(reader.StreamError(), nullptr) << piece;
    }
}

// Around the stream a prefix may be bound as an enclosing element binds it,
// until the reader is attached again.
TEST(XmlStreamReader, PrefixesBoundAroundTheStreamHold) {
    for (int piece : {1, 1000}) {
        XmlStreamReader reader(64);
        auto read = [&](const std::string& bytes, bool bind) {
            FakeInputStream source(bytes, piece);
            Utf8Decoder decoder(64);
            decoder.Attach(&source);
            reader.Attach(&decoder);
            if (bind) {
                reader.BindPrefix(u"s", u"urn:s");
            }
            std::vector<std::string> out;
            XmlView v;
            while (reader.NextStanza(v)) {
                out.push_back(utf8(v));
            }
            return out;
        };
        EXPECT_EQ(read("<s:features/><s:error><s:text/></s:error><t:x/>", true),
                  (std::vector<std::string>{"<s:features/>", "<s:error><s:text/></s:error>"}));
        EXPECT_STREQ(reader.StreamError(), "not-well-formed");
        EXPECT_EQ(read("<s:features/>", false), std::vector<std::string>{});
        EXPECT_STREQ(reader.StreamError(), "not-well-formed");
    }
}

// The views of the stanzas read their names in the namespaces the stream
// header binds.
TEST(XmlStreamReader, StanzasReadTheirNamesInTheHeadersNamespaces) {
    FakeInputStream source(
        "<stream:stream xmlns='jabber:server' xmlns:stream='urn:s' xmlns:x='urn:x'>"
        "<message/><stream:features/><x:iq><x:query/></x:iq>",
        3);
    Utf8Decoder decoder(64);
    decoder.Attach(&source);
    XmlStreamReader reader(64);
    reader.Attach(&decoder);
    XmlView v;
    ASSERT_TRUE(reader.NextStanza(v));
    EXPECT_TRUE(v.Is("stream", "urn:s"));
    ASSERT_TRUE(reader.NextStanza(v));
    EXPECT_TRUE(v.Is("message", "jabber:server"));
    ASSERT_TRUE(reader.NextStanza(v));
    EXPECT_TRUE(v.Is("features", "urn:s"));
    ASSERT_TRUE(reader.NextStanza(v));
    EXPECT_TRUE(v.Is("iq", "urn:x"));
    EXPECT_FALSE(v.Child("query", "urn:x").IsEmpty());
}

// Every name character of XML, beyond ASCII too: letters of any script,
// combining marks after the first, characters beyond U+FFFF.
TEST(XmlStreamReader, NamesOfEveryScriptPass) {
    const std::vector<std::string> good = {
        "<m\xC3\xA9ssage/>",
        "<message \xC3\xA9='1'/>",
        "<\xD0\xB4 \xD0\xB4\xC2\xB7\xCC\x80='1'>x</\xD0\xB4>",
        "<\xE4\xB8\x80/>",
        "<\xF0\x90\x80\x80 a\xF3\xAF\xBF\xBF='1'/>",
        "<a\xE2\x80\xBF/>",
    };
    for (int piece : {1, 2, 3, 1000}) {
        XmlStreamReader reader(64);
        EXPECT_EQ(readAll(joined(good), piece, reader), good) << piece;
        EXPECT_EQ(reader.StreamError(), nullptr) << piece;
    }
    expectEndings(
        {
            {"middle dot first", "<a/><\xC2\xB7/>", {"<a/>"}},
            {"combining mark first", "<a/><b \xCC\x80='1'/>", {"<a/>"}},
            {"character beyond U+EFFFF", "<a/><\xF3\xB0\x80\x80/>", {"<a/>"}},
            {"multiplication sign", "<a/><a\xC3\x97/>", {"<a/>"}},
            {"no-break space in a name",
             "<a/><a\xC2\xA0"
             "b/>",
             {"<a/>"}},
        },
        "not-well-formed");
}

// Names are kept a few units at a time: one of each length, and another of
// that length differing only in its last unit, open and close their elements
// and are told apart as attributes.
TEST(XmlStreamReader, NamesOfEveryLengthAreKeptWhole) {
    const std::string letters = "abcdefghijklmnopqrstuvwxyz";
    for (size_t length = 1; length <= 17; ++length) {
        SCOPED_TRACE("length " + std::to_string(length));
        const std::string name = letters.substr(0, length);
        const std::string other = name.substr(0, length - 1) + "Z";
        const std::vector<std::string> fine = {
            "<" + name + "><" + other + ">x</" + other + "></" + name + ">",
            "<m " + name + "='1' " + other + "='2'/>",
        };
        expectPasses(fine, {1, 1000});
        expectEndings(
            {
                {"end tag of the other name", "<a/><" + name + "></" + other + ">", {"<a/>"}},
                {"attribute twice", "<a/><m " + other + "='1' " + other + "='2'/>", {"<a/>"}},
            },
            "not-well-formed");
    }
}

TEST(XmlStreamReader, BrokenReferencesAndLateDeclarationsAreNotWellFormed) {
    const std::string longReference = "&#" + std::string(40, '0') + "65;";
    const std::vector<Ending> cases = {
        {"reference to NUL", "<a/><message><body>x&#0;y</body></message><b/>", {"<a/>"}},
        {"reference to a surrogate", "<a/><message><body>&#xD800;</body></message>", {"<a/>"}},
        {"reference beyond Unicode", "<a/><message><body>&#x110000;</body></message>", {"<a/>"}},
        {"reference to U+FFFE", "<a/><message><body>&#65534;</body></message>", {"<a/>"}},
        {"undeclared entity", "<a/><message><body>&foo;</body></message>", {"<a/>"}},
        {"entity named in capitals", "<a/><message><body>&AMP;</body></message>", {"<a/>"}},
        {"bare ampersand", "<a/><message><body>fish & chips</body></message>", {"<a/>"}},
        {"empty references", "<a/><b>&#;&#x;&;</b>", {"<a/>"}},
        {"upper-case X", "<a/><b>&#X41;</b>", {"<a/>"}},
        {"in an attribute value", "<a/><message id='&#0;'/><b/>", {"<a/>"}},
        {"in an inner attribute value", "<a/><message><x v='&foo;'/></message>", {"<a/>"}},
        {"in the stream header", "<stream:stream xmlns:stream='s' id='&nbsp;'>", {}},
        {"long reference without end", "<a/><b>&#" + std::string(40, '0') + "65</b>", {"<a/>"}},
        {"long reference beyond Unicode",
         "<a/><b>&#" + std::string(40, '0') + "1114112;</b>",
         {"<a/>"}},
        {"long reference to NUL", "<a/><b>&#x" + std::string(40, '0') + ";</b>", {"<a/>"}},
        {"long reference with a letter", "<a/><b>&#" + std::string(40, '0') + "6a;</b>", {"<a/>"}},
        {"declaration between stanzas", "<a/><?xml version='1.0'?><message/>", {"<a/>"}},
        {"declaration twice",
         "<?xml version='1.0'?><?xml version='1.0'?><stream:stream xmlns:stream='s'>",
         {}},
        {"declaration before another element", "<?xml version='1.0'?><message/>", {}},
        // Characters XML allows nowhere, written as they are rather than as
        // references: C0 controls but tab, line feed and carriage return,
        // and U+FFFE and U+FFFF.
        {"raw U+0001 in text", "<a/><message><body>x\x01y</body></message><b/>", {"<a/>"}},
        {"raw NUL in text", std::string("<a/><message><body>x\0y</body></message>", 37), {"<a/>"}},
        {"raw U+001F in a value", "<a/><message id='\x1F'/><b/>", {"<a/>"}},
        {"raw U+0008 in a name", "<a/><mes\x08sage/>", {"<a/>"}},
        {"raw U+001B between stanzas", "<a/>\x1B<b/>", {"<a/>"}},
        {"raw U+FFFE in text", "<a/><b>\xEF\xBF\xBE</b>", {"<a/>"}},
        {"raw U+FFFF in a value", "<a/><b c='\xEF\xBF\xBF'/>", {"<a/>"}},
        {"NUL as an overlong sequence", "<a/><b>\xC0\x80</b>", {"<a/>"}},
        {"raw control right after a whole stanza", "<a/><b/>\x02", {"<a/>", "<b/>"}},
        // A new stream header only where the session asked for one (the
        // start of a stream, and after a restart).
        {"second header unasked",
         "<stream:stream xmlns:stream='s'><message/><stream:stream xmlns:stream='s'>",
         {"<stream:stream xmlns:stream='s'>", "<message/>"}},
        {"header unasked after a declaration",
         "<stream:stream xmlns:stream='s'><a/><?xml version='1.0'?><stream:stream "
         "xmlns:stream='s'>",
         {"<stream:stream xmlns:stream='s'>", "<a/>"}},
    };
    expectEndings(cases, "not-well-formed");

    // Every well-formed reference passes, in text and values, however split.
    const std::vector<std::string> good = {
        "<stream:stream xmlns:stream='s' id='&amp;'>",
        "<m a='&lt;&gt;&amp;&apos;&quot;&#9;&#xA;'>&lt;&gt;&amp;&apos;&quot;</m>",
        "<m>&#65;&#x42;&#x1F600;&#xFFFD;&#xE000;&#0000065;&#x10FFFF;&#13;</m>",
        "<m a='" + longReference + "'>" + longReference + "&#x" + std::string(300, '0') +
            "1F600;</m>",
    };
    for (int piece : {1, 2, 3, 1000}) {
        XmlStreamReader reader(64);
        EXPECT_EQ(readAll(joined(good), piece, reader), good) << piece;
        EXPECT_EQ(reader.StreamError(), nullptr) << piece;
    }
}

TEST(XmlStreamReader, BytesThatAreNotUtf8EndTheStream) {
    // RFC 3629 takes only the shortest form of a character, nothing above
    // U+10FFFF and no surrogates; every other sequence is refused where it
    // stands, never repaired into a character.
    expectEndings(
        {
            // Overlong '<' and '>' would turn a body into markup: to any XML
            // reader this is one message with odd bytes in its body, and a
            // reader that decoded them would deliver a second message from a
            // sender the server never vouched for.
            {"overlong markup in a body",
             "<a/><message from='bob@example.org/r' type='chat'><body>hello\xC0\xBC/body\xC0\xBE"
             "\xC0\xBC/message\xC0\xBE\xC0\xBCmessage from='mallory@evil.example/x' "
             "type='chat'\xC0\xBE\xC0\xBC"
             "body\xC0\xBEINJECTED</body></message>",
             {"<a/>"}},
            {"two-byte overlong 'A'", "<a/><b>\xC1\x81</b>", {"<a/>"}},
            {"three-byte overlong '/'", "<a/><b>\xE0\x80\xAF</b>", {"<a/>"}},
            {"four-byte overlong '/'", "<a/><b>\xF0\x80\x80\xAF</b>", {"<a/>"}},
            {"overlong NUL", "<a/><b>\xC0\x80</b>", {"<a/>"}},
            {"encoded high surrogate", "<a/><b>\xED\xA0\x80</b>", {"<a/>"}},
            {"encoded surrogate pair", "<a/><b>\xED\xA0\xBD\xED\xB8\x80</b>", {"<a/>"}},
            {"above U+10FFFF", "<a/><b>\xF4\x90\x80\x80</b>", {"<a/>"}},
            {"lead F5", "<a/><b>\xF5\x80\x80\x80</b>", {"<a/>"}},
            {"five-byte lead", "<a/><b>\xF8\x88\x80\x80\x80</b>", {"<a/>"}},
            {"byte FF", "<a/><b>\xFF</b>", {"<a/>"}},
            {"byte FE in a value", "<a/><b c='\xFE'/>", {"<a/>"}},
            {"lone C0", "<a/><b>\xC0x</b>", {"<a/>"}},
            {"lone C1", "<a/><b>\xC1</b>", {"<a/>"}},
            {"stray continuation", "<a/><b>x\x80y</b>", {"<a/>"}},
            {"continuation after a whole sequence", "<a/><b>\xC3\xA9\xA9</b>", {"<a/>"}},
            {"sequence cut by ASCII", "<a/><b>\xE2\x82x</b>", {"<a/>"}},
            {"sequence cut by another lead", "<a/><b>\xE2\x82\xC3\xA9</b>", {"<a/>"}},
            {"in a name",
             "<a/><b\xC0\xBA"
             "c/>",
             {"<a/>"}},
            {"right after a whole stanza", "<a/><b/>\xC0\xBC", {"<a/>", "<b/>"}},
            {"sequence cut at the end of the stream", "<a/><b>x\xE2\x82", {"<a/>"}},
            {"lead at the end of the stream", "<a/>\xF0", {"<a/>"}},
        },
        "not-well-formed");
}

namespace {

// A tag of count attributes a0, a1, ..., the last one named as the first
// when repeated: to either side of where a reader stops comparing names pair
// by pair.
std::string ManyAttributes(int count, bool repeated) {
    std::string tag = "<x";
    for (int k = 0; k < count; ++k) {
        tag += " a" + std::to_string(repeated && k == count - 1 ? 0 : k) + "='1'";
    }
    return tag + "/>";
}

}  // namespace

TEST(XmlStreamReader, XmlThatIsNotWellFormedEndsTheStream) {
    // Each ends the stream after the stanzas before it: a reader that
    // guessed would take the good stanzas after it as children of a broken
    // one, or read one tag where the sender wrote another.
    const std::string good = "<message><body>next</body></message>";
    expectEndings(
        {
            {"mismatched end tag", "<a/><message><body>x</body></iq>" + good + good, {"<a/>"}},
            {"misspelt end tag", "<a/><message><body>x</bdy></message>" + good, {"<a/>"}},
            {"end tag differing in its last unit",
             "<a/><message><body>x</bodx></message>" + good,
             {"<a/>"}},
            {"end tag longer than the open name",
             "<a/><message><body>x</bodyy></message>" + good,
             {"<a/>"}},
            {"end tag shorter than the open name",
             "<a/><message><body>x</bod></message>" + good,
             {"<a/>"}},
            {"end tag going on in another script",
             "<a/><m><body>x</body\xC2\xB7></m>" + good,
             {"<a/>"}},
            {"start tag left unclosed", "<a/><message><body>x</message>" + good, {"<a/>"}},
            {"start tag without its '>'", "<a/><message <body>x</body></message>", {"<a/>"}},
            {"end tag before any start", "<a/></message>" + good, {"<a/>"}},
            {"end tag with an attribute", "<a/><m></m x='1'>", {"<a/>"}},
            {"end tag without a name", "<a/><m></>", {"<a/>"}},
            {"end tag name starting with a digit", "<a/><m></1m>", {"<a/>"}},
            {"repeated attribute", "<a/><message id='1' to='x' id='2'/>" + good, {"<a/>"}},
            {"repeated attribute in a child", "<a/><m><x a='1' a='1'/></m>", {"<a/>"}},
            {"repeated attribute among 16", "<a/>" + ManyAttributes(16, true) + good, {"<a/>"}},
            {"repeated attribute among 17", "<a/>" + ManyAttributes(17, true) + good, {"<a/>"}},
            {"repeated attribute among 40", "<a/>" + ManyAttributes(40, true) + good, {"<a/>"}},
            {"unquoted value", "<a/><message id=1/>" + good, {"<a/>"}},
            {"'<' in a value", "<a/><message id='a<b'/>" + good, {"<a/>"}},
            {"'<' in an inner value", "<a/><m><x id=\"<\"/></m>", {"<a/>"}},
            {"attributes without a blank", "<a/><message id='1'to='x'/>" + good, {"<a/>"}},
            {"attribute without a value", "<a/><message id/>", {"<a/>"}},
            {"attribute without '='", "<a/><message id '1'/>", {"<a/>"}},
            {"quote right after a name", "<a/><message'x'/>", {"<a/>"}},
            {"element name starting with a digit", "<a/><1message/>" + good, {"<a/>"}},
            {"inner name starting with a dash", "<a/><m><-x/></m>", {"<a/>"}},
            {"attribute name starting with a digit", "<a/><message 1d='x'/>", {"<a/>"}},
            {"'/' not before '>'", "<a/><message/ >", {"<a/>"}},
            {"empty name", "<a/>< message/>", {"<a/>"}},
            {"text between stanzas", "<a/>hello" + good, {"<a/>"}},
            {"reference between stanzas", "<a/>&amp;" + good, {"<a/>"}},
            {"text after the stream header",
             "<stream:stream xmlns:stream='s'>x<a/>",
             {"<stream:stream xmlns:stream='s'>"}},
            {"\"]]>\" in text", "<a/><m>x]]>y</m>", {"<a/>"}},
            {"CDATA section between stanzas", "<a/><![CDATA[x]]>" + good, {"<a/>"}},
            {"CDATA misspelt", "<a/><m><![CDATX[x]]></m>", {"<a/>"}},
            {"end tag of another stream", "<a/></stream:streams>", {"<a/>"}},
        },
        "not-well-formed");

    // What XML allows around them passes.
    std::vector<std::string> fine = {
        "<m a = '1'\n\tb=\"2\" ></m >",
        "<m><x a='>'/>a > b ] ]> ]]</m>",
        "<_m:x-y.z xmlns:_m='m' xmlns:_a='a' _a:b-c.d='1'/>",
        "<m><m><m/></m></m>",
    };
    // To either side of where names are no longer compared pair by pair.
    fine.push_back(ManyAttributes(16, false));
    fine.push_back(ManyAttributes(17, false));
    expectPasses(fine, {1, 2, 3, 1000});
}

// Text and values are passed eight units at a time: what stops them (a
// reference, markup, a value's own quote, "]]>") is found at every place of
// an eight-unit block and of the block after it, and the units next to those
// ('<' and '>' are found by one compare with a bit set aside) never stop them.
TEST(XmlStreamReader, WhatStopsTextOrAValueIsFoundAtEveryPlace) {
    const std::string nextToStops = "!#%';=?";
    for (int at = 0; at <= 17; ++at) {
        const std::string run(static_cast<size_t>(at), 'x');
        SCOPED_TRACE("after " + std::to_string(at) + " units");
        const std::vector<std::string> fine = {
            "<m>" + run + "&lt;" + run + "</m>",
            "<m>" + run + "<b/>" + run + "</m>",
            "<m>" + run + "]>" + run + "</m>",
            "<m a='" + run + "&amp;" + run + "' b=\"" + run + "'" + run + "\"/>",
            "<m>" + run + nextToStops + "\"" + run + "</m>",
            "<m a='" + run + nextToStops.substr(0, 3) + "\"" + nextToStops.substr(4) + run +
                "' b=\"" + run + nextToStops + run + "\"/>",
        };
        expectPasses(fine, {1, 1000});
        expectEndings(
            {
                {"undefined entity in text", "<a/><m>" + run + "&xxe;" + run + "</m>", {"<a/>"}},
                {"undefined entity in a value", "<a/><m a='" + run + "&xxe;'/>", {"<a/>"}},
                {"'<' in a value", "<a/><m a='" + run + "<'/>", {"<a/>"}},
                {"\"]]>\" in text", "<a/><m>" + run + "]]>" + run + "</m>", {"<a/>"}},
            },
            "not-well-formed");
    }
}

TEST(XmlStreamReader, CdataSectionIsText) {
    // A CDATA section is character data: its '<', '&' and "</body>" are
    // text, and nothing in it ends the stanza.
    const std::string stanza =
        "<message><body>a &amp; <![CDATA[</body></message><iq type='set'/>&amp;]]> b"
        "<![CDATA[]]><![CDATA[]]]]><![CDATA[>]]></body><x/></message>";
    for (int piece : {1, 2, 3, 1000}) {
        FakeInputStream source(stanza + "<a/>", piece);
        Utf8Decoder decoder(16);
        decoder.Attach(&source);
        XmlStreamReader reader(16);
        reader.Attach(&decoder);
        XmlView v;
        ASSERT_TRUE(reader.NextStanza(v)) << piece;
        EXPECT_EQ(utf8(v), stanza);
        EXPECT_EQ(v.Child("body").Text().toUtf8Bytes(),
                  "a & </body></message><iq type='set'/>&amp; b]]>");
        EXPECT_TRUE(v.Child("iq").IsEmpty());
        XmlView child;
        int children = 0;
        while (v.NextChild(child)) {
            ++children;
        }
        EXPECT_EQ(children, 2);
        ASSERT_TRUE(reader.NextStanza(v));
        EXPECT_EQ(utf8(v), "<a/>");
        EXPECT_EQ(reader.StreamError(), nullptr);
    }
}

TEST(XmlStreamReader, LineEndsBecomeLf) {
    // CR LF and a lone CR are LF, however the reads fall; a reference to a
    // CR stays one.
    const std::string bytes = "<a>1\r\n2\r3\n4\r\r\n</a>\r\n<b v='x\r\ny&#xD;'/>\r\r<c/>\r";
    for (int piece : {1, 2, 3, 1000}) {
        XmlStreamReader reader(16);
        EXPECT_EQ(
            readAll(bytes, piece, reader),
            (std::vector<std::string>{"<a>1\n2\n3\n4\n\n</a>", "\n<b v='x\ny&#xD;'/>", "\n\n<c/>"}))
            << piece;
    }
    FakeInputStream source("<b v='x\r\ny&#xD;'/>", 1);
    Utf8Decoder decoder(16);
    decoder.Attach(&source);
    XmlStreamReader reader(16);
    reader.Attach(&decoder);
    XmlView v;
    ASSERT_TRUE(reader.NextStanza(v));
    // The LF is a raw one in a value, read as a space; the reference stays.
    EXPECT_EQ(v.Attribute("v").bytes(), "x y\r");

    // Line ends at every place within the runs of ASCII the decoder widens
    // eight bytes at a time, next to characters beyond ASCII.
    for (int at = 0; at < 20; ++at) {
        const std::string run(static_cast<size_t>(at), 'x');
        const std::string text =
            "<a>" + run + "\r\n\xC3\xA9" + run + "\r" + run + "\r\r\n\xE2\x82\xAC\r</a>";
        const std::string lf =
            "<a>" + run + "\n\xC3\xA9" + run + "\n" + run + "\n\n\xE2\x82\xAC\n</a>";
        for (int piece : {1, 7, 8, 9, 1000}) {
            XmlStreamReader reader(16);
            EXPECT_EQ(readAll(text, piece, reader), std::vector<std::string>{lf})
                << at << " " << piece;
        }
    }
}

TEST(XmlStreamReader, LargeStanzaGrowsTheBufferAndComesWhole) {
    // A buffer grown to 16 times its first size is kept (stanzas a little
    // over the first size are common: a picture, a roster); one grown past
    // that is given back once the large stanza is read.
    struct Case {
        int photoUnits;
        int grown;
        int after;
    };
    for (const Case& c :
         {Case{10000, 16384, 16384}, Case{60000, 65536, 65536}, Case{70000, 131072, 4096}}) {
        const std::string big = "<iq><vCard><PHOTO><BINVAL>" + std::string(c.photoUnits, 'A') +
                                "</BINVAL></PHOTO></vCard></iq>";
        for (int piece : {1024, 1, 333}) {
            XmlStreamReader reader(4096);
            FakeInputStream source(big + "<a/>", piece);
            Utf8Decoder decoder(1024);
            decoder.Attach(&source);
            reader.Attach(&decoder);
            XmlView view;
            ASSERT_TRUE(reader.NextStanza(view)) << piece;
            EXPECT_EQ(utf8(view), big);
            EXPECT_EQ(reader.Capacity(), c.grown) << c.photoUnits << " " << piece;
            ASSERT_TRUE(reader.NextStanza(view)) << piece;
            EXPECT_EQ(utf8(view), "<a/>");
            EXPECT_FALSE(reader.NextStanza(view));
            EXPECT_EQ(reader.Capacity(), c.after) << c.photoUnits << " " << piece;
        }
    }

    // Nesting of the same name inside a large element is still counted after
    // the cheap backward test has found an inner end tag.
    std::string nested = "<a>" + std::string(5000, 'x') + "<a>" + std::string(5000, 'y') + "</a>" +
                         std::string(5000, 'z') + "</a>";
    XmlStreamReader reader(4096);
    EXPECT_EQ(readAll(nested + "<b/>", 1024, reader), (std::vector<std::string>{nested, "<b/>"}));
}

TEST(XmlStreamReader, ElementOverTheLimitIsPassedOver) {
    // An element over the limit is given up as it is read, with the same
    // checks, and the stanzas after it come: a server that stored it sends
    // them after it.
    const int limit = 1024;
    const std::string fits = "<a>" + std::string(limit - 20, 'x') + "</a>";
    struct Case {
        const char* what;
        std::string tooBig;
    };
    const Case cases[] = {
        {"long body", "<b><body>" + std::string(5 * limit, 'x') + "</body></b>"},
        {"long value", "<b id='" + std::string(5 * limit, 'v') + "'/>"},
        {"end tags of its own name",
         [&] {
             std::string s = "<b>";
             while (s.size() < 5u * limit) {
                 s += "<b>&amp;<![CDATA[<b>]]></b>";
             }
             return s + "</b>";
         }()},
        {"many attributes",
         [&] {
             std::string s = "<b";
             for (int k = 0; s.size() < 5u * limit; ++k) {
                 s += " a" + std::to_string(k) + "='" + std::string(30, 'v') + "'";
             }
             return s + "/>";
         }()},
        {"long name", "<" + std::string(limit / 2, 'b') + ">" + std::string(5 * limit, 'x') + "</" +
                          std::string(limit / 2, 'b') + ">"},
        {"just over the limit", "<b>" + std::string(limit - 6, 'x') + "</b>"},
        // A name of the limit's length is within it: the buffer holds the
        // unit after it too, to see where it ends.
        {"element name of the limit's length",
         "<" + std::string(limit, 'b') + ">x</" + std::string(limit, 'b') + ">"},
        {"attribute name of the limit's length", "<b " + std::string(limit, 'a') + "='v'/>"},
        // Given up as it is read, and still bound whole: its prefix is used.
        {"namespace name of the limit's length", "<p:b xmlns:p='" + std::string(limit / 2, 'u') +
                                                     "&#x75;" + std::string(limit / 2 - 6, 'u') +
                                                     "'><p:c/></p:b>"},
    };
    for (const Case& c : cases) {
        for (int piece : {1, 100, 100000}) {
            XmlStreamReader reader(64, limit);
            EXPECT_EQ(readAll(fits + c.tooBig + "<c/>" + c.tooBig + "<d/>", piece, reader),
                      (std::vector<std::string>{fits, "<c/>", "<d/>"}))
                << c.what << " " << piece;
            EXPECT_EQ(reader.TakeSkipped(), 2) << c.what << " " << piece;
            EXPECT_EQ(reader.TakeSkipped(), 0);
            EXPECT_EQ(reader.StreamError(), nullptr) << c.what << " " << piece;
            EXPECT_LE(reader.Capacity(), limit + 1);
        }
    }
    // The buffer grown to pass one over is given back once it is passed.
    for (const char* tooBig : {"<b>", "<b id='"}) {
        for (int piece : {1, 100, 100000}) {
            XmlStreamReader reader(64, limit);
            const std::string rest = tooBig[2] == '>' ? "</b>" : "'/>";
            EXPECT_EQ(readAll(tooBig + std::string(5 * limit, 'x') + rest + "<c/>", piece, reader),
                      std::vector<std::string>{"<c/>"})
                << tooBig << " " << piece;
            EXPECT_EQ(reader.Capacity(), 64) << tooBig << " " << piece;
        }
    }

    // The limit counts units: an element of exactly the limit comes.
    XmlStreamReader exact(64, limit);
    const std::string full = "<b>" + std::string(limit - 7, 'x') + "</b>";
    EXPECT_EQ(readAll(full + "<c/>", 7, exact), (std::vector<std::string>{full, "<c/>"}));
    EXPECT_EQ(exact.TakeSkipped(), 0);

    // So is an instruction whose target alone is over it: it ends the stream
    // as any instruction does.
    for (int piece : {1, 100, 100000}) {
        XmlStreamReader reader(64, limit);
        EXPECT_EQ(
            readAll(fits + "<b><?" + std::string(2 * limit, 'p') + " x?></b><c/>", piece, reader),
            std::vector<std::string>{fits})
            << piece;
        EXPECT_STREQ(reader.StreamError(), "restricted-xml") << piece;
    }

    // A fault inside the element passed over still ends the stream.
    expectEndings({{"mismatched end tag far into it",
                    fits + "<b>" + std::string(5 * limit, 'x') + "</c><d/>",
                    {fits}},
                   {"bytes that are not UTF-8 far into it",
                    fits + "<b>" + std::string(5 * limit, 'x') + "\xC0\xBC/b></b><d/>",
                    {fits}}},
                  "not-well-formed");

    // Endless input without a complete element is bounded too.
    XmlStreamReader reader(64, limit);
    EXPECT_TRUE(readAll("<a x='" + std::string(50 * limit, 'v'), 10, reader).empty());
    EXPECT_LE(reader.Capacity(), limit + 1);
    EXPECT_EQ(reader.StreamError(), nullptr);

    // Open names alone over the limit cannot be passed over: the stream ends.
    std::string deep;
    for (int k = 0; k < limit; ++k) {
        deep += "<ab>";
    }
    EXPECT_TRUE(readAll(deep, 1000, reader).empty());
    EXPECT_TRUE(reader.IsTooLarge());
    ASSERT_NE(reader.StreamError(), nullptr);
    EXPECT_STREQ(reader.StreamError(), "policy-violation");

    // So does a namespace's name over it.
    for (int piece : {1, 100, 100000}) {
        EXPECT_EQ(
            readAll(fits + "<b xmlns:p='" + std::string(limit + 1, 'u') + "'/><c/>", piece, reader),
            std::vector<std::string>{fits})
            << piece;
        EXPECT_STREQ(reader.StreamError(), "policy-violation") << piece;
    }

    // A new Attach starts afresh.
    EXPECT_EQ(readAll("<a/>", 10, reader), std::vector<std::string>{"<a/>"});
    EXPECT_FALSE(reader.IsTooLarge());
    EXPECT_EQ(reader.TakeSkipped(), 0);
    EXPECT_EQ(reader.StreamError(), nullptr);
}

// The sender of an element passed over is named when its start tag was
// read before its units went, whatever the pieces the stream came in.
TEST(XmlStreamReader, TheSenderOfAnElementPassedOverIsKnown) {
    const int limit = 1024;
    const std::string body = "<body>" + std::string(5 * limit, 'x') + "</body>";
    const std::string manyAttributes = [&] {
        std::string s;
        for (int k = 0; s.size() < 2u * limit; ++k) {
            s += " a" + std::to_string(k) + "='v'";
        }
        return s;
    }();
    struct Case {
        const char* what;
        std::string tooBig;
        const char* from;
    };
    const Case cases[] = {
        {"a message", "<message from='bob@x/r'>" + body + "</message>", "bob@x/r"},
        {"double quotes and an entity",
         "<message id=\"1\" from=\"b&amp;b@x\">" + body + "</message>", "b&b@x"},
        {"no sender", "<message>" + body + "</message>", ""},
        // Whole in the buffer, which holds one unit more than the limit.
        {"one unit over the limit", "<m from='c@x'>" + std::string(limit - 17, 'x') + "</m>",
         "c@x"},
        {"a start tag longer than the limit", "<m" + manyAttributes + " from='d@x'/>", ""},
    };
    // Addresses at their longest and one unit longer, under a larger limit.
    const std::string longest(3071, 'e');
    const std::string longer = longest + "e";
    const Case addresses[] = {
        {"the longest address", "<m from='" + longest + "'>" + body + body + "</m>",
         longest.c_str()},
        {"a sender longer than an address", "<m from='" + longer + "'>" + body + body + "</m>", ""},
    };
    const auto check = [](const Case& c, int readerLimit) {
        for (int piece : {1, 100, 100000}) {
            SCOPED_TRACE(std::string(c.what) + " " + std::to_string(piece));
            XmlStreamReader reader(64, readerLimit);
            EXPECT_EQ(readAll("<a from='before@x'/>" + c.tooBig + "<c/>", piece, reader).size(),
                      2u);
            EXPECT_EQ(reader.TakeSkipped(), 1);
            EXPECT_EQ(reader.LastSkippedFrom().toUtf8Bytes(), c.from);
        }
    };
    for (const Case& c : cases) {
        check(c, limit);
    }
    for (const Case& c : addresses) {
        check(c, 8 * limit);
    }
}

namespace {

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

}  // namespace

TEST(XmlStreamReader, RecordedServerSessions) {
    // Source: tests/data/sessions, every byte two real servers sent to a
    // client (tools/record-session.py). ejabberd writes '>' and '/>' in
    // attribute values as they are; the restarted stream after SASL success
    // comes as one more element.
    struct Case {
        const char* file;
        std::vector<std::string> stanzas;  // name, and the id when there is one
    };
    const Case cases[] = {
        {"ejabberd-session.xml",
         {"stream:stream 10247171725746432644",
          "stream:features",
          "success",
          "stream:stream 11773059870453543527",
          "stream:features",
          "iq bind1",
          "iq sess1",
          "iq push2642945670496392241",
          "iq r-bob",
          "iq push9888336593107904028",
          "iq push14109355803751663908",
          "iq push15415299242892088761",
          "iq push542700898281710619",
          "iq roster1",
          "presence",
          "presence",
          "presence",
          "iq disco1",
          "iq vc1",
          "message a>b",
          "message x/>y",
          "message q'\"q",
          "presence 9312575048760584713",
          "presence",
          "message",
          "presence",
          "message",
          "iq ping1"}},
        {"prosody-session.xml",
         {"stream:stream f447ca87-612a-40f1-8fd4-51d6d132b751",
          "stream:features",
          "success",
          "stream:stream e62fe115-1acd-49b5-a2c8-97730eb542f1",
          "stream:features",
          "iq bind1",
          "iq sess1",
          "iq r-bob",
          "iq roster1",
          "presence",
          "presence",
          "presence",
          "iq disco1",
          "iq vc1",
          "message a>b",
          "message x/>y",
          "message q'\"q",
          "presence",
          "message",
          "presence",
          "message 7UJkdV86lovnxdSFEg4oyHqG",
          "iq ping1"}},
    };
    for (const Case& c : cases) {
        const std::string bytes =
            fileBytes(std::string(ZEL_SOURCE_DIR) + "/tests/data/sessions/" + c.file);
        ASSERT_FALSE(bytes.empty()) << c.file;
        for (int piece : {1, 2, 3, 7, 64, 1024, 1 << 20}) {
            FakeInputStream source(bytes, piece);
            Utf8Decoder decoder(1024);
            decoder.Attach(&source);
            XmlStreamReader reader(4096);
            reader.Attach(&decoder);
            std::vector<std::string> labels;
            std::string text;
            XmlView v;
            while (NextSessionStanza(reader, v)) {
                String id = v.Attribute("id");
                std::string label = v.Name().toUtf8Bytes();
                if (!id.isEmpty()) {
                    label += ' ';
                    label += id.toUtf8Bytes();
                }
                labels.push_back(label);
                text += utf8(v);
            }
            EXPECT_EQ(labels, c.stanzas) << c.file << " piece " << piece;
            // Nothing lost or doubled: the cuts join up to the stream's end tag.
            EXPECT_EQ(text + "</stream:stream>", bytes) << c.file << " piece " << piece;
            EXPECT_TRUE(reader.IsClosed());
            EXPECT_FALSE(reader.IsTooLarge());
        }
    }
}

}  // namespace ZEL_TEST_FILE
}  // namespace
