#pragma once

#include <cstdint>
#include <string>

#include "foundation/Buffer.h"
#include "platform/net/Ipv4Endpoint.h"

// Message types of the classic binding exchange and of the relay allocation.
inline constexpr uint16_t kStunBindingRequest = 0x0001;
inline constexpr uint16_t kStunBindingResponse = 0x0101;
inline constexpr uint16_t kStunAllocateRequest = 0x0003;
inline constexpr uint16_t kStunAllocateResponse = 0x0103;

// Attribute types.
inline constexpr uint16_t kStunMappedAddress = 0x0001;
inline constexpr uint16_t kStunChangedAddress = 0x0005;
inline constexpr uint16_t kStunUsername = 0x0006;
inline constexpr uint16_t kStunPassword = 0x0007;

// One STUN message in the classic layout: a 20-byte header (type, length of
// the attributes, a transaction id of 16 ASCII digits, no magic cookie), then
// attributes of type, length and value, big-endian, without padding.
//
// A message built here holds at most 256 bytes; an attribute that would not
// fit is refused. A received datagram is copied as it came and examined with
// the finders, which never read past its end.
class STUNMessage {
  public:
    static constexpr int kHeaderLength = 20;
    static constexpr int kMaxLength = 256;
    static constexpr int kTransactionIdLength = 16;

    // The header alone: type, length 0 and a fresh transaction id.
    explicit STUNMessage(uint16_t type);
    // A copy of a received datagram.
    STUNMessage(const uint8_t* data, int length);
    explicit STUNMessage(const Buffer& received);

    const uint8_t* data() const { return bytes.data; }
    int length() const { return bytes.length; }
    // 0 when the message is shorter than a header.
    uint16_t Type() const;
    // The 16 bytes after type and length; empty when shorter than a header.
    std::string TransactionId() const;
    // True when this is the success answer to request: its response type
    // (request type | 0x0100) and the same transaction id.
    bool Answers(const STUNMessage& request) const;

    // Append a USERNAME or PASSWORD attribute: true, or false (message
    // unchanged) when it would not fit in 256 bytes.
    bool AddUsername(const Buffer& value);
    bool AddPassword(const Buffer& value);

    // The first MAPPED-ADDRESS or CHANGED-ADDRESS as an AF_INET address: 1
    // when found, 0 when missing or shorter than the 8 bytes of an address.
    int FindMappedAddress(Ipv4Endpoint* out) const;
    int FindChangedAddress(Ipv4Endpoint* out) const;
    // The first USERNAME: at most out's capacity - 1 bytes, a zero byte after
    // them, the length set to the count; 1 when found, 0 when not.
    int FindUsername(Buffer* out) const;

    // The message; a built one has capacity 256.
    Buffer bytes;
    // Total length of the attributes appended so far.
    int attrLength = 0;

  private:
    bool AddAttribute(uint16_t type, const uint8_t* value, int valueLength);
    // The value of the first attribute of type, or null; *valueLength its length.
    const uint8_t* FindAttribute(uint16_t type, int* valueLength) const;
    int FindAddress(uint16_t type, Ipv4Endpoint* out) const;
};
