#pragma once

#include <string>
#include <vector>

#include "foundation/String.h"
#include "tests/integration/PeerServer.h"
#include "xmpp/RecordingListener.h"
#include "xmpp/XmppSession.h"

// How a test logs a session in on a real server started by PeerServer: the
// account and the way of connecting. The defaults log Alice in over
// STARTTLS on the client port, the server's test CA trusted.
struct ServerLogin {
    const char* account = "Jabber";
    const char* user = "alice";  // @localhost
    const char* password = "alicepw";
    const char* type = "TCP";          // or "SSL socket", "HTTP binding"
    const char* boshScheme = nullptr;  // with "HTTP binding": "http" or "https"
    const char* portKey = "c2s_port";  // the server's value naming the port
    bool useTls = true;
    bool zlib = false;
    bool trustCa = true;
    const char* googleToken = "";
    const char* captchaToken = "";
    const char* captchaAnswer = "";
    int port = 0;  // when set, in place of the server's own (a relay in front of it)
};

// Trust (of caFile), name resolution and binding endpoint set for the
// login on port. (Apart from LogIn, as the unit tests link no server.)
void PrepareLogin(XmppSession& session, const std::string& caFile, const String& port,
                  const ServerLogin& login);

// Connects session (an XmppSession or an XmppClient, whose own Connect
// keeps the account type) as login says and waits up to 30 s for the
// listener's event starting with expect: true when the connect began and
// the event came.
template <class Session>
bool LogIn(Session& session, const RecordingListener& listener, const PeerServer& server,
           const ServerLogin& login = {}, const char* expect = "onXmppReady") {
    String port = login.port != 0 ? String() + login.port
                                  : String::fromUtf8Bytes(server.value(login.portKey));
    PrepareLogin(session, server.value("ca_file"), port, login);
    return session.Connect(login.account, String(login.user) + "@localhost", login.password,
                           login.googleToken, login.type, "localhost", port, login.captchaToken,
                           login.captchaAnswer, 0, login.zlib ? 1 : 0, login.useTls ? 1 : 0, "",
                           "") == 0 &&
           listener.WaitFor(expect, 30000);
}

// The index of the first event line from index `from` on that starts with
// prefix and holds every one of parts, waiting up to timeoutMs; -1 when none
// came.
int WaitEventLine(const RecordingListener& listener, const std::string& prefix,
                  const std::vector<std::string>& parts = {}, int from = 0, int timeoutMs = 30000);

// Every event line, one a line, for failure messages.
std::string EventDump(const RecordingListener& listener);
