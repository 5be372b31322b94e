#pragma once

#include <map>
#include <vector>

#include "foundation/Mutex.h"
#include "foundation/String.h"
#include "xmpp/XmppSession.h"

// The one object through which the application speaks XMPP: the session plus
// the client's own presence state, the requests still waiting for an answer
// and the dispatcher of received stanzas (OnElement, with the dispatch code).
// It serves every connection the application opens with it; its fields
// survive reconnects.
//
// Threads: builders run on the GUI, connection and file-transfer threads, the
// dispatcher on the connection thread; every field below is guarded by
// stateLock, which is never held while a listener operation or a send runs.
class XmppClient : public XmppSession {
  public:
    explicit XmppClient(XmppClientListener* listener);
    ~XmppClient() override;

    // The dispatcher of received stanzas.
    void OnElement(XmlView stanza) override;

  protected:
    Mutex stateLock;
    int32_t show = 1;                           // guarded by stateLock: 1 available .. 6 invisible
    String statusText;                          // guarded by stateLock
    int32_t priority = 100;                     // guarded by stateLock
    String avatarHash = "NOAVATAR";             // guarded by stateLock; "NOAVATAR": none
    std::map<String, int32_t> pendingRequests;  // guarded by stateLock: id → kind
    std::map<String, String> autoAcceptJids;    // guarded by stateLock: JID → "1"
    std::vector<String> recentDefaultStatuses;  // guarded by stateLock, newest first
    std::vector<String> recentDndStatuses;      // guarded by stateLock, newest first
};
