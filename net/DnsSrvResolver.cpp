/*
 * Finds a service's host and port with an SRV query over a datagram socket. ResolvSRV looks up the
 * DNS server and opens the socket, QuerySrv sends and waits, and the message functions build and
 * judge the datagrams. ResolveXmppSrv serves callers that have a plain domain: it goes through the
 * shared data connection and reduces the outcome to 0 or -1.
 */
#include "net/DnsSrvResolver.h"

#include <string>
#include <vector>

#include "foundation/SecureRandom.h"
#include "net/DnsSrvMessage.h"
#include "net/StunDatagramSocket.h"
#include "net/StunText.h"
#include "net/ZConnection.h"
#include "platform/net/DnsServer.h"

namespace {

constexpr int kAttempts = 3;
constexpr int kReplyCapacity = 2048;

}  // namespace

int ResolvSRV(ZConnection* counter, const Buffer& name, Buffer* host, Buffer* port) {
    std::string serverHost;
    uint16_t serverPort = 0;
    Ipv4Endpoint serverAddress;
    if (!DnsServer::Get(&serverHost, &serverPort) ||
        !StunDatagramSocket::Resolve(serverHost, std::to_string(serverPort), &serverAddress)) {
        return -1;
    }
    StunDatagramSocket sock(counter);
    if (sock.Open() != 0) {
        return -1;
    }
    return QuerySrv(sock, serverAddress, name, host, port,
                    counter != nullptr ? counter->dnsAttemptWaitMs.load() : kSrvAttemptMs);
}

int QuerySrv(StunDatagramSocket& sock, const Ipv4Endpoint& server, const Buffer& name, Buffer* host,
             Buffer* port, int attemptMs) {
    uint16_t id = static_cast<uint16_t>(SecureRandomBelow(0x10000));
    std::vector<uint8_t> query;
    if (!BuildSrvQuery(std::string(name.c_str(), static_cast<size_t>(name.length)), id, &query)) {
        return -1;
    }
    std::vector<uint8_t> reply(kReplyCapacity);
    // Each attempt sends the same query with the same id, so a late reply to an earlier attempt is
    // still accepted.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (sock.SendTo(server, query.data(), static_cast<int>(query.size())) < 0) {
            return -1;
        }
        // The deadline is fixed per attempt, so datagrams that are passed over do not prolong the
        // wait. With 3000 ms the three attempts wait about 9 s in all.
        std::int64_t deadline = sock.clock().nowMs() + attemptMs;
        for (;;) {
            int n = sock.ReceiveOnlyFrom(server, reply.data(), kReplyCapacity, deadline);
            if (n < 0) {
                return -1;
            }
            if (n == 0) {
                break;
            }
            SrvTarget target;
            int result = ReadSrvAnswer(reply.data(), n, id, &target);
            if (result == kSrvFound) {
                AssignText(target.host, host);
                AssignText(std::to_string(target.port), port);
                return 0;
            }
            // Leaves the wait early and goes straight to the next attempt, if one is left.
            if (result == kSrvNotResponse) {
                break;
            }
            // Another id or a reply without a usable record keeps this attempt listening; an error
            // code or a malformed reply ends the whole query.
            if (result != kSrvOtherId && result != kSrvNoRecord) {
                return result;
            }
        }
    }
    return -1;
}

int ResolveXmppSrv(const String& domain, String* host, String* port) {
    *host = String();
    *port = String();
    if (EnsureDataConnection() != 0) {
        return -1;
    }
    for (String::Unit unit : domain.units()) {
        if (unit == 0 || unit > 0x7F) {
            return -1;
        }
    }
    Buffer name;
    AssignText("_xmpp-client._tcp." + domain.bytes(), &name);
    Buffer foundHost(128);
    Buffer foundPort(128);
    if (TheZConnection->ResolvSRV(&name, &foundHost, &foundPort) != 0) {
        return -1;
    }
    *host = String(foundHost.c_str(), 0, foundHost.length);
    *port = String(foundPort.c_str());
    return 0;
}
