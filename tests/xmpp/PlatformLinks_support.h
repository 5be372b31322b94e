#pragma once

#include <memory>

#include "foundation/String.h"
#include "xmpp/StreamConnection.h"
#include "xmpp/XmppSession.h"

// A stand-in for the network layer's stream socket, made straight on the
// platform's sockets, so the integration tests can run the session against
// real servers on loopback.

// A StreamConnection over a platform TCP socket with TLS and zlib.
std::unique_ptr<StreamConnection> MakeTestStreamConnection();
// Transports for the session: sockets over the connection above, HTTP
// binding as the program makes it.
XmppSession::TransportFactory TestTransportFactory();
