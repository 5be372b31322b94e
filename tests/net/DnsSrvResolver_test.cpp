#include "net/DnsSrvResolver.h"
#include "net/FakeDataBearer.h"
#include "net/FakeDatagramSocket.h"
#include "net/ZConnection.h"
#include "platform/net/DnsServer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/net/FakeRelayServer_support.h"

namespace {
namespace ZEL_TEST_FILE {

// The resolver against a scripted DNS server on loopback, which sends each
// reply of its script in turn for every query: the resolver must pass over
// replies from elsewhere and with another id. Live replies are tested in
// DnsSrv_itest.cpp.

namespace {

struct Reply {
    bool fromImpostor = false;  // sent from another port of the same host
    bool otherId = false;
    uint16_t flags = 0x8580;
    const char* target = nullptr;  // null: no answer record
    uint16_t port = 0;
};

void Put16(std::vector<uint8_t>* out, uint16_t v) {
    out->push_back(static_cast<uint8_t>(v >> 8));
    out->push_back(static_cast<uint8_t>(v));
}

std::vector<uint8_t> Build(const Reply& r, const uint8_t* query, int length) {
    std::vector<uint8_t> out;
    Put16(&out, static_cast<uint16_t>(((query[0] << 8) | query[1]) ^ (r.otherId ? 1 : 0)));
    Put16(&out, r.flags);
    Put16(&out, 1);
    Put16(&out, r.target ? 1 : 0);
    Put16(&out, 0);
    Put16(&out, 0);
    for (int i = 12; i < length; ++i) {
        out.push_back(query[i]);
    }
    if (r.target != nullptr) {
        std::vector<uint8_t> name;
        std::string t = r.target;
        size_t start = 0;
        while (start <= t.size()) {
            size_t dot = t.find('.', start);
            size_t end = dot == std::string::npos ? t.size() : dot;
            name.push_back(static_cast<uint8_t>(end - start));
            for (size_t i = start; i < end; ++i) {
                name.push_back(static_cast<uint8_t>(t[i]));
            }
            start = end + 1;
        }
        name.push_back(0);
        for (uint16_t v : {0xC00C, 33, 1, 0, 60}) {
            Put16(&out, static_cast<uint16_t>(v));
        }
        Put16(&out, static_cast<uint16_t>(6 + name.size()));
        for (uint16_t v : {uint16_t(0), uint16_t(5), r.port}) {
            Put16(&out, v);
        }
        for (uint8_t b : name) {
            out.push_back(b);
        }
    }
    return out;
}

class ScriptedDns {
  public:
    explicit ScriptedDns(std::vector<Reply> script) : script_(std::move(script)) {
        fd_ = OpenLoopbackUdp(&port_);
        uint16_t unused;
        impostor_ = OpenLoopbackUdp(&unused);
        thread_ = std::thread([this] { Run(); });
        DnsServer::SetOverride("127.0.0.1", port_);
    }
    ~ScriptedDns() {
        DnsServer::ClearOverride();
        stop_ = true;
        thread_.join();
        close(fd_);
        close(impostor_);
    }
    int queries() const { return queries_; }

  private:
    void Run() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) {
                continue;
            }
            uint8_t query[512];
            sockaddr_in from{};
            socklen_t len = sizeof from;
            ssize_t n =
                recvfrom(fd_, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n < 12) {
                continue;
            }
            ++queries_;
            for (const Reply& r : script_) {
                std::vector<uint8_t> reply = Build(r, query, static_cast<int>(n));
                sendto(r.fromImpostor ? impostor_ : fd_, reply.data(), reply.size(), 0,
                       reinterpret_cast<sockaddr*>(&from), len);
            }
        }
    }

