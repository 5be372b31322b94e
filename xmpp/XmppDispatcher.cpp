// The dispatcher of received stanzas: decides by fixed tests on names,
// attributes and children whether a stanza answers a pending request, is
// answered by the client itself, or is an event for the listener.
#include <cstdio>

#include "foundation/Jid.h"
#include "foundation/StringUtil.h"
#include "xmpp/StanzaError.h"
#include "xmpp/XmppClient.h"

namespace {

// What of a headline's words (a service's news or alert, shown in a chat)
// is shown.
constexpr int kHeadlineUnitsShown = 300;

constexpr char kVersionNamespace[] = "jabber:iq:version";

bool Is(const String& text, const char* word) {
    return text == String(word);
}

// Whether the element is name in namespace ns (null: any), wherever its
// prefix is declared.
bool IsPayload(XmlView element, const char* name, const char* ns) {
    if (element.IsEmpty()) {
        return false;
    }
    return ns == nullptr ? Is(element.LocalName(), name) : element.Is(name, ns);
}

bool IsRoomPresence(XmlView presence) {
    XmlChildren children(presence);
    XmlView child;
    String local;
    String ns;
    while (children.Next(child, local, ns)) {
        if (Is(local, "x") && ns.startsWith("http://jabber.org/protocol/muc")) {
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
    if (XmlView data = stanza.Child("data", kIbbNamespace); !data.IsEmpty()) {
        listener()->onXmppIbbData(from, id, data, false);
        return;
    }
    String body = stanza.Child("body", kClientNamespace).Text();
    if (Is(type, "groupchat")) {
        String subject = stanza.Child("subject", kClientNamespace).Text();
        if (!subject.isEmpty() || !body.isEmpty()) {
            listener()->onXmppRoomMessage(
                from, body, stanza.Child("x", "jabber:x:delay").Attribute("stamp"), subject);
            return;
        }
    }
    XmlChildren children(stanza);
    XmlView child;
    String local;
    String ns;
    while (children.Next(child, local, ns)) {
        if (Is(ns, "http://jabber.org/protocol/chatstates")) {
            if (Is(local, "composing")) {
                listener()->onXmppComposeMessageStart(from);
            } else {
                listener()->onXmppComposeMessageStop(from);
            }
            break;
        }
    }
    if (!body.isEmpty()) {
        // A headline is a service's words, not a conversation: it is shown
        // as outside text, on one line of its own.
        listener()->onXmppMessage(
            from, Is(type, "headline") ? OutsideText(body, kHeadlineUnitsShown) : body);
    }
}

// Who may send a payload is the route's to judge; what the asker hears back
// is the dispatcher's: a get or set gets exactly one answer (from the route,
// the listener or here), a result or error none (RFC 6120, 8.2.3).
void XmppClient::OnIq(XmlView stanza) {
    String type = stanza.Attribute("type");
    String from = stanza.Attribute("from");
    String id = stanza.Attribute("id");
    if (AnswerPending(stanza, from, id, type)) {
        return;
    }
    const int kind = Is(type, "get")      ? kIqGet
                     : Is(type, "set")    ? kIqSet
                     : Is(type, "result") ? kIqResult
                     : Is(type, "error")  ? kIqError
                                          : 0;
    XmlView payload;
    stanza.ResetChildCursor();
    stanza.NextChild(payload);
    IqRequest request{stanza, payload, from, id};
    // A payload is known by its local name and namespace; what is not in
    // the table, or not of a type its row takes, is not served.
    using Take = IqReply (*)(XmppClient&, IqRequest&);
    static const struct {
        const char* name;
        const char* ns;
        int types;
        Take take;
    } kRoutes[] = {
        {"query", kRosterNamespace, kIqSet | kIqResult,
         [](XmppClient& c, IqRequest& r) {
             // Only the account itself (the server for it) edits the roster.
             if (!c.FromOwnAccount(r.from)) {
                 std::fprintf(stderr, "XmppClient::OnIq() roster push from another sender\n");
                 return IqReply::NotServed;
             }
             c.listener()->onXmppRoster(r.iq);
             return IqReply::Result;
         }},
        {"query", "google:shared-status", kIqSet | kIqResult,
         [](XmppClient& c, IqRequest& r) {
             if (!c.FromOwnAccount(r.from)) {
                 return IqReply::NotServed;
             }
             c.ParseSharedStatus(r.iq);
             return IqReply::Answered;
         }},
        {"session", "http://www.google.com/session", kIqSet,
         [](XmppClient& c, IqRequest& r) {
             c.listener()->onXmppJingleSession(r.iq);
             return IqReply::Answered;
         }},
        {"query", kVersionNamespace, kIqGet,
         [](XmppClient& c, IqRequest& r) {
             c.listener()->onXmppVersionRequest(r.from, r.id);
             return IqReply::Answered;
         }},
        // The service's replies are known by the element's name alone, in
        // any stanza type.
        {"morvellink", nullptr, kIqGet | kIqSet | kIqResult | kIqError,
         [](XmppClient& c, IqRequest& r) {
             if (!c.FromServiceAccount(r.from) && !FromGateway(r.from)) {
                 return IqReply::NotServed;
             }
             String body = r.payload.Child("body").Text();
             if (body.isEmpty()) {
                 return IqReply::BadRequest;
             }
             c.listener()->onXmppMorvellinkMessage(body, r.from);
             return IqReply::Result;
         }},
        {"query", "jabber:iq:subscribe:morvellink-transport", kIqSet,
         [](XmppClient& c, IqRequest& r) {
             if (!FromGatewayHost(r.from)) {
                 return IqReply::NotServed;
             }
             String jid = r.payload.Child("item").Attribute("jid");
             if (jid.isEmpty()) {
                 return IqReply::BadRequest;
             }
             c.listener()->onXmppSubscribe(jid);
             return IqReply::Result;
         }},
        {"query", kDiscoInfoNamespace, kIqGet,
         [](XmppClient& c, IqRequest& r) {
             c.listener()->onXmppDiscoInfoQuery(r.from, r.id, r.payload.Attribute("node"));
             return IqReply::Answered;
         }},
        {"si", kSiNamespace, kIqSet,
         [](XmppClient& c, IqRequest& r) {
             if (!Is(r.payload.Attribute("profile"),
                     "http://jabber.org/protocol/si/profile/file-transfer")) {
                 return IqReply::NotServed;
             }
             c.listener()->onXmppFileTransferOffer(r.from, r.id, r.payload);
             return IqReply::Answered;
         }},
        {"open", kIbbNamespace, kIqSet,
         [](XmppClient& c, IqRequest& r) {
             c.listener()->onXmppIbbOpen(r.from, r.id, r.payload);
             return IqReply::Answered;
         }},
        {"data", kIbbNamespace, kIqSet,
         [](XmppClient& c, IqRequest& r) {
             c.listener()->onXmppIbbData(r.from, r.id, r.payload, true);
             return IqReply::Answered;
         }},
        {"close", kIbbNamespace, kIqSet,
         [](XmppClient& c, IqRequest& r) {
             c.listener()->onXmppIbbClose(r.from, r.id, r.payload);
             return IqReply::Answered;
         }},
        {"query", kBytestreamsNamespace, kIqSet,
         [](XmppClient& c, IqRequest& r) {
             c.listener()->onXmppStreamHostOffer(r.from, r.id, r.payload);
             return IqReply::Answered;
         }},
        {"ping", "urn:xmpp:ping", kIqGet,
         [](XmppClient& c, IqRequest& r) {
             c.SendPong(r.from, r.id);
             return IqReply::Answered;
         }},
        {"query", "jabber:iq:last", kIqGet,
         [](XmppClient& c, IqRequest& r) {
             c.listener()->onXmppLastRequest(r.from, r.id);
             return IqReply::Answered;
         }},
        {"query", "jabber:iq:time", kIqGet,
         [](XmppClient& c, IqRequest& r) {
             DateTime now = c.timeNow_ ? c.timeNow_() : DateTime::Now();
             c.SendTimeResult(r.from, r.id, now.FormatLegacyStamp(), now.FormatDateTime());
             return IqReply::Answered;
         }},
    };
    // A request carries exactly one payload.
    IqReply reply = payload.IsEmpty() ? IqReply::BadRequest : IqReply::NotServed;
    for (const auto& route : kRoutes) {
        if ((route.types & kind) != 0 && IsPayload(payload, route.name, route.ns)) {
            reply = route.take(*this, request);
            break;
        }
    }
    if (kind != kIqGet && kind != kIqSet) {
        return;
    }
    switch (reply) {
        case IqReply::Answered:
            break;
        case IqReply::Result:
            SendIqResult(from, id);
            break;
        case IqReply::BadRequest:
            SendBadRequest(from, id);
            break;
        case IqReply::NotServed:
            // The asker would otherwise wait for its time-out.
            SendServiceUnavailable(from, id);
            break;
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
            result ? l->onXmppFileTransferAccepted(from, id, stanza.Child("si", kSiNamespace))
                   : l->onXmppFileTransferError(from, id, error);
            break;
        case PendingKind::BrowseItems:
            result ? ParseDiscoItems(from, stanza.Child("query", kDiscoItemsNamespace))
                   : l->onXmppDiscoItemsError(from, error);
            break;
        case PendingKind::BrowseInfo:
            result ? ParseDiscoInfo(from, stanza.Child("query", kDiscoInfoNamespace))
                   : l->onXmppDiscoInfoError(from, error);
            break;
        case PendingKind::RegisterForm:
            result ? l->onXmppRegisterForm(from, stanza.Child("query", "jabber:iq:register"))
                   : l->onXmppRegisterFormError(from, error);
            break;
        case PendingKind::RegisterSubmit:
            result ? l->onXmppRegisterSubmitOk(from) : l->onXmppRegisterSubmitError(from, error);
            break;
        case PendingKind::Command:
            result ? l->onXmppExecuteCommandResult(
                         from, stanza.Child("command", "http://jabber.org/protocol/commands"))
                   : l->onXmppExecuteCommandError(from, error);
            break;
        case PendingKind::SearchForm:
            result ? l->onXmppSearchForm(from, stanza.Child("query", "jabber:iq:search"))
                   : l->onXmppSearchFormError(from, error);
            break;
        case PendingKind::SearchSubmit:
            result ? l->onXmppSearchResult(from, stanza.Child("query", "jabber:iq:search"))
                   : l->onXmppSearchResultError(from, error);
            break;
        case PendingKind::VCard:
            result ? l->onXmppVCard(from, stanza.Child("vCard", kVCardNamespace))
                   : l->onXmppVCardError(from, error);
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
            result ? l->onXmppStreamHost(from, id,
                                         stanza.Child("query", kBytestreamsNamespace)
                                             .Child("streamhost", kBytestreamsNamespace))
                   : l->onXmppFileTransferError(from, id, error);
            break;
        case PendingKind::StreamhostOffer:
            result ? l->onXmppStreamHostUsed(stanza.Child("query", kBytestreamsNamespace)
                                                 .Child("streamhost-used", kBytestreamsNamespace)
                                                 .Attribute("jid"),
                                             id)
                   : l->onXmppFileTransferError(from, id, error);
            break;
        case PendingKind::ServerItems:
            if (result) {
                ProbeServerItems(from, stanza.Child("query", kDiscoItemsNamespace));
            }
            break;
        case PendingKind::ServerItemInfo:
            if (result) {
                CheckBytestreamProxy(from, stanza.Child("query", kDiscoInfoNamespace));
            }
            break;
        case PendingKind::Activate:
            result ? l->onXmppStreamActivated(from, id)
                   : l->onXmppFileTransferError(from, id, error);
            break;
        case PendingKind::PeerInfo:
            if (result) {
                l->onXmppFileTransferPeerInfo(from, id, stanza.Child("query", kDiscoInfoNamespace));
            }
            break;
        case PendingKind::RoomConfig:
            if (XmlView x = stanza.Child("query", "http://jabber.org/protocol/muc#owner")
                                .Child("x", kDataFormsNamespace);
                result && !x.IsEmpty()) {
                l->onXmppRoomConfiguration(from, x);
            }
            break;
        case PendingKind::MucList:
            if (XmlView list = stanza.Child("query", "http://jabber.org/protocol/muc#admin");
                result && !list.IsEmpty()) {
                l->onXmppMucList(from, list);
            }
            break;
        case PendingKind::Version: {
            XmlView version = stanza.Child("query", kVersionNamespace);
            result ? l->onXmppClientVersion(from, version.Child("name", kVersionNamespace).Text(),
                                            version.Child("version", kVersionNamespace).Text(),
                                            version.Child("os", kVersionNamespace).Text())
                   : l->onXmppClientVersionError(from, error);
            break;
        }
        default:
            break;
    }
    return true;
}
