/*
 * Checks that PeerServer brings up working prosody and ejabberd servers, by opening an XMPP stream
 * to each over a raw socket and looking for a STARTTLS offer in the reply.
 */
#include "tests/integration/PeerServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {
namespace ZEL_TEST_FILE {

namespace {

// Connects to 127.0.0.1:port and reads until the text shows up or the peer
// closes; a sanity check of the harness, not of our code.
std::string Exchange(int port, const std::string& send, const std::string& until) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Limits each recv to five seconds, so a silent server ends the loop with what has come so
    // far.
    timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string got;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::send(fd, send.data(), send.size(), MSG_NOSIGNAL) >= 0) {
        char buf[4096];
        // The text may be split across reads, so the search covers everything gathered, not the
        // latest piece.
        while (got.find(until) == std::string::npos) {
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) {
                break;
            }
            got.append(buf, static_cast<size_t>(n));
        }
    }
    close(fd);
    return got;
}

}  // namespace

TEST(PeerServer, XmppServersAnswerWithStreamFeatures) {
    for (const char* kind : {"prosody", "ejabberd"}) {
        PeerServer server(kind);
        ASSERT_TRUE(server.ok()) << server.error();
        // The stream element is left open on purpose: it spans the whole XMPP session, and the
        // features arrive inside it.
        std::string header =
            "<?xml version='1.0'?><stream:stream to='localhost' xmlns='jabber:client' "
            "xmlns:stream='http://etherx.jabber.org/streams' version='1.0'>";
        std::string got = Exchange(server.port("c2s_port"), header, "</stream:features>");
        EXPECT_NE(got.find("<starttls"), std::string::npos) << kind << ": " << got;
    }
}

}  // namespace ZEL_TEST_FILE
}  // namespace
