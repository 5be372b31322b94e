#pragma once

#include "foundation/Buffer.h"

// Measures how well a STUN or relay server answers: sends 20 binding requests
// 30 ms apart, then reads the answers, waiting at most 3 s for each.
// *level is the percentage of requests answered and *latency the mean round
// trip in milliseconds (-1 when none was answered). An answer counts once per
// request, and only when it is the binding answer to that request (type and
// transaction id) and comes from the server's address.
// 1 when at least one answer came, 0 when none did, -1 on a null argument,
// a host or port that does not resolve, or no socket.
int ProbeSTUN(const Buffer* host, const Buffer* port, int* level, int* latency);
