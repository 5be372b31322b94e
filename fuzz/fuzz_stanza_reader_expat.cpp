// links: foundation
// The stanza reader held to libexpat, an independent parser reading names
// with their namespaces: the input, after a stream header, goes to both in
// pieces whose sizes the input chooses. Expat with XMPP's rules on top (no
// comments, processing instructions or document type declarations, no text
// or CDATA section between stanzas, no second stream header, open names, one
// tag's attribute names and each namespace's name within the size limit,
// and stanzas over the size limit dropped) decides whether and where the
// stream ends, with which stream error, and which stanzas come before that.
// The reader must give the same stanzas (names, attributes, text, children)
// and end with the same stream error, but that a start tag whose names pass
// the limit may end the reader's stream as too large before expat finds a
// fault later in that tag, or at its end. Expat reads names after an
// older edition of XML: where the two differ on an input that holds a name
// character beyond ASCII, the input is left out. An input that ends inside
// a construct has no verdict from expat, unless it ends inside a UTF-8
// sequence: that is malformed whatever would follow.
#include <dlfcn.h>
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

// The switch of expat's reparse deferral, looked up in the library the
// program runs with rather than in the headers it was built with: a machine
// whose library was upgraded after its build tree was set up has the
// deferral without the headers having told; null where the library has none.
using DeferralSwitch = XML_Bool (*)(XML_Parser, XML_Bool);
const DeferralSwitch kSetReparseDeferral =
    reinterpret_cast<DeferralSwitch>(dlsym(RTLD_DEFAULT, "XML_SetReparseDeferralEnabled"));

constexpr char kHeader[] =
    "<stream:stream xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams'>";

struct Node {
    std::string name;  // as written: prefix, colon and local name
    std::string ns;    // its namespace, empty for none
    std::string local;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;
    std::vector<Node> children;
};

// A name as expat gives it (namespace, local name and prefix, each after a
// line feed) as written.
std::string Written(const char* name) {
    const std::string all = name;
    const size_t first = all.find('\n');
    if (first == std::string::npos) {
        return all;
    }
    const size_t second = all.find('\n', first + 1);
    const std::string local = all.substr(first + 1, second - first - 1);
    return second == std::string::npos ? local : all.substr(second + 1) + ":" + local;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// What expat makes of the stream, with the rules on top.
struct ExpatRun {
    XML_Parser parser = nullptr;
    const std::string* text = nullptr;
    int limit = 0;
    int depth = 0;
    bool refused = false;           // a rule on top ended the stream
    const char* refusal = nullptr;  // the stream error it calls for
    bool ended = false;             // the stream's end tag came
    bool done = false;
    bool inCdata = false;    // its '&' are text
    std::vector<Node> open;  // the stanza being read and its open children
    std::vector<Node> stanzas;
    long lastEnd = 0;   // where the last top-level element ended, in bytes
    int openNames = 0;  // units of the open elements' names, the header's aside

    void Refuse(const char* condition) {
        refused = true;
        refusal = condition;
        done = true;
        XML_StopParser(parser, XML_FALSE);
    }

    // Bytes of the event expat is reporting.
    std::pair<long, long> Event() const {
        const long at = XML_GetCurrentByteIndex(parser);
        return {at, at + XML_GetCurrentByteCount(parser)};
    }

    // The units the reader holds for bytes [from, to): UTF-16 of the text
    // with CR LF and lone CRs made one LF.
    static int UnitsOf(const std::string& s, long from, long to) {
        int units = 0;
        for (long i = from; i < to; ++i) {
            const auto b = static_cast<uint8_t>(s[static_cast<size_t>(i)]);
            if ((b & 0xC0) == 0x80 || (b == '\r' && i + 1 < static_cast<long>(s.size()) &&
                                       s[static_cast<size_t>(i + 1)] == '\n')) {
                continue;
            }
            units += b >= 0xF0 ? 2 : 1;
        }
        return units;
    }
    int Units(long from, long to) const { return UnitsOf(*text, from, to); }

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
        const std::string n = Written(name);
        const std::string expanded = name;
        const size_t separator = expanded.find('\n');
        Node node{n,
                  separator == std::string::npos ? "" : expanded.substr(0, separator),
                  n.substr(n.find(':') + 1),
                  {},
                  {},
                  {}};
        for (int k = 0; attributes[k] != nullptr; k += 2) {
            node.attributes.emplace_back(Written(attributes[k]), attributes[k + 1]);
        }
        // Expat gives no namespace declarations among the attributes: the
        // names and the namespaces' names are counted in the tag's bytes.
        int attributeNames = 0;
        int longestNamespace = 0;
        auto [from, to] = run->Event();
        const std::string& t = *run->text;
        long i = from + 1;
        while (i < to && !IsBlank(t[i]) && t[i] != '/' && t[i] != '>') {
            ++i;
        }
        run->openNames += run->Units(from + 1, i);
        for (;;) {
            while (i < to && IsBlank(t[i])) {
                ++i;
            }
            if (i >= to || t[i] == '/' || t[i] == '>') {
                break;
            }
            const long nameStart = i;
            while (t[i] != '=' && !IsBlank(t[i])) {
                ++i;
            }
            attributeNames += run->Units(nameStart, i);
            const std::string attribute = t.substr(nameStart, i - nameStart);
            while (t[i] != '\'' && t[i] != '"') {
                ++i;
            }
            const long value = i + 1;
            i = static_cast<long>(t.find(t[i], value));
            if (attribute == "xmlns" || attribute.rfind("xmlns:", 0) == 0) {
                longestNamespace = std::max(longestNamespace, run->Units(value, i));
            }
            ++i;
        }
        if (level == 1 && n == "stream:stream") {
            run->Refuse("not-well-formed");
            return;
        }
        if (run->openNames > run->limit || attributeNames > run->limit ||
            longestNamespace > run->limit) {
            run->Refuse("policy-violation");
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
        const std::string written = Written(name);
        run->openNames -= UnitsOf(written, 0, static_cast<long>(written.size()));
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
                if (!IsBlank(c)) {
                    run->Refuse("not-well-formed");
                    return;
                }
            }
            return;
        }
        run->open.back().text.append(s, static_cast<size_t>(length));
    }

    static void XMLCALL Cdata(void* data) {
        auto* run = static_cast<ExpatRun*>(data);
        run->inCdata = true;
        if (!run->done && run->depth == 1) {
            run->Refuse("not-well-formed");
        }
    }

    static void XMLCALL CdataEnd(void* data) { static_cast<ExpatRun*>(data)->inCdata = false; }

    static void XMLCALL Comment(void* data, const XML_Char*) {
        auto* run = static_cast<ExpatRun*>(data);
        if (!run->done) {
            run->Refuse("restricted-xml");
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
    // is broken (error then says how), false when it is not or there is none.
    bool Parse(const std::string& all, int piece, bool* verdict) {
        text = &all;
        parser = XML_ParserCreateNS("UTF-8", '\n');
        XML_SetReturnNSTriplet(parser, XML_TRUE);
        // Newer libraries (and older ones with the fix backported) hold an
        // unfinished token back until enough input has come after it, so
        // stanzas would come later than the bytes allow: the verdict must not
        // depend on the version installed.
        if (kSetReparseDeferral != nullptr) {
            kSetReparseDeferral(parser, XML_FALSE);
        }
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
                errorCode = XML_GetErrorCode(parser);
                break;
            }
            at += n;
        }
        XML_ParserFree(parser);
        broken = broken || refused;
        *verdict = broken || ended;
        error = !broken ? nullptr : refused ? refusal : "not-well-formed";
        return broken;
    }

    const char* error = nullptr;  // the stream error of expat's verdict
    XML_Error errorCode = XML_ERROR_NONE;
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

