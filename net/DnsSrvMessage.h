#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The one DNS question the program asks and the reading of its answer: a
// standard recursive query for the SRV records of a name, and the target and
// port of the first SRV record of the reply, in the order of the reply.

// Results of ReadSrvAnswer besides 1 to 15, the reply's response code.
inline constexpr int kSrvFound = 0;
inline constexpr int kSrvBogusQuestion = -3;  // the question section runs past the end
inline constexpr int kSrvBogusAnswer = -4;    // an answer record runs past the end or is malformed
inline constexpr int kSrvOtherId = -10;       // not the reply to this query: wait for another
inline constexpr int kSrvNotResponse = -11;   // not a standard query response: ask again
inline constexpr int kSrvNoRecord = -12;      // a reply without a usable SRV record

// Longest name in wire form, and longest dotted text of it.
inline constexpr int kDnsMaxWireName = 255;
inline constexpr int kDnsMaxLabel = 63;

struct SrvTarget {
    std::string host;  // dotted text, without a trailing dot
    uint16_t port = 0;
};

// Builds the query datagram for name ("_xmpp-client._tcp.example.org"; one
// trailing dot allowed). False, out untouched, when name is not a DNS name:
// an empty label, a label over 63 bytes, or over 255 bytes in wire form.
bool BuildSrvQuery(const std::string& name, uint16_t id, std::vector<uint8_t>* out);

// Reads one datagram that came back for the query with this id. Every name
// and length is checked against the datagram: nothing is read past its end,
// and the target is at most 255 bytes of labels inside its record.
int ReadSrvAnswer(const uint8_t* data, int length, uint16_t id, SrvTarget* out);
