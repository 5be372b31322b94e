// links: foundation
// The stanza reader held to libexpat, an independent parser: the input,
// after a stream header, goes to both in pieces whose sizes the input
// chooses. Expat with XMPP's rules on top (no comments, processing
// instructions or document type declarations, no text or CDATA section
// between stanzas, no second stream header, names in ASCII, references of at
// most 32 units, open names and one tag's attribute names within the size
// limit, and stanzas over the size limit dropped) decides whether and where
// the stream is not well-formed and which stanzas come before that. The
// reader must give the same stanzas (names, attributes, text, children) and
// end with a stream error exactly when expat's verdict is one. An input
// that ends inside a construct has no verdict from expat, unless it ends
// inside a UTF-8 sequence: that is malformed whatever would follow.
#include <expat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/StanzaReaderRun.h"

namespace {

constexpr char kHeader[] =
    "<stream:stream xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams'>";

struct Node {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;
    std::vector<Node> children;
};

bool IsAscii(const char* s) {
    for (; *s != 0; ++s) {
        if (static_cast<unsigned char>(*s) >= 0x80) {
            return false;
        }
    }
    return true;
}

// What expat makes of the stream, with the rules on top.
struct ExpatRun {
    XML_Parser parser = nullptr;
    const std::string* text = nullptr;
    int limit = 0;
    int depth = 0;
    bool refused = false;  // a rule on top ended the stream
    bool ended = false;    // the stream's end tag came
    bool done = false;
    bool inCdata = false;    // its '&' are text
    std::vector<Node> open;  // the stanza being read and its open children
    std::vector<Node> stanzas;
    long lastEnd = 0;   // where the last top-level element ended, in bytes
    int openNames = 0;  // units of the open elements' names, the header's aside

    void Refuse() {
        refused = true;
        done = true;
        XML_StopParser(parser, XML_FALSE);
    }

    // Bytes of the event expat is reporting.
    std::pair<long, long> Event() const {
        const long at = XML_GetCurrentByteIndex(parser);
        return {at, at + XML_GetCurrentByteCount(parser)};
    }

    // A reference longer than the reader takes among the event's bytes.
    bool HasLongReference() const {
        auto [from, to] = Event();
        for (long i = from; i < to; ++i) {
            if ((*text)[static_cast<size_t>(i)] != '&') {
                continue;
            }
            long semicolon = i + 1;
            while (semicolon < to && (*text)[static_cast<size_t>(semicolon)] != ';' &&
                   static_cast<uint8_t>((*text)[static_cast<size_t>(semicolon)]) > ' ') {
                ++semicolon;
            }
            if (semicolon < to && (*text)[static_cast<size_t>(semicolon)] == ';' &&
                semicolon + 1 - i > 32) {
                return true;
            }
        }
        return false;
    }

    // The units the reader holds for bytes [from, to): UTF-16 of the text
    // with CR LF and lone CRs made one LF.
    int Units(long from, long to) const {
        int units = 0;
        for (long i = from; i < to; ++i) {
            const auto b = static_cast<uint8_t>((*text)[static_cast<size_t>(i)]);
            if ((b & 0xC0) == 0x80 || (b == '\r' && i + 1 < static_cast<long>(text->size()) &&
                                       (*text)[static_cast<size_t>(i + 1)] == '\n')) {
                continue;
            }
            units += b >= 0xF0 ? 2 : 1;
        }
        return units;
    }

    static void XMLCALL Start(void* data, const XML_Char* name, const XML_Char** attributes) {
        auto* run = static_cast<ExpatRun*>(data);
        if (run->done) {
            return;
        }
        const int level = run->depth++;
        if (level == 0) {
            run->lastEnd = run->Event().second;
            return;
        }
        const std::string n = name;
        int attributeNames = 0;
        bool ascii = IsAscii(name);
        Node node{n, {}, {}, {}};
        for (int k = 0; attributes[k] != nullptr; k += 2) {
            ascii = ascii && IsAscii(attributes[k]);
            attributeNames += static_cast<int>(std::string(attributes[k]).size());
            node.attributes.emplace_back(attributes[k], attributes[k + 1]);
        }
        run->openNames += static_cast<int>(n.size());
        if (!ascii || (level == 1 && n == "stream:stream") || run->openNames > run->limit ||
            attributeNames > run->limit || run->HasLongReference()) {
            run->Refuse();
            return;
        }
        run->open.push_back(std::move(node));
    }

    static void XMLCALL End(void* data, const XML_Char* name) {
        auto* run = static_cast<ExpatRun*>(data);
        if (run->done) {
            return;
        }
        const int level = --run->depth;
        if (level == 0) {
            run->ended = true;
            run->done = true;
            XML_StopParser(run->parser, XML_FALSE);
            return;
        }
        run->openNames -= static_cast<int>(std::string(name).size());
        Node node = std::move(run->open.back());
        run->open.pop_back();
        if (level > 1) {
            run->open.back().children.push_back(std::move(node));
            return;
        }
        const long end = run->Event().second;
        if (run->Units(run->lastEnd, end) <= run->limit) {
            run->stanzas.push_back(std::move(node));
        }
        run->lastEnd = end;
    }

    static void XMLCALL Text(void* data, const XML_Char* s, int length) {
        auto* run = static_cast<ExpatRun*>(data);
        if (run->done) {
            return;
        }
        if (run->depth == 1) {
            // Only blanks between stanzas.
            auto [from, to] = run->Event();
            for (long i = from; i < to; ++i) {
                const char c = (*run->text)[static_cast<size_t>(i)];
                if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
                    run->Refuse();
                    return;
                }
            }
            return;
        }
        if (!run->inCdata && run->HasLongReference()) {
            run->Refuse();
            return;
        }
        run->open.back().text.append(s, static_cast<size_t>(length));
    }

