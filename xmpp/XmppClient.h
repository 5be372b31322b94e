#pragma once

#include <functional>
#include <map>
#include <vector>

#include "foundation/DateTime.h"
#include "foundation/Mutex.h"
#include "foundation/String.h"
#include "xmpp/Namespaces.h"
#include "xmpp/PendingRequests.h"
#include "xmpp/XmppSession.h"
#include "xmpp/XmppVocabulary.h"

// The one object through which the application speaks XMPP: the session plus
// the client's own presence state, the requests still waiting for an answer
// and the dispatcher of received stanzas (OnElement, with the dispatch code).
// It serves every connection the application opens with it; its fields
// survive reconnects.
//
// Roster and shared-status stanzas count only from the server or the own
// account, and the answer to a pending request only from the address asked.
//
// Threads: builders run on the GUI, connection and file-transfer threads, the
// dispatcher on the connection thread; every field below is guarded by
// stateLock (the pending requests by their own lock), which is never held
// while a listener operation or a send runs.
class XmppClient : public XmppSession {
  public:
    explicit XmppClient(XmppClientListener* listener);
    ~XmppClient() override;

    // The dispatcher of received stanzas.
    void OnElement(XmlView stanza) override;

    // --- Own presence state (read by the application on the GUI thread) ---
    int GetShow();
    String GetStatusText();
    int GetPriority();
    // Copies, taken under stateLock: the connection thread rewrites the lists.
    std::vector<String> RecentDefaultStatuses();
    std::vector<String> RecentDndStatuses();
    // The session's Connect, remembering the account type for the builders
    // whose stanzas depend on it.
    int Connect(const String& accountType, const String& jid, const String& password,
                const String& googleToken, const String& connectionType, const String& manualHost,
                const String& manualPort, const String& captchaToken, const String& captchaAnswer,
                uint8_t skipRoster, uint8_t zlibWanted, uint8_t useTls, const String& defaultHost,
                const String& defaultPort);
    String AccountType();

    // --- Pending requests ---
    // Every builder of a request that expects an answer records its id (kind
    // a PendingKind, to the address it writes, owner the transfer or request
    // it belongs to) before writing it. The owner's end forgets its entries.
    void RecordPending(const String& id, int32_t kind, const String& to,
                       const String& owner = String());
    void ForgetPending(const String& id);
    void ForgetPendingOwner(const String& owner);
    bool IsPending(const String& id) const { return pendingRequests.Contains(id); }
    int PendingCount() const { return pendingRequests.Size(); }

    // --- Presence, subscription and roster stanzas: 1 written, 0 not ---
    int SendProbe(const String& jid);
    int SendUnsubscribed(const String& jid);
    int SendSubscribed(const String& jid);
    int ApproveAndSubscribe(const String& jid);
    int RosterSet(const String& jid, const String& name, const String& group);
    int RosterRemove(const String& jid);
    // Asks for the contact's presence and adds it to the roster; its own
    // subscription request that follows is approved without asking.
    int AddContact(const String& jid, const String& name, const String& group);
    int AddContactNoGroup(const String& jid, const String& name);
    // The full presence (caps, show, status, priority, avatar hash), to
    // everyone when to is empty.
    int SendPresence(int show, const String& status, int priority, const String& avatarHash,
                     const String& to);
    int SendInitialPresence(int show, const String& status, int priority);
    int SendDirectedPresence(const String& to);

    // --- Message stanzas and stanza errors ---
    int SendChatMessage(const String& to, const String& body);
    void SendComposing(const String& to);
    void SendActive(const String& to);
    // condition: a number of StanzaErrorCondition; the error type is cancel.
    int SendIqError(const String& to, const String& id, int condition);
    // condition: the name of a defined condition ("item-not-found").
    int SendIqError(const String& to, const String& id, const String& condition);
    int SendMessageError(const String& to, const String& id, int condition);
    int SendBadRequest(const String& to, const String& id);
    // The answer to an iq get or set that the client does not handle.
    int SendServiceUnavailable(const String& to, const String& id);

