// The own presence state, presence and subscription stanzas, and roster
// changes. Every value that enters a stanza is escaped, the own avatar hash too.
#include "foundation/Encoding.h"
#include "xmpp/XmppClient.h"

namespace {

const char* const kCaps =
    "<c node='http://www.google.com/xmpp/client/caps' ver='1.0.0.84' ext='voice-v1 ' "
    "xmlns='http://jabber.org/protocol/caps'/>";

// type is written unescaped, so pass only literals.
String TypedPresence(const String& jid, const char* type) {
    return "<presence to='" + XmlEscape(jid) + "' type='" + type + "'/>";
}

// Servers refuse an empty group name (bad-request): no group is no element.
String GroupElement(const String& group) {
    return group.isEmpty() ? String() : "<group>" + XmlEscape(group) + "</group>";
}

}  // namespace

// Read under stateLock because a status push on the connection thread can change the value while
// the application asks for it.
int XmppClient::GetShow() {
    std::lock_guard<Mutex> hold(stateLock);
    return show;
}

String XmppClient::GetStatusText() {
    std::lock_guard<Mutex> hold(stateLock);
    return statusText;
}

// Returns a copy, so the caller can walk the list while a push or SetSharedStatus rebuilds the
// original.
std::vector<String> XmppClient::RecentDefaultStatuses() {
    std::lock_guard<Mutex> hold(stateLock);
    return recentDefaultStatuses;
}

std::vector<String> XmppClient::RecentDndStatuses() {
    std::lock_guard<Mutex> hold(stateLock);
    return recentDndStatuses;
}

int XmppClient::GetPriority() {
    std::lock_guard<Mutex> hold(stateLock);
    return priority;
}

// Hides the session's Connect to note the account type first: SendInitialPresence and SetStatus
// choose their stanzas by it, so it must be in place before the session starts. The lock is
// released before the session call.
int XmppClient::Connect(const String& accountType, const String& jid, const String& password,
                        const String& googleToken, const String& connectionType,
                        const String& manualHost, const String& manualPort,
                        const String& captchaToken, const String& captchaAnswer, uint8_t skipRoster,
                        uint8_t zlibWanted, uint8_t useTls, const String& defaultHost,
                        const String& defaultPort) {
    {
        std::lock_guard<Mutex> hold(stateLock);
        accountType_ = accountType;
    }
    return XmppSession::Connect(accountType, jid, password, googleToken, connectionType, manualHost,
                                manualPort, captchaToken, captchaAnswer, skipRoster, zlibWanted,
                                useTls, defaultHost, defaultPort);
}

String XmppClient::AccountType() {
    std::lock_guard<Mutex> hold(stateLock);
    return accountType_;
}

int XmppClient::SendProbe(const String& jid) {
    return SendStanza(TypedPresence(jid, "probe"));
}

int XmppClient::SendUnsubscribed(const String& jid) {
    return SendStanza(TypedPresence(jid, "unsubscribed"));
}

int XmppClient::SendSubscribed(const String& jid) {
    return SendStanza(TypedPresence(jid, "subscribed"));
}

// Asks for the contact's presence and grants the own in one send, so both stanzas leave together.
int XmppClient::ApproveAndSubscribe(const String& jid) {
    return SendStanza(TypedPresence(jid, "subscribe") + TypedPresence(jid, "subscribed"));
}

// A roster set replaces the whole item on the server. An empty name is therefore sent as an empty
// name, and an empty group, which yields no element, takes the contact out of its groups.
int XmppClient::RosterSet(const String& jid, const String& name, const String& group) {
    // The empty String() turns the literal into a String before the id is added; a bare literal
    // plus a number would be pointer arithmetic.
    return SendStanza("<iq type='set' id='" + String() + NextStanzaId() +
                      "'><query xmlns='jabber:iq:roster'><item jid='" + XmlEscape(jid) +
                      "' name='" + XmlEscape(name) + "' >" + GroupElement(group) +
                      "</item></query></iq>");
}

