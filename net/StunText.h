#pragma once

#include <string>

#include "foundation/Buffer.h"
#include "platform/net/Ipv4Endpoint.h"

// Small text helpers of the STUN side and the call engine's candidates.

// 1 when the dotted IPv4 text lies in 10.0.0.0/8, 127.0.0.0/8, 172.16.0.0/12
// or 192.168.0.0/16; 0 otherwise, and for anything that is not such a text.
int IsPrivateAddress(const Buffer* dotted);

// -2 when either is null; -1 when a is shorter, 1 when longer; for equal
// lengths 0 when equal after upper-casing each character, else -1.
int CompareNoCase(const char* a, const char* b);

// The address as "%d.%d.%d.%d" (most significant byte first) and the port as
// "%d", each Buffer grown to at least 16 and 6 bytes first.
void FormatStunAddress(const Ipv4Endpoint& address, Buffer* ip, Buffer* port);

// text's bytes (zero bytes included) as out's content, growing it to fit.
void AssignText(const std::string& text, Buffer* out);
