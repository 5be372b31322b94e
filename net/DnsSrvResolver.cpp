#include "net/DnsSrvResolver.h"

#include <arpa/inet.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "foundation/Clock.h"
#include "net/DnsSrvMessage.h"
#include "net/StunDatagramSocket.h"
#include "net/StunRandom.h"

namespace {

constexpr int kAttempts = 3;
constexpr int kAttemptMs = 3000;
constexpr int kReplyCapacity = 2048;

std::mutex serverLock;
DnsSrvServer chosenServer;  // guarded by serverLock; empty address: resolv.conf

std::string FirstNameserver() {
    std::ifstream file("/etc/resolv.conf");
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream words(line);
        std::string keyword;
        std::string value;
        in_addr address;
        if (words >> keyword >> value && keyword == "nameserver" &&
            inet_pton(AF_INET, value.c_str(), &address) == 1) {
            return value;
        }
    }
    return "";
}

}  // namespace

bool CurrentDnsSrvServer(DnsSrvServer* out) {
    {
        std::lock_guard<std::mutex> hold(serverLock);
        if (!chosenServer.address.empty()) {
            *out = chosenServer;
            return true;
        }
    }
    out->address = FirstNameserver();
    out->port = 53;
    return !out->address.empty();
}

void SetDnsSrvServer(const DnsSrvServer& server) {
    std::lock_guard<std::mutex> hold(serverLock);
    chosenServer = server;
}

int ResolvSRV(const std::string& name, std::string* host, std::string* port) {
    DnsSrvServer server;
    sockaddr_in serverAddress{};
    if (!CurrentDnsSrvServer(&server) ||
        !StunDatagramSocket::Resolve(server.address, std::to_string(server.port), &serverAddress)) {
        return -1;
    }
    uint16_t id = 0;
    StunRandomBytes(reinterpret_cast<uint8_t*>(&id), sizeof id);
    std::vector<uint8_t> query;
    StunDatagramSocket sock;
    if (!BuildSrvQuery(name, id, &query) || sock.Open() != 0) {
        return -1;
    }
    std::vector<uint8_t> reply(kReplyCapacity);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (sock.SendTo(serverAddress, query.data(), static_cast<int>(query.size())) < 0) {
            return -1;
        }
        std::int64_t deadline = Clock::monotonic().nowMs() + kAttemptMs;
        for (;;) {
            int n = sock.ReceiveOnlyFrom(serverAddress, reply.data(), kReplyCapacity, deadline);
            if (n < 0) {
                return -1;
            }
            if (n == 0) {
                break;
            }
            SrvTarget target;
            int result = ReadSrvAnswer(reply.data(), n, id, &target);
            if (result == kSrvFound) {
                *host = target.host;
                *port = std::to_string(target.port);
                return 0;
            }
            if (result == kSrvNotResponse) {
                break;
            }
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
    for (String::Unit unit : domain.units()) {
        if (unit == 0 || unit > 0x7F) {
            return -1;
        }
    }
    std::string foundHost;
    std::string foundPort;
    if (ResolvSRV("_xmpp-client._tcp." + domain.bytes(), &foundHost, &foundPort) != 0) {
        return -1;
    }
    *host = String(foundHost.data(), 0, static_cast<int>(foundHost.size()));
    *port = String(foundPort.c_str());
    return 0;
}
