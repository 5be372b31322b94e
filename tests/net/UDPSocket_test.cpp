/*
 * These tests exchange real datagrams on loopback between a UDPSocket and a plain peer socket. The
 * constructor does the set-up, starting the given connection or making one of its own, and reports
 * success in ready. The peer learns the socket's port from the first datagram it receives, so a
 * test that wants an answer has to write first. Byte counts are read from the connection the
 * socket uses.
 */
#include "net/UDPSocket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>

#include "net/FakeDataBearer.h"
#include "net/ZConnection.h"
#include "platform/net/PosixUdpSocket.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr uint32_t kLoopback = 0x7F000001;
// An upper bound for slow machines; a receive returns as soon as a datagram comes.
constexpr int kWaitMs = 10000;

// A datagram peer on loopback that the socket under test is aimed at.
class UdpPeer {
  public:
    // Port 0 lets the system choose a free port, which is then read back, so tests running side by
    // side do not collide.
    UdpPeer() {
        socket.Open();
        socket.Bind(kLoopback, 0);
        uint32_t address = 0;
        socket.LocalAddress(&address, &port);
    }
    Buffer PortText() const { return Buffer(std::to_string(port).c_str()); }
    // The next datagram's text and its sender's port.
    std::string Receive(uint16_t* fromPort) {
        uint8_t buffer[4096];
        int n = socket.ReceiveFrom(buffer, sizeof buffer, kWaitMs, nullptr, fromPort);
        // A time-out and an error both give an empty text, and so would an empty datagram.
        return n > 0 ? std::string(reinterpret_cast<char*>(buffer), n) : "";
    }
    void Send(uint16_t toPort, const std::string& text) {
        socket.SendTo(kLoopback, toPort, reinterpret_cast<const uint8_t*>(text.data()),
                      static_cast<int>(text.size()));
    }

    PosixUdpSocket socket;
    uint16_t port = 0;
};

class UDPSocketTest : public ::testing::Test {
  protected:
    FakeDataBearer bearer;
    ZConnection connection{0};
    UdpPeer peer;
};

TEST_F(UDPSocketTest, ExchangesDatagramsWithItsPeerAndCountsThem) {
    UDPSocket socket(&connection, Buffer("127.0.0.1"), peer.PortText());
    ASSERT_EQ(1, socket.ready);
    EXPECT_EQ(1u, connection.established.load());  // started by the socket
    Buffer question("hello");
    ASSERT_EQ(5, socket.Write(&question));
    uint16_t socketPort = 0;
    EXPECT_EQ("hello", peer.Receive(&socketPort));

    peer.Send(socketPort, "answer");
    Buffer answer(64);
    // The byte just behind the six of the answer is spoiled, so the string comparison below fails
    // unless Read() writes a terminator there.
    answer.data[6] = 'x';
    ASSERT_EQ(6, socket.Read(&answer));
    EXPECT_EQ(6, answer.length);
    EXPECT_STREQ("answer", answer.c_str());
    EXPECT_EQ(kLoopback, socket.lastSource.address);
    EXPECT_EQ(peer.port, socket.lastSource.port);
    EXPECT_EQ(5, connection.txWireSinceReset.load());
    EXPECT_EQ(6, connection.rxWireSinceReset.load());
}

TEST_F(UDPSocketTest, ALongDatagramIsCutToTheBuffer) {
    UDPSocket socket(&connection, Buffer("localhost"), peer.PortText());
    ASSERT_EQ(1, socket.ready);
    Buffer ping("x");
    socket.Write(&ping);
    uint16_t socketPort = 0;
    peer.Receive(&socketPort);
    peer.Send(socketPort, "0123456789");
    Buffer small(4);
    EXPECT_EQ(4, socket.Read(&small));
    // The four bytes fill the buffer and leave no room for a terminator, so the length is given
    // explicitly. Of the ten bytes sent, the other six are lost with the datagram.
    EXPECT_EQ(std::string("0123"), std::string(small.c_str(), 4));
}

TEST_F(UDPSocketTest, AQuietPeerGivesATimeOut) {
    UDPSocket socket(&connection, Buffer("127.0.0.1"), peer.PortText());
    // One millisecond in microseconds, which keeps the test short.
    socket.timeoutUs = 1000;
    Buffer buffer(16);
    EXPECT_EQ(0, socket.Read(&buffer));
    EXPECT_EQ(-1, socket.Read(nullptr));
    EXPECT_EQ(-1, socket.Write(nullptr));
}

TEST_F(UDPSocketTest, IsNotReadyWithoutAUsablePeerOrDataConnection) {
    struct Case {
        const char* what;
        const char* host;
        const char* port;
        bool bearerUp;
    } cases[] = {
        {"no host", "", "5000", true},
        {"port not a number", "127.0.0.1", "50a0", true},
        {"port too large", "127.0.0.1", "65536", true},
        {"no data connection", "127.0.0.1", "5000", false},
    };
    for (const Case& test : cases) {
        bearer.up = test.bearerUp;
        // Each case starts from a connection that has not been started, so the bearer's setting
        // decides the last one. The port 50a0 catches a parser that stops at the first letter and
        // accepts 50, and 65536 is one above the highest port.
        ZConnection fresh(0);
        UDPSocket socket(&fresh, Buffer(test.host), Buffer(test.port));
        EXPECT_EQ(0, socket.ready) << test.what;
        Buffer data("x");
        EXPECT_EQ(-1, socket.Write(&data)) << test.what;
    }
}

TEST_F(UDPSocketTest, WithoutAConnectionItMakesItsOwn) {
    UDPSocket socket(nullptr, Buffer("127.0.0.1"), peer.PortText());
    ASSERT_EQ(1, socket.ready);
    ASSERT_NE(nullptr, socket.connection);
    Buffer data("abc");
    EXPECT_EQ(3, socket.Write(&data));
    // The connection the socket made for itself counts traffic like one that is passed in.
    EXPECT_EQ(3, socket.connection->txWireSinceStart.load());
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
