// The dispatcher of received stanzas: decides by fixed tests on names,
// attributes and children whether a stanza answers a pending request, is
// answered by the client itself, or is an event for the listener.
#include <cstdio>

#include "foundation/Jid.h"
#include "xmpp/StanzaError.h"
#include "xmpp/XmppClient.h"

namespace {

bool Is(const String& text, const char* word) {
    return text == String(word);
}

// The "xmlns" of the first child of that name.
String ChildNamespace(XmlView stanza, const char* child) {
    return stanza.Child(child).Attribute("xmlns");
}

bool IsRoomPresence(XmlView presence) {
    XmlView child;
    presence.ResetChildCursor();
    while (presence.NextChild(child)) {
        if (Is(child.Name(), "x") &&
            child.Attribute("xmlns").startsWith("http://jabber.org/protocol/muc")) {
            return true;
        }
    }
    return false;
}

}  // namespace

void XmppClient::OnElement(XmlView stanza) {
    // Stanzas of our stream's namespace only, however written.
    if (!(stanza.Namespace() == String(kClientNamespace))) {
        return;
    }
    String name = stanza.LocalName();
    if (Is(name, "presence")) {
        OnPresence(stanza);
    } else if (Is(name, "message")) {
        OnMessage(stanza);
    } else if (Is(name, "iq")) {
        OnIq(stanza);
    }
}

// The server speaks for the account without a sender or with its bare JID;
// its domain or a resource (even the account's own) is someone else.
bool XmppClient::FromOwnAccount(const String& from) const {
    if (from.isEmpty()) {
        return true;
    }
    String own = BareJid();
    return !own.isEmpty() && JidResource(from).isEmpty() && NormalizeJid(from) == own;
}

void XmppClient::OnPresence(XmlView stanza) {
    String type = stanza.Attribute("type");
    String from = stanza.Attribute("from");
    bool room = IsRoomPresence(stanza);
    bool availability = type.isEmpty() || Is(type, "unavailable");
    if (availability) {
        if (room) {
            listener()->onXmppRoomPresence(stanza);
        } else {
            listener()->onXmppPresence(stanza);
        }
    } else if (Is(type, "error") && (room || !JidResource(from).isEmpty())) {
        // A room's refusal of a join names the nick asked for; some servers
        // leave out the room's x.
        XmlView error = stanza.Child("error", kClientNamespace);
        listener()->onXmppMessageError(from, StanzaErrorCondition(error),
                                       error.Child("text", kStanzasNamespace).Text());
    } else if (!room && Is(type, "subscribe")) {
        bool autoAccept;
        {
            std::lock_guard<Mutex> hold(stateLock);
            autoAccept = autoAcceptJids.count(from) != 0;
        }
        if (autoAccept) {
            SendSubscribed(from);
        } else {
            listener()->onXmppSubscribe(from);
        }
    } else if (Is(type, "probe")) {
        SendDirectedPresence(from);
    }
}

void XmppClient::OnMessage(XmlView stanza) {
    String type = stanza.Attribute("type");
    String from = stanza.Attribute("from");
    String id = stanza.Attribute("id");
    if (Is(type, "error")) {
        if (std::optional<PendingRequests::Entry> entry =
                pendingRequests.Take(id, from, FullJid())) {
            if (entry->kind == PendingKind::IbbData) {
                listener()->onXmppFileTransferError(from, id,
                                                    stanza.Child("error", kClientNamespace));
            }
            return;
        }
        XmlView error = stanza.Child("error", kClientNamespace);
        String body = stanza.Child("body", kClientNamespace).Text();
        String text = body.isEmpty() ? String() : "[" + body + "] ";
        text += error.Child("text", kStanzasNamespace).Text();
        listener()->onXmppErrorMessage(from, StanzaErrorCondition(error), text);
        return;
    }
    XmlView data = stanza.Child("data");
    if (Is(data.Attribute("xmlns"), "http://jabber.org/protocol/ibb")) {
        listener()->onXmppIbbData(from, id, data, false);
        return;
    }
    String body = stanza.Child("body", kClientNamespace).Text();
    if (Is(type, "groupchat")) {
        String subject = stanza.Child("subject", kClientNamespace).Text();
        if (!subject.isEmpty() || !body.isEmpty()) {
            listener()->onXmppRoomMessage(from, body, stanza.Child("x").Attribute("stamp"),
                                          subject);
            return;
        }
    }
    XmlView child;
    stanza.ResetChildCursor();
    while (stanza.NextChild(child)) {
        if (Is(child.Attribute("xmlns"), "http://jabber.org/protocol/chatstates")) {
            if (Is(child.Name(), "composing")) {
                listener()->onXmppComposeMessageStart(from);
            } else {
                listener()->onXmppComposeMessageStop(from);
            }
            break;
        }
    }
    if (!body.isEmpty()) {
        listener()->onXmppMessage(from, body);
    }
}

