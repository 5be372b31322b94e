// One-to-one chat messages with their chat states, and the stanza errors
// the client sends when it refuses a request.
#include "foundation/Encoding.h"
#include "xmpp/XmppClient.h"

namespace {

// A message without a body, so it carries the state alone. state becomes the element name
// unescaped and must be a literal.
String ChatState(const String& to, const char* state) {
    return "<message to='" + XmlEscape(to) + "' type='chat'><" + state +
           " xmlns='http://jabber.org/protocol/chatstates'/></message>";
}

// name is the stanza kind, "iq" or "message", and is used for both the start and the end tag.
// condition becomes an element name and is not escaped, so it must be a valid XML name.
String ErrorStanza(const char* name, const String& to, const String& id, const String& condition) {
    // A request of the own server may name no sender: the answer then goes
    // back unaddressed.
    String address = to.isEmpty() ? String() : " to='" + XmlEscape(to) + "'";
    return "<" + String(name) + address + " id='" + XmlEscape(id) +
           "' type='error'><error type='cancel'><" + condition +
           " xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></" + name + ">";
}

}  // namespace

// The active state rides along with the text and ends an earlier composing state at the receiver,
// so no separate SendActive is needed after a message.
int XmppClient::SendChatMessage(const String& to, const String& body) {
    return SendStanza("<message to='" + XmlEscape(to) + "' type='chat' ><body>" + XmlEscape(body) +
                      "</body><active xmlns='http://jabber.org/protocol/chatstates'/></message>");
}

void XmppClient::SendComposing(const String& to) {
    SendStanza(ChatState(to, "composing"));
}

void XmppClient::SendActive(const String& to) {
    SendStanza(ChatState(to, "active"));
}

// Takes a numeric code that StanzaErrorCondition turns into the element name; the overload below
// takes that name directly.
int XmppClient::SendIqError(const String& to, const String& id, int condition) {
    return SendStanza(ErrorStanza("iq", to, id, StanzaErrorCondition(condition)));
}

int XmppClient::SendIqError(const String& to, const String& id, const String& condition) {
    return SendStanza(ErrorStanza("iq", to, id, condition));
}

int XmppClient::SendServiceUnavailable(const String& to, const String& id) {
    return SendIqError(to, id, String("service-unavailable"));
}

int XmppClient::SendMessageError(const String& to, const String& id, int condition) {
    return SendStanza(ErrorStanza("message", to, id, StanzaErrorCondition(condition)));
}

// The integer argument selects the overload that looks the condition up by code.
int XmppClient::SendBadRequest(const String& to, const String& id) {
    return SendIqError(to, id, 4);
}
