#include "net/StunMessage.h"

#include <algorithm>
#include <cstring>

#include "net/StunRandom.h"

namespace {

uint16_t ReadU16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

void WriteU16(uint8_t* p, uint16_t value) {
    p[0] = static_cast<uint8_t>(value >> 8);
    p[1] = static_cast<uint8_t>(value);
}

}  // namespace

STUNMessage::STUNMessage(uint16_t type) : bytes(kHeaderLength, 0) {
    bytes.reserve(kMaxLength);
    WriteU16(&bytes[0], type);
    uint8_t random[kTransactionIdLength];
    StunRandomBytes(random, sizeof random);
    for (int i = 0; i < kTransactionIdLength; ++i) {
        // 250 is the largest multiple of 10 below 256: no digit is favoured.
        while (random[i] >= 250) {
            StunRandomBytes(&random[i], 1);
        }
        bytes[4 + i] = static_cast<uint8_t>('0' + random[i] % 10);
    }
}

STUNMessage::STUNMessage(const uint8_t* data, int length)
    : bytes(data, data + std::max(length, 0)) {}

uint16_t STUNMessage::Type() const {
    return length() < kHeaderLength ? 0 : ReadU16(&bytes[0]);
}

std::string STUNMessage::TransactionId() const {
    if (length() < kHeaderLength) {
        return std::string();
    }
    return std::string(reinterpret_cast<const char*>(&bytes[4]), kTransactionIdLength);
}

bool STUNMessage::Answers(const STUNMessage& request) const {
    return length() >= kHeaderLength && request.length() >= kHeaderLength &&
           Type() == (request.Type() | 0x0100) && TransactionId() == request.TransactionId();
}

bool STUNMessage::AddUsername(const uint8_t* value, int valueLength) {
    return AddAttribute(kStunUsername, value, valueLength);
}

bool STUNMessage::AddPassword(const uint8_t* value, int valueLength) {
    return AddAttribute(kStunPassword, value, valueLength);
}

bool STUNMessage::AddAttribute(uint16_t type, const uint8_t* value, int valueLength) {
    if (valueLength < 0 || (valueLength > 0 && value == nullptr) ||
        valueLength > kMaxLength - kHeaderLength - attrLength - 4) {
        return false;
    }
    uint8_t head[4];
    WriteU16(&head[0], type);
    WriteU16(&head[2], static_cast<uint16_t>(valueLength));
    bytes.resize(kHeaderLength + attrLength);
    bytes.insert(bytes.end(), head, head + 4);
    bytes.insert(bytes.end(), value, value + valueLength);
    attrLength += 4 + valueLength;
    WriteU16(&bytes[2], static_cast<uint16_t>(attrLength));
    return true;
}

const uint8_t* STUNMessage::FindAttribute(uint16_t type, int* valueLength) const {
    int end = length();
    int pos = kHeaderLength;
    while (pos + 4 <= end) {
        int found = ReadU16(&bytes[pos + 2]);
        if (found > end - pos - 4) {
            return nullptr;
        }
        if (ReadU16(&bytes[pos]) == type) {
            *valueLength = found;
            return &bytes[pos + 4];
        }
        pos += 4 + found;
    }
    return nullptr;
}

int STUNMessage::FindAddress(uint16_t type, sockaddr_in* out) const {
    int valueLength = 0;
    const uint8_t* value = FindAttribute(type, &valueLength);
    if (value == nullptr || valueLength < 8) {
        return 0;
    }
    std::memset(out, 0, sizeof *out);
    out->sin_family = AF_INET;
    // Port and address are already in network byte order on the wire.
    std::memcpy(&out->sin_port, value + 2, 2);
    std::memcpy(&out->sin_addr.s_addr, value + 4, 4);
    return 1;
}

int STUNMessage::FindMappedAddress(sockaddr_in* out) const {
    return FindAddress(kStunMappedAddress, out);
}

int STUNMessage::FindChangedAddress(sockaddr_in* out) const {
    return FindAddress(kStunChangedAddress, out);
}

int STUNMessage::FindUsername(uint8_t* out, int capacity, int* copied) const {
    int valueLength = 0;
    const uint8_t* value = FindAttribute(kStunUsername, &valueLength);
    if (value == nullptr || out == nullptr || capacity < 1) {
        return 0;
    }
    int n = std::min(valueLength, capacity - 1);
    std::memcpy(out, value, static_cast<size_t>(n));
    out[n] = 0;
    *copied = n;
    return 1;
}
