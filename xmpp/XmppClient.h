#pragma once

#include <functional>
#include <map>
#include <vector>

#include "foundation/DateTime.h"
#include "foundation/Mutex.h"
#include "foundation/String.h"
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
    // The client's own lists, not copies.
    std::vector<String>& RecentDefaultStatuses() { return recentDefaultStatuses; }
    std::vector<String>& RecentDndStatuses() { return recentDndStatuses; }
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
    int SendMessageError(const String& to, const String& id, int condition);
    int SendBadRequest(const String& to, const String& id);

    // --- Replies to version, ping, last-activity and time queries ---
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
    // Runs the answer action of a pending request; false when the iq is no
    // answer (not a result or error, unknown id, another sender).
    bool AnswerPending(XmlView stanza, const String& from, const String& id, const String& type);
    // Roster and shared-status pushes and results: only the server or the
    // own account may send them.
    bool FromOwnAccount(const String& from) const;

    String accountType_;                 // guarded by stateLock
    std::function<DateTime()> timeNow_;  // set before connecting
};
