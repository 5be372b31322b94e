// Service discovery answers: items and info of a browsed entity, and the
// search of the server's items for a SOCKS5 bytestream proxy.
#include "foundation/Encoding.h"
#include "xmpp/XmppClient.h"

void XmppClient::ParseDiscoItems(const String& from, XmlView query) {
    std::vector<DiscoItem> items;
    XmlView child;
    while (query.NextChild(child)) {
        String jid = child.Attribute("jid");
        if (child.Is("item", kDiscoItemsNamespace) && !jid.isEmpty()) {
            items.emplace_back(jid, child.Attribute("name"), child.Attribute("node"));
        }
    }
    listener()->onXmppDiscoItems(from, items);
}

void XmppClient::ParseDiscoInfo(const String& from, XmlView query) {
    std::vector<DiscoItem> identities;
    std::map<String, String> features;
    XmlView child;
    while (query.NextChild(child)) {
        if (child.Is("identity", kDiscoInfoNamespace)) {
            identities.emplace_back(child.Attribute("category"), child.Attribute("type"),
                                    child.Attribute("name"));
        } else if (String var = child.Attribute("var");
                   child.Is("feature", kDiscoInfoNamespace) && !var.isEmpty()) {
            features[var] = String();
        }
    }
    listener()->onXmppDiscoInfo(from, identities, features);
}

void XmppClient::ProbeServerItems(const String& from, XmlView query) {
    XmlView child;
    while (query.NextChild(child)) {
        String jid = child.Attribute("jid");
        if (!child.Is("item", kDiscoItemsNamespace) || jid.isEmpty()) {
            continue;
        }
        String id = String() + NextStanzaId();
        RecordPending(id, PendingKind::ServerItemInfo, jid);
        SendStanza("<iq id='" + id + "' to='" + XmlEscape(jid) +
                   "' type='get'><query xmlns='http://jabber.org/protocol/disco#info' /></iq>");
    }
}

void XmppClient::CheckBytestreamProxy(const String& from, XmlView query) {
    XmlView child;
    while (query.NextChild(child)) {
        if (child.Is("identity", kDiscoInfoNamespace) && child.Attribute("category") == "proxy" &&
            child.Attribute("type") == "bytestreams") {
            listener()->onXmppBytestreamProxy(from);
            return;
        }
    }
}