    std::vector<Reply> script_;
    int fd_ = -1;
    int impostor_ = -1;
    uint16_t port_ = 0;
    std::atomic<int> queries_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace

TEST(ResolvSRV, TakesOnlyTheServersReplyToItsQuery) {
    ScriptedDns dns({
        {.fromImpostor = true, .target = "evil.test", .port = 1},
        {.otherId = true, .target = "evil.test", .port = 2},
        {.target = nullptr},  // a reply without a record: wait for another
        {.target = "xmpp.example.test", .port = 5222},
    });
    // Outputs smaller than the text grow to take it.
    Buffer host(4), port(2);
    ASSERT_EQ(ResolvSRV(nullptr, Buffer("_xmpp-client._tcp.example.test"), &host, &port), 0);
    EXPECT_STREQ(host.c_str(), "xmpp.example.test");
    EXPECT_EQ(host.length, 17);
    EXPECT_STREQ(port.c_str(), "5222");
    EXPECT_EQ(dns.queries(), 1);
}

TEST(ResolvSRV, ErrorRepliesAndBadNames) {
    struct Case {
        const char* what;
        Reply reply;
        int result;
        int queries;
    };
    const Case cases[] = {
        {"name error", {.flags = 0x8583}, 3, 1},
        {"server failure", {.flags = 0x8582}, 2, 1},
    };
    for (const Case& c : cases) {
        ScriptedDns dns({c.reply});
        Buffer host, port;
        EXPECT_EQ(ResolvSRV(nullptr, Buffer("_xmpp-client._tcp.example.test"), &host, &port),
                  c.result)
            << c.what;
        EXPECT_EQ(dns.queries(), c.queries) << c.what;
        EXPECT_EQ(host.length, 0) << c.what;
    }
    ScriptedDns dns({{.target = "xmpp.example.test", .port = 5222}});
    Buffer host, port;
    EXPECT_EQ(ResolvSRV(nullptr, Buffer("_xmpp-client._tcp..test"), &host, &port), -1);
    EXPECT_EQ(ResolvSRV(nullptr, Buffer(std::string(300, 'a').c_str()), &host, &port), -1);
    String xmppHost, xmppPort;
    EXPECT_EQ(ResolveXmppSrv(String(u"\u00e9xample.test", 12), &xmppHost, &xmppPort), -1);
    EXPECT_EQ(dns.queries(), 0);
}

TEST(ResolvSRV, DatagramsCountInTheDataConnection) {
    const Reply reply{.target = "xmpp.example.test", .port = 5222};
    ScriptedDns dns({reply});
    FakeDataBearer bearer;
    ConnectionRecheck.store(1);
    ASSERT_EQ(EnsureDataConnection(), 0);
    ResetTrafficCounters();
    String host, port;
    ASSERT_EQ(ResolveXmppSrv("example.test", &host, &port), 0);
    // The header, the name "_xmpp-client._tcp.example.test" in labels, type
    // and class; the reply repeats the question and adds the record.
    const int query = 12 + 32 + 4;
    std::vector<uint8_t> sameSize(query, 0);
    EXPECT_EQ(WireBytesSent(), query);
    EXPECT_EQ(WireBytesReceived(), static_cast<int>(Build(reply, sameSize.data(), query).size()));
}

TEST(ResolvSRV, AttemptsAndTheirWaitsOnTheClock) {
    // Three attempts of 3 s: a reply counts until the end of its attempt's
    // wait; one that comes later is read in the next attempt, after the query
    // went out again.
    struct Case {
        const char* what;
        int delayMs;  // of the reply to every query; -1: none
        int result;
        size_t queries;
        int returnsAtMs;
    };
    const Case cases[] = {
        {"at once", 0, 0, 1, 0},
        {"just in time", 2999, 0, 1, 2999},
        {"at the end of the wait", 3000, 0, 2, 3000},
        {"late for every attempt", 9000, -1, 3, 9000},
        {"no reply", -1, -1, 3, 9000},
    };
    const Ipv4Endpoint server{0x7F000001, 53};
    for (const Case& c : cases) {
        FakeClock clock(500);
        FakeDatagramSocket sock(clock);
        ASSERT_EQ(sock.Open(), 0);
        sock.answer = [&](const FakeDatagramSocket::Datagram& sent) {
            if (c.delayMs >= 0) {
                sock.Deliver(sent.atMs + c.delayMs, server,
                             Build({.target = "xmpp.example.test", .port = 5222}, sent.bytes.data(),
                                   static_cast<int>(sent.bytes.size())));
            }
        };
        Buffer host, port;
        EXPECT_EQ(QuerySrv(sock, server, Buffer("_xmpp-client._tcp.example.test"), &host, &port),
                  c.result)
            << c.what;
        EXPECT_EQ(sock.sent().size(), c.queries) << c.what;
        EXPECT_EQ(clock.nowMs() - 500, c.returnsAtMs) << c.what;
        for (size_t i = 0; i < sock.sent().size(); ++i) {
            EXPECT_EQ(sock.sent()[i].atMs - 500, static_cast<std::int64_t>(3000 * i)) << c.what;
        }
    }
}

}  // namespace ZEL_TEST_FILE
}  // namespace
