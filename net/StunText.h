#pragma once

#include <netinet/in.h>

#include <string>

// Small text helpers of the STUN side and the call engine's candidates.

// 1 when the dotted IPv4 text lies in 10.0.0.0/8, 127.0.0.0/8, 172.16.0.0/12
// or 192.168.0.0/16; 0 otherwise, and for anything that is not such a text.
int IsPrivateAddress(const char* dotted);

// -2 when either is null; -1 when a is shorter, 1 when longer; for equal
// lengths 0 when equal after upper-casing each character, else -1.
int CompareNoCase(const char* a, const char* b);

// The address as "%d.%d.%d.%d" (most significant byte first) and the port as
// "%d".
void FormatStunAddress(const sockaddr_in& address, std::string* ip, std::string* port);
