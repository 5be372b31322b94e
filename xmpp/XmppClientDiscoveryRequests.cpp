// Requests to services: discovery of items and info, in-band registration,
// search, ad-hoc commands and software version, each recorded with the
// address it goes to; and the client's own disco#info answer. Payloads of
// the submits are built by the application's form screens and go in as
// they are.
#include "foundation/Encoding.h"
#include "xmpp/StanzaText.h"
#include "xmpp/XmppClient.h"

namespace {

const char* const kItems = kDiscoItemsNamespace;
const char* const kInfo = kDiscoInfoNamespace;

}  // namespace

int XmppClient::SendRequest(int32_t kind, const String& jid, const char* type, const String& body) {
    String id = NewStanzaId(*this);
    RecordPending(id, kind, jid);
    return SendStanza(IqHead(id, jid, type) + ">" + body + "</iq>");
}

int XmppClient::DiscoverServerItems(const String& server) {
    return SendRequest(PendingKind::ServerItems, server, "get",
                       String("<query xmlns='") + kItems + "' />");
}

int XmppClient::BrowseItems(const String& jid, const String& node) {
    return Browse(PendingKind::BrowseItems, kItems, jid, node);
}

int XmppClient::BrowseInfo(const String& jid, const String& node) {
    return Browse(PendingKind::BrowseInfo, kInfo, jid, node);
}

int XmppClient::Browse(int32_t kind, const char* ns, const String& jid, const String& node) {
    String nodeAttribute = node.isEmpty() ? String() : "node='" + XmlEscape(node) + "'";
    return SendRequest(kind, jid, "get",
                       String("<query xmlns='") + ns + "' " + nodeAttribute + "/>");
}

int XmppClient::RequestDiscoInfo(const String& jid, const String& id) {
    RecordPending(id, PendingKind::PeerInfo, jid);
    return SendStanza(IqHead(id, jid, "get") + "><query xmlns='" + kInfo + "' /></iq>");
}

int XmppClient::RequestRegisterForm(const String& jid) {
    return SendRequest(PendingKind::RegisterForm, jid, "get",
                       "<query xmlns='jabber:iq:register'/>");
}

int XmppClient::SubmitRegisterForm(const String& jid, const String& payload) {
    return SendRequest(PendingKind::RegisterSubmit, jid, "set",
                       "<query xmlns='jabber:iq:register'>" + payload + "</query>");
}

int XmppClient::ExecuteCommand(const String& jid, const String& node, const String& action,
                               const String& sessionId, const String& payload) {
    String command =
        "<command xmlns='http://jabber.org/protocol/commands' node='" + XmlEscape(node) + "'";
    if (!sessionId.isEmpty()) {
        command += " sessionid='" + XmlEscape(sessionId) + "'";
    }
    if (!action.isEmpty()) {
        command += " action='" + XmlEscape(action) + "'";
    }
    return SendRequest(PendingKind::Command, jid, "set", command + ">" + payload + "</command>");
}

int XmppClient::RequestSearchForm(const String& jid) {
    return SendRequest(PendingKind::SearchForm, jid, "get", "<query xmlns='jabber:iq:search'/>");
}

int XmppClient::SubmitSearch(const String& jid, const String& payload) {
    return SendRequest(PendingKind::SearchSubmit, jid, "set",
                       "<query xmlns='jabber:iq:search'>" + payload + "</query>");
}

int XmppClient::RequestVersion(const String& jid) {
    return SendRequest(PendingKind::Version, jid, "get", "<query xmlns='jabber:iq:version'/>");
}

int XmppClient::SendDiscoInfoResult(const String& to, const String& id,
                                    const std::vector<String>& features, const String& node) {
    String text = IqHead(id, to, "result") + "><query xmlns='" + kInfo + "'";
    if (!node.isEmpty()) {
        text += " node='" + XmlEscape(node) + "'";
    }
    text += ">";
    for (auto f = features.rbegin(); f != features.rend(); ++f) {
        text += "<feature var='" + XmlEscape(*f) + "'/>";
    }
    return SendStanza(text + "</query></iq>");
}

std::vector<String> XmppClient::OwnFeatures() {
    return {"http://www.google.com/xmpp/protocol/voice/v1",
            "jabber:iq:version",
            "jabber:iq:time",
            "jabber:iq:last",
            "http://jabber.org/protocol/si",
            "http://jabber.org/protocol/si/profile/file-transfer",
            "http://jabber.org/protocol/bytestreams",
            "http://jabber.org/protocol/ibb",
            "http://jabber.org/protocol/chatstates"};
}

int XmppClient::SendOwnDiscoInfo(const String& to, const String& id, const String& node) {
    return SendDiscoInfoResult(to, id, OwnFeatures(), node);
}
