/*
 * Connects to a proxy and then runs a fixed exchange on the same stream: greeting, choice of
 * method, CONNECT with a hashed name, reply. Each step reads exactly the bytes that belong to it,
 * because whatever follows the reply is the transfer's own data. ConnectSOCKS5 passes the socket
 * itself as both streams of Handshake, and each reply overwrites work.
 */
#include "net/Socks5Socket.h"

#include <cstring>

#include "foundation/Digest.h"
#include "net/TCPSocket.h"

namespace {

constexpr uint8_t kVersion = 5;
constexpr uint8_t kNoAuthentication = 0;
constexpr uint8_t kConnect = 1;
constexpr uint8_t kIpv4 = 1;
constexpr uint8_t kDomainName = 3;
constexpr uint8_t kIpv6 = 4;

// Reads exactly count bytes into work + offset; false when the stream fails
// or ends first.
bool ReadExactly(InputStream& in, uint8_t* work, int offset, int count) {
    while (count > 0) {
        int n = in.Read(work, offset, count);
        // Read may deliver less than asked, so the loop goes on; a count above the request would
        // move offset past the space meant for it.
        if (n <= 0 || n > count) {
            return false;
        }
        offset += n;
        count -= n;
    }
    return true;
}

bool WriteAll(OutputStream& out, const uint8_t* data, int count) {
    return out.Write(data, 0, count) == count;
}

}  // namespace

String Socks5Socket::StreamAddress(const String& sid, const String& requester,
                                   const String& target) {
    return Sha1Hex((sid + requester + target).toUTF8());
}

int Socks5Socket::ConnectSOCKS5(const String& proxyHost, const String& proxyPort, const String& sid,
                                const String& requester, const String& target) {
    if (Connect(proxyHost, proxyPort, 0) != 0) {
        return -1;
    }
    return Handshake(*this, *this, StreamAddress(sid, requester, target), work);
}

int Socks5Socket::EndStream() {
    return tcp != nullptr && aborted.load() == 0 ? tcp->ShutdownOutput() : -1;
}

int Socks5Socket::Handshake(InputStream& in, OutputStream& out, const String& address,
                            uint8_t* work) {
    const uint8_t greeting[] = {kVersion, 1, kNoAuthentication};
    if (!WriteAll(out, greeting, sizeof greeting)) {
        return -1;
    }
    if (!ReadExactly(in, work, 0, 2)) {
        return -1;
    }
    // The greeting offers a single method, so any other choice is a refusal.
    if (work[1] != kNoAuthentication) {
        return -2;
    }
    std::string name = address.bytes();
    // The length travels in one byte and request has room for 255 name bytes; the 40 digits of
    // StreamAddress make a request of 5 + 40 + 2 = 47 bytes.
    if (name.size() > 255) {
        return -1;
    }
    int nameLength = static_cast<int>(name.size());
    uint8_t request[5 + 255 + 2] = {kVersion, kConnect, 0, kDomainName,
                                    static_cast<uint8_t>(nameLength)};
    std::memcpy(request + 5, name.data(), name.size());
    // The port stays 0 (the two bytes after the name).
    if (!WriteAll(out, request, 5 + nameLength + 2)) {
        return -1;
    }
    std::memset(work, 0, kWorkSize);
    if (!ReadExactly(in, work, 0, 4)) {
        return -1;
    }
    if (work[1] != 0) {
        return -2;
    }
    // The bound address must be read past, or it would be taken for file data.
    switch (work[3]) {
        case kIpv4:
            return ReadExactly(in, work, 4, 4 + 2) ? 0 : -1;
        case kIpv6:
            return ReadExactly(in, work, 4, 16 + 2) ? 0 : -1;
        case kDomainName:
        case 0:
            // The length byte at work[4] sets the rest: 40 means 42 more bytes, and 255 means 257,
            // which end exactly at kWorkSize (262).
            return ReadExactly(in, work, 4, 1) && ReadExactly(in, work, 5, work[4] + 2) ? 0 : -1;
        default:
            return 0;
    }
}
