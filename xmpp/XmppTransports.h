#pragma once

#include <memory>

#include "foundation/String.h"
#include "xmpp/XmppTransport.h"

struct TransportSetup;

// The session's links to the network layer, in one place: the transports it
// creates, the DNS SRV look-up of a server and the HTTPS form post of
// ClientLogin. Tests give the session their own (XmppSession::Set...).

// A SocketTransport, or an HttpBindTransport for HTTP binding.
std::unique_ptr<XmppTransport> MakeXmppTransport(const TransportSetup& setup);
// 0 with the server of domain from its SRV record; -1 with both empty.
int ResolveXmppServer(const String& domain, String* host, String* port);
// The reply body of a form POST; the empty text after any failure.
String PostXmppForm(const String& url, const String& body);
