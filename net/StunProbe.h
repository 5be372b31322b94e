#pragma once

#include "foundation/Buffer.h"
#include "platform/net/Ipv4Endpoint.h"

class StunDatagramSocket;
class ZConnection;

// Measures how well a STUN or relay server answers: sends 20 binding requests
// 30 ms apart, then reads the answers, waiting at most 3 s for each.
// *level is the percentage of requests answered and *latency the mean round
// trip in milliseconds (-1 when none was answered). An answer counts once per
// request, and only when it is the binding answer to that request (type and
// transaction id) and comes from the server's address.
// 1 when at least one answer came, 0 when none did, -1 on a null argument,
// a host or port that does not resolve, or no socket. Every datagram counts
// in the wire pair of counter (when not null).
int ProbeSTUN(ZConnection* counter, const Buffer* host, const Buffer* port, int* level,
              int* latency);

// The measurement itself, over an open socket (whose clock times it) against
// server: 1 or 0 as above.
int ProbeStunServer(StunDatagramSocket& sock, const Ipv4Endpoint& server, int* level, int* latency);
