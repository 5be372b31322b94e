#include "platform/net/PosixUdpSocket.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr uint32_t kLoopback = 0x7F000001;

TEST(PosixUdpSocketTest, DatagramsCarryTheirSenderAndLongOnesAreCut) {
    PosixUdpSocket a;
    PosixUdpSocket b;
    ASSERT_EQ(0, a.Open());
    ASSERT_EQ(0, b.Open());
    ASSERT_EQ(0, a.Bind(kLoopback, 0));
    ASSERT_EQ(0, b.Bind(kLoopback, 0));
    uint32_t address;
    uint16_t portA;
    uint16_t portB;
    ASSERT_TRUE(a.LocalAddress(&address, &portA));
    ASSERT_TRUE(b.LocalAddress(&address, &portB));
    EXPECT_EQ(kLoopback, address);

    const uint8_t hello[] = {'h', 'e', 'l', 'l', 'o'};
    EXPECT_EQ(5, a.SendTo(kLoopback, portB, hello, 5));
    uint8_t buffer[3];
    uint32_t from = 0;
    uint16_t fromPort = 0;
    EXPECT_EQ(3, b.ReceiveFrom(buffer, sizeof buffer, 5000, &from, &fromPort));
    EXPECT_EQ(kLoopback, from);
    EXPECT_EQ(portA, fromPort);
    EXPECT_EQ('l', buffer[2]);
}

TEST(PosixUdpSocketTest, ReceiveEndsAtItsTimeOutOrAtAbort) {
    PosixUdpSocket socket;
    ASSERT_EQ(0, socket.Open());
    uint8_t buffer[16];
    EXPECT_EQ(kNetTimedOut, socket.ReceiveFrom(buffer, sizeof buffer, 10, nullptr, nullptr));
    int result = 1;
    std::thread reader(
        [&] { result = socket.ReceiveFrom(buffer, sizeof buffer, -1, nullptr, nullptr); });
    socket.Abort();
    reader.join();
    EXPECT_EQ(kNetAborted, result);
}

TEST(PosixUdpSocketTest, FirstSendBindsAnUnboundSocketAndUseWithoutOpenFails) {
    PosixUdpSocket socket;
    const uint8_t byte = 0;
    EXPECT_EQ(kNetFailed, socket.SendTo(kLoopback, 9, &byte, 1));
    EXPECT_FALSE(socket.LastErrorText().empty());
    ASSERT_EQ(0, socket.Open());
    uint32_t address;
    uint16_t port;
    ASSERT_TRUE(socket.LocalAddress(&address, &port));
    EXPECT_EQ(0, port);
    EXPECT_EQ(1, socket.SendTo(kLoopback, 9, &byte, 1));
    ASSERT_TRUE(socket.LocalAddress(&address, &port));
    EXPECT_NE(0, port);
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
