/*
 * Builds STUN messages and takes received ones apart, both in the one Buffer. The type constructor
 * lays down a header, and the Add methods put attributes behind it through AddAttribute, which
 * keeps attrLength, the header's length field and the Buffer's length in step. The other
 * constructors take a received datagram, whose attributes the Find methods reach through
 * FindAttribute, the one place that walks them and checks their bounds.
 */
#include "net/StunMessage.h"

#include "foundation/ByteOrder.h"

#include <algorithm>
#include <cstring>

#include "foundation/SecureRandom.h"

namespace {}  // namespace

STUNMessage::STUNMessage(uint16_t type) : bytes(kMaxLength) {
    WriteU16(&bytes.data[0], type);
    // Unpredictable, so that no other sender can answer in the server's place.
    for (int i = 0; i < kTransactionIdLength; ++i) {
        // Each byte is one decimal digit, so the id stays printable text and has 10^16 possible
        // values.
        bytes.data[4 + i] = static_cast<uint8_t>('0' + SecureRandomBelow(10));
    }
    bytes.length = kHeaderLength;
}

// The extra byte keeps the capacity at 1 or more, also for an empty or negative length, for which
// nothing is copied.
STUNMessage::STUNMessage(const uint8_t* data, int length) : bytes(std::max(length, 0) + 1) {
    if (length > 0) {
        std::memcpy(bytes.data, data, static_cast<size_t>(length));
        bytes.length = length;
    }
}

STUNMessage::STUNMessage(const Buffer& received) : bytes(&received) {}

uint16_t STUNMessage::Type() const {
    return length() < kHeaderLength ? 0 : ReadU16(&bytes.data[0]);
}

std::string STUNMessage::TransactionId() const {
    if (length() < kHeaderLength) {
        return std::string();
    }
    return std::string(reinterpret_cast<const char*>(&bytes.data[4]), kTransactionIdLength);
}

bool STUNMessage::Answers(const STUNMessage& request) const {
    // A binding request 0x0001 is answered by 0x0101 and an allocate request 0x0003 by 0x0103; an
    // error response such as 0x0111 does not match.
    return length() >= kHeaderLength && request.length() >= kHeaderLength &&
           Type() == (request.Type() | 0x0100) && TransactionId() == request.TransactionId();
}

bool STUNMessage::AddUsername(const Buffer& value) {
    return AddAttribute(kStunUsername, value.data, value.length);
}

bool STUNMessage::AddPassword(const Buffer& value) {
    return AddAttribute(kStunPassword, value.data, value.length);
}

bool STUNMessage::AddAttribute(uint16_t type, const uint8_t* value, int valueLength) {
    int at = kHeaderLength + attrLength;
    // The room is found by subtraction, so a huge valueLength cannot overflow a sum. With no
    // attribute yet, at is 20 and the longest value is 256 - 20 - 4 = 232 bytes. The capacity test
    // refuses a message whose Buffer is smaller than the limit assumed here.
    if (valueLength < 0 || valueLength > kMaxLength - at - 4 || bytes.capacity < kMaxLength) {
        return false;
    }
    WriteU16(&bytes.data[at], type);
    WriteU16(&bytes.data[at + 2], static_cast<uint16_t>(valueLength));
    std::memcpy(&bytes.data[at + 4], value, static_cast<size_t>(valueLength));
    // The count leaves out the 20-byte header: one 16-byte value makes attrLength 20 and the
    // message 40 bytes long.
    attrLength += 4 + valueLength;
    WriteU16(&bytes.data[2], static_cast<uint16_t>(attrLength));
    bytes.length = kHeaderLength + attrLength;
    // The zero lies behind the message and is not part of its length; a message that fills the
    // Buffer goes without it.
    if (bytes.length < bytes.capacity) {
        bytes.data[bytes.length] = 0;
    }
    return true;
}

const uint8_t* STUNMessage::FindAttribute(uint16_t type, int* valueLength) const {
    int end = length();
    int pos = kHeaderLength;
    // An attribute needs 4 bytes for its type and length, so 1 to 3 bytes left at the end are
    // ignored.
    while (pos + 4 <= end) {
        int found = ReadU16(&bytes.data[pos + 2]);
        // A value that claims to run past the end stops the search. In a datagram of 32 bytes, the
        // attribute at 20 may claim at most 8.
        if (found > end - pos - 4) {
            return nullptr;
        }
        if (ReadU16(&bytes.data[pos]) == type) {
            *valueLength = found;
            return &bytes.data[pos + 4];
        }
        // Without padding, a 5-byte value puts the next attribute 9 bytes on. Even an empty value
        // moves pos by 4, so the loop ends.
        pos += 4 + found;
    }
    return nullptr;
}

int STUNMessage::FindAddress(uint16_t type, Ipv4Endpoint* out) const {
    int valueLength = 0;
    const uint8_t* value = FindAttribute(type, &valueLength);
    // The first two bytes of the value are not read; the port is in bytes 2 and 3, the address in
    // bytes 4 to 7.
    if (value == nullptr || valueLength < 8) {
        return 0;
    }
    // Port and address in network byte order, most significant byte first.
    out->port = static_cast<uint16_t>(value[2] << 8 | value[3]);
    // The bytes 192, 0, 2, 1 give 0xC0000201. The casts keep a first byte above 127 from being
    // shifted into the sign of an int.
    out->address = static_cast<uint32_t>(value[4]) << 24 | static_cast<uint32_t>(value[5]) << 16 |
                   static_cast<uint32_t>(value[6]) << 8 | value[7];
    return 1;
}

int STUNMessage::FindMappedAddress(Ipv4Endpoint* out) const {
    return FindAddress(kStunMappedAddress, out);
}

int STUNMessage::FindChangedAddress(Ipv4Endpoint* out) const {
    return FindAddress(kStunChangedAddress, out);
}

int STUNMessage::FindUsername(Buffer* out) const {
    int valueLength = 0;
    const uint8_t* value = FindAttribute(kStunUsername, &valueLength);
    if (value == nullptr || out == nullptr || out->capacity < 1) {
        return 0;
    }
    // One byte is held back for the zero: a capacity of 16 takes 15 bytes of a longer name, and
    // the result is still 1.
    int n = std::min(valueLength, out->capacity - 1);
    std::memcpy(out->data, value, static_cast<size_t>(n));
    out->data[n] = 0;
    out->length = n;
    return 1;
}
