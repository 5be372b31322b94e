// Stanzas that only the product's own services understand: commands to the
// calling service, registering at and leaving a gateway, and the roster and
// subscription changes a gateway applies on its foreign network. Also the
// tests that decide whether a stanza really comes from those services.
#include "foundation/Encoding.h"
#include "foundation/Jid.h"
#include "net/Endpoints.h"
#include "xmpp/PendingRequests.h"
#include "xmpp/StanzaText.h"
#include "xmpp/XmppClient.h"

namespace {

// "<iq type='set' id='N' to='G'", the head of the gateway roster requests.
String GatewayHead(XmppClient& client, const String& gateway) {
    // The start tag is left open after the 'to' value, so a caller can add further attributes and
    // must write the closing ">" itself.
    return "<iq type='set' id='" + NewStanzaId(client) + "' to='" + XmlEscape(gateway) + "'";
}

// which fills the query namespace: "subscribe" gives jabber:iq:subscribe:morvellink-transport and
// "subscribed" the approving counterpart. It goes in as it is, so pass a literal, while contact is
// escaped.
String GatewaySubscription(XmppClient& client, const String& gateway, const char* which,
                           const String& contact) {
    return GatewayHead(client, gateway) + " ><query xmlns='jabber:iq:" + which +
           ":morvellink-transport'><item jid='" + XmlEscape(contact) + "'></item></query></iq>";
}

// The host of a JID: its domain, or for a JID without a node (a service's
// own address) the bare JID itself; lower-cased.
String HostOf(const String& jid) {
    String bare = BareJid(jid);
    String domain = JidDomain(bare);
    return (domain.isEmpty() ? bare : domain).toLowerCase();
}

}  // namespace

// The command travels as escaped text inside the body element, so markup in it reaches the service
// as characters and cannot break the stanza.
int XmppClient::SendMorvellinkSession(const String& to, const String& command) {
    return SendStanza("<iq id='" + NewStanzaId(*this) + "' type='set' to='" + XmlEscape(to) +
                      "'><morvellink xmlns='" + ServiceNamespace + "'><body>" + XmlEscape(command) +
                      "</body></morvellink></iq>");
}

// Leaving takes three stanzas: end the subscription to the gateway's presence, cancel the
// registration there, and delete the gateway from the own roster. The return value is 1 whatever
// the single sends report.
int XmppClient::UnregisterTransport(const String& gateway) {
    String to = XmlEscape(gateway);
    SendStanza("<presence to='" + to + "' type='unsubscribe'/>");
    SendStanza("<iq type='set' to='" + to + "' id='" + NewStanzaId(*this) +
               "'><query xmlns='jabber:iq:register'><remove/></query></iq>");
    // This iq has no 'to' because the roster belongs to the own account's server; the gateway
    // appears only as the item to delete.
    SendStanza("<iq type='set' id='" + NewStanzaId(*this) +
               "' ><query xmlns='jabber:iq:roster'><item jid='" + to +
               "' subscription='remove'></item></query></iq>");
    return 1;
}

// Addressed to the gateway and under its own namespace, so it does not touch the roster that
// RosterSet changes. The ">" that begins the text closes the tag GatewayHead left open.
int XmppClient::TransportRosterSet(const String& gateway, const String& contact, const String& name,
                                   const String& group) {
    return SendStanza(GatewayHead(*this, gateway) +
                      "><query xmlns='jabber:iq:roster:morvellink-transport'><item jid='" +
                      XmlEscape(contact) + "' name='" + XmlEscape(name) + "' ><group>" +
                      XmlEscape(group) + "</group></item></query></iq>");
}

int XmppClient::TransportRosterRemove(const String& gateway, const String& contact) {
    return SendStanza(GatewayHead(*this, gateway) +
                      "><query xmlns='jabber:iq:roster:morvellink-transport'><item jid='" +
                      XmlEscape(contact) + "' subscription='remove'></item></query></iq>");
}

int XmppClient::TransportSubscribe(const String& gateway, const String& contact) {
    return SendStanza(GatewaySubscription(*this, gateway, "subscribe", contact));
}

// Both requests leave in one SendStanza call, so no stanza of another send is placed between the
// two texts. Each is a complete iq with an id of its own.
int XmppClient::TransportSubscribeBoth(const String& gateway, const String& contact) {
    String subscribe = GatewaySubscription(*this, gateway, "subscribe", contact);
    return SendStanza(subscribe + GatewaySubscription(*this, gateway, "subscribed", contact));
}

// The gateway becomes a contact first, then gets the credentials for the foreign network.
// AddContact with empty name and group sends neither, and also enters the gateway in
// autoAcceptJids.
int XmppClient::RegisterTransport(const String& transport, const String& username,
                                  const String& password) {
    AddContact(transport, String(), String());
    String id = NewStanzaId(*this);
    String text = "<iq type='set' to='" + XmlEscape(transport) + "' id='" + id +
                  "'><query xmlns='jabber:iq:register'><username>" + XmlEscape(username) +
                  "</username><password>" + XmlEscape(password) + "</password></query></iq>";
    // Recorded before the send, since the answer may be handled on the connection thread before
    // SendStanza returns. The id must be the one written into the stanza.
    RecordPending(id, PendingKind::TransportRegister, transport);
    return SendStanza(text);
}

void XmppClient::SetServiceAccount(const String& jid) {
    std::lock_guard<Mutex> hold(stateLock);
    serviceAccount_ = jid;
}

// Compares bare JIDs, so the resource the service happens to use does not matter. With no account
// set, or a stanza without a sender, the answer is false.
bool XmppClient::FromServiceAccount(const String& from) {
    String account;
    {
        // Only the copy is made under the lock; the comparison and the FullJid() call run after it
        // is released.
        std::lock_guard<Mutex> hold(stateLock);
        account = serviceAccount_;
    }
    return !account.isEmpty() && !from.isEmpty() &&
           PendingRequests::SameSender(::BareJid(account), ::BareJid(from), FullJid());
}

// Expects jid already lower-cased and without a resource, as both callers below pass it; the match
// is exact.
bool XmppClient::IsGatewayJid(const String& jid) {
    for (const char* name :
         {"MsnGatewayHost", "IcqGatewayHost", "YahooGatewayHost", "AimGatewayHost"}) {
        String gateway = Endpoints::Get(name).toLowerCase();
        // A gateway with no configured host is skipped, otherwise an empty jid would match it.
        if (!gateway.isEmpty() && gateway == jid) {
            return true;
        }
    }
    return false;
}

bool XmppClient::FromGatewayHost(const String& from) {
    return IsGatewayJid(HostOf(from));
}

bool XmppClient::FromGateway(const String& from) {
    return IsGatewayJid(::BareJid(from).toLowerCase());
}
