#pragma once

#include "foundation/Buffer.h"
#include "foundation/String.h"
#include "platform/net/Ipv4Endpoint.h"

class StunDatagramSocket;
class ZConnection;

// Finds the server of a service through its DNS SRV record: one standard
// query over UDP to the platform's DnsServer (the first nameserver of
// /etc/resolv.conf, or the one a test set), up to 3 attempts of 3 s each; the
// target and port of the first SRV record in the reply. Only a reply from
// the server asked and with the query's id (drawn from the kernel's secure
// generator) is read.
//
// Results: 0 with *host (dotted text) and *port (decimal text) filled; 1 to
// 15, the response code of an error reply (3: no such name); -1 when there is
// no DNS server, the name is no DNS name, a send or receive failed or no
// usable reply came; -3 when a reply's question section runs past its end;
// -4 when an answer record does or is malformed.

// How long each attempt waits for a usable reply, unless told otherwise.
constexpr int kSrvAttemptMs = 3000;

// Resolves the SRV record of name, which already carries the service and
// protocol labels ("_xmpp-client._tcp.example.org"). host and port grow to
// fit what they receive. Every datagram counts in the wire pair of counter
// (when not null), whose dnsAttemptWaitMs times each attempt.
int ResolvSRV(ZConnection* counter, const Buffer& name, Buffer* host, Buffer* port);

// The exchange itself, over an open socket (whose clock times the attempts)
// with the DNS server at server: the results of ResolvSRV.
int QuerySrv(StunDatagramSocket& sock, const Ipv4Endpoint& server, const Buffer& name, Buffer* host,
             Buffer* port, int attemptMs = kSrvAttemptMs);

// The XMPP server of domain: the data connection's ResolvSRV of
// "_xmpp-client._tcp." + domain, once the data connection is up.
// 0 with *host and *port filled; -1 with both empty on any failure, and for
// a domain with characters outside ASCII, which would not survive the
// one-byte-per-character query name.
int ResolveXmppSrv(const String& domain, String* host, String* port);
