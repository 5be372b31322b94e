// The user's choice of status: kept in the client and published, for a
// Google Talk account through the server's shared status (with its lists
// of recent texts), for any other as a full presence.
#include <algorithm>

#include "foundation/Encoding.h"
#include "xmpp/StanzaText.h"
#include "xmpp/XmppClient.h"

namespace {

const size_t kRecentStatuses = 5;

// The text first, without a second copy, at most kRecentStatuses entries.
void Remember(std::vector<String>& list, const String& text) {
    // Makes room before the insert: a full list of five drops its last entry, and a new text
    // brings it back to five, never six.
    while (list.size() >= kRecentStatuses) {
        list.pop_back();
    }
    auto same = std::find(list.begin(), list.end(), text);
    if (same != list.end()) {
        list.erase(same);
    }
    list.insert(list.begin(), text);
}

// An empty list still yields its status-list element, with no entries in it.
String StatusList(const char* listShow, const std::vector<String>& list) {
    String text = String("<status-list show='") + listShow + "'>";
    for (const String& entry : list) {
        text += "<status>" + XmlEscape(entry) + "</status>";
    }
    return text + "</status-list>";
}

}  // namespace

// Copies the four fields under one lock, so callers can build and send a stanza from matching
// values without holding it.
XmppClient::OwnPresence XmppClient::OwnPresenceState() {
    std::lock_guard<Mutex> hold(stateLock);
    return OwnPresence{show, statusText, priority, avatarHash};
}

// Stores the choice first, then publishes it. The lock ends with the block because AccountType()
// and OwnPresenceState() take it themselves.
int XmppClient::SetStatus(int newShow, const String& newStatusText, int newPriority) {
    {
        std::lock_guard<Mutex> hold(stateLock);
        show = newShow;
        statusText = newStatusText;
        priority = newPriority;
    }
    if (AccountType() == String("Google Talk")) {
        return SetSharedStatus(newShow, newStatusText);
    }
    return SendPresence(newShow, newStatusText, newPriority, OwnPresenceState().avatarHash,
                        String());
}

// Shared status knows fewer shows, so the choice is folded: Chat becomes Available, Xa becomes
// Away, and Invisible becomes Available with a separate flag. The member show keeps the user's
// unfolded choice.
int XmppClient::SetSharedStatus(int newShow, const String& newStatusText) {
    int shared = newShow == Show::Chat ? Show::Available
                 : newShow == Show::Xa ? Show::Away
                                       : newShow;
    bool invisible = shared == Show::Invisible;
    // An invisible status carries no text. This also keeps it out of the recent texts below, where
    // shared is Available by then.
    String text = invisible ? String() : newStatusText;
    if (invisible) {
        shared = Show::Available;
    }
    String showText = ShowText(shared);
    // The protocol wants a name here, so a show without a text of its own is written as "default".
    if (showText.isEmpty()) {
        showText = "default";
    }
    String lists;
    {
        std::lock_guard<Mutex> hold(stateLock);
        // Only texts for Available and Dnd are remembered; an Away text is sent but enters neither
        // list.
        if (!text.isEmpty() && shared == Show::Available) {
            Remember(recentDefaultStatuses, text);
        } else if (!text.isEmpty() && shared == Show::Dnd) {
            Remember(recentDndStatuses, text);
        }
        // Both lists are written in full each time, under the same lock as the change, so the
        // stanza shows one consistent state.
        lists = StatusList("default", recentDefaultStatuses) + StatusList("dnd", recentDndStatuses);
    }
    String iq = "<iq type='set' id='" + NewStanzaId(*this) +
                "'><query xmlns='google:shared-status' version='2'><status>" + XmlEscape(text) +
                "</status><show>" + showText + "</show>" + lists + "<invisible value='" +
                (invisible ? "true" : "false") + "'/></query></iq>";
    OwnPresence own = OwnPresenceState();
    // The presence goes out ahead of the iq with the folded show and text. Its result is dropped;
    // the caller gets that of the iq.
    SendPresence(shared, text, own.priority, own.avatarHash, String());
    return SendStanza(iq);
}
