#include <expat.h>
#include <gtest/gtest.h>

#include <strings.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/XmlStreamReader.h"
#include "tests/foundation/FakeInputStream.h"
#include "tests/foundation/MalformedDeclarations.h"
#include "tests/foundation/SessionStanzas.h"

namespace {
namespace ZEL_TEST_FILE {

// The recorded server sessions cut by our reader and by expat, an independent
// parser: every cut must end exactly where expat sees a top-level element end
// (or the stream header's start tag end).
namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct ExpatCuts {
    XML_Parser parser;
    long base;
    int depth = 0;
    std::vector<long>* ends;
};

void XMLCALL onStart(void* data, const XML_Char*, const XML_Char**) {
    auto* c = static_cast<ExpatCuts*>(data);
    if (c->depth++ == 0) {
        c->ends->push_back(c->base + XML_GetCurrentByteIndex(c->parser) +
                           XML_GetCurrentByteCount(c->parser));
    }
}

void XMLCALL onEnd(void* data, const XML_Char*) {
    auto* c = static_cast<ExpatCuts*>(data);
    if (--c->depth == 1) {
        c->ends->push_back(c->base + XML_GetCurrentByteIndex(c->parser) +
                           XML_GetCurrentByteCount(c->parser));
    }
}

// Byte offsets just past each top-level element, one expat document per
// stream header (a restarted stream begins a new document).
std::vector<long> expatCuts(const std::string& bytes) {
    std::vector<long> ends;
    std::vector<size_t> starts;
    for (size_t at = bytes.find("<?xml"); at != std::string::npos;
         at = bytes.find("<?xml", at + 1)) {
        starts.push_back(at);
    }
    starts.push_back(bytes.size());
    for (size_t i = 0; i + 1 < starts.size(); ++i) {
        XML_Parser p = XML_ParserCreate("UTF-8");
        ExpatCuts cuts{p, static_cast<long>(starts[i]), 0, &ends};
        XML_SetUserData(p, &cuts);
        XML_SetElementHandler(p, onStart, onEnd);
        std::string doc = bytes.substr(starts[i], starts[i + 1] - starts[i]);
        EXPECT_EQ(XML_Parse(p, doc.data(), static_cast<int>(doc.size()), 0), XML_STATUS_OK)
            << XML_ErrorString(XML_GetErrorCode(p));
        XML_ParserFree(p);
    }
    return ends;
}

}  // namespace

TEST(XmlStreamReader, CutsAgreeWithExpatOnRecordedSessions) {
    for (const char* file : {"ejabberd-session.xml", "prosody-session.xml"}) {
        const std::string bytes =
            readFile(std::string(ZEL_SOURCE_DIR) + "/tests/data/sessions/" + file);
        ASSERT_FALSE(bytes.empty()) << file;
        const std::vector<long> expected = expatCuts(bytes);
        ASSERT_GT(expected.size(), 10u) << file;
        for (int piece : {1, 5, 1 << 20}) {
            FakeInputStream source(bytes, piece);
            Utf8Decoder decoder(1024);
            decoder.Attach(&source);
            XmlStreamReader reader(4096);
            reader.Attach(&decoder);
            std::vector<long> cuts;
            long offset = 0;
            XmlView v;
            while (NextSessionStanza(reader, v)) {
                offset += static_cast<long>(v.ToString().toUtf8Bytes().size());
                cuts.push_back(offset);
            }
            EXPECT_EQ(cuts, expected) << file << " piece " << piece;
        }
    }
}

// What namespace-aware expat makes of one whole stream: "not-well-formed"
// for its errors, "restricted-xml" for well-formed markup XMPP does not
// allow, "unsupported-encoding" where a declaration names an encoding other
// than UTF-8 (XMPP's, ended there), null when it takes the stream.
struct ExpatVerdict {
    XML_Parser parser = nullptr;
    bool restricted = false;
    bool otherEncoding = false;

    static void XMLCALL Markup(void* data, const XML_Char*) {
        static_cast<ExpatVerdict*>(data)->restricted = true;
    }
    static void XMLCALL Instruction(void* data, const XML_Char*, const XML_Char*) {
        Markup(data, nullptr);
    }
    static void XMLCALL Doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*,
                                int) {
        Markup(data, nullptr);
    }
    static void XMLCALL Declaration(void* data, const XML_Char*, const XML_Char* encoding, int) {
        auto* verdict = static_cast<ExpatVerdict*>(data);
        if (encoding != nullptr && strcasecmp(encoding, "UTF-8") != 0) {
            verdict->otherEncoding = true;
            XML_StopParser(verdict->parser, XML_FALSE);
        }
    }

    const char* Of(const std::string& bytes) {
        // UTF-8 given here is read whatever a declaration names.
        parser = XML_ParserCreateNS("UTF-8", '\n');
        XML_SetUserData(parser, this);
        XML_SetCommentHandler(parser, Markup);
        XML_SetProcessingInstructionHandler(parser, Instruction);
        XML_SetStartDoctypeDeclHandler(parser, Doctype);
        XML_SetXmlDeclHandler(parser, Declaration);
        const bool ok =
            XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), 1) == XML_STATUS_OK;
        XML_ParserFree(parser);
        return otherEncoding ? "unsupported-encoding"
               : !ok         ? "not-well-formed"
               : restricted  ? "restricted-xml"
                             : nullptr;
    }
};

// The stream error our reader ends the stream with, fed in pieces of piece
// bytes; null when it takes the whole stream.
const char* ReaderVerdict(const std::string& bytes, int piece) {
    FakeInputStream source(bytes, piece);
    Utf8Decoder decoder(64);
    decoder.Attach(&source);
    XmlStreamReader reader(64);
    reader.Attach(&decoder);
    XmlView v;
    while (reader.NextStanza(v)) {
    }
    return reader.StreamError();
}

