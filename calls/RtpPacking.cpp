#include "calls/RtpPacking.h"

#include <algorithm>
#include <string>

#include "calls/VornixCandidate.h"
#include "net/UDPSTUNSocket.h"

namespace rtp {

Packing PackingFor(int payloadId, int quality) {
    if (payloadId == kSpeexPayload) {
        switch (quality) {
            case 0:
                return {7, 54};
            case 1:
                return {7, 82};
            case 2:
                return {3, 57};
            case 4:
                return {3, 72};
            case 5:
                return {3, 96};
            default:
                return {3, 256};
        }
    }
    if (payloadId == kPcmuPayload) {
        return {3, 492};
    }
    return {payloadId == 102 ? 2 : 3, 512};
}

bool FramesOfPayload(int payloadBytes, int* frameSize, int* frames) {
    struct Row {
        int size;
        int counts[4];
    };
    static constexpr Row kRows[] = {
        {6, {1, 2, 3, 7}},  {10, {1, 3, 7, 0}}, {15, {1, 3, 0, 0}}, {20, {1, 2, 3, 0}},
        {28, {1, 2, 3, 0}}, {38, {1, 2, 3, 0}}, {46, {1, 2, 3, 0}}, {160, {1, 2, 3, 0}},
    };
    for (const Row& row : kRows) {
        for (int count : row.counts) {
            if (count != 0 && row.size * count == payloadBytes) {
                *frameSize = row.size;
                *frames = count;
                return true;
            }
        }
    }
    return false;
}

int HeaderLength(uint8_t first) {
    return (first & 0xC0) == 0xC0 ? 2 : 12;
}

std::string Masked(const Buffer& username) {
    std::string text(username.c_str(), static_cast<size_t>(std::max(username.length, 0)));
    for (size_t i = 0; i < text.size(); ++i) {
        if (i % kUsernamePart >= 4) {
            text[i] = '*';
        }
    }
    return text;
}

bool EndpointOf(const VornixCandidate& candidate, Ipv4Endpoint* out) {
    return UDPSTUNSocket::ParseEndpoint(candidate.address, candidate.port, out);
}

}  // namespace rtp
