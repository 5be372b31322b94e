#pragma once

#include <memory>

#include "foundation/String.h"
#include "xmpp/StreamConnection.h"
#include "xmpp/XmppSession.h"

// Stand-ins for the network layer's stream socket and HTTP client, made
// straight on the platform's sockets, so the integration tests can run the
// session against real servers on loopback.

// A StreamConnection over a platform TCP socket with TLS and zlib.
std::unique_ptr<StreamConnection> MakeTestStreamConnection();
// Transports for the session over the connections above.
XmppSession::TransportFactory TestTransportFactory();
// An HTTPS form POST: the reply body, "" on failure.
String TestPostForm(const String& url, const String& body);
