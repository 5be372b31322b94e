// Stanzas of a file transfer: the stream-initiation offer and its answers,
// in-band bytestreams, and SOCKS5 bytestreams through a proxy. Requests
// whose answers go back to the transfer are recorded before they are
// written, with the stream id as their owner, so an answer that arrives at
// once finds its entry and a finished transfer can forget its entries.
#include <string>

#include "foundation/Encoding.h"
#include "xmpp/StanzaText.h"
#include "xmpp/XmppClient.h"

namespace {

const char* const kBytestreams = kBytestreamsNamespace;
const char* const kIbb = kIbbNamespace;

}  // namespace

int XmppClient::OfferFile(const String& to, const String& id, const String& sid,
                          const String& fileName, int64_t size, const String& description,
                          const std::vector<String>& methods) {
    String text = IqHead(id, to, "set") + "><si xmlns='http://jabber.org/protocol/si' id='" +
                  XmlEscape(sid) +
                  "' profile='http://jabber.org/protocol/si/profile/file-transfer'>" +
                  "<file xmlns='http://jabber.org/protocol/si/profile/file-transfer' name='" +
                  XmlEscape(fileName) + "' size='" + String(std::to_string(size).c_str()) + "'>";
    if (!description.isEmpty()) {
        text += "<desc>" + XmlEscape(description) + "</desc>";
    }
    text +=
        "</file><feature xmlns='http://jabber.org/protocol/feature-neg'><x xmlns='jabber:x:data' "
        "type='submit'><field var='stream-method' type='list-single'>";
    for (const String& method : methods) {
        text += "<option><value>" + XmlEscape(method) + "</value></option>";
    }
    RecordPending(id, PendingKind::FileOffer, to, sid);
    return SendStanza(text + "</field></x></feature></si></iq>");
}

int XmppClient::AcceptFileOffer(const String& to, const String& id, const String& method) {
    return SendStanza(IqHead(id, to, "result") +
                      "><si xmlns='http://jabber.org/protocol/si'><feature "
                      "xmlns='http://jabber.org/protocol/feature-neg'><x xmlns='jabber:x:data' "
                      "type='submit'><field var='stream-method'><value>" +
                      XmlEscape(method) + "</value></field></x></feature></si></iq>");
}

int XmppClient::DeclineFileOffer(const String& to, const String& id) {
    return SendStanza("<iq to='" + XmlEscape(to) + "' id='" + XmlEscape(id) +
                      "' type='error'><error code='403'>Declined</error></iq>");
}

int XmppClient::IbbOpen(const String& to, const String& id, const String& sid, int blockSize) {
    RecordPending(id, PendingKind::IbbOpen, to, sid);
    return SendStanza(IqHead(id, to, "set") + "><open xmlns='" + kIbb + "' sid='" + XmlEscape(sid) +
                      "' block-size='" + blockSize + "'/></iq>");
}

int XmppClient::IbbSendData(const String& to, const String& id, const String& sid, int sequence,
                            const String& data) {
    // The sequence is an unsigned 16-bit counter that wraps to 0; a peer
    // rejects anything above 65535.
    int seq = static_cast<int>(static_cast<uint32_t>(sequence) & 0xFFFFu);
    RecordPending(id, PendingKind::IbbData, to, sid);
    return SendStanza("<message id='" + XmlEscape(id) + "' to='" + XmlEscape(to) +
                      "'><data xmlns='" + kIbb + "' sid='" + XmlEscape(sid) + "' seq='" + seq +
                      "'>" + data + "</data></message>");
}

int XmppClient::IbbClose(const String& to, const String& id, const String& sid) {
    RecordPending(id, PendingKind::IbbClose, to, sid);
    return SendStanza(IqHead(id, to, "set") + "><close xmlns='" + kIbb + "' sid='" +
                      XmlEscape(sid) + "'/></iq>");
}

int XmppClient::QueryStreamhost(const String& proxy) {
    String id = NewStanzaId(*this);
    RecordPending(id, PendingKind::StreamhostQuery, proxy);
    return SendStanza(IqHead(id, proxy, "get") + "><query xmlns='" + kBytestreams + "'/></iq>");
}

int XmppClient::OfferStreamhost(const String& to, const String& id, const String& sid,
                                const String& streamhost, const String& host, const String& port,
                                const String& zeroconf) {
    String text = IqHead(id, to, "set") + "><query xmlns='" + kBytestreams + "' sid='" +
                  XmlEscape(sid) + "' mode='tcp'><streamhost jid='" + XmlEscape(streamhost) +
                  "' host='" + XmlEscape(host) + "' ";
    if (!port.isEmpty()) {
        text += "port='" + XmlEscape(port) + "'";
    }
    text += " ";
    if (!zeroconf.isEmpty()) {
        text += "zeroconf='" + XmlEscape(zeroconf) + "'";
    }
    RecordPending(id, PendingKind::StreamhostOffer, to, sid);
    return SendStanza(text + " /></query></iq>");
}

int XmppClient::SendStreamhostUsed(const String& to, const String& id, const String& streamhost) {
    return SendStanza(IqHead(id, to, "result") + "><query xmlns='" + kBytestreams +
                      "'><streamhost-used jid='" + XmlEscape(streamhost) + "'/></query></iq>");
}

int XmppClient::ActivateBytestream(const String& proxy, const String& id, const String& sid,
                                   const String& target) {
    RecordPending(id, PendingKind::Activate, proxy, sid);
    return SendStanza(IqHead(id, proxy, "set") + "><query xmlns='" + kBytestreams + "' sid='" +
                      XmlEscape(sid) + "'><activate>" + XmlEscape(target) +
                      "</activate></query></iq>");
}