// Whether the text holds a character beyond ASCII that XML allows in names.
bool HoldsWideNameCharacter(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<uint8_t>(text[i]);
        if (b < 0xC2 || b > 0xF4) {
            continue;
        }
        const size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        if (i + length > text.size()) {
            break;
        }
        uint32_t c = b & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            c = (c << 6) | (static_cast<uint8_t>(text[i + k]) & 0x3F);
        }
        const char16_t first = c >= 0x10000 ? static_cast<char16_t>(0xD800 | ((c - 0x10000) >> 10))
                                            : static_cast<char16_t>(c);
        if (xmlscan::IsWideNameUnit(first) && !(first >= 0xDC00 && first <= 0xDFFF)) {
            return true;
        }
    }
    return false;
}

bool Same(const Node& expected, XmlView view) {
    if (view.Name().toUtf8Bytes() != expected.name ||
        view.Namespace().toUtf8Bytes() != expected.ns ||
        view.LocalName().toUtf8Bytes() != expected.local) {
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
    char why[512] = "";
    size_t delivered = 0;
    while (why[0] == 0 && reader.NextStanza(stanza)) {
        if (delivered == expat.stanzas.size() || !Same(expat.stanzas[delivered], stanza)) {
            std::snprintf(why, sizeof why,
                          "stanza %zu of the reader is not expat's (of %zu): %.300s", delivered,
                          expat.stanzas.size(), stanza.ToString().toUtf8Bytes().c_str());
        }
        ++delivered;
    }
    const char* error = reader.StreamError();
    auto same = [](const char* a, const char* b) {
        return a == nullptr || b == nullptr ? a == b : std::string(a) == b;
    };
    if (why[0] != 0) {
    } else if (delivered != expat.stanzas.size() || !reader.IsClosed()) {
        std::snprintf(why, sizeof why,
                      "the reader gave %zu stanzas, expat %zu; the reader's error %s", delivered,
                      expat.stanzas.size(), error == nullptr ? "none" : error);
    } else if (verdict ? !same(error, expat.error) && !(same(error, "policy-violation") &&
                                                        same(expat.error, "not-well-formed"))
                       : (EndsInsideASequence(all) && error == nullptr)) {
        std::snprintf(why, sizeof why, "expat %s (%s), the reader's error %s",
                      !verdict ? "has no verdict"
                      : broken ? "refuses"
                               : "ends the stream",
                      expat.error == nullptr ? "none" : expat.error,
                      error == nullptr ? "none" : error);
    }
    if (why[0] != 0) {
        if (expat.errorCode == XML_ERROR_INVALID_TOKEN && HoldsWideNameCharacter(all)) {
            return 0;
        }
        std::fprintf(stderr, "%s\n", why);
        std::abort();
    }
    return 0;
}
