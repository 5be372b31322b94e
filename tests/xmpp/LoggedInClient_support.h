#pragma once

#include <memory>
#include <vector>

#include "xmpp/RecordingListener.h"
#include "xmpp/ScriptedTransport.h"
#include "xmpp/XmppClient.h"

// The capabilities element the client puts in its presence.
inline const char* const kCaps =
    "<c node='http://www.google.com/xmpp/client/caps' ver='1.0.0.84' ext='voice-v1 ' "
    "xmlns='http://jabber.org/protocol/caps'/>";

// Readies a scripted server for a client's login as Alice@Localhost/r
// (PLAIN, bind, session) and its blocking reads afterwards.
void ScriptAliceLogin(ScriptedTransport& server);

// An XmppClient logged in as Alice@Localhost/r over a scripted server, its
// connection thread waiting in a read. Feed hands a stanza to the dispatcher
// on the test's thread, so a test sees every event and answer at once.
class LoggedInClient {
  public:
    explicit LoggedInClient(const char* accountType = "Jabber");
    ~LoggedInClient();

    void Feed(const String& stanza);
    // What the client wrote since the last call (login excluded).
    std::vector<String> TakeSent();

    RecordingListener listener;
    std::shared_ptr<ScriptedTransport> server;
    XmppClient client;
    bool ready = false;

  private:
    size_t seen_ = 0;
};