    // --- Replies to version, ping, last-activity and time queries ---
    // Without to (a request of the own server that named no sender) the
    // answer goes back unaddressed.
    int SendIqResult(const String& to, const String& id);
    int SendVersionResult(const String& to, const String& id, const String& name,
                          const String& version, const String& os);
    int SendPong(const String& to, const String& id);
    int SendLastResult(const String& to, const String& id, int seconds);
    int SendTimeResult(const String& to, const String& id, const String& utc,
                       const String& display);
    // Where time answers read the time; DateTime::Now without one (tests).
    void SetTimeSource(std::function<DateTime()> now);

    // --- Answers of the service requests that the dispatcher hands on ---
    void ParseSharedStatus(XmlView iq);
    void ParseDiscoItems(const String& from, XmlView query);
    void ParseDiscoInfo(const String& from, XmlView query);
    void ProbeServerItems(const String& from, XmlView query);
    void CheckBytestreamProxy(const String& from, XmlView query);

    // --- Multi-user chat: 1 written, 0 not; the room's answers come as events ---
    // The join presence also carries the own show, status and avatar hash;
    // it is sent again after every change of the own status.
    int JoinRoom(const String& room, const String& nick, const String& password);
    int JoinRoomWithPassword(const String& room, const String& nick, const String& password);
    int JoinRoomWithoutPassword(const String& room, const String& nick);
    int LeaveRoom(const String& room, const String& nick);
    int SendGroupMessage(const String& room, const String& body);
    int SetRoomSubject(const String& room, const String& subject);
    // occupant: room/nick. role: a Role.
    int SetRole(const String& occupant, int role, const String& reason);
    // room may be an occupant's JID; its bare part is addressed. affiliation:
    // an Affiliation (outcast bans).
    int SetAffiliation(const String& room, const String& member, int affiliation,
                       const String& reason);
    int RequestAffiliationList(const String& room, int affiliation);
    int SetAffiliationItem(const String& room, const String& jid, int affiliation);
    int RequestRoomConfig(const String& room, const String& language);
    // form: the complete jabber:x:data submit element, inserted as it is.
    int SubmitRoomConfig(const String& room, const String& form);

    // --- File-transfer stanzas: 1 written, 0 not ---
    // ids are the transfer's own request ids; requests are recorded with
    // the stream id (sid) as owner, so ForgetPendingOwner(sid) ends them.
    int OfferFile(const String& to, const String& id, const String& sid, const String& fileName,
                  int64_t size, const String& description, const std::vector<String>& methods);
    int AcceptFileOffer(const String& to, const String& id, const String& method);
    int DeclineFileOffer(const String& to, const String& id);
    int IbbOpen(const String& to, const String& id, const String& sid, int blockSize);
    // data: Base64 text, inserted as it is. The sequence is written modulo
    // 65536, so a running counter wraps as peers expect.
    int IbbSendData(const String& to, const String& id, const String& sid, int sequence,
                    const String& data);
    int IbbClose(const String& to, const String& id, const String& sid);
    int QueryStreamhost(const String& proxy);
    // Offers the one streamhost; port and zeroconf are left out when empty.
    int OfferStreamhost(const String& to, const String& id, const String& sid,
                        const String& streamhost, const String& host, const String& port,
                        const String& zeroconf);
    int SendStreamhostUsed(const String& to, const String& id, const String& streamhost);
    int ActivateBytestream(const String& proxy, const String& id, const String& sid,
                           const String& target);

    // --- vCard and avatar ---
    int RequestVCard(const String& jid);
    int RequestOwnVCard();
    // vCard: the complete vcard-temp element, inserted as it is.
    int PublishVCard(const String& vCard);
    // The hash that presences and room joins carry; "NOAVATAR": none known.
    void SetAvatarHash(const String& hash);
    String GetAvatarHash();

    // --- Service discovery, registration, search, commands, version ---
    // Each request is recorded with the address it goes to; payloads are
    // form elements of the application, inserted as they are.
    int DiscoverServerItems(const String& server);
    int BrowseItems(const String& jid, const String& node);
    int BrowseInfo(const String& jid, const String& node);
    // id: the transfer's request id.
    int RequestDiscoInfo(const String& jid, const String& id);
    int RequestRegisterForm(const String& jid);
    int SubmitRegisterForm(const String& jid, const String& payload);
    int ExecuteCommand(const String& jid, const String& node, const String& action,
                       const String& sessionId, const String& payload);
    int RequestSearchForm(const String& jid);
    int SubmitSearch(const String& jid, const String& payload);
    int RequestVersion(const String& jid);
    // The own features, written last first; a non-empty node is echoed on the
    // query element.
    int SendDiscoInfoResult(const String& to, const String& id, const std::vector<String>& features,
                            const String& node = String());
    // The answer to every disco#info query: OwnFeatures(), the query's node
    // echoed.
    int SendOwnDiscoInfo(const String& to, const String& id, const String& node);
    // In the order given to SendDiscoInfoResult. The legacy voice feature
    // comes first here, last on the wire, so that the answer still opens
    // with chatstates. A peer
    // that resolves the "voice-v1" ext of our presence places a call only
    // when the answer names it.
    static std::vector<String> OwnFeatures();

