// The own and contacts' vCards, and the own avatar hash that every full
// presence and room join carries.
#include "foundation/Encoding.h"
#include "xmpp/StanzaText.h"
#include "xmpp/XmppClient.h"

int XmppClient::RequestVCard(const String& jid) {
    String id = NewStanzaId(*this);
    RecordPending(id, PendingKind::VCard, jid);
    return SendStanza("<iq to='" + XmlEscape(jid) + "' type='get' id='" + id +
                      "'><vCard xmlns='vcard-temp'/></iq>");
}

int XmppClient::RequestOwnVCard() {
    String id = NewStanzaId(*this);
    RecordPending(id, PendingKind::VCard, String());
    return SendStanza("<iq type='get' id='" + id + "'><vCard xmlns='vcard-temp'/></iq>");
}

int XmppClient::PublishVCard(const String& vCard) {
    String id = NewStanzaId(*this);
    RecordPending(id, PendingKind::VCardPublish, String());
    return SendStanza("<iq type='set' id='" + id + "'>" + vCard + "</iq>");
}

void XmppClient::SetAvatarHash(const String& hash) {
    std::lock_guard<Mutex> hold(stateLock);
    avatarHash = hash;
}

String XmppClient::GetAvatarHash() {
    std::lock_guard<Mutex> hold(stateLock);
    return avatarHash;
}