    static void XMLCALL Cdata(void* data) {
        auto* run = static_cast<ExpatRun*>(data);
        run->inCdata = true;
        if (!run->done && run->depth == 1) {
            run->Refuse();
        }
    }

    static void XMLCALL CdataEnd(void* data) { static_cast<ExpatRun*>(data)->inCdata = false; }

    static void XMLCALL Comment(void* data, const XML_Char*) {
        auto* run = static_cast<ExpatRun*>(data);
        if (!run->done) {
            run->Refuse();
        }
    }

    static void XMLCALL Instruction(void* data, const XML_Char*, const XML_Char*) {
        Comment(data, nullptr);
    }

    static void XMLCALL Doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*,
                                int) {
        Comment(data, nullptr);
    }

    // Feeds the text in pieces; true when expat's verdict is that the stream
    // is not well-formed, false when it is or there is none.
    bool Parse(const std::string& all, int piece, bool* verdict) {
        text = &all;
        parser = XML_ParserCreate("UTF-8");
#ifdef ZEL_EXPAT_REPARSE_DEFERRAL
        // Newer libraries (and older ones with the fix backported) hold an
        // unfinished token back until enough input has come after it, so
        // stanzas would come later than the bytes allow: the verdict must not
        // depend on the version installed.
        XML_SetReparseDeferralEnabled(parser, XML_FALSE);
#endif
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, Start, End);
        XML_SetCharacterDataHandler(parser, Text);
        XML_SetCdataSectionHandler(parser, Cdata, CdataEnd);
        XML_SetCommentHandler(parser, Comment);
        XML_SetProcessingInstructionHandler(parser, Instruction);
        XML_SetStartDoctypeDeclHandler(parser, Doctype);
        bool broken = false;
        size_t at = 0;
        while (at < all.size() && !done) {
            const size_t n = std::min(all.size() - at, static_cast<size_t>(piece));
            if (XML_Parse(parser, all.data() + at, static_cast<int>(n), XML_FALSE) ==
                XML_STATUS_ERROR) {
                broken = !ended;
                break;
            }
            at += n;
        }
        XML_ParserFree(parser);
        broken = broken || refused;
        *verdict = broken || ended;
        return broken;
    }
};

// Whether the text ends inside a UTF-8 sequence.
bool EndsInsideASequence(const std::string& text) {
    for (size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        const auto b = static_cast<uint8_t>(text[text.size() - back]);
        if (b >= 0xC0) {
            const size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
            return length > back;
        }
        if (b < 0x80) {
            return false;
        }
    }
    return false;
}

bool Same(const Node& expected, XmlView view) {
    if (view.Name().toUtf8Bytes() != expected.name) {
        return false;
    }
    for (const auto& [name, value] : expected.attributes) {
        if (view.Attribute(String::fromUtf8Bytes(name)).toUtf8Bytes() != value) {
            return false;
        }
    }
    XmlView child;
    size_t children = 0;
    while (view.NextChild(child)) {
        if (children == expected.children.size() || !Same(expected.children[children], child)) {
            return false;
        }
        ++children;
    }
    if (children != expected.children.size()) {
        return false;
    }
    return children > 0 || view.Text().toUtf8Bytes() == expected.text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 1 << 14) {
        return 0;
    }
    const int piece = 1 + data[0] % 97;
    const int limit = 256 * (1 + data[1] % 8);
    const std::string all =
        kHeader + std::string(reinterpret_cast<const char*>(data + 2), size - 2);

    ExpatRun expat;
    expat.limit = limit;
    bool verdict = false;
    const bool broken = expat.Parse(all, piece, &verdict);

    fuzzrun::PieceStream source(reinterpret_cast<const uint8_t*>(all.data()), all.size(), piece);
    Utf8Decoder decoder(1 + (data[0] ^ data[1]) % 200);
    decoder.Attach(&source);
    XmlStreamReader reader(16, limit);
    reader.Attach(&decoder);
    XmlView stanza;
    if (!reader.NextStanza(stanza) || stanza.Name().toUtf8Bytes() != "stream:stream") {
        std::abort();
    }
    size_t delivered = 0;
    while (reader.NextStanza(stanza)) {
        if (delivered == expat.stanzas.size() || !Same(expat.stanzas[delivered], stanza)) {
            std::fprintf(stderr, "stanza %zu of the reader is not expat's (of %zu): %s\n",
                         delivered, expat.stanzas.size(), stanza.ToString().toUtf8Bytes().c_str());
            std::abort();
        }
        ++delivered;
    }
    const char* error = reader.StreamError();
    if (delivered != expat.stanzas.size() || !reader.IsClosed()) {
        std::fprintf(stderr, "the reader gave %zu stanzas, expat %zu; the reader's error %s\n",
                     delivered, expat.stanzas.size(), error == nullptr ? "none" : error);
        std::abort();
    }
    if (verdict ? (error != nullptr) != broken : (EndsInsideASequence(all) && error == nullptr)) {
        std::fprintf(stderr, "expat %s, the reader's error %s\n",
                     !verdict ? "has no verdict"
                     : broken ? "refuses"
                              : "ends the stream",
                     error == nullptr ? "none" : error);
        std::abort();
    }
    return 0;
}
