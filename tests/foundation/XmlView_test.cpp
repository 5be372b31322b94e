#include "foundation/XmlView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/XmlElement.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

// A text and a view over all of it; the text lives as long as the fixture.
struct Doc {
    explicit Doc(const char* s) : text(s) { view.Init(text.c_str(), 0, text.length()); }
    String text;
    XmlView view;
};

std::string str(const String& s) {
    return s.bytes();
}

std::string str(const XmlView& v) {
    return v.ToString().bytes();
}

std::vector<std::string> children(XmlView& v) {
    std::vector<std::string> out;
    XmlView child;
    while (v.NextChild(child)) {
        out.push_back(str(child));
    }
    return out;
}

// Steps from v into children by local name along path ("a/b"), to the last
// child of each name; an empty view when a step finds none.
XmlView Descend(XmlView v, std::string path) {
    while (!path.empty()) {
        const size_t slash = path.find('/');
        const std::string step = path.substr(0, slash);
        path = slash == std::string::npos ? "" : path.substr(slash + 1);
        XmlView child;
        XmlView found;
        v.ResetChildCursor();
        while (v.NextChild(child)) {
            if (child.LocalName() == String(step.c_str())) {
                found = child;
            }
        }
        v = found;
    }
    return v;
}

}  // namespace

TEST(XmlView, EmptyViewGivesNothing) {
    XmlView v;
    EXPECT_TRUE(v.IsEmpty());
    EXPECT_EQ(str(v.Name()), "");
    EXPECT_EQ(str(v.Attribute("a")), "");
    EXPECT_EQ(str(v.Text()), "");
    EXPECT_TRUE(v.Child("a").IsEmpty());
    XmlView out;
    EXPECT_FALSE(v.NextChild(out));
    EXPECT_EQ(v.FindElementEnd(0), -1);
}

TEST(XmlView, NameAttributeAndText) {
    struct Case {
        const char* xml;
        const char* name;
        const char* attribute;
        const char* value;
        const char* text;
    };
    const Case cases[] = {
        {"<a x=\"1\" y='2'/>", "a", "x", "1", ""},
        {"<a x=\"1\" y='2'/>", "a", "y", "2", ""},
        {"<a x=\"1\" y='2'/>", "a", "z", "", ""},
        {"<a>&lt;b&gt; &amp;amp; &amp;#65;</a>", "a", "x", "", "<b> &amp; &#65;"},
        {"<?xml version='1.0'?><!-- c --><a>t</a>", "a", "version", "", "t"},
        {"  <stream:stream xmlns:stream='s'>", "stream:stream", "xmlns:stream", "s", ""},
        // The first attribute of a name wins; names compare case-sensitively.
        {"<a id='1' id='2' ID='3'>x</a>", "a", "id", "1", "x"},
        {"<a v='&apos;&quot;&amp;&unknown;&amp'/>", "a", "v", "'\"&&unknown;&amp", ""},
        // Text followed by a child is no plain text.
        {"<a>x<b/></a>", "a", "b", "", ""},
        {"<a><b>x</b></a>", "a", "b", "", ""},
        {"<a></a>", "a", "", "", ""},
        {"</a>", "", "a", "", ""},
        {"no tag at all", "", "a", "", ""},
        {"<a b='unterminated>x</a>", "a", "b", "", ""},
        // Raw line breaks and tabs in a value read as spaces.
        {"<a v='1\n\t2'>t</a>", "a", "v", "1  2", "t"},
    };
    for (const Case& c : cases) {
        Doc d(c.xml);
        EXPECT_EQ(str(d.view.Name()), c.name) << c.xml;
        EXPECT_EQ(str(d.view.Attribute(c.attribute)), c.value) << c.xml;
        EXPECT_EQ(str(d.view.Attribute(String(c.attribute))), c.value) << c.xml;
        EXPECT_EQ(str(d.view.Text()), c.text) << c.xml;
    }
}

