// Answers to what other entities ask of the client: software version, ping,
// last activity, local time, and the empty result that accepts a request.
#include "foundation/Encoding.h"
#include "xmpp/XmppClient.h"

namespace {

// "<iq id='I' to='T' type='result'", the head of most answers.
String ResultHead(const String& to, const String& id) {
    // Leaves the start tag open: SendPong closes it at once with "/>", while the answers with
    // content add ">" and a query.
    return "<iq id='" + XmlEscape(id) + "' to='" + XmlEscape(to) + "' type='result'";
}

}  // namespace

// The id must be the one of the request, since the other side matches the answer by it. A request
// of the own server may name no sender; the result then carries no 'to' rather than an empty one.
int XmppClient::SendIqResult(const String& to, const String& id) {
    if (to.isEmpty()) {
        return SendStanza("<iq type='result' id='" + XmlEscape(id) + "'/>");
    }
    return SendStanza("<iq type='result' to='" + XmlEscape(to) + "' id='" + XmlEscape(id) + "'/>");
}

// name, version and os are free text from the caller and are escaped, so an "&" or "<" in them
// keeps the stanza well-formed.
int XmppClient::SendVersionResult(const String& to, const String& id, const String& name,
                                  const String& version, const String& os) {
    return SendStanza("<iq type='result' to='" + XmlEscape(to) + "' id='" + XmlEscape(id) +
                      "'><query xmlns='jabber:iq:version'><name>" + XmlEscape(name) +
                      "</name><version>" + XmlEscape(version) + "</version><os>" + XmlEscape(os) +
                      "</os></query></iq>");
}

// A ping is answered by an empty result, so the head is closed without any content.
int XmppClient::SendPong(const String& to, const String& id) {
    return SendStanza(ResultHead(to, id) + "/>");
}

// seconds is a number joined to a String, so it becomes digits and needs no escaping.
int XmppClient::SendLastResult(const String& to, const String& id, int seconds) {
    return SendStanza(ResultHead(to, id) + "><query xmlns='jabber:iq:last' seconds='" + seconds +
                      "'/></iq>");
}

// Both times arrive as finished text and are only escaped here, so their format is up to the
// caller.
int XmppClient::SendTimeResult(const String& to, const String& id, const String& utc,
                               const String& display) {
    return SendStanza(ResultHead(to, id) + "><query xmlns='jabber:iq:time'><utc>" + XmlEscape(utc) +
                      "</utc><display>" + XmlEscape(display) + "</display></query></iq>");
}

// The function is moved in without taking stateLock, so set it before another thread can call it.
void XmppClient::SetTimeSource(std::function<DateTime()> now) {
    timeNow_ = std::move(now);
}