void XmppClient::OnIq(XmlView stanza) {
    String type = stanza.Attribute("type");
    String from = stanza.Attribute("from");
    String id = stanza.Attribute("id");
    if (AnswerPending(stanza, from, id, type)) {
        return;
    }
    bool get = Is(type, "get");
    bool set = Is(type, "set");
    bool resultOrSet = set || Is(type, "result");
    XmlView query = stanza.Child("query");
    String ns = query.Attribute("xmlns");
    auto withNs = [&](const char* child, const char* wanted) {
        XmlView v = stanza.Child(child);
        return Is(v.Attribute("xmlns"), wanted) ? v : XmlView();
    };
    if (Is(ns, "jabber:iq:roster") && resultOrSet) {
        if (FromOwnAccount(from)) {
            listener()->onXmppRoster(stanza);
            if (set) {
                SendIqResult(from, id);
            }
        } else {
            std::fprintf(stderr, "XmppClient::OnIq() roster push from another sender ignored\n");
        }
    } else if (Is(ns, "google:shared-status") && resultOrSet) {
        if (FromOwnAccount(from)) {
            ParseSharedStatus(stanza);
        }
    } else if (!stanza.Child("session").IsEmpty() || !stanza.Child("ses:session").IsEmpty()) {
        listener()->onXmppJingleSession(stanza);
    } else if (Is(ns, "jabber:iq:version") && get) {
        listener()->onXmppVersionRequest(from, id);
    } else if (String body = stanza.Child("morvellink").Child("body").Text(); !body.isEmpty()) {
        if (FromServiceAccount(from) || FromGateway(from)) {
            listener()->onXmppMorvellinkMessage(body, from);
        }
    } else if (Is(ns, "jabber:iq:subscribe:morvellink-transport") && set) {
        String jid = query.Child("item").Attribute("jid");
        if (!jid.isEmpty() && FromGatewayHost(from)) {
            listener()->onXmppSubscribe(jid);
        }
    } else if (Is(ns, "http://jabber.org/protocol/disco#info") && get) {
        listener()->onXmppDiscoInfoQuery(from, id, query.Attribute("node"));
    } else if (XmlView si = withNs("si", "http://jabber.org/protocol/si");
               !si.IsEmpty() &&
               Is(si.Attribute("profile"), "http://jabber.org/protocol/si/profile/file-transfer") &&
               set) {
        listener()->onXmppFileTransferOffer(from, id, si);
    } else if (XmlView open = withNs("open", "http://jabber.org/protocol/ibb");
               !open.IsEmpty() && set) {
        listener()->onXmppIbbOpen(from, id, open);
    } else if (XmlView data = withNs("data", "http://jabber.org/protocol/ibb");
               !data.IsEmpty() && set) {
        listener()->onXmppIbbData(from, id, data, true);
    } else if (XmlView close = withNs("close", "http://jabber.org/protocol/ibb");
               !close.IsEmpty() && set) {
        listener()->onXmppIbbClose(from, id, close);
    } else if (Is(ns, "http://jabber.org/protocol/bytestreams") && set) {
        listener()->onXmppStreamHostOffer(from, id, query);
    } else if (Is(ChildNamespace(stanza, "ping"), "urn:xmpp:ping") && get) {
        SendPong(from, id);
    } else if (Is(ns, "jabber:iq:last") && get) {
        listener()->onXmppLastRequest(from, id);
    } else if (Is(ns, "jabber:iq:time") && get) {
        DateTime now = timeNow_ ? timeNow_() : DateTime::Now();
        SendTimeResult(from, id, now.FormatLegacyStamp(), now.FormatDateTime());
    } else if (get || set) {
        // The asker would otherwise wait for its time-out.
        SendServiceUnavailable(from, id);
    }
}

