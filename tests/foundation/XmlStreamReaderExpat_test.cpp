#include <expat.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/XmlStreamReader.h"
#include "tests/foundation/FakeInputStream.h"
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

}  // namespace ZEL_TEST_FILE
}  // namespace
