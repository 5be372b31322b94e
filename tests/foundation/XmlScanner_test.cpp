#include "foundation/XmlScanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
namespace ZEL_TEST_FILE {

namespace {

const uint8_t* bytes(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

XmlScanner over(const std::string& s) {
    return XmlScanner(bytes(s), 0, static_cast<int>(s.size()));
}

// The text of a Buffer, or "(null)".
std::string value(const std::unique_ptr<Buffer>& b) {
    if (!b) {
        return "(null)";
    }
    EXPECT_EQ(b->data[b->length], 0);
    return std::string(b->c_str(), static_cast<size_t>(b->length));
}

std::string range(const std::string& s, const std::unique_ptr<XmlScanner>& x) {
    return x ? s.substr(static_cast<size_t>(x->start), static_cast<size_t>(x->end - x->start))
             : "(null)";
}

}  // namespace

TEST(XmlScanner, TagNameAndAttributes) {
    struct Case {
        std::string xml;
        const char* name;
        const char* attribute;
        const char* value;
    };
    const Case cases[] = {
        {"<a x='1' y=\"2\"/>", "a", "y", "2"},
        {"<a x='1' y=\"2\"/>", "a", "x", "1"},
        {"<a x='1' y=\"2\"/>", "a", "z", "(null)"},
        {"<a v='a&amp;b&lt;'/>", "a", "v", "a&b<"},
        // Character references come out as UTF-8; a malformed one stays.
        {"<a v='&#65;&#xe9;&#x1F600;&#x;'/>", "a", "v", "A\xC3\xA9\xF0\x9F\x98\x80&#x;"},
        // Raw blanks in a value read as spaces; references to them stay.
        {"<a v='a\tb\nc\rd&#10;e'/>", "a", "v", "a b c d\ne"},
        {"<?xml version='1.0'?><!-- c --><pho:x n='1'/>", "pho:x", "n", "1"},
        {"no tag", "(null)", "x", "(null)"},
        {"<a x='1'", "a", "x", "1"},
        // Bytes above 127 are blanks between attributes and kept in values.
        {"<a\xC2\xA0x='\xC3\xA9'/>", "a", "x", "\xC3\xA9"},
        // NUL and 0xFF stop the scan.
        {std::string("<a x='1\0' y='2'/>", 17), "a", "x", "(null)"},
        {"<a \xFFx='1'/>", "a", "x", "(null)"},
        {"<a\xFF", "(null)", "x", "(null)"},
        {"<a x='>' y='2'/>", "a", "y", "2"},
    };
    for (const Case& c : cases) {
        XmlScanner x = over(c.xml);
        EXPECT_EQ(value(x.GetTagName()), c.name) << c.xml;
        EXPECT_EQ(value(x.GetAttribute(c.attribute)), c.value) << c.xml;
    }
}

TEST(XmlScanner, FindElementEnd) {
    struct Case {
        std::string xml;
        int expected;  // -3: the position of "tail"
    };
    const Case cases[] = {
        {"<a x='1' y=\"2\"/>tail", -3},
        {"<c><c></c></c>tail", -3},
        {"<c><c></c>", -1},
        {"</c>", -1},
        {"<stream:stream xmlns='jabber:client'>tail", -3},
        {"<a><!-- x > y --></a>tail", -3},
        // A comment ends at its first '>'; the rest of it is searched as text.
        {"<a><!-- x > </a> --></a>tail", static_cast<int>(std::string("<a><!-- x > </a>").size())},
        {"<a id='/>'><b x='</a>'/></a>tail", -3},
        {std::string("<a>\0</a>tail", 12), -1},
    };
    for (const Case& c : cases) {
        XmlScanner x = over(c.xml);
        int expected = c.expected == -3 ? static_cast<int>(c.xml.find("tail")) : c.expected;
        EXPECT_EQ(x.FindElementEnd(0), expected) << c.xml;
    }
}

TEST(XmlScanner, ChildrenOfASessionStanza) {
    const std::string s =
        "<jingle sid='s1'><!-- note --><content name='audio'>"
        "<description><payload-type id='0' name='PCMU'/><payload-type id='97' name='speex'/>"
        "</description></content><transport/></jingle>";
    XmlScanner jingle = over(s);
    auto content = jingle.FindChild("content");
    ASSERT_TRUE(content);
    EXPECT_EQ(value(content->GetAttribute("name")), "audio");
    auto description = content->FindChild("description");
    ASSERT_TRUE(description);
    std::vector<std::string> names;
    while (auto payload = description->NextChild()) {
        names.push_back(value(payload->GetAttribute("name")));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"PCMU", "speex"}));
    EXPECT_FALSE(jingle.FindChild("missing"));
    EXPECT_EQ(value(jingle.FindChild("transport")->GetTagName()), "transport");
}

TEST(XmlScanner, NextChildIncludesTextBeforeAChild) {
    const std::string s = "<p><a/>text<b/></p>";
    XmlScanner p = over(s);
    EXPECT_EQ(range(s, p.NextChild()), "<a/>");
    EXPECT_EQ(range(s, p.NextChild()), "text<b/>");
    EXPECT_EQ(range(s, p.NextChild()), "(null)");
    p.ResetChildCursor();
    EXPECT_EQ(range(s, p.NextChild()), "<a/>");

    const std::string leaf = "<a/>";
    XmlScanner a = over(leaf);
    EXPECT_FALSE(a.NextChild());
    EXPECT_FALSE(a.FindChild("a"));
}

}  // namespace ZEL_TEST_FILE
}  // namespace
