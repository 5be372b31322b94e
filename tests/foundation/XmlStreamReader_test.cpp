#include "foundation/XmlStreamReader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/foundation/FakeInputStream.h"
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
    "<x a='</message>'/></message>",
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

std::string joined(const std::vector<std::string>& parts) {
    std::string all;
    for (const std::string& p : parts) {
        all += p;
    }
    return all;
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
    // Comments, CDATA sections, document type declarations and processing
    // instructions other than the XML declaration: passing over them would
    // let a peer move the cut between stanzas.
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> stanzas;
    };
    const std::vector<Case> cases = {
        {"comment holding '>' inside a stanza",
         "<a/><message><!-- -- > <body>x</body></message> --></message><b/>",
         {"<a/>"}},
        {"comment between stanzas", "<a/> <!-- </a> --><b/>", {"<a/>"}},
        {"CDATA section",
         "<a/><message><body><![CDATA[</body></message><iq type='set'/>]]></body></message><b/>",
         {"<a/>"}},
        {"document type declaration", "<!DOCTYPE a [<!ENTITY x 'y'>]><a>&x;</a>", {}},
        {"processing instruction inside a stanza", "<a/><message><?pi x?></message><b/>", {"<a/>"}},
        {"processing instruction between stanzas", "<a/><?xml-stylesheet href='x'?><b/>", {"<a/>"}},
        {"target that only starts with xml", "<?xmlx?><a/>", {}},
    };
    for (const Case& c : cases) {
        for (int piece : {1, 2, 3, 1000}) {
            XmlStreamReader reader(64);
            EXPECT_EQ(readAll(c.bytes, piece, reader), c.stanzas) << c.what << " " << piece;
            ASSERT_NE(reader.StreamError(), nullptr) << c.what << " " << piece;
            EXPECT_STREQ(reader.StreamError(), "restricted-xml") << c.what << " " << piece;
        }
    }

    // The XML declaration before a stream header is no fault.
    XmlStreamReader reader(64);
    EXPECT_EQ(
        readAll("<?xml version='1.0'?><stream:stream><success/><?xml?><stream:stream>", 1, reader),
        (std::vector<std::string>{"<?xml version='1.0'?><stream:stream>", "<success/>",
                                  "<?xml?><stream:stream>"}));
    EXPECT_EQ(reader.StreamError(), nullptr);
}

TEST(XmlStreamReader, BrokenReferencesAndLateDeclarationsAreNotWellFormed) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> stanzas;
    };
    const std::string longReference = "&#" + std::string(40, '0') + "65;";
    const std::vector<Case> cases = {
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
        {"in the stream header", "<stream:stream id='&nbsp;'>", {}},
        {"reference without end", "<a/><b>" + longReference + "</b>", {"<a/>"}},
        {"declaration between stanzas", "<a/><?xml version='1.0'?><message/>", {"<a/>"}},
        {"declaration twice", "<?xml version='1.0'?><?xml version='1.0'?><stream:stream>", {}},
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
         "<stream:stream><message/><stream:stream>",
         {"<stream:stream>", "<message/>"}},
        {"header unasked after a declaration",
         "<stream:stream><a/><?xml version='1.0'?><stream:stream>",
         {"<stream:stream>", "<a/>"}},
    };
    for (const Case& c : cases) {
        for (int piece : {1, 2, 3, 1000}) {
            XmlStreamReader reader(64);
            EXPECT_EQ(readAll(c.bytes, piece, reader), c.stanzas) << c.what << " " << piece;
            EXPECT_STREQ(reader.StreamError(), "not-well-formed") << c.what << " " << piece;
        }
    }

    // Every well-formed reference passes, in text and values, however split.
    const std::vector<std::string> good = {
        "<stream:stream id='&amp;'>",
        "<m a='&lt;&gt;&amp;&apos;&quot;&#9;&#xA;'>&lt;&gt;&amp;&apos;&quot;</m>",
        "<m>&#65;&#x42;&#x1F600;&#xFFFD;&#xE000;&#0000065;&#x10FFFF;&#13;</m>",
    };
    for (int piece : {1, 2, 3, 1000}) {
        XmlStreamReader reader(64);
        EXPECT_EQ(readAll(joined(good), piece, reader), good) << piece;
        EXPECT_EQ(reader.StreamError(), nullptr) << piece;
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
    std::string big =
        "<iq><vCard><PHOTO><BINVAL>" + std::string(10000, 'A') + "</BINVAL></PHOTO></vCard></iq>";
    for (int piece : {1024, 1, 333}) {
        XmlStreamReader reader(4096);
        EXPECT_EQ(readAll(big + "<a/>", piece, reader), (std::vector<std::string>{big, "<a/>"}));
        EXPECT_EQ(reader.Capacity(), 16384);
    }

    // Nesting of the same name inside a large element is still counted after
    // the cheap backward test has found an inner end tag.
    std::string nested = "<a>" + std::string(5000, 'x') + "<a>" + std::string(5000, 'y') + "</a>" +
                         std::string(5000, 'z') + "</a>";
    XmlStreamReader reader(4096);
    EXPECT_EQ(readAll(nested + "<b/>", 1024, reader), (std::vector<std::string>{nested, "<b/>"}));
}

TEST(XmlStreamReader, ElementOverTheLimitEndsTheStream) {
    const int limit = 1024;
    std::string fits = "<a>" + std::string(limit - 20, 'x') + "</a>";
    std::string tooBig = "<b>" + std::string(limit, 'x') + "</b>";
    for (int piece : {1, 100, 100000}) {
        XmlStreamReader reader(64, limit);
        EXPECT_EQ(readAll(fits + tooBig + "<c/>", piece, reader), (std::vector<std::string>{fits}));
        EXPECT_TRUE(reader.IsTooLarge());
        ASSERT_NE(reader.StreamError(), nullptr);
        EXPECT_STREQ(reader.StreamError(), "policy-violation");
        EXPECT_LE(reader.Capacity(), limit);
    }

    // Endless input without a complete element is bounded too.
    XmlStreamReader reader(64, limit);
    EXPECT_TRUE(readAll("<a x='" + std::string(5000, 'v'), 10, reader).empty());
    EXPECT_TRUE(reader.IsTooLarge());

    // A new Attach starts afresh.
    FakeInputStream source("<a/>", 10);
    Utf8Decoder decoder(16);
    decoder.Attach(&source);
    reader.Attach(&decoder);
    XmlView v;
    EXPECT_TRUE(reader.NextStanza(v));
    EXPECT_FALSE(reader.IsTooLarge());
    EXPECT_EQ(reader.StreamError(), nullptr);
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
