#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/Buffer.h"
#include "platform/net/Ipv4Endpoint.h"

class VornixCandidate;

// What goes over a call's RTP socket: media packets in the 12-byte header
// (mode 2) or the 2-byte compact form (mode 3), and the candidate checks
// (PING, PONG, error) in the STUN layout with a USERNAME made of the
// receiving and the sending candidate's usernames.

namespace rtp {

constexpr int kPacketBytes = 2048;
constexpr int kFrameSamples = 160;
constexpr int kFrameBytes = 320;  // 20 ms of 8 kHz mono 16-bit PCM
constexpr int kMaxFrames = 7;
constexpr int kSpeexPayload = 98;
constexpr int kPcmuPayload = 0;
constexpr uint16_t kPing = 0x0001;
constexpr uint16_t kPong = 0x0101;
constexpr uint16_t kCheckError = 0x0111;
// The length of a candidate's username, the halves of a check's USERNAME.
constexpr int kUsernamePart = 16;
// A call's media threads neither send nor learn from PINGs in their first
// 20 ms.
constexpr uint32_t kStartUs = 20000;

// Frames per packet and the socket's send-buffer size for a payload id and
// Speex quality.
struct Packing {
    int frames;
    int sendBuffer;
};
Packing PackingFor(int payloadId, int quality);

// Frame size and count of a received payload of that many bytes; false when
// the length is not one a peer sends.
bool FramesOfPayload(int payloadBytes, int* frameSize, int* frames);

// The header length of a received media packet (2 or 12), from its first
// byte.
int HeaderLength(uint8_t first);

// A username for a log line: of every 16-character part the first four
// characters stand, the rest become '*'.
std::string Masked(const Buffer& username);

// The candidate's address and port; false when they do not parse.
bool EndpointOf(const VornixCandidate& candidate, Ipv4Endpoint* out);

// Sends one datagram to the named destination: the count sent, or -1.
using DatagramSend = std::function<int(const Ipv4Endpoint&, const uint8_t*, int)>;

}  // namespace rtp