bool XmppClient::AnswerPending(XmlView stanza, const String& from, const String& id,
                               const String& type) {
    bool result = Is(type, "result");
    if (!result && !Is(type, "error")) {
        return false;
    }
    std::optional<PendingRequests::Entry> entry = pendingRequests.Take(id, from, FullJid());
    if (!entry) {
        return false;
    }
    XmppClientListener* l = listener();
    XmlView query = stanza.Child("query");
    XmlView error = stanza.Child("error");
    switch (entry->kind) {
        case PendingKind::IbbOpen:
            result ? l->onXmppIbbOpened(from, id) : l->onXmppFileTransferError(from, id, error);
            break;
        case PendingKind::IbbData:
        case PendingKind::IbbClose:
            if (!result) {
                l->onXmppFileTransferError(from, id, error);
            }
            break;
        case PendingKind::FileOffer:
            result ? l->onXmppFileTransferAccepted(from, id, stanza.Child("si"))
                   : l->onXmppFileTransferError(from, id, error);
            break;
        case PendingKind::BrowseItems:
            result ? ParseDiscoItems(from, query) : l->onXmppDiscoItemsError(from, error);
            break;
        case PendingKind::BrowseInfo:
            result ? ParseDiscoInfo(from, query) : l->onXmppDiscoInfoError(from, error);
            break;
        case PendingKind::RegisterForm:
            result ? l->onXmppRegisterForm(from, query) : l->onXmppRegisterFormError(from, error);
            break;
        case PendingKind::RegisterSubmit:
            result ? l->onXmppRegisterSubmitOk(from) : l->onXmppRegisterSubmitError(from, error);
            break;
        case PendingKind::Command:
            result ? l->onXmppExecuteCommandResult(from, stanza.Child("command"))
                   : l->onXmppExecuteCommandError(from, error);
            break;
        case PendingKind::SearchForm:
            result ? l->onXmppSearchForm(from, query) : l->onXmppSearchFormError(from, error);
            break;
        case PendingKind::SearchSubmit:
            result ? l->onXmppSearchResult(from, query) : l->onXmppSearchResultError(from, error);
            break;
        case PendingKind::VCard:
            result ? l->onXmppVCard(from, stanza.Child("vCard")) : l->onXmppVCardError(from, error);
            break;
        case PendingKind::VCardPublish:
            if (!result) {
                l->onXmppVCardUpdateError(from, error);
            }
            break;
        case PendingKind::TransportRegister:
            result ? (void)SendDirectedPresence(from) : l->onXmppTransportError(from, error);
            break;
        case PendingKind::StreamhostQuery:
            result ? l->onXmppStreamHost(from, id, query.Child("streamhost"))
                   : l->onXmppFileTransferError(from, id, error);
            break;
        case PendingKind::StreamhostOffer:
            result ? l->onXmppStreamHostUsed(query.Child("streamhost-used").Attribute("jid"), id)
                   : l->onXmppFileTransferError(from, id, error);
            break;
        case PendingKind::ServerItems:
            if (result) {
                ProbeServerItems(from, query);
            }
            break;
        case PendingKind::ServerItemInfo:
            if (result) {
                CheckBytestreamProxy(from, query);
            }
            break;
        case PendingKind::Activate:
            result ? l->onXmppStreamActivated(from, id)
                   : l->onXmppFileTransferError(from, id, error);
            break;
        case PendingKind::PeerInfo:
            if (result) {
                l->onXmppFileTransferPeerInfo(from, id, query);
            }
            break;
        case PendingKind::RoomConfig:
            if (XmlView x = query.Child("x");
                result && Is(query.Attribute("xmlns"), "http://jabber.org/protocol/muc#owner") &&
                Is(x.Attribute("xmlns"), "jabber:x:data")) {
                l->onXmppRoomConfiguration(from, x);
            }
            break;
        case PendingKind::MucList:
            if (result && Is(query.Attribute("xmlns"), "http://jabber.org/protocol/muc#admin")) {
                l->onXmppMucList(from, query);
            }
            break;
        case PendingKind::Version:
            result ? l->onXmppClientVersion(from, query.Child("name").Text(),
                                            query.Child("version").Text(), query.Child("os").Text())
                   : l->onXmppClientVersionError(from, error);
            break;
        default:
            break;
    }
    return true;
}
