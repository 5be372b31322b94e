/*
 * Tests PosixTcpSocket without TLS: transfer in both directions, large sends, half-close,
 * time-outs, abort and failed connects. The other end is a PeerThread that reads and writes
 * through a PeerConnection, or a SilentPeer where the test needs a connection that stays open and
 * quiet. Leaving the scope of a PeerThread joins it, and several tests use an inner block for
 * that, to be sure the peer has finished before they check.
 */
#include "platform/net/PosixTcpSocket.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "tests/platform/NetTestPeers.h"

namespace {
namespace ZEL_TEST_FILE {

namespace {

constexpr uint32_t kLoopback = 0x7F000001;

// The i / 251 term shifts the pattern so that it does not repeat every 256 bytes: byte 0 is 0,
// while byte 256 is 1792 + 1, which is 1 in the low eight bits. Misplaced blocks therefore show up
// in a comparison.
std::string Bytes(size_t count) {
    std::string data(count, '\0');
    for (size_t i = 0; i < count; ++i) {
        data[i] = static_cast<char>(i * 7 + i / 251);
    }
    return data;
}

TEST(PosixTcpSocketTest, CarriesBytesBothWaysAndSeesThePeersEnd) {
    LoopbackListener listener;
    std::string fromClient;
    PeerThread peer([&] {
        PeerConnection connection(listener.Accept());
        connection.ReadExactly(&fromClient, 5);
        connection.Write("hello back");
    });
    PosixTcpSocket socket;
    ASSERT_EQ(0, socket.Connect(kLoopback, listener.port(), kPeerWaitMs)) << socket.LastErrorText();
    EXPECT_EQ(5, SendText(socket, "hello"));
    EXPECT_EQ("hello back", ReceiveAll(socket, 10));
    uint8_t byte;
    EXPECT_EQ(kNetClosed, socket.Receive(&byte, 1, kPeerWaitMs));
    EXPECT_EQ("hello", fromClient);
}

TEST(PosixTcpSocketTest, LargeSendLoopsUntilEveryByteIsOut) {
    LoopbackListener listener;
    // 8 MiB, meant to exceed what the socket buffers take at once, so one Send has to write in
    // several rounds.
    const std::string data = Bytes(8 << 20);
    std::string received;
    {
        PeerThread peer([&] {
            PeerConnection connection(listener.Accept());
            connection.ReadExactly(&received, data.size());
        });
        PosixTcpSocket socket;
        ASSERT_EQ(0, socket.Connect(kLoopback, listener.port(), kPeerWaitMs));
        EXPECT_EQ(static_cast<int>(data.size()), SendText(socket, data)) << socket.LastErrorText();
    }
    // The inner block has joined the peer, so received is final. Comparing inside EXPECT_TRUE
    // keeps megabytes of data out of a failure message.
    EXPECT_TRUE(received == data);
}

// The peer reads to the end of our stream and answers after it; sending is
// over, receiving is not.
TEST(PosixTcpSocketTest, ShutdownOutputEndsTheStreamAfterEveryByteAndKeepsReceiving) {
    LoopbackListener listener;
    const std::string data = Bytes(4 << 20);
    std::string received;
    PeerThread peer([&] {
        PeerConnection connection(listener.Accept());
        uint8_t buffer[65536];
        int n;
        while ((n = connection.Read(buffer, sizeof buffer)) > 0) {
            received.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(n));
        }
        // Zero is an orderly end of the stream; an error or time-out gives -1 and gets no answer,
        // which fails the test below.
        if (n == 0) {
            connection.Write("all read");
        }
    });
    PosixTcpSocket socket;
    ASSERT_EQ(0, socket.Connect(kLoopback, listener.port(), kPeerWaitMs));
    EXPECT_EQ(static_cast<int>(data.size()), SendText(socket, data)) << socket.LastErrorText();
    EXPECT_EQ(0, socket.ShutdownOutput()) << socket.LastErrorText();
    EXPECT_EQ(kNetClosed, SendText(socket, "late"));
    EXPECT_EQ("all read", ReceiveAll(socket, 8));
    uint8_t byte;
    EXPECT_EQ(kNetClosed, socket.Receive(&byte, 1, kPeerWaitMs));
    // The peer answers after its last append, so received is complete once the answer has arrived.
    EXPECT_TRUE(received == data) << received.size();
}

TEST(PosixTcpSocketTest, ReceiveReturnsZeroWhenNothingComesInTime) {
    SilentPeer peer;
    PosixTcpSocket socket;
    ASSERT_EQ(0, socket.Connect(kLoopback, peer.port(), kPeerWaitMs));
    uint8_t byte;
    EXPECT_EQ(kNetTimedOut, socket.Receive(&byte, 1, 20));
}

TEST(PosixTcpSocketTest, SendToAClosedPeerFailsWithoutRaisingSigpipe) {
    LoopbackListener listener;
    PosixTcpSocket socket;
    {
        // The peer accepts and closes at once, and the end of this block joins it, so its side is
        // gone before the first send.
        PeerThread peer([&] { PeerConnection connection(listener.Accept()); });
        ASSERT_EQ(0, socket.Connect(kLoopback, listener.port(), kPeerWaitMs));
    }
    const std::string chunk = Bytes(65536);
    int result = 0;
    // Early sends can still succeed, because the kernel accepts bytes before it learns that the
    // peer is gone. The loop therefore goes on until one fails, with at most 200 chunks of 64 KiB.
    for (int i = 0; i < 200 && result >= 0; ++i) {
        result = SendText(socket, chunk);
    }
    EXPECT_EQ(kNetClosed, result) << socket.LastErrorText();
}

TEST(PosixTcpSocketTest, SendGivesUpAfterItsTimeOutWhenThePeerStopsReading) {
    SilentPeer peer;
    PosixTcpSocket socket;
    ASSERT_EQ(0, socket.Connect(kLoopback, peer.port(), kPeerWaitMs));
    socket.SetSendTimeout(100);
    // The peer never reads, so 16 MiB fills the buffers and Send has to wait. The result is a
    // failure even though some bytes were already taken.
    EXPECT_EQ(kNetFailed, SendText(socket, Bytes(16 << 20)));
    EXPECT_NE(std::string::npos, socket.LastErrorText().find("timed out"));
}

TEST(PosixTcpSocketTest, AbortEndsABlockedReceiveAndEveryLaterCall) {
    SilentPeer peer;
    PosixTcpSocket socket;
    ASSERT_EQ(0, socket.Connect(kLoopback, peer.port(), kPeerWaitMs));
    int result = 1;
    std::thread reader([&] {
        uint8_t byte;
        result = socket.Receive(&byte, 1, -1);
    });
    // Nothing makes sure the reader is already blocked here; the expected result is the same
    // whether Abort comes before or during the Receive.
    socket.Abort();
    reader.join();
    EXPECT_EQ(kNetAborted, result);
    EXPECT_EQ(kNetAborted, SendText(socket, "late"));
}

TEST(PosixTcpSocketTest, ConnectToAPortWithoutListenerFails) {
    uint16_t port;
    {
        // Borrows a port the system has just handed out and closes it again, so that nothing is
        // listening there when the client connects.
        LoopbackListener closed;
        port = closed.port();
    }
    PosixTcpSocket socket;
    EXPECT_EQ(kNetFailed, socket.Connect(kLoopback, port, kPeerWaitMs));
    EXPECT_NE(std::string::npos, socket.LastErrorText().find("refused")) << socket.LastErrorText();
    EXPECT_FALSE(socket.IsOpen());
}

}  // namespace

}  // namespace ZEL_TEST_FILE
}  // namespace