// The reader and expat agree on each stream of the table, whole or a byte
// at a time: namespaces, declarations, names, references, comments and
// instructions. (Expat reads names after an older edition of XML and takes
// any version number: names beyond it and version numbers are held to XML
// elsewhere.)
TEST(XmlStreamReader, AgreesWithExpatOnNamespacesAndDeclarations) {
    const std::string header =
        "<stream:stream xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams'>";
    struct Case {
        std::string lead;  // before the header
        std::string body;  // after it
    };
    std::vector<Case> cases;
    std::vector<const char*> leads = {
        "<?xml version='1.0'?>",
        "<?xml version=\"1.0\" encoding='UTF-8' standalone='no' ?>",
        "<?xml version='1.0' encoding='utf-8'?>",
        "<?xml version='1.0' encoding='ISO-8859-1'?>",
        "<?xml version='1.0' encoding='UTF-16'?>",
        "<?xml version='1.0' encoding='US-ASCII' standalone='yes'?>",
        "<?xml version='1.0' encoding='UTF8'?>",
        "<?xml version = '1.1'?>",
        "\xEF\xBB\xBF",
        "\xEF\xBB\xBF<?xml version='1.0'?>",
        "<?xml version='1.0'?><?xml version='1.0'?>",
        "<!-- x -->",
        "<!-- x -- y -->",
        "<?pi x?>",
    };
    leads.insert(leads.end(), kMalformedDeclarations.begin(), kMalformedDeclarations.end());
    for (const char* lead : leads) {
        cases.push_back({lead, ""});
    }
    for (const char* body : {
             "<c:message xmlns:c='jabber:client'><c:body>x</c:body></c:message>",
             "<message xmlns='urn:other'><body/></message>",
             "<x:b/>",
             "<b x:c='1'/>",
             "<b xmlns:x='u'/><x:c/>",
             "<b><c xmlns:x='u'></c><x:d/></b>",
             "<b xmlns:x=''/>",
             "<b xmlns=''/>",
             "<xmlns:b/>",
             "<b xmlns:xmlns='u'/>",
             "<b xmlns:xml='u'/>",
             "<b xmlns:xml='http://www.w3.org/XML/1998/namespace' xml:lang='en'/>",
             "<b xml:lang='en'/>",
             "<b xmlns:x='http://www.w3.org/XML/1998/namespace'/>",
             "<b xmlns='http://www.w3.org/XML/1998/namespace'/>",
             "<b xmlns:x='http://www.w3.org/2000/xmlns/'/>",
             "<b xmlns='http://www.w3.org/2000/xmlns/'/>",
             "<b xmlns:x='u' xmlns:y='u' x:c='1' y:c='2'/>",
             "<b xmlns:x='u&#x20;' xmlns:y='u ' x:c='1' y:c='2'/>",
             "<b xmlns:x='u' xmlns:y='v' x:c='1' y:c='2' c='3'/>",
             "<x:b xmlns:x='u'><x:c xmlns:x='v'/><x:d/></x:b>",
             "<b xmlns:x='u'/><x:b:c/>",
             "<:b/>",
             "<b: c='1'/>",
             "<b xmlns:x='u' x:1='1'/>",
             "<b xmlns:x='u'></x:b>",
             "<stream:features/>",
             "<\xD0\xB4 \xD0\xB4\xC2\xB7='1'>x</\xD0\xB4>",
             "<a\xCC\x80/>",
             "<\xC2\xB7/>",
             "<b>&#0000000000000000000000000000000000065;&#x00000000000000000000000000000041;</b>",
             "<b>&#0000000000000000000000000000000001114112;</b>",
             "<b><!----></b>",
             "<b><!-- x - y --></b>",
             "<b><!-- x -- y --></b>",
             "<b><!-- x ---></b>",
             "<b><!DOCTYPE b></b>",
             "<b><?pi x?></b>",
             "<b><?pi?></b>",
             "<b><? x?></b>",
             "<b><?a:b x?></b>",
             "<b><?XML x?></b>",
             "<b><?xml version='1.0'?></b>",
             "<!-- x -->",
             "<!DOCTYPE b>",
         }) {
        cases.push_back({"", body});
    }
    for (const Case& c : cases) {
        const std::string bytes = c.lead + header + c.body + "</stream:stream>";
        const char* expected = ExpatVerdict().Of(bytes);
        for (int piece : {1, 1 << 20}) {
            EXPECT_STREQ(ReaderVerdict(bytes, piece), expected) << bytes << " piece " << piece;
        }
    }
}

// A stream that stops inside a reference: a name with a colon can be no
// entity's under namespaces, so the stream ends there, as namespace-aware
// expat ends it, without waiting for the reference's end; other names wait.
TEST(XmlStreamReader, AnUnfinishedReferenceEndsTheStreamWhereExpatEndsIt) {
    const std::string header =
        "<stream:stream xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams'>";
    for (const char* body :
         {"<b>&a:", "<b>&aM:streamse", "<b x='&a:b", "<b>&:", "<b>&ab", "<b>&am", "<b x='&a-b.c"}) {
        const std::string bytes = header + body;
        XML_Parser p = XML_ParserCreateNS("UTF-8", '\n');
        const bool expatTakes =
            XML_Parse(p, bytes.data(), static_cast<int>(bytes.size()), 0) == XML_STATUS_OK;
        XML_ParserFree(p);
        for (int piece : {1, 1 << 20}) {
            EXPECT_STREQ(ReaderVerdict(bytes, piece), expatTakes ? nullptr : "not-well-formed")
                << bytes << " piece " << piece;
        }
    }
}

}  // namespace ZEL_TEST_FILE
}  // namespace
