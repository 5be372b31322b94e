#include "xmpp/HttpBindBody.h"

#include "foundation/Encoding.h"
#include "foundation/XmlView.h"
#include "xmpp/Namespaces.h"
#include "xmpp/XmppTransport.h"

namespace {

const char* const kHttpBind = "http://jabber.org/protocol/httpbind";

String Number(int64_t n) {
    return String::fromUtf8Bytes(std::to_string(n));
}

// Each top-level element of stanzas with xmlns='jabber:client' when it names
// no namespace of its own: inside a body it would otherwise inherit httpbind's,
// and a server that passes it on as it stands delivers stanzas no peer reads.
// A prefixed element (stream:error) takes its prefix's namespace instead.
String QualifiedStanzas(const String& stanzas) {
    String wrapped = "<b>" + stanzas + "</b>";
    XmlView all;
    all.Init(wrapped.c_str(), 0, wrapped.length());
    String out;
    int cursor = 0;
    XmlView child;
    while (all.NextChild(child)) {
        String element = child.ToString();
        int at = stanzas.indexOf(element, cursor);
        if (at < 0) {
            break;
        }
        out += stanzas.substring(cursor, at);
        cursor = at + element.length();
        String head = "<" + child.Name();
        if (child.Attribute("xmlns").isEmpty() && child.Name().indexOf(":") < 0 &&
            element.startsWith(head)) {
            element = head + " xmlns='jabber:client'" + element.substring(head.length());
        }
        out += element;
    }
    return out + stanzas.substring(cursor);
}

}  // namespace

String HttpBindSessionRequest(const String& domain, const String& host, const String& port,
                              int64_t rid) {
    // xmpp:version asks for stream features in the answers (XEP-0206).
    return "<body to='" + XmlEscape(domain) + "' hold='1' wait='15' rid='" + Number(rid) +
           "' xml:lang='en' route='xmpp:" + XmlEscape(host) + ":" + XmlEscape(port) +
           "' ver='1.6' xmpp:version='1.0' xmlns:xmpp='urn:xmpp:xbosh' xmlns='" + kHttpBind + "'/>";
}

String HttpBindWrap(int64_t rid, const String& sid, const String& payload,
                    const String& attributes) {
    return "<body rid='" + Number(rid) + "' sid='" + XmlEscape(sid) + "' xmlns='" + kHttpBind +
           "' " + attributes + ">" + QualifiedStanzas(payload) + "</body>";
}

String HttpBindStreamError(int64_t rid, const String& sid, const char* condition) {
    return HttpBindWrap(rid, sid,
                        String("<stream:error><") + condition +
                            " xmlns='urn:ietf:params:xml:ns:xmpp-streams'/></stream:error>",
                        "type='terminate' xmlns:stream='http://etherx.jabber.org/streams'");
}

String HttpBindRestart(int64_t rid, const String& sid, const String& domain) {
    return HttpBindWrap(rid, sid, String(),
                        "to='" + XmlEscape(domain) +
                            "' xml:lang='en' xmpp:restart='true' xmlns:xmpp='urn:xmpp:xbosh'");
}

HttpBindAnswer ParseHttpBindBody(const String& bytes) {
    // Read as the bytes came: decoded and encoded again, bytes that are not
    // UTF-8 would be repaired before the stanza reader could refuse them (an
    // overlong "<" would become markup), and children a lenient scan misread
    // would be cut where the sender did not cut them.
    HttpBindAnswer answer;
    XmlView view;
    view.Init(bytes.c_str(), 0, bytes.length());
    if (!(view.Name() == String("body"))) {
        return answer;
    }
    // A body that is not well-formed as a whole still carries the stanzas
    // before its fault, as a stream does: the reader takes them and ends the
    // stream where it breaks.
    const int whole = view.FindElementEnd(0);
    const int end = whole < 0 ? bytes.length() : whole;
    // The children are what lies between the body's start tag and its end
    // tag.
    int content = 0;
    for (char16_t quote = 0; content < end; ++content) {
        const char16_t u = bytes.c_str()[content];
        if (quote != 0) {
            quote = u == quote ? 0 : quote;
        } else if (u == u'"' || u == u'\'') {
            quote = u;
        } else if (u == u'>') {
            break;
        }
    }
    if (content == end) {
        return answer;  // no whole start tag
    }
    view.Init(bytes.c_str(), 0, whole < 0 ? content + 1 : end);
    answer.isBody = true;
    answer.sid = view.Attribute("sid").fromUTF8();
    answer.terminated = view.Attribute("type") == String("terminate");
    answer.condition = view.Attribute("condition").fromUTF8();
    answer.broken = whole < 0;
    const int endTag = answer.broken ? end : bytes.lastIndexOf(u'<', end - 1);
    if (content + 1 < endTag) {
        answer.payload = bytes.substring(content + 1, endTag);
    }
    return answer;
}

int HttpBindTerminateFailure(const HttpBindAnswer& answer) {
    const String& condition = answer.condition;
    if (condition == String("host-unknown") || condition == String("host-gone") ||
        condition == String("improper-addressing")) {
        return XmppTransport::kHostUnknown;
    }
    if (!(condition == String("remote-stream-error"))) {
        return -1;
    }
    const String children =
        "<b xmlns:stream='" + String(kStreamsNamespace) + "'>" + answer.payload.fromUTF8() + "</b>";
    XmlView all;
    all.Init(children.c_str(), 0, children.length());
    XmlView child;
    while (all.NextChild(child)) {
        if (const int failure = XmppTransport::StreamErrorFailure(child)) {
            return failure;
        }
    }
    return -1;
}
