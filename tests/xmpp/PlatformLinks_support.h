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
// Transports for the session: sockets as the program makes them; HTTP
// binding on a client made straight on the platform's HTTP transfer (the
// program's HTTP request sometimes leaves an answer waiting for a whole poll;
// see the report of the HTTP binding work).
XmppSession::TransportFactory TestTransportFactory();