TEST(XmlView, CharacterReferencesDecode) {
    // ejabberd writes line breaks and tabs in attribute values as references.
    struct Case {
        const char* text;
        const char* decoded;  // UTF-8
    };
    const Case cases[] = {
        {"line1&#xA;line2&#x9;end", "line1\nline2\tend"},
        {"&#65;&#x42;&#x0043;&#000068;", "ABCD"},
        {"&#xe9;&#233;&#x20AC;", "\xC3\xA9\xC3\xA9\xE2\x82\xAC"},
        {"&#x1F600;", "\xF0\x9F\x98\x80"},
        {"&#xD;&#xA;", "\r\n"},
        // Not references to characters XML allows: kept as they stand.
        {"&#0;&#x8;&#xD800;&#xFFFE;&#x110000;&#99999999999;",
         "&#0;&#x8;&#xD800;&#xFFFE;&#x110000;&#99999999999;"},
        {"&#;&#x;&#X41;&#1a;&#12", "&#;&#x;&#X41;&#1a;&#12"},
        {"&amp;#65;", "&#65;"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        Doc attribute(("<a v='" + text + "'/>").c_str());
        EXPECT_EQ(attribute.view.Attribute("v").toUtf8Bytes(), c.decoded) << c.text;
        Doc content(("<a>" + text + "</a>").c_str());
        EXPECT_EQ(content.view.Text().toUtf8Bytes(), c.decoded) << c.text;
    }
}

TEST(XmlView, AttributeValuesReadRawBlanksAsSpaces) {
    // A raw tab, line feed or carriage return in a value reads as a space;
    // written as a reference it stays. Text content keeps them all.
    struct Case {
        const char* text;
        const char* attribute;
        const char* content;
    };
    const Case cases[] = {
        {"a\tb\nc\rd", "a b c d", "a\tb\nc\rd"},
        {"line1&#10;line2&#9;x\ny", "line1\nline2\tx y", "line1\nline2\tx\ny"},
        {"\n&amp;\t", " & ", "\n&\t"},
        {"plain", "plain", "plain"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        Doc attribute(("<a v='" + text + "'/>").c_str());
        EXPECT_EQ(attribute.view.Attribute("v").toUtf8Bytes(), c.attribute) << c.text;
        Doc content(("<a>" + text + "</a>").c_str());
        EXPECT_EQ(content.view.Text().toUtf8Bytes(), c.content) << c.text;
    }
}

TEST(XmlView, QuotedGreaterThanNeverEndsATag) {
    // A server writes '>' inside attribute values as is, and peers choose
    // ids and nicks; none of these may end the start tag early.
    Doc self("<iq id='a/>b>' type=\"x>'y\"/>tail");
    EXPECT_EQ(self.view.FindElementEnd(0), self.text.indexOf(String("tail")));
    EXPECT_EQ(str(self.view.Attribute("type")), "x>'y");
    EXPECT_EQ(str(self.view.Text()), "");
    EXPECT_TRUE(self.view.Child("b").IsEmpty());

    Doc msg("<message id='1>'><body a='</message>'>hi</body><x/></message>");
    EXPECT_EQ(msg.view.FindElementEnd(0), msg.text.length());
    XmlView body = msg.view.Child("body");
    EXPECT_EQ(str(body), "<body a='</message>'>hi</body>");
    EXPECT_EQ(str(body.Text()), "hi");
    EXPECT_EQ(children(msg.view),
              (std::vector<std::string>{"<body a='</message>'>hi</body>", "<x/>"}));

    Doc nested("<a k='<a>'><a/></a>");
    EXPECT_EQ(nested.view.FindElementEnd(0), nested.text.length());
}

TEST(XmlView, ChildAndNextChild) {
    Doc d("<a><b/><b>x</b><c/></a>");
    EXPECT_EQ(str(d.view.Child("b")), "<b/>");
    EXPECT_EQ(str(d.view.Child(String("c"))), "<c/>");
    EXPECT_TRUE(d.view.Child("d").IsEmpty());
    EXPECT_EQ(children(d.view), (std::vector<std::string>{"<b/>", "<b>x</b>", "<c/>"}));
    XmlView out;
    EXPECT_FALSE(d.view.NextChild(out));
    EXPECT_TRUE(out.IsEmpty());
    d.view.ResetChildCursor();
    ASSERT_TRUE(d.view.NextChild(out));
    EXPECT_EQ(str(out), "<b/>");

    // A child's range begins where the previous sibling ended.
    Doc text("<p><a/>word <b>t</b></p>");
    EXPECT_EQ(children(text.view), (std::vector<std::string>{"<a/>", "word <b>t</b>"}));
    XmlView b = text.view.Child("b");
    EXPECT_EQ(str(b.Name()), "b");
    EXPECT_EQ(str(b.Text()), "t");

    // An incomplete child ends the walk.
    Doc cut("<a><b/><c>");
    EXPECT_EQ(children(cut.view), (std::vector<std::string>{"<b/>"}));
    EXPECT_TRUE(cut.view.Child("c").IsEmpty());

    Doc leaf("<a x='1'/>");
    EXPECT_TRUE(leaf.view.Child("a").IsEmpty());
    EXPECT_TRUE(children(leaf.view).empty());
}

TEST(XmlView, FindElementEnd) {
    struct Case {
        const char* xml;
        int expected;  // -3: the position of "tail"
    };
    const Case cases[] = {
        {"<a><a></a></a>tail", -3},
        {"<a><a></a>", -1},
        {"</a>", -2},
        {"  </stream:stream>", -2},
        {"<stream:stream xmlns='jabber:client' xmlns:stream='x'>tail", -3},
        {"<a/>tail", -3},
        {"<a><a/><b><a></a></b></a>tail", -3},
        {"<a><!-- </a> -->x</a>tail", -3},  // the comment ends at its first '>'
        {"<a><?pi </a> ?></a>tail", -3},
        {"<a", -1},
        {"<a>text</a", -1},
        {"", -1},
        {"<!DOCTYPE a><a/>", -1},
    };
    for (const Case& c : cases) {
        Doc d(c.xml);
        int expected = c.expected == -3 ? d.text.indexOf(String("tail")) : c.expected;
        EXPECT_EQ(d.view.FindElementEnd(0), expected) << c.xml;
    }

    Doc two("<x/> <y>1</y>");
    EXPECT_EQ(two.view.FindElementEnd(4), two.text.length());
}

TEST(XmlView, FindEndTagBackward) {
    Doc d("<a><b/></a>");
    EXPECT_EQ(d.view.FindEndTagBackward(0, 0), 10);
    EXPECT_EQ(d.view.FindEndTagBackward(0, 11), -1);
    Doc open("<a><b>");
    EXPECT_EQ(open.view.FindEndTagBackward(0, 0), -1);
    Doc end("</a>");
    EXPECT_EQ(end.view.FindEndTagBackward(0, 0), -2);
    Doc self("<a/>");
    EXPECT_EQ(self.view.FindEndTagBackward(0, 0), 4);
    // Nesting is not counted: the inner end tag is enough.
    Doc nested("<a><a></a>");
    EXPECT_EQ(nested.view.FindEndTagBackward(0, 0), 9);
}

TEST(XmlView, UnescapeOnlyWhollyInsideTheRange) {
    String s("&amp;&lt");
    EXPECT_EQ(str(XmlView::Unescape(s.c_str(), 0, 5)), "&");
    EXPECT_EQ(str(XmlView::Unescape(s.c_str(), 0, 4)), "&amp");
    EXPECT_EQ(str(XmlView::Unescape(s.c_str(), 5, 3)), "&lt");
    EXPECT_EQ(str(XmlView::Unescape(s.c_str(), 0, 0)), "");
}

TEST(XmlView, NonAsciiTextAndNames) {
    String text = String::fromUtf8Bytes("<a n='\xC3\xA9'>\xE2\x82\xAC</a>");
    XmlView v;
    v.Init(text.c_str(), 0, text.length());
    EXPECT_EQ(v.Attribute("n"), String::fromUtf8Bytes("\xC3\xA9"));
    EXPECT_EQ(v.Text(), String::fromUtf8Bytes("\xE2\x82\xAC"));
}

TEST(XmlElement, OwnsACopyOfTheText) {
    XmlElement element;
    {
        Doc d("<iq><query xmlns='q'><item jid='a'/></query></iq>");
        XmlView query = d.view.Child("query");
        element = XmlElement(query);
    }
    EXPECT_EQ(str(element.ToString()), "<query xmlns='q'><item jid='a'/></query>");
    EXPECT_EQ(str(element.Name()), "query");
    EXPECT_EQ(str(element.Attribute("xmlns")), "q");
    EXPECT_EQ(str(element.Child("item").Attribute("jid")), "a");

    XmlElement copy(element);
    XmlView item;
    ASSERT_TRUE(copy.NextChild(item));
    EXPECT_EQ(str(item), "<item jid='a'/>");
    EXPECT_NE(copy.View().Units(), element.View().Units());

    Doc blanks("<a>  <b/></a>");
    XmlView child;
    ASSERT_TRUE(blanks.view.NextChild(child));
    XmlElement kept(child);
    EXPECT_EQ(str(kept.ToString()), "  <b/>");
    EXPECT_EQ(str(kept.Name()), "b");

    XmlElement empty;
    EXPECT_EQ(str(empty.Name()), "");
    EXPECT_TRUE(empty.View().IsEmpty());
}

// A stream header's bindings, as the stream reader lends them to its views.
class StreamScope : public XmlScope {
  public:
    StreamScope(const char16_t* defaultNs, const char16_t* prefix, const char16_t* ns)
        : default_(defaultNs), prefix_(prefix), ns_(ns) {}
    bool Bound(std::u16string_view prefix, std::u16string_view* name) const override {
        if (prefix.empty() && default_ != nullptr) {
            *name = default_;
            return true;
        }
        if (prefix == prefix_) {
            *name = ns_;
            return true;
        }
        return false;
    }

  private:
    const char16_t* default_;
    const char16_t* prefix_;
    const char16_t* ns_;
};

// A child copied out of its stanza (to cross threads, or handed on as text)
// reads alone as it read in place: the prefixes and the default namespace
// that the stanza, an element between or the stream bound come with it.
TEST(XmlElement, CopyReadsAloneAsItReadInPlace) {
    const StreamScope client(u"jabber:client", u"s", u"urn:s");
    const StreamScope noDefault(nullptr, u"s", u"urn:s");
    struct Case {
        const char* what;
        const char* stanza;
        const XmlScope* scope;
        const char* path;  // local names to step into from the stanza; "" copies the stanza
        // the copy's name, then a child's, each read by local name and namespace
        const char* local;
        const char* ns;
        const char* childLocal;
        const char* childNs;
    } cases[] = {
        {"prefix declared on the iq",
         "<iq xmlns:s='urn:s'><s:session id='1'><s:c/></s:session></iq>", nullptr, "session",
         "session", "urn:s", "c", "urn:s"},
        {"default namespace of an element between", "<iq><a xmlns='urn:a'><b><c/></b></a></iq>",
         nullptr, "a/b", "b", "urn:a", "c", "urn:a"},
        {"prefix declared two levels up, used only by a child",
         "<iq xmlns:p='urn:p'><q xmlns='urn:q'><r><p:x/></r></q></iq>", nullptr, "q/r", "r",
         "urn:q", "x", "urn:p"},
        {"a prefix the copy redeclares inside keeps its inner binding",
         "<iq xmlns:p='u'><p:q><p:a xmlns:p='v'><p:b/></p:a></p:q></iq>", nullptr, "q", "q", "u",
         "a", "v"},
        {"a namespace with quotes and an ampersand",
         "<iq xmlns:p=\"u'v&amp;w\"><p:q><p:c/></p:q></iq>", nullptr, "q", "q", "u'v&w", "c",
         "u'v&w"},
        {"a namespace with a tab, written as a reference",
         "<iq xmlns:p='a&#9;b'><p:q><p:c/></p:q></iq>", nullptr, "q", "q", "a\tb", "c", "a\tb"},
        {"a stanza whose prefix the stream bound", "<iq><s:q><s:c/></s:q></iq>", &client, "", "iq",
         "jabber:client", "q", "urn:s"},
        {"a stream with no default namespace", "<iq><q><c/></q></iq>", &noDefault, "q", "q", "",
         "c", ""},
        {"the xml prefix needs no declaration", "<iq><q xml:lang='en'><xml:c/></q></iq>", nullptr,
         "q", "q", "jabber:client", "c", "http://www.w3.org/XML/1998/namespace"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const String text(c.stanza);
        XmlView whole;
        whole.Init(text.c_str(), 0, text.length(), c.scope);
        XmlView v = Descend(whole, c.path);
        ASSERT_FALSE(v.IsEmpty());
        XmlElement copy(v);
        XmlView alone = copy.View();
        EXPECT_TRUE(alone.Is(c.local, c.ns)) << str(copy.ToString());
        XmlView child;
        ASSERT_TRUE(alone.NextChild(child)) << str(copy.ToString());
        EXPECT_TRUE(child.Is(c.childLocal, c.childNs)) << str(copy.ToString());
        // The text handed on as such reads the same.
        Doc again(v.ToStringWithNamespaces().bytes().c_str());
        EXPECT_TRUE(again.view.Is(c.local, c.ns));
        EXPECT_EQ(str(again.text), str(copy.ToString()));
    }
    // A prefix that only an attribute uses is declared too, after the name.
    Doc attribute("<iq xmlns:p='urn:p'><q p:x='1'/></iq>");
    EXPECT_EQ(str(XmlElement(attribute.view.Child("q")).ToString()),
              "<q xmlns:p='urn:p' p:x='1'/>");
}

// Names read with their namespaces: the element's own declarations, those
// of the elements around it in the text, then those of the stream.
TEST(XmlView, NamesReadWithTheirNamespaces) {
    struct Case {
        const char* text;
        const char* path;  // children to step into, by local name and namespace as below
        const char* local;
        const char* ns;
    } cases[] = {
        {"<message/>", "", "message", "jabber:client"},
        {"<c:message xmlns:c='jabber:client'/>", "", "message", "jabber:client"},
        {"<message xmlns='urn:other'/>", "", "message", "urn:other"},
        {"<stream:features/>", "", "features", "http://etherx.jabber.org/streams"},
        {"<x:a/>", "", "a", ""},
        {"<a xmlns=''/>", "", "a", ""},
        {"<a xmlns='u&amp;v'/>", "", "a", "u&v"},
        {"<a xmlns:p='u'><p:b/></a>", "b", "b", "u"},
        {"<a xmlns='u'><b/></a>", "b", "b", "u"},
        {"<a xmlns:p='u'><b xmlns:p='v'/><p:b/></a>", "b", "b", "u"},
        {"<a xmlns:p='u'><b xmlns:p='v'></b><c><p:d/></c></a>", "c/d", "d", "u"},
        {"<a xmlns:p='u'><p:b xmlns:p='v'/></a>", "b", "b", "v"},
        {"<a><b xmlns='u'><c/></b></a>", "b/c", "c", "u"},
        {"<a><b xmlns='u'/><c/></a>", "c", "c", "jabber:client"},
        {"<a><!-- <b xmlns='u'> --><c/></a>", "c", "c", "jabber:client"},
        {"<a xml:lang='en'><xml:b/></a>", "b", "b", "http://www.w3.org/XML/1998/namespace"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Doc d(c.text);
        XmlView v = Descend(d.view, c.path);
        EXPECT_EQ(str(v.LocalName()), c.local);
        EXPECT_EQ(str(v.Namespace()), c.ns);
        EXPECT_TRUE(v.Is(c.local, c.ns));
    }
}

// A child looked up with its namespace is that child however written, and
// never one of the same name in another namespace.
TEST(XmlView, ChildInANamespaceIsNeverAnotherNamespaces) {
    Doc ours(
        "<c:message xmlns:c='jabber:client'><e:body xmlns:e='urn:other'>no</e:body>"
        "<body xmlns='urn:other'>no</body><c:body>yes</c:body></c:message>");
    EXPECT_EQ(str(ours.view.Child("body", "jabber:client").Text()), "yes");
    EXPECT_TRUE(ours.view.Child("subject", "jabber:client").IsEmpty());
    Doc foreign("<message><body xmlns='urn:other'>no</body></message>");
    EXPECT_TRUE(foreign.view.Child("body", "jabber:client").IsEmpty());

    // By name alone: the child written so, or one of ours written with a
    // prefix; a prefixed one of another namespace is not taken.
    Doc prefixed(
        "<c:message xmlns:c='jabber:client' xmlns:e='urn:other'><e:body>no</e:body>"
        "<c:body>yes</c:body></c:message>");
    EXPECT_EQ(str(prefixed.view.Child("body").Text()), "yes");
    Doc other("<message xmlns:e='urn:other'><e:body>no</e:body></message>");
    EXPECT_TRUE(other.view.Child("body").IsEmpty());
}

}  // namespace ZEL_TEST_FILE
}  // namespace