int XmppClient::RosterRemove(const String& jid) {
    return SendStanza("<iq type='set' id='" + String() + NextStanzaId() +
                      "' ><query xmlns='jabber:iq:roster'><item jid='" + XmlEscape(jid) +
                      "' subscription='remove'></item></query></iq>");
}

int XmppClient::AddContact(const String& jid, const String& name, const String& group) {
    String text = TypedPresence(jid, "subscribe") + "<iq type='set' id='" + NextStanzaId() +
                  "'><query xmlns='jabber:iq:roster'><item jid='" + XmlEscape(jid) + "'";
    if (!name.isEmpty()) {
        text += " name='" + XmlEscape(name) + "'";
    }
    text += ">" + GroupElement(group) + "</item></query></iq>";
    {
        // Entered before the send, so that the contact's answer cannot arrive ahead of the entry.
        // The key is the jid exactly as passed in.
        std::lock_guard<Mutex> hold(stateLock);
        autoAcceptJids[jid] = "1";
    }
    return SendStanza(text);
}

int XmppClient::AddContactNoGroup(const String& jid, const String& name) {
    return AddContact(jid, name, String());
}

// Builds a full presence from its arguments alone and does not touch the stored state. An empty
// 'to' leaves the address out, which makes it a broadcast to the subscribers; otherwise it reaches
// only that entity.
int XmppClient::SendPresence(int show, const String& status, int priority, const String& avatarHash,
                             const String& to) {
    String text = "<presence";
    if (!to.isEmpty()) {
        text += " to= '" + XmlEscape(to) + "'";
    }
    // Invisibility is expressed by the stanza type, not by a show element.
    if (show == Show::Invisible) {
        text += " type='invisible'";
    }
    text += String(">") + kCaps;
    // Presence without a show element means plainly available, so an empty text writes nothing.
    String showText = ShowText(show);
    if (!showText.isEmpty()) {
        text += "<show>" + showText + "</show>";
    }
    text += "<status>" + XmlEscape(status) + "</status><priority>" + priority +
            "</priority><x xmlns='vcard-temp:x:update'>";
    // "NOAVATAR" leaves the update element empty. Any other value writes a photo element, and an
    // empty hash therefore writes an empty one.
    if (!(avatarHash == String("NOAVATAR"))) {
        text += "<photo>" + XmlEscape(avatarHash) + "</photo>";
    }
    text += "</x></presence>";
    return SendStanza(text);
}

// Stores the starting status and publishes it. A Google Talk account sends only the capabilities
// here: the three arguments are not used and the stored state stays as it is.
int XmppClient::SendInitialPresence(int show, const String& status, int priority) {
    if (AccountType() == String("Google Talk")) {
        return SendStanza(String("<presence>") + kCaps + "</presence>");
    }
    String hash;
    {
        std::lock_guard<Mutex> hold(stateLock);
        // A value outside Available to Invisible becomes Available. The test relies on these two
        // being the lowest and highest Show constants.
        this->show = show >= Show::Available && show <= Show::Invisible ? show : Show::Available;
        statusText = status;
        this->priority = priority;
        // The corrected value goes back into the parameter, which hides the member, so the
        // presence sent below agrees with what was stored.
        show = this->show;
        hash = avatarHash;
    }
    return SendPresence(show, status, priority, hash, String());
}

// Tells one entity the current own status, for example someone who did not get the last broadcast.
int XmppClient::SendDirectedPresence(const String& to) {
    int s;
    String status;
    int p;
    String hash;
    {
        // All four values are copied under one lock, so they belong to the same status; the send
        // happens after its release.
        std::lock_guard<Mutex> hold(stateLock);
        s = show;
        status = statusText;
        p = priority;
        hash = avatarHash;
    }
    return SendPresence(s, status, p, hash, to);
}