    // --- Own status, shared with the account's other clients on Google Talk ---
    int SetStatus(int show, const String& statusText, int priority);
    int SetSharedStatus(int show, const String& statusText);

    // --- Gateway and calling-service stanzas ---
    static constexpr const char* ServiceNamespace = "http://zelvorant.example/protocol/morvellink";
    int SendMorvellinkSession(const String& to, const String& command);
    // Unsubscribes, cancels the registration and drops the gateway from the
    // roster, each sent on its own; always 1.
    int UnregisterTransport(const String& gateway);
    int TransportRosterSet(const String& gateway, const String& contact, const String& name,
                           const String& group);
    int TransportRosterRemove(const String& gateway, const String& contact);
    int TransportSubscribe(const String& gateway, const String& contact);
    int TransportSubscribeBoth(const String& gateway, const String& contact);
    int RegisterTransport(const String& transport, const String& username, const String& password);
    // The calling service's account, a setting of the application: only its
    // replies, and the notices of the IM gateways themselves, reach
    // onXmppMorvellinkMessage. Empty: none of the service's is accepted.
    void SetServiceAccount(const String& jid);

  protected:
    Mutex stateLock;
    int32_t show = 1;                           // guarded by stateLock: 1 available .. 6 invisible
    String statusText;                          // guarded by stateLock
    int32_t priority = 100;                     // guarded by stateLock
    String avatarHash = "NOAVATAR";             // guarded by stateLock; "NOAVATAR": none
    PendingRequests pendingRequests;            // its own lock: id → kind, address, owner
    std::map<String, String> autoAcceptJids;    // guarded by stateLock: JID → "1"
    std::vector<String> recentDefaultStatuses;  // guarded by stateLock, newest first
    std::vector<String> recentDndStatuses;      // guarded by stateLock, newest first

  private:
    // --- Dispatcher ---
    void OnPresence(XmlView stanza);
    void OnMessage(XmlView stanza);
    void OnIq(XmlView stanza);
    // An iq that no pending request takes, as the dispatcher's routes see it.
    static constexpr int kIqGet = 1, kIqSet = 2, kIqResult = 4, kIqError = 8;
    struct IqRequest {
        XmlView iq;
        XmlView payload;  // its first child
        const String& from;
        const String& id;
    };
    // What a get or set is answered with once its route has run: Answered
    // when the route or the listener answers it itself.
    enum class IqReply { Answered, Result, BadRequest, NotServed };
    // Runs the answer action of a pending request; false when the iq is no
    // answer (not a result or error, unknown id, another sender).
    bool AnswerPending(XmlView stanza, const String& from, const String& id, const String& type);
    // Roster and shared-status pushes and results: only no sender or the
    // own bare JID.
    bool FromOwnAccount(const String& from) const;

    String accountType_;                 // guarded by stateLock
    std::function<DateTime()> timeNow_;  // set before connecting

    // --- Service requests and the product's own services ---
    int SendRequest(int32_t kind, const String& jid, const char* type, const String& body);
    int Browse(int32_t kind, const char* ns, const String& jid, const String& node);
    // Whether a stanza comes from the calling service's account, or from
    // one of the configured gateway hosts (whole host names compared).
    bool FromServiceAccount(const String& from);
    static bool FromGatewayHost(const String& from);
    // Sent by one of the IM gateways itself (its whole bare JID), not by a
    // user behind it.
    static bool FromGateway(const String& from);
    static bool IsGatewayJid(const String& jid);
    String serviceAccount_;  // guarded by stateLock
    // A copy of the own presence state, taken under stateLock.
    struct OwnPresence {
        int32_t show;
        String statusText;
        int32_t priority;
        String avatarHash;
    };
    OwnPresence OwnPresenceState();
};
