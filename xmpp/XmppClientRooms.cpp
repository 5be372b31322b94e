// Stanzas to multi-user chat rooms: joining with the own status, leaving,
// group messages and subject, roles, affiliations and the owner's
// configuration. The room's replies arrive as room presence and group
// messages; its member lists and configuration form only as answers to our
// own requests, so no one else can make them up.
#include "foundation/Encoding.h"
#include "foundation/Jid.h"
#include "xmpp/StanzaText.h"
#include "xmpp/XmppClient.h"

namespace {

// kAdmin is an opened query element, which each user must close with "</query>"; kOwner is only
// the namespace, to be put inside an xmlns attribute.
const char* const kAdmin = "<query xmlns='http://jabber.org/protocol/muc#admin'>";
const char* const kOwner = "http://jabber.org/protocol/muc#owner";

// element names the single child, "body" or "subject", and is written unescaped into its start and
// end tag, while text is escaped.
String GroupMessage(const String& room, const char* element, const String& text) {
    return "<message to='" + XmlEscape(room) + "' type='groupchat' ><" + element + ">" +
           XmlEscape(text) + "</" + element + "></message>";
}

}  // namespace

// A room is joined by a presence to "room/nick" that holds the muc element. That element is
// written even without a password, because it marks the presence as a join.
int XmppClient::JoinRoom(const String& room, const String& nick, const String& password) {
    // One snapshot under the lock, so show, text and avatar hash fit together even if the status
    // changes meanwhile.
    OwnPresence own = OwnPresenceState();
    String text = "<presence to='" + XmlEscape(room + "/" + nick) + "'>" +
                  "<x xmlns='http://jabber.org/protocol/muc'>";
    if (!password.isEmpty()) {
        text += "<password>" + XmlEscape(password) + "</password>";
    }
    text += "</x>";
    if (String showText = ShowText(own.show); !showText.isEmpty()) {
        text += "<show>" + showText + "</show>";
    }
    text += "<status>" + XmlEscape(own.statusText) + "</status><x xmlns='vcard-temp:x:update'>";
    // The same rule as in SendPresence: "NOAVATAR" leaves the update element without a photo.
    if (own.avatarHash != String("NOAVATAR")) {
        text += "<photo>" + XmlEscape(own.avatarHash) + "</photo>";
    }
    return SendStanza(text + "</x></presence>");
}

int XmppClient::JoinRoomWithPassword(const String& room, const String& nick,
                                     const String& password) {
    return JoinRoom(room, nick, password);
}

// An empty password makes JoinRoom leave out the password element.
int XmppClient::JoinRoomWithoutPassword(const String& room, const String& nick) {
    return JoinRoom(room, nick, String());
}

// Addressed to the own occupant, so nick must be the one currently used in the room.
int XmppClient::LeaveRoom(const String& room, const String& nick) {
    return SendStanza("<presence to='" + XmlEscape(room + "/" + nick) + "' type='unavailable'/>");
}

int XmppClient::SendGroupMessage(const String& room, const String& body) {
    return SendStanza(GroupMessage(room, "body", body));
}

// The message has a subject and no body; rooms take that form as a change of subject, not as a
// line of chat.
int XmppClient::SetRoomSubject(const String& room, const String& subject) {
    return SendStanza(GroupMessage(room, "subject", subject));
}

int XmppClient::SetRole(const String& occupant, int role, const String& reason) {
    return SendStanza(IqHead(NewStanzaId(*this), ::BareJid(occupant), "set") + ">" + kAdmin +
                      "<item nick='" + XmlEscape(JidResource(occupant)) + "' role='" +
                      RoleText(role) + "'><reason>" + XmlEscape(reason) +
                      "</reason></item></query></iq>");
}

// Affiliations outlast a visit and so go by the member's own JID, not the nick. room may carry a
// resource, which is cut off; an empty reason is still sent as an empty element.
int XmppClient::SetAffiliation(const String& room, const String& member, int affiliation,
                               const String& reason) {
    return SendStanza(IqHead(NewStanzaId(*this), ::BareJid(room), "set") + ">" + kAdmin +
                      "<item jid='" + XmlEscape(member) + "' affiliation='" +
                      AffiliationText(affiliation) + "'><reason>" + XmlEscape(reason) +
                      "</reason></item></query></iq>");
}

// An item with an affiliation but no jid asks for everyone who has that affiliation. The list
// comes in the answer, hence SendRequest with a pending kind instead of a bare SendStanza.
int XmppClient::RequestAffiliationList(const String& room, int affiliation) {
    return SendRequest(
        PendingKind::MucList, room, "get",
        String(kAdmin) + "<item affiliation='" + AffiliationText(affiliation) + "'/></query>");
}

// The form without a reason; here room is used as given, so pass the bare address.
int XmppClient::SetAffiliationItem(const String& room, const String& jid, int affiliation) {
    return SendStanza(IqHead(NewStanzaId(*this), room, "set") + ">" + kAdmin + "<item jid='" +
                      XmlEscape(jid) + "' affiliation='" + AffiliationText(affiliation) +
                      "'/></query></iq>");
}

int XmppClient::RequestRoomConfig(const String& room, const String& language) {
    String id = NewStanzaId(*this);
    // Recorded before sending, so that a quick answer already finds its entry.
    RecordPending(id, PendingKind::RoomConfig, room);
    // IqHead leaves the start tag open, which allows xml:lang to be added before the tag is
    // closed.
    return SendStanza(IqHead(id, room, "get") + " xml:lang='" + XmlEscape(language) +
                      "'><query xmlns='" + kOwner + "'/></iq>");
}

// form is inserted as XML without escaping, so it must be a complete, well-formed element whose
// values are already escaped.
int XmppClient::SubmitRoomConfig(const String& room, const String& form) {
    return SendStanza(IqHead(NewStanzaId(*this), room, "set") + "><query xmlns='" + kOwner + "'>" +
                      form + "</query></iq>");
}
